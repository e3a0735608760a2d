#pragma once
// The game's one input module. It sits on the event system's object and gives the drags and
// clicks that nothing under the pointer takes to a scene-chosen object (the scene camera), so a
// drag over empty room space pans and a tap on it can close the top layer.
#include <string>

#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

class FallbackInputModule;

// The pointer pass the event system runs while a FallbackInputModule is enabled. The base already
// routes to the event system's fallback object; this adds what the game needs on top.
class FallbackPointerModule : public engine::PointerInputModule {
 public:
  FallbackPointerModule(engine::EventSystem& system, FallbackInputModule& owner);

  FallbackInputModule* Owner() const { return owner_.Get(); }

  void Process() override;

 protected:
  void ProcessMouse() override;

 private:
  // Weak: the component may go while the event system still holds this pass.
  engine::Handle<FallbackInputModule> owner_;
};

class FallbackInputModule : public engine::Component {
 public:
  enum class InputMode { Mouse = 0, Buttons = 1 };

  static void Describe(engine::TypeBuilder<FallbackInputModule>& type);

  InputMode inputMode() const { return InputMode::Mouse; }

  bool forceModuleActive() const { return m_ForceModuleActive; }
  void forceModuleActive(bool value) { m_ForceModuleActive = value; }
  bool allowActivationOnMobileDevice() const { return m_ForceModuleActive; }
  void allowActivationOnMobileDevice(bool value) { m_ForceModuleActive = value; }
  float inputActionsPerSecond() const { return m_InputActionsPerSecond; }
  void inputActionsPerSecond(float value) { m_InputActionsPerSecond = value; }
  float repeatDelay() const { return m_RepeatDelay; }
  void repeatDelay(float value) { m_RepeatDelay = value; }
  const std::string& horizontalAxis() const { return m_HorizontalAxis; }
  void horizontalAxis(const std::string& value) { m_HorizontalAxis = value; }
  const std::string& verticalAxis() const { return m_VerticalAxis; }
  void verticalAxis(const std::string& value) { m_VerticalAxis = value; }
  const std::string& submitButton() const { return m_SubmitButton; }
  void submitButton(const std::string& value) { m_SubmitButton = value; }
  const std::string& cancelButton() const { return m_CancelButton; }
  void cancelButton(const std::string& value) { m_CancelButton = value; }

  engine::SceneObject* GetCurrentFocusedGameObject() const { return m_CurrentFocusedObject.Get(); }
  engine::SceneObject* FallbackObject() const { return _fallbackObject.Get(); }
  engine::Vec2 MousePosition() const { return m_MousePosition; }
  engine::Vec2 LastMousePosition() const { return m_LastMousePosition; }

  // This module never picks a first selection by itself.
  virtual bool ShouldForceAutoSelect() const { return false; }

  // Desktop systems stop all input while the window lacks focus; phones never do.
  static bool ProcessesWithoutFocus();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class FallbackPointerModule;

  // Copies the mouse position once a frame, before the pointers are processed.
  void UpdateModule(engine::Vec2 mouse);

  engine::Handle<engine::SceneObject> _fallbackObject;
  float m_PrevActionTime = 0;
  engine::Vec2 m_LastMoveVector;
  int m_ConsecutiveMoveCount = 0;
  engine::Vec2 m_LastMousePosition;
  engine::Vec2 m_MousePosition;
  engine::Handle<engine::SceneObject> m_CurrentFocusedObject;
  std::string m_HorizontalAxis = "Horizontal";
  std::string m_VerticalAxis = "Vertical";
  std::string m_SubmitButton = "Submit";
  std::string m_CancelButton = "Cancel";
  float m_InputActionsPerSecond = 10;
  float m_RepeatDelay = 0.5f;
  bool m_ForceModuleActive = false;

  engine::EventSystem* system_ = nullptr;  // the one this module was installed on
};

// Makes FallbackInputModule known to scene data.
void RegisterFallbackInputTypes();

}  // namespace BriskoGames::NolvexProject

#pragma once
// The room's camera: fits the 9.6-unit-wide room to the screen, pans it with drags that no scene
// object takes (with a short inertia), locks the room's touch input, dims the room through its
// image effect, and plays the slides that room scripts and hints ask for. A click that nothing
// takes asks the back-key layers to close the top one for Tap.
#include <memory>

#include "core/action.h"
#include "core/interface.h"
#include "core/scene_camera.h"
#include "engine/camera.h"
#include "engine/camera_effect.h"
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/physics_raycaster.h"

namespace BriskoGames::NolvexProject {

class SceneCameraController final : public engine::Component,
                                    public ISceneCameraController,
                                    public engine::IDragHandler,
                                    public engine::IPointerClickHandler {
 public:
  static constexpr float kDimmedAmount = 0.8f;
  // The base of the fitting: a 9:16 screen with orthographic size 6.4 sees 7.2 units across.
  static constexpr float kReferenceAspect = 0.5625f;
  static constexpr float kReferenceSize = 6.4f;
  static constexpr float kSceneHalfWidth = 4.8f;
  static constexpr float kMaxBorder = 5;
  // Pixels of drag that make one unit of pan per frame.
  static constexpr float kDragPixelsPerUnit = 300;
  static constexpr float kSlideDuration = 0.3f;
  static constexpr float kLookAroundDelay = 0.6f;
  // Below this border the room barely pans, so the look-around is skipped.
  static constexpr float kLookAroundMinBorder = 0.5f;
  static constexpr engine::Vec3 kResetPosition{0, 0, -50};

  void Awake() override;
  void Start() override;
  void LateUpdate() override;

  void Reset() override;
  void FadeOut() override;
  void FadeIn() override;
  void LockInput() override;
  void UnlockInput() override;
  void CenterCameraPosition() override;
  void AnimateCameraMoving(Action onComplete) override;
  void MoveToShow(engine::Vec2 position, Action onComplete) override;
  float BorderWidth() override { return _sceneBorder; }
  float OrthoSize() const override;
  float VisibleWidth() const override { return _width * 2; }

  // The current dimming, 0 (none) to 0.8.
  float Amount() const { return _amount; }
  bool InputLocked() const { return _inputLocked; }

  void OnDrag(const engine::PointerEventData& data) override;
  void OnPointerClick(const engine::PointerEventData& data) override;

 private:
  friend void RegisterSceneCameraTypes();

  void StartFade(float target);
  void CopyPositionToHintsCamera();
  void ApplyAmount();

  std::shared_ptr<engine::Material> _effectMaterial;
  float _amount = 0;
  float _targetAmount = 0;
  float _startAmount = 0;
  float _timer = 0;
  bool _dirty = false;
  bool _inputLocked = false;
  engine::Handle<engine::SceneObject> _transform;
  float _sceneBorder = 0;
  float _width = 0;
  engine::Handle<engine::Camera> _camera;
  engine::Handle<engine::PhysicsRaycaster2D> _raycaster;
  IInterfaceController* _interfaceController = nullptr;
  float _velocity = 0;
  float _velocitySign = 0;
  float _tmpVelocitySign = 0;
  engine::Handle<engine::SceneObject> _hintsCameraTransform;
  engine::Handle<engine::Camera> _hintsCamera;
  engine::Handle<engine::Camera> _popupCamera;
};

// Makes "SceneCameraController" known to scene data, with its scene-set fields
// "_effectMaterial", "_hintsCameraTransform", "_hintsCamera" and "_popupCamera" (and the engine's
// render types, CameraEffect among them).
void RegisterSceneCameraTypes();

}  // namespace BriskoGames::NolvexProject

#pragma once
// The small interface components that screens and dialogs are built from in scene data: the
// animated button every handler is bound to, the check box bound to a boolean preference, the web
// link, the language mark, and two invisible touch areas. Each reacts to a click on its own object
// from the event system.
#include <any>
#include <cstddef>
#include <string>
#include <vector>

#include "core/preferences.h"
#include "engine/call_list.h"
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/localization.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "engine/ui_graphic.h"
#include "engine/ui_rect_transform.h"
#include "level_framework/actor.h"

namespace BriskoGames::NolvexProject {

class IAudioController;
class IEventsController;
class ITranslationsController;

// The press animation shared by buttons and check boxes.
inline constexpr float kWidgetPressDuration = 0.15f;
inline constexpr engine::Vec3 kWidgetPressedScale{1.1f, 1.1f, 1};
inline constexpr engine::Vec3 kWidgetRestScale{1, 1, 1};

// Grows on a press, runs its calls when grown, then shrinks back. A press while it animates is
// ignored, so the bound handlers run once per press, 0.15 s after it.
class InterfaceButton final : public engine::Component, public engine::IPointerClickHandler {
 public:
  static void Describe(engine::TypeBuilder<InterfaceButton>& type);

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnPointerClick(const engine::PointerEventData& data) override;

  bool Locked() const { return _locked; }

 private:
  void Pressed();

  engine::CallList _events;
  bool _locked = false;  // from a press until its calls have run
  IAudioController* _audioController = nullptr;
};

// A switch that shows and changes one boolean preference, named in scene data.
class Checkbox final : public engine::Component, public engine::IPointerClickHandler {
 public:
  // A scene call list that passes the new state on: an entry whose operation takes a bool and
  // that writes no "arg" gets the state; every other entry is called with its own argument.
  class StateChangedEvent {
   public:
    std::size_t Size() const { return _calls.Size(); }
    const engine::CallList& Calls() const { return _calls; }
    // Whether entry `index` receives the state rather than a fixed argument.
    bool PassesState(std::size_t index) const { return index < _passesState.size() && _passesState[index]; }
    // A call that throws or whose target is gone is logged and the others still run.
    void Invoke(bool state) const;

   private:
    friend struct StateChangedEventReader;
    engine::CallList _calls;
    std::vector<bool> _passesState;
  };

  static void Describe(engine::TypeBuilder<Checkbox>& type);

  void OnEnable() override;
  void OnPointerClick(const engine::PointerEventData& data) override;

  // Setting it shows or hides the mark; it does not write the preference.
  bool Checked() const { return _checked; }
  void SetChecked(bool value);
  bool Locked() const { return _locked; }
  // False when the scene names no usable preference: the check box then does nothing.
  bool Bound() const { return _preferencesPropertyInfo != nullptr; }

 private:
  // First enable: resolve the preferences and look the property up.
  void Initialize();
  void Toggle();

  engine::Handle<Actor> _checkmarkActor;
  engine::Handle<engine::RectTransform> _checkmarkTransform;
  std::string _preferencesPropertyName;
  StateChangedEvent _onStateChanged;
  IPreferencesController* _preferencesController = nullptr;
  const BoolPreferenceProperty* _preferencesPropertyInfo = nullptr;
  bool _initialized = false;
  bool _checked = false;
  bool _locked = false;  // from a press until its animation has ended
};

// Opens its address in whatever handles it (browser, mail, store) on a click.
class UIExternalLink final : public engine::Component, public engine::IPointerClickHandler {
 public:
  void OnPointerClick(const engine::PointerEventData& data) override;

  std::string urlAndroid;
};

// Shows its mark while its language is the current one, following every change while enabled.
// A click does nothing: the settings dialog's next-language button changes the language.
class UILanguageButton final : public engine::Component, public engine::IPointerClickHandler {
 public:
  static void Describe(engine::TypeBuilder<UILanguageButton>& type);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnPointerClick(const engine::PointerEventData&) override {}

  void Refresh();

 private:
  void OnTranslationChanged(const std::any& language);

  engine::SystemLanguage _language = engine::SystemLanguage::English;
  engine::Handle<Actor> _mark;
  IEventsController* _eventsController = nullptr;
  ITranslationsController* _translationsController = nullptr;
};

// An interface graphic that draws nothing, so it is an invisible touch target.
class UITouchable : public engine::Graphic {
 public:
  static void Describe(engine::TypeBuilder<UITouchable>& type);

 protected:
  void OnPopulateMesh(engine::MeshBuilder& mesh) override { mesh.Clear(); }
};

// An invisible touch area that takes clicks and does nothing with them, so they don't fall
// through to what lies behind it.
class UISoundsSwitcher final : public UITouchable, public engine::IPointerClickHandler {
 public:
  static void Describe(engine::TypeBuilder<UISoundsSwitcher>& type);

  void OnPointerClick(const engine::PointerEventData&) override {}
};

// Makes the widgets known to scene data: "InterfaceButton" (_events), "Checkbox"
// (_checkmarkActor, _checkmarkTransform, _preferencesPropertyName, _onStateChanged),
// "UIExternalLink" (urlAndroid), "UILanguageButton" (_language, _mark), "UITouchable" and
// "UISoundsSwitcher" (raycastTarget). Needs the SystemLanguage enumeration
// (RegisterTranslationTypes) for the language field. Calling again is harmless.
void RegisterWidgetTypes();

}  // namespace BriskoGames::NolvexProject

// The check box's list is read as a call list whose bool entries may leave out their argument.
namespace engine {
template <>
const ValueType& ValueTypeOf<BriskoGames::NolvexProject::Checkbox::StateChangedEvent>();
}  // namespace engine

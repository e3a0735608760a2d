/*
 * Turns clicks on interface objects into sounds, calls listed in scene data, preference changes
 * and opened addresses, and keeps a language mark in step with the translation service. Buttons
 * and check boxes share one pattern: a press locks the widget and starts a growing tween, and the
 * work runs in that tween's completion, followed by a shrinking tween. Both ask the dialogs
 * controller twice, at the press and again before the work, because the front dialog can change in
 * between. Tween callbacks reach their widget through a handle, so they do nothing once it is
 * gone. The check box's call list has its own reader, which decides at load time which entries
 * will receive the new state.
 */
#include "ui/widgets.h"

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/events.h"
#include "core/translations.h"
#include "engine/activity.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "ui/dialogs_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kClickSound = "Click";

// An empty service entry is silence.
void PlayClick(IAudioController* audio) {
  if (audio) audio->Play(kClickSound);
}

// Whether a call entry as written names an operation that takes a bool. Entries that name
// nothing known are left to the call-list reader, which reports them.
bool TakesBool(const nlohmann::json& item) {
  auto call = item.find("call");
  if (call == item.end() || !call->is_string()) return false;
  const auto& name = call->get_ref<const std::string&>();
  std::shared_ptr<const engine::MethodInfo> method;
  if (auto component = item.find("component"); component != item.end()) {
    if (!component->is_string()) return false;
    auto type = engine::TypeRegistry::FindComponentType(component->get<std::string>());
    if (type) method = type->FindMethod(name);
  } else {
    // Without a "component" key the operation is looked up among those of the scene object itself.
    method = engine::TypeRegistry::FindObjectMethod(name);
  }
  // Value types are compared by address, which works because ValueTypeOf returns a reference to
  // one shared instance per type.
  return method && method->arg == &engine::ValueTypeOf<bool>();
}

// A widget inside a dialog acts only while that dialog is the one in front: its action runs a
// press animation after the press, and by then the back key or another press may have closed it.
bool InFrontDialogOrNone(const engine::Component& widget) {
  const engine::SceneObject& object = *widget.Owner();
  const DialogsController* dialogs = object.GetComponentInParent<DialogsController>();
  return !dialogs || dialogs->AcceptsPress(object);
}

}  // namespace

// ---- InterfaceButton ----

void InterfaceButton::Describe(engine::TypeBuilder<InterfaceButton>& type) {
  type.Field("_events", &InterfaceButton::_events);
}

void InterfaceButton::Start() {
  _audioController = Context::Resolve<IAudioController>();
}

void InterfaceButton::OnEnable() {
  // Disabling can interrupt a press halfway, so each enable starts again from rest size and
  // unlocked.
  Owner()->SetLocalScale(kWidgetRestScale);
  _locked = false;
}

void InterfaceButton::OnDisable() {
  _locked = false;
}

void InterfaceButton::OnPointerClick(const engine::PointerEventData&) {
  if (_locked || !InFrontDialogOrNone(*this)) return;
  engine::SceneObject* transform = Owner();
  // A scale-back still running would otherwise fight the new press.
  engine::Tweens::Complete(transform);
  // Locked before the tween starts, so a second click during the 0.15 s of growth returns early
  // and the calls run once.
  _locked = true;
  // A press before the first update finds the service itself.
  if (!Started()) _audioController = Context::Resolve<IAudioController>();
  PlayClick(_audioController);
  engine::Handle<InterfaceButton> self(this);
  engine::Tweens::Scale(transform, kWidgetPressedScale, kWidgetPressDuration).OnComplete([self] {
    if (InterfaceButton* button = self.Get()) button->Pressed();
  });
}

// Runs when the growth ends. The lock is released only after the calls, so a click arriving while
// they run is ignored. The shrink runs unlocked, which is why a new press first completes whatever
// tween is left on the object.
void InterfaceButton::Pressed() {
  if (InFrontDialogOrNone(*this)) _events.Invoke();
  _locked = false;
  engine::Tweens::Scale(Owner(), kWidgetRestScale, kWidgetPressDuration);
}

// ---- Checkbox ----

void Checkbox::StateChangedEvent::Invoke(bool state) const {
  // Goes entry by entry instead of invoking the whole list, since some entries need the state in
  // place of their stored argument. Those are invoked by hand here, with their own check for a
  // lost target and their own catch, so one failure does not stop the rest.
  for (std::size_t i = 0; i < _calls.Size(); ++i) {
    if (!PassesState(i)) {
      _calls.Invoke(i);
      continue;
    }
    const engine::CallList::Entry& entry = _calls[i];
    engine::Tracked* target = entry.Target();
    if (!target) {
      engine::Log::Warning(entry.Location() + ": call " + entry.Describe() + " skipped: its target is gone");
      continue;
    }
    try {
      // A fresh copy for each call, because the operation gets a pointer to it and could otherwise
      // alter what later entries receive.
      bool argument = state;
      entry.Method().invoke(*target, &argument);
    } catch (...) {
      engine::Log::Exception(entry.Location() + ": call " + entry.Describe(), std::current_exception());
    }
  }
}

// Marks the bool entries written without an argument, gives them a stand-in one so that the
// standard reader checks everything else, and remembers which get the state.
struct StateChangedEventReader {
  // With a null `out` the list is still passed through the standard reader, but nothing is stored.
  // Example: of two SetChecked entries, the first without "arg" and the second with "arg": true,
  // the flags become {true, false}. Invoke(false) then passes false to the first and leaves the
  // second its own true.
  static void Read(void* out, const nlohmann::json& j, engine::ValueReader& reader) {
    auto* event = static_cast<Checkbox::StateChangedEvent*>(out);
    nlohmann::json calls = j;
    std::vector<bool> passesState;
    if (calls.is_array()) {
      passesState.resize(calls.size());
      for (std::size_t i = 0; i < calls.size(); ++i) {
        nlohmann::json& item = calls[i];
        if (item.is_object() && !item.contains("arg") && TakesBool(item)) {
          // This false only satisfies the reader; the flag set beside it makes Invoke pass the
          // real state instead.
          item["arg"] = false;
          passesState[i] = true;
        }
      }
    }
    engine::detail::ReadCallList(event ? &event->_calls : nullptr, calls, reader);
    // Flags and calls are matched by index, so both must keep the order of the entries in the
    // scene data.
    if (event) event->_passesState = std::move(passesState);
  }
};

void Checkbox::Describe(engine::TypeBuilder<Checkbox>& type) {
  type.Field("_checkmarkActor", &Checkbox::_checkmarkActor)
      .Field("_checkmarkTransform", &Checkbox::_checkmarkTransform)
      .Field("_preferencesPropertyName", &Checkbox::_preferencesPropertyName)
      .Field("_onStateChanged", &Checkbox::_onStateChanged)
      .Method("SetChecked", &Checkbox::SetChecked);
}

// Each missing piece is logged and ends the set-up early. _preferencesPropertyInfo is assigned
// last, so Bound() being true also means that the preferences service was found.
void Checkbox::Initialize() {
  const std::string where = "Checkbox on " + Owner()->Path();
  const BoolPreferenceProperty* property = FindBoolPreferenceProperty(_preferencesPropertyName);
  if (!property) {
    engine::Log::Error(where + ": \"" + _preferencesPropertyName +
                       "\" is not a boolean preference (SoundsEnabled, MusicEnabled, TutorialEnabled, "
                       "NotificationsEnabled or UserRated); the check box does nothing");
    return;
  }
  if (!_checkmarkTransform) {
    engine::Log::Error(where + ": no _checkmarkTransform to animate; the check box does nothing");
    return;
  }
  // A failed lookup leaves the pointer null, so the check below handles both a thrown error and an
  // empty service entry.
  try {
    _preferencesController = Context::Resolve<IPreferencesController>();
  } catch (const std::runtime_error& e) {
    engine::Log::Error(where + ": " + e.what());
  }
  if (!_preferencesController) {
    engine::Log::Error(where + ": no preferences service; the check box does nothing");
    return;
  }
  _preferencesPropertyInfo = property;
}

void Checkbox::OnEnable() {
  if (!_initialized) {
    // Set before the attempt, so a failed set-up is neither retried nor logged again on later
    // enables.
    _initialized = true;
    Initialize();
  }
  _locked = false;
  // Read again on every enable, which picks up changes made to the preference while the box was
  // disabled.
  if (Bound()) SetChecked(_preferencesPropertyInfo->Get(*_preferencesController));
}

void Checkbox::SetChecked(bool value) {
  _checked = value;
  // The mark is optional: without it the state still changes, just unseen.
  if (Actor* mark = _checkmarkActor.Get()) {
    if (value) {
      mark->Show();
    } else {
      mark->Hide();
    }
  }
}

void Checkbox::OnPointerClick(const engine::PointerEventData&) {
  if (!Bound() || _locked || !InFrontDialogOrNone(*this)) return;
  engine::RectTransform* transform = _checkmarkTransform.Get();
  if (!transform) return;
  _locked = true;
  engine::Handle<Checkbox> self(this);
  // The tween scales the check mark's object, not the check box's own. The lock lasts through both
  // halves, 0.15 s up and 0.15 s down, so a box accepts at most one press per 0.3 s or so while it
  // stays enabled.
  engine::Tweens::Scale(transform->Owner(), kWidgetPressedScale, kWidgetPressDuration).OnComplete([self] {
    if (Checkbox* box = self.Get()) box->Toggle();
  });
}

// If the dialog is no longer in front, the state and preference stay as they were, but the mark
// still shrinks back and the lock is still released.
void Checkbox::Toggle() {
  if (InFrontDialogOrNone(*this)) {
    PlayClick(Context::Resolve<IAudioController>());
    SetChecked(!_checked);
    // Written before the calls run, so a handler that reads the preference already sees the new
    // value.
    _preferencesPropertyInfo->Set(*_preferencesController, _checked);
    _onStateChanged.Invoke(_checked);
  }
  engine::RectTransform* transform = _checkmarkTransform.Get();
  // The transform can disappear during the growth. No second tween will then run to release the
  // lock, so it is released here.
  if (!transform) {
    _locked = false;
    return;
  }
  engine::Handle<Checkbox> self(this);
  engine::Tweens::Scale(transform->Owner(), kWidgetRestScale, kWidgetPressDuration).OnComplete([self] {
    if (Checkbox* box = self.Get()) box->_locked = false;
  });
}

// ---- UIExternalLink ----

void UIExternalLink::OnPointerClick(const engine::PointerEventData&) {
  // Acts at once on the click, with no animation, lock or dialog check.
  engine::Activity::OpenUrl(urlAndroid);
}

// ---- UILanguageButton ----

void UILanguageButton::Describe(engine::TypeBuilder<UILanguageButton>& type) {
  type.Field("_language", &UILanguageButton::_language).Field("_mark", &UILanguageButton::_mark);
}

// The services are resolved here because OnEnable, which follows Awake, already needs them. Either
// may be null, and the methods below check before use.
void UILanguageButton::Awake() {
  _eventsController = Context::Resolve<IEventsController>();
  _translationsController = Context::Resolve<ITranslationsController>();
}

void UILanguageButton::OnEnable() {
  if (_eventsController) {
    _eventsController->RegisterHandler(Events::TranslationChanged,
                                       EventHandler::Of(this, &UILanguageButton::OnTranslationChanged));
  }
  // The language may have changed while no handler was registered, so the mark is brought up to
  // date on every enable.
  Refresh();
}

void UILanguageButton::OnDisable() {
  if (_eventsController) {
    // Built from the same object and method as in OnEnable, which is what identifies the handler
    // to remove; change the two together.
    _eventsController->RemoveHandler(Events::TranslationChanged,
                                     EventHandler::Of(this, &UILanguageButton::OnTranslationChanged));
  }
}

// The service is asked rather than the event's argument, so every mark agrees with it.
void UILanguageButton::OnTranslationChanged(const std::any&) {
  Refresh();
}

// Leaves the mark as it is when there is no mark or no translation service.
void UILanguageButton::Refresh() {
  Actor* mark = _mark.Get();
  if (!mark || !_translationsController) return;
  if (_translationsController->Language() == _language) {
    mark->Show();
  } else {
    mark->Hide();
  }
}

// ---- touch areas ----

void UITouchable::Describe(engine::TypeBuilder<UITouchable>& type) {
  type.Field("raycastTarget", &UITouchable::raycastTarget_);
}

void UISoundsSwitcher::Describe(engine::TypeBuilder<UISoundsSwitcher>& type) {
  type.Field("raycastTarget", &UISoundsSwitcher::raycastTarget_);
}

}  // namespace BriskoGames::NolvexProject

template <>
const engine::ValueType& engine::ValueTypeOf<BriskoGames::NolvexProject::Checkbox::StateChangedEvent>() {
  // A function-local static, so it is built on first use and keeps one address for as long as the
  // program runs.
  static const ValueType type{&BriskoGames::NolvexProject::StateChangedEventReader::Read};
  return type;
}

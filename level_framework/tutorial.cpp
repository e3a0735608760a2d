#include "level_framework/tutorial.h"

#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/audio.h"
#include "core/context.h"
#include "core/preferences.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "core/translations.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

namespace {

void PlaySound(std::string_view name) {
  // Tools and tests run without the sound service.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

}  // namespace

void TutorialRecord::Start() {
  FillText();
}

bool TutorialRecord::FillText() {
  engine::UiText* text = _textMesh.Get();
  if (!text) return true;
  if (ITranslationsController* translations = Context::Resolve<ITranslationsController>()) {
    text->SetText(translations->GetTranslatedText(_messageTranslationKey));
  }
  return !text->Text().empty();
}

void TutorialRecord::Close() {
  Context::Resolve(_tutorialController).CloseRecord();
}

void TutorialController::Awake() {
  _records.clear();
}

void TutorialController::Start() {
  _interfaceController = Context::Resolve<IInterfaceController>();
  _sceneCameraController = Context::Resolve<ISceneCameraController>();
  _preferencesController = Context::Resolve<IPreferencesController>();
  _dialogsController = Context::Resolve<IDialogsController>();
}

bool TutorialController::DialogInFront() const {
  return _dialogsController && _dialogsController->AnyDialogVisible();
}

void TutorialController::Update() {
  if (DialogInFront()) {
    _noDialogSeconds = 0;
    // A dialog opened over the shown record.
    if (TutorialRecord* shown = _activeRecord.Get()) StepAside(shown);
    return;
  }
  _noDialogSeconds += engine::Time::UnscaledDeltaTime();
  TutorialRecord* waiting = _waitingRecord.Get();
  if (waiting && _noDialogSeconds >= kDialogSettleSeconds) Present(waiting);
}

ImageView& TutorialController::Hover() const {
  ImageView* hover = _hoverView.Get();
  if (!hover) throw std::runtime_error("TutorialController on " + Owner()->Path() + " has no hover view");
  return *hover;
}

engine::SceneObject& TutorialController::Container() const {
  engine::RectTransform* container = _containerTransform.Get();
  if (!container) throw std::runtime_error("TutorialController on " + Owner()->Path() + " has no container");
  return *container->Owner();
}

ISceneCameraController& TutorialController::Camera() {
  return Context::Resolve(_sceneCameraController);
}

IInterfaceController& TutorialController::Interface() {
  return Context::Resolve(_interfaceController);
}

bool TutorialController::Active() {
  return Context::Resolve(_preferencesController).TutorialEnabled();
}

void TutorialController::Reset() {
  engine::SceneObject& container = Container();
  for (std::size_t i = 0; i < container.ChildCount(); ++i) engine::Destroy(container.Child(i));
  _records.clear();
  _waitingRecord.Reset();
  // A record left open by a level change takes its dim, its layer and the camera lock along;
  // its callback belonged to the room that is going.
  if (_activeRecord.Get()) {
    _activeRecord.Reset();
    Hover().Owner()->SetActive(false);
    Interface().RemovePopup(this);
    Camera().UnlockInput();
  }
  _callback = nullptr;
}

void TutorialController::RegisterRecord(TutorialRecord* record) {
  if (!record) {
    engine::Log::Warning("TutorialController on " + Owner()->Path() + ": a level listed no record");
    return;
  }
  engine::SceneObject* panel = record->Owner();
  // Switched off first, so that the move under the active container wakes nothing.
  panel->SetActive(false);
  panel->SetParent(&Container(), /*keepWorld=*/false);
  _records.emplace_back(record);
}

void TutorialController::ShowRecord(const std::string& uid) {
  ShowRecord(uid, nullptr);
}

void TutorialController::ShowRecord(const std::string& uid, Action callback) {
  if (!Active()) {
    if (callback) callback();
    return;
  }
  TutorialRecord* found = nullptr;
  for (const auto& handle : _records) {
    TutorialRecord* record = handle.Get();
    if (record && record->Uid() == uid) {
      found = record;
      break;
    }
  }
  if (!found) {
    // No layer either: the back key would close a record that was never shown.
    engine::Log::Warning("TutorialController: no record \"" + uid + "\"");
    if (callback) callback();
    return;
  }
  // Filled before it shows, so no frame draws the panel empty; a note without words stays away.
  if (!found->FillText()) {
    engine::Log::Warning("TutorialController: record \"" + uid + "\" has no text");
    if (callback) callback();
    return;
  }
  _callback = std::move(callback);
  TutorialRecord* shown = _activeRecord.Get();
  if (shown && shown != found) shown->Owner()->SetActive(false);
  if (DialogInFront()) {
    if (shown) StepAside(shown);
    _waitingRecord = found;
    return;
  }
  Present(found);
}

// Waits out of sight, with its dim and its back-key layer, until the dialogs are gone.
void TutorialController::StepAside(TutorialRecord* record) {
  _activeRecord.Reset();
  _waitingRecord = record;
  record->Owner()->SetActive(false);
  Hover().Owner()->SetActive(false);
  Interface().RemovePopup(this);
}

void TutorialController::Present(TutorialRecord* record) {
  _waitingRecord.Reset();
  ISceneCameraController& camera = Camera();
  camera.LockInput();
  camera.CenterCameraPosition();
  // The Level context: a level load drops the room's pending callback with the room.
  Hover().Show()->Execute();
  _activeRecord = record;
  record->Owner()->SetActive(true);
  PlaySound("DialogShow");
  Interface().RegisterPopup(this);
}

void TutorialController::CloseRecord() {
  TutorialRecord* record = _activeRecord.Get();
  if (!record) record = _waitingRecord.Get();
  _waitingRecord.Reset();
  if (!record) {
    Interface().RemovePopup(this);
    return;
  }
  _activeRecord.Reset();
  record->Owner()->SetActive(false);
  // Taken now, so a record shown before this hide ends keeps its own callback.
  Action callback = std::exchange(_callback, nullptr);
  ISceneCameraController* camera = &Camera();
  Hover()
      .Hide()
      ->OnComplete([camera, callback = std::move(callback)] {
        camera->UnlockInput();
        if (callback) callback();
      })
      ->Execute();
  PlaySound("DialogHide");
  Interface().RemovePopup(this);
}

}  // namespace BriskoGames::NolvexProject

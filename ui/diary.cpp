/*
 * Runs a diary whose records open with level progress and turn from unread to read when clicked. A
 * click saves the record's flag, grows its button and then passes the id to ReadRecord, which
 * fills and shows the record tab, rechecks the list and broadcasts whether unread records remain.
 * The read flag travels between the two classes through storage, since UpdateReadState reloads it
 * on each call, so it must be saved before ReadRecord runs.
 */
#include "ui/diary.h"

#include <any>
#include <stdexcept>
#include <string>

#include "core/audio.h"
#include "core/context.h"
#include "core/events.h"
#include "core/levels.h"
#include "core/screens.h"
#include "core/translations.h"
#include "engine/format.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kClickSound = "Click";
constexpr const char* kDialogName = "Diary";

bool IsOpen(LevelState state) {
  return state == LevelState::OPENED || state == LevelState::RESOLVED;
}

void SetShown(const engine::Handle<Actor>& actor, bool shown) {
  Actor* a = actor.Get();
  if (!a) return;
  if (shown) {
    a->Show();
  } else {
    a->Hide();
  }
}

// From the bottom to the top, after a pause, so the player sees there is more than one screen.
void ScrollToTop(engine::ScrollRect* scroll, float delay) {
  if (!scroll) return;
  // A tween left from the last opening would jump the list before this one's delay is over.
  engine::Tweens::Kill(scroll);
  // Vertical 0 is the bottom and 1 the top. With the contents delay the list rests at the bottom
  // for 1 second and reaches the top at 1.5.
  scroll->SetNormalizedPosition(engine::Vec2{0, 0});
  engine::Tweens::To([scroll] { return scroll->NormalizedPosition(); },
                     [scroll](engine::Vec2 value) { scroll->SetNormalizedPosition(value); }, engine::Vec2{0, 1},
                     DiaryDialogController::kScrollDuration)
      .SetDelay(delay)
      .SetTarget(scroll);
}

}  // namespace

// ---- DiaryRecordData ----

void DiaryRecordData::SetupDefaults(const DataArgs&) {
  read = false;
}

void DiaryRecordData::Fields(FieldVisitor& field) {
  field("read", read);
}

// ---- DiaryRecord ----

std::string DiaryRecord::Key(int recordId) {
  return engine::Format(PREF_KEY, recordId);
}

void DiaryRecord::OnEnable() {
  UpdateReadState();
}

Actor* DiaryRecord::Actor() {
  if (!_actor) _actor = RequireActor(*this);
  return _actor.Get();
}

bool DiaryRecord::Opened() {
  if (!_levelsController) _levelsController = Context::Resolve<ILevelsController>();
  return _levelsController && IsOpen(_levelsController->GetLevelState(_levelId));
}

void DiaryRecord::TakeReferences() {
  if (!_dataProcessor) _dataProcessor = Context::Resolve<IDataProcessor>();
  // The label is usually a child of the button's image.
  if (!_textMesh) _textMesh = Owner()->GetComponentInChildren<engine::UiText>(true);
  Actor();
}

void DiaryRecord::UpdateReadState() {
  TakeReferences();
  // Without storage _data stays empty, so Read() is false and the label gets the unread look.
  if (_dataProcessor) _data = _dataProcessor->Load<DiaryRecordData>(Key(_recordId));
  engine::UiText* text = _textMesh.Get();
  if (!text) return;
  const bool read = Read();
  text->SetColor(read ? _readColor : _unreadColor);
  text->SetFontStyle(read ? engine::FontStyle::Normal : engine::FontStyle::Bold);
}

void DiaryRecord::OnPointerClick(const engine::PointerEventData&) {
  // The lock covers only the growth. Grown lifts it before the shrink starts, so a click during
  // the shrink is accepted.
  if (_locked) return;
  _locked = true;
  engine::SceneObject* transform = Owner();
  // A shrink still running would otherwise fight the new growth.
  engine::Tweens::Complete(transform);
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(kClickSound);

  if (!_data) UpdateReadState();
  // Written at once, so the flag survives even if the dialog is closed mid-animation.
  if (_data && !_data->read) {
    _data->read = true;
    // Saving must precede Grown for another reason: ReadRecord makes the list reload its flags,
    // which would replace an unsaved true with the old false.
    if (_dataProcessor) _dataProcessor->Save(Key(_recordId), *_data);
  }

  engine::Handle<DiaryRecord> self(this);
  engine::Tweens::Scale(transform, kWidgetPressedScale, kWidgetPressDuration).OnComplete([self] {
    if (DiaryRecord* record = self.Get()) record->Grown();
  });
}

void DiaryRecord::Grown() {
  _locked = false;
  if (IDiaryDialogController* diary = Context::Resolve<IDiaryDialogController>()) diary->ReadRecord(_recordId);
  engine::Tweens::Scale(Owner(), kWidgetRestScale, kWidgetPressDuration);
}

// ---- DiaryDialogController ----

void DiaryDialogController::Start() {
  _translationsController = Context::Resolve<ITranslationsController>();
  try {
    _levelsController = Context::Resolve<ILevelsController>();
  } catch (const std::runtime_error& e) {
    // Without level states there is nothing to decide the tabs by; the dialog stays as built.
    engine::Log::Error("DiaryDialogController on " + Owner()->Path() + ": " + e.what());
  }
  _dialogsController = Context::Resolve<IDialogsController>();
  // An OnEnable that ran before this had no levels service and left the tabs alone, so they are
  // set here.
  UpdateRecords();
}

void DiaryDialogController::OnEnable() {
  UpdateRecords();
  ScrollToTop(_titleScrollRect.Get(), kContentsScrollDelay);
}

void DiaryDialogController::UpdateRecords() {
  if (!_levelsController) return;
  const bool contents = IsOpen(_levelsController->GetLevelState(kContentsLevelId));
  // Each refresh leaves the record tab, so reopening the dialog starts from the contents or, while
  // level 17 is closed, from the message.
  SetShown(_tabRecord, false);
  SetShown(_tabContents, contents);
  SetShown(_tabMessage, !contents);
  for (const engine::Handle<DiaryRecord>& handle : _records) {
    DiaryRecord* record = handle.Get();
    if (!record) continue;
    Actor* actor = record->Actor();
    if (record->Opened()) {
      actor->Show();
    } else {
      actor->Hide();
    }
  }
}

bool DiaryDialogController::HasUnreadRecords() {
  for (const engine::Handle<DiaryRecord>& handle : _records) {
    DiaryRecord* record = handle.Get();
    if (!record) continue;
    record->UpdateReadState();
    // Records after the first unread one are not reloaded: with read, unread, read in the list,
    // the third keeps its current look until UpdateReadState next runs on it.
    if (record->Opened() && !record->Read()) return true;
  }
  return false;
}

void DiaryDialogController::ReadRecord(int id) {
  if (!_translationsController) _translationsController = Context::Resolve<ITranslationsController>();
  // Without translations the previous texts remain, but the tabs still switch. Id 7 looks up
  // DiaryRecord07Title and DiaryRecord07Text.
  if (_translationsController) {
    if (engine::UiText* title = _recordTitle.Get()) {
      title->SetText(_translationsController->GetTranslatedText(engine::Format(kTitleKey, id)));
    }
    if (engine::UiText* text = _recordText.Get()) {
      text->SetText(_translationsController->GetTranslatedText(engine::Format(kTextKey, id)));
    }
  }
  SetShown(_tabRecord, true);
  SetShown(_tabContents, false);
  ScrollToTop(_recordScrollRect.Get(), kRecordScrollDelay);

  // The clicked record is already saved as read, so it no longer counts here. Listeners must take
  // the event's value out as a bool.
  const bool unread = HasUnreadRecords();
  if (IEventsController* events = Context::Resolve<IEventsController>()) {
    events->TriggerEvent(Events::DiaryStateUpdate, std::any(unread));
  }
}

void DiaryDialogController::OnClose() {
  if (!_dialogsController) _dialogsController = Context::Resolve<IDialogsController>();
  // DialogsController throws for a name missing from its list, so kDialogName has to match the
  // entry set in the scene.
  if (_dialogsController) _dialogsController->CloseDialog(kDialogName);
}

// Only swaps the tabs; record visibility and the list's scroll position are not touched here.
void DiaryDialogController::BackToContents() {
  SetShown(_tabRecord, false);
  SetShown(_tabContents, true);
}

}  // namespace BriskoGames::NolvexProject

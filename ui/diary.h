#pragma once
// The diary dialog: a list of records, each unlocked by one level's progress and remembered as
// read once clicked, and a message in place of the list until level 17 is open. Whether unread
// records are left is announced on the bus (Events::DiaryStateUpdate) for the game screen's mark.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data.h"
#include "core/dialog_services.h"
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/ui_scroll.h"
#include "engine/ui_text.h"
#include "level_framework/actor.h"

namespace BriskoGames::NolvexProject {

class IDataProcessor;
class IDialogsController;
class ILevelsController;
class ITranslationsController;

// One record's read flag, stored under DiaryRecord::Key(id) once the record is first clicked.
class DiaryRecordData final : public IData {
 public:
  bool read = false;

  void SetupDefaults(const DataArgs& args) override;
  void Fields(FieldVisitor& field) override;
};

// A record's button in the contents tab. A click marks the record read, grows the button and,
// once grown, opens the record in the diary.
class DiaryRecord final : public engine::Component, public engine::IPointerClickHandler {
 public:
  static constexpr std::string_view PREF_KEY = "Diary.Record{0:D2}";
  // The record's storage key: the id written with two digits at least.
  static std::string Key(int recordId);

  void OnEnable() override;
  void OnPointerClick(const engine::PointerEventData& data) override;

  // Its level is OPENED or RESOLVED.
  bool Opened();
  // Reloads the flag from storage and shows it: normal text in the read colour, bold in the
  // unread colour.
  void UpdateReadState();
  // A flag is loaded and it is true.
  bool Read() const { return _data && _data->read; }
  NolvexProject::Actor* Actor();

  int LevelId() const { return _levelId; }
  int RecordId() const { return _recordId; }
  bool Locked() const { return _locked; }

 private:
  friend void RegisterDiaryTypes();

  void TakeReferences();
  void Grown();

  int _levelId = 0;
  int _recordId = 0;
  std::optional<DiaryRecordData> _data;
  engine::Color _unreadColor = engine::Color::Black();
  engine::Color _readColor = engine::Color::Black();
  IDataProcessor* _dataProcessor = nullptr;
  ILevelsController* _levelsController = nullptr;
  engine::Handle<engine::UiText> _textMesh;
  engine::Handle<NolvexProject::Actor> _actor;
  bool _locked = false;  // from a click until the growth has ended
};

class DiaryDialogController final : public engine::Component, public IDiaryDialogController {
 public:
  // The list replaces the message once this level is open.
  static constexpr int kContentsLevelId = 17;
  static constexpr std::string_view kTitleKey = "DiaryRecord{0:D2}Title";
  static constexpr std::string_view kTextKey = "DiaryRecord{0:D2}Text";
  static constexpr float kScrollDuration = 0.5f;
  static constexpr float kContentsScrollDelay = 1.0f;
  static constexpr float kRecordScrollDelay = 0.1f;

  void Start() override;
  void OnEnable() override;

  // Refreshes the records in list order and stops at the first opened one that is unread.
  bool HasUnreadRecords() override;
  // Shows the record's title and text in the record tab, then announces whether unread records
  // are left.
  void ReadRecord(int id) override;

  // Button handlers.
  void OnClose();
  void BackToContents();

  // The tab the progress allows and the records whose levels are open; nothing before start.
  void UpdateRecords();

  const std::vector<engine::Handle<DiaryRecord>>& Records() const { return _records; }

 private:
  friend void RegisterDiaryTypes();

  ITranslationsController* _translationsController = nullptr;
  ILevelsController* _levelsController = nullptr;
  IDialogsController* _dialogsController = nullptr;
  engine::Handle<NolvexProject::Actor> _tabRecord;
  engine::Handle<NolvexProject::Actor> _tabContents;
  engine::Handle<NolvexProject::Actor> _tabMessage;
  engine::Handle<engine::UiText> _recordTitle;
  engine::Handle<engine::UiText> _recordText;
  std::vector<engine::Handle<DiaryRecord>> _records;
  engine::Handle<engine::ScrollRect> _titleScrollRect;
  engine::Handle<engine::ScrollRect> _recordScrollRect;
};

// Makes the diary known to scene data: "DiaryRecord" (_levelId, _recordId, _unreadColor,
// _readColor) and "DiaryDialogController" (_tabRecord, _tabContents, _tabMessage, _recordTitle,
// _recordText, _records, _titleScrollRect, _recordScrollRect) with the call-list operations
// OnClose and BackToContents. Needs the interface types and Actor registered first; calling
// again is harmless.
void RegisterDiaryTypes();

}  // namespace BriskoGames::NolvexProject

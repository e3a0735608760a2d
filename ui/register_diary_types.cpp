/*
 * Binds the diary's record and its dialog to their scene-data names, so that a scene can fill in
 * their fields and attach buttons to OnClose and BackToContents. The strings have to stay as the
 * scenes spell them.
 */
#include "engine/type_registry.h"
#include "ui/diary.h"

namespace BriskoGames::NolvexProject {

void RegisterDiaryTypes() {
  // A record has fields but no handler here, so scene data cannot bind a button to one of its
  // methods by name.
  engine::TypeRegistry::Component<DiaryRecord>("DiaryRecord")
      .Field("_levelId", &DiaryRecord::_levelId)
      .Field("_recordId", &DiaryRecord::_recordId)
      .Field("_unreadColor", &DiaryRecord::_unreadColor)
      .Field("_readColor", &DiaryRecord::_readColor);
  engine::TypeRegistry::Component<DiaryDialogController>("DiaryDialogController")
      .Field("_tabRecord", &DiaryDialogController::_tabRecord)
      .Field("_tabContents", &DiaryDialogController::_tabContents)
      .Field("_tabMessage", &DiaryDialogController::_tabMessage)
      .Field("_recordTitle", &DiaryDialogController::_recordTitle)
      .Field("_recordText", &DiaryDialogController::_recordText)
      .Field("_records", &DiaryDialogController::_records)
      .Field("_titleScrollRect", &DiaryDialogController::_titleScrollRect)
      .Field("_recordScrollRect", &DiaryDialogController::_recordScrollRect)
      .Method("OnClose", &DiaryDialogController::OnClose)
      .Method("BackToContents", &DiaryDialogController::BackToContents);
}

}  // namespace BriskoGames::NolvexProject

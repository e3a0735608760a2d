#pragma once
// The interfaces of the dialogs other services fill before showing them: help content, an item's
// description and the diary.
#include <memory>
#include <string>

namespace engine {
class Sprite;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class IInformationDialogController {
 public:
  virtual ~IInformationDialogController() = default;
  // Replaces the dialog's content with one instance of the template file (a path under the
  // asset folder).
  virtual void SetInfo(const std::string& templatePath) = 0;
};

class IEntityDescriptionDialogController {
 public:
  virtual ~IEntityDescriptionDialogController() = default;
  // The text is shown unchanged: callers pass it translated.
  virtual void SetText(const std::string& text) = 0;
  // The item's picture beside its words; none leaves the picture out.
  virtual void SetPicture(std::shared_ptr<engine::Sprite> /*sprite*/) {}
};

class IDiaryDialogController {
 public:
  virtual ~IDiaryDialogController() = default;
  virtual bool HasUnreadRecords() = 0;
  virtual void ReadRecord(int id) = 0;
};

}  // namespace BriskoGames::NolvexProject

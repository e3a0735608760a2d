#pragma once
// The tutorial records' and the talking characters' service interfaces.
#include <string>

#include "core/action.h"

namespace BriskoGames::NolvexProject {

class TutorialRecord;

class ITutorialController {
 public:
  virtual ~ITutorialController() = default;
  // Whether the player has the tutorial switched on.
  virtual bool Active() = 0;
  // Destroys the records of the previous level.
  virtual void Reset() = 0;
  // Instantiates the record template, inactive, for the loaded level.
  virtual void RegisterRecord(TutorialRecord* record) = 0;
  virtual void ShowRecord(const std::string& uid) = 0;
  virtual void ShowRecord(const std::string& uid, Action callback) = 0;
  virtual void CloseRecord() = 0;
};

class ICharactersController {
 public:
  virtual ~ICharactersController() = default;
  // `text` is shown unchanged: callers pass the translated line.
  virtual void Talk(const std::string& characterName, const std::string& text, Action callback) = 0;
  virtual void Reset() = 0;
};

}  // namespace BriskoGames::NolvexProject

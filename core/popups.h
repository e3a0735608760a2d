#pragma once
// The close-up popups' service interface and the one every self-solving puzzle implements.
#include "core/tasks.h"

namespace BriskoGames::NolvexProject {

class Popup;

// The object solves itself, or shows its solution, through its own input path.
class IHint {
 public:
  virtual ~IHint() = default;
  virtual void ShowHint() = 0;
  // Whether a hint would show anything now: a solved board shows nothing, and a crystal is not
  // spent on it.
  virtual bool HintShows() const { return true; }
};

class IPopupsController {
 public:
  virtual ~IPopupsController() = default;
  // The open popup, or null.
  virtual Popup* ActivePopup() = 0;
  virtual bool ShowingPopup() = 0;
  virtual TaskPtr ShowPopup(Popup* popup) = 0;
  virtual TaskPtr ClosePopup() = 0;
  virtual void Reset() = 0;
  // The open popup shows its solution (the hint dialog calls it once its rewarded video has closed).
  virtual void TriggerShowHint() = 0;
};

}  // namespace BriskoGames::NolvexProject

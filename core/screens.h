#pragma once
// The screen switcher's and the dialog stack's service interfaces.
#include <string>

#include "core/tasks.h"

namespace BriskoGames::NolvexProject {

class IScreensController {
 public:
  virtual ~IScreensController() = default;
  // Shows the named full-screen panel ("Menu", "Game") and hides the current one.
  virtual TaskPtr Switch(const std::string& name) = 0;
};

class IDialogsController {
 public:
  virtual ~IDialogsController() = default;
  // Returns no task when the request was queued behind the visible dialogs.
  virtual TaskPtr ShowDialog(const std::string& name, bool waitForOtherClose) = 0;
  // Closes the named dialog; returns no task, changing nothing, when it is not shown (or is
  // already hiding).
  virtual TaskPtr CloseDialog(const std::string& name) = 0;
  // True only when the named dialog is the one in front.
  virtual bool DialogOpened(const std::string& name) = 0;
  virtual bool Busy() const = 0;
  virtual bool AnyDialogVisible() const = 0;
};

}  // namespace BriskoGames::NolvexProject

#pragma once
// The transition cover's service interface. It lives in core so that the start-up table can
// register it; the component that implements it is part of the interface shell.
#include "core/tasks.h"

namespace BriskoGames::NolvexProject {

class IGatesController {
 public:
  virtual ~IGatesController() = default;
  // Covers the screen; the task ends once the screen is fully covered.
  virtual TaskPtr Close() = 0;
  // Uncovers the screen; the task ends once the cover is gone.
  virtual TaskPtr Open() = 0;
  // Removes the cover at once.
  virtual void Unlock() = 0;
};

}  // namespace BriskoGames::NolvexProject

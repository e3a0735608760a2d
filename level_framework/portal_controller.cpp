/*
 * Plays the next level when the portal's TapHandler reports a press, and otherwise only switches
 * the portal's Actor between hidden, shown and touchable. The handler found at wake-up is hooked
 * at start, where the Actor is also hidden, so a show has to come after that to last.
 */
#include "level_framework/portal_controller.h"

#include <stdexcept>

#include "core/context.h"
#include "engine/log.h"
#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {

void PortalController::Awake() {
  _handler = GetComponent<TapHandler>();
}

void PortalController::Start() {
  _levelsHelper = Context::Resolve<ILevelsHelper>();
  _levelsController = Context::Resolve<ILevelsController>();
  if (TapHandler* handler = _handler.Get()) {
    // The callback holds a handle, not `this`, so a press after the portal is destroyed finds null
    // and does nothing.
    engine::Handle<PortalController> self(this);
    handler->OnDown([self](TapHandler*) {
      if (PortalController* portal = self.Get()) portal->OnPress();
    });
  } else {
    engine::Log::Error("PortalController on " + Owner()->Path() + " has no TapHandler: the portal takes no press");
  }
  if (Actor* actor = PortalActor()) actor->Hide();
}

// The handler's Actor, or the object's own when the handler has not woken yet.
Actor* PortalController::PortalActor() {
  if (TapHandler* handler = _handler.Get(); handler && handler->Actor()) return handler->Actor();
  return GetComponent<Actor>();
}

void PortalController::OnPress() {
  // The next level's id is asked for at the press, not stored at start.
  Context::Resolve(_levelsHelper).PlayLevel(Context::Resolve(_levelsController).NextLevelId(), false);
}

void PortalController::Show() {
  if (Actor* actor = PortalActor()) actor->Show();
}

void PortalController::Activate() {
  if (Actor* actor = PortalActor()) actor->SetTouchable(true);
}

void PortalController::Reset() {
  if (Actor* actor = PortalActor()) {
    actor->Hide();
    actor->SetTouchable(false);
  }
}

}  // namespace BriskoGames::NolvexProject

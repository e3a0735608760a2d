/*
 * Binds the call list and the method that fires it to the names by which scene data and animation
 * events find them.
 */
#include "level_framework/animator_event_trigger.h"

namespace BriskoGames::NolvexProject {

void AnimatorEventTrigger::Describe(engine::TypeBuilder<AnimatorEventTrigger>& type) {
  type.Field("_event", &AnimatorEventTrigger::_event)
      .Method("InvokeAnimationEvent", &AnimatorEventTrigger::InvokeAnimationEvent);
}

void AnimatorEventTrigger::InvokeAnimationEvent() {
  _event.Invoke();
}

}  // namespace BriskoGames::NolvexProject

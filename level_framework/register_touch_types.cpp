/*
 * Makes two direction enums and the components for actors, touch handling, collider transitions
 * and animator triggers known to scene data under fixed names. The enums are given with a text
 * name for each value; the components are given by name alone. RegisterViewTypes runs this before
 * it registers the views.
 */
#include "engine/type_registry.h"
#include "level_framework/actor.h"
#include "level_framework/animator_event_trigger.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {

void RegisterTouchTypes() {
  // The strings are the spelling scene data uses, so renaming an enumerator in C++ must leave its
  // string as it is.
  engine::TypeRegistry::Enum<QuattuorDirection>("QuattuorDirection", {{"Top", QuattuorDirection::Top},
                                                                      {"Right", QuattuorDirection::Right},
                                                                      {"Bottom", QuattuorDirection::Bottom},
                                                                      {"Left", QuattuorDirection::Left},
                                                                      {"Any", QuattuorDirection::Any}});
  // A nested type is registered with a dot in its name, where C++ writes two colons.
  engine::TypeRegistry::Enum<RotateHandler::Direction>(
      "RotateHandler.Direction", {{"Any", RotateHandler::Direction::Any},
                                  {"Clockwise", RotateHandler::Direction::Clockwise},
                                  {"Counterclockwise", RotateHandler::Direction::Counterclockwise}});
  engine::TypeRegistry::Component<Actor>("Actor");
  engine::TypeRegistry::Component<TapHandler>("TapHandler");
  // Nothing of a drag handler is scene data.
  engine::TypeRegistry::Component<DragHandler>("DragHandler");
  engine::TypeRegistry::Component<SwipeHandler>("SwipeHandler");
  engine::TypeRegistry::Component<RotateHandler>("RotateHandler");
  engine::TypeRegistry::Component<ColliderTransition>("ColliderTransition");
  engine::TypeRegistry::Component<AnimatorEventTrigger>("AnimatorEventTrigger");
}

}  // namespace BriskoGames::NolvexProject

#pragma once
// Lets an animation fire a list of calls set in the scene: a clip's event names
// "InvokeAnimationEvent" and the animator's object carries this component.
#include "engine/call_list.h"
#include "engine/component.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

class AnimatorEventTrigger final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<AnimatorEventTrigger>& type);

  // Fires _event; animation events are its only callers.
  void InvokeAnimationEvent();

 private:
  engine::CallList _event;
};

}  // namespace BriskoGames::NolvexProject

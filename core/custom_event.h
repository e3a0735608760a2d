#pragma once
// A list of calls set in the scene, run in order with pauses between them, wherever scene data
// rather than code decides what happens (a solved board, a solved room puzzle, an object's
// start). A pause is an entry calling the component's own WaitForSeconds:
//
//   { "type": "CustomEvent", "activateOnStart": true, "monoEvent": [
//       { "target": "Door", "component": "Lock", "call": "Open" },
//       { "target": "Door/Events", "component": "CustomEvent", "call": "WaitForSeconds", "arg": 0.5 },
//       { "target": "Door", "call": "SetActive", "arg": false } ] }
//
// Idle: curIndex 0. Suspended: curDelay > 0 with curIndex > 0; the run then goes on by itself in
// the frame in which the scaled frame time used up the delay, and InvokeEvent does nothing
// meanwhile. A list ending in a wait is idle with the delay still pending, and InvokeEvent does
// nothing until it has run out. The delay only runs down while the component is enabled and
// its object active.
#include <memory>

#include "engine/call_list.h"
#include "engine/component.h"
#include "engine/type_registry.h"

namespace engine {
class AudioClip;
}

namespace BriskoGames::NolvexProject {

class CustomEvent final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<CustomEvent>& type);

  // Calls the entries from curIndex until a pending delay suspends the list; past the last one,
  // curIndex returns to 0. A call that throws is logged and the list moves past it. Called from
  // inside its own run (an entry that restarts its own list) it does nothing but warn.
  void InvokeEvent();
  // Suspends the list after the entry being called, for delay seconds of scaled time.
  void WaitForSeconds(float delay);
  // Plays the sound record named like the clip; the task is not kept. The service is resolved
  // at each call.
  void PlaySound(const std::shared_ptr<engine::AudioClip>& clip);
  // TogglePopup, CompleteHintStage, PickUpEntity and RemoveEntity join here once the popup,
  // hint and inventory services exist.

  void Start() override;
  void Update() override;

  engine::CallList monoEvent;
  bool activateOnStart = false;
  float curDelay = 0;
  int curIndex = 0;

 private:
  bool _running = false;
};

// Makes CustomEvent known to scene data, with its operations for other lists to call.
void RegisterCustomEventTypes();

}  // namespace BriskoGames::NolvexProject

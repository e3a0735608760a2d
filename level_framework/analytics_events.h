#pragma once
// Reports play to the analytics SDK: a level's first completion, a failure when play stops on an
// unresolved level, and crystals sunk into hints. The standard events are sent where they happen.
#include <any>

#include "engine/component.h"
#include "engine/handle.h"

namespace BriskoGames::NolvexProject {

// Subscribes at its wake-up to the hint service, the level list and the event bus, which must be
// in the scene by then; the subscriptions last as long as the scene.
class AnalyticsEventsController final : public engine::Component {
 public:
  AnalyticsEventsController();

  // The last one created.
  static AnalyticsEventsController* Default();

  void Awake() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

  // A failure event when a level is loaded and not yet resolved.
  void HandleLevelFailed();

 private:
  void HandleLevelResolved();
  void HandleBalanceChanged(const std::any& delta);
  void HandleHintUsed();

  static engine::Handle<AnalyticsEventsController> _default;
};

// Makes "AnalyticsEventsController" known to scene data. Calling again is harmless.
void RegisterAnalyticsTypes();

}  // namespace BriskoGames::NolvexProject

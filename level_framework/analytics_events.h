#pragma once
// Reports play to the analytics SDK: a level's first completion, a failure when play stops on an
// unresolved level, and crystals sunk into hints. The standard events are sent where they happen.
#include <any>

#include "engine/component.h"
#include "engine/handle.h"

namespace BriskoGames::NolvexProject {

class AnalyticsEventsController final : public engine::Component {
 public:
  // The last one created.
  static AnalyticsEventsController* Default();

  void Awake() override;
  void OnDestroy() override;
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

}  // namespace BriskoGames::NolvexProject

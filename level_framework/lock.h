#pragma once
// The door lock of a room: its opening (dust, a click, a shake, then the frames of the shackle
// springing open) is the step before the door opens.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/particles.h"
#include "engine/routine.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

// Sits beside an Actor and a SpriteView on the lock's object.
class Lock final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<Lock>& type);

  void Awake() override;

  // A new task over the opening, not executed: rooms add the door's opening as its completion.
  // The frames play one per frame from wherever they stand, so a second opening shakes and
  // clicks again but shows no frames.
  std::shared_ptr<AsyncTask> Open();
  // The opening itself, for a room's own instruction to yield as a nested step; nothing happens
  // until it is first advanced.
  engine::Routine OpenInstruction();

 private:
  static engine::Routine OpenRoutine(engine::Handle<Lock> self);
  NolvexProject::Actor* LockActor();
  SpriteView* LockView();

  engine::Handle<NolvexProject::Actor> _actor;
  engine::Handle<SpriteView> _spriteView;
  std::vector<std::shared_ptr<engine::Sprite>> _frames;
  int32_t _currentFrame = 0;
  engine::Handle<engine::ParticleSystem> _dustEffect;
};

}  // namespace BriskoGames::NolvexProject

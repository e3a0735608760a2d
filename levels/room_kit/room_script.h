#pragma once
// The pieces every room script is made of. A room controller derives from LevelController, adds
// its states with AddRoomState in its start step, and strings its steps together with these:
//
//   void Level007Controller::CompleteStateEnter() {
//     RoomScript::PlayLine(_power01View.Get(), Guard(this, [](Level007Controller& room) {
//       RoomScript::Plug(room, room._powerPluggedEffects, 1);
//       RoomScript::OpenLock(room._lockDustEffect.Get(), room._lock.Get(), Guard(&room, [](Level007Controller& r) {
//         r.Open();
//       }));
//     }));
//   }
//
// Everything they start runs in the Level context and dies with the level.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/audio.h"
#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/object.h"
#include "engine/particles.h"

namespace BriskoGames::NolvexProject {

class Lock;
class PowerView;

// `fn(component)` when the handler runs, unless the component is gone by then.
template <class T, class F>
Action Guard(T* component, F fn) {
  engine::Handle<T> self(component);
  return [self, fn = std::move(fn)] {
    if (T* c = self.Get()) fn(*c);
  };
}

namespace RoomScript {

// What a room can't go on without: the object, or an error naming the room and what it lacks
// (a scene field left empty, a service not registered).
template <class T>
T& Need(T* thing, const engine::Component& room, const char* what) {
  if (!thing) throw std::runtime_error(room.Owner()->Path() + ": the room has no " + what);
  return *thing;
}
template <class T>
T& Need(const engine::Handle<T>& field, const engine::Component& room, const char* what) {
  return Need(field.Get(), room, what);
}

// A tutorial record by uid, and with the callback run when it closes (at once with tutorials
// off); nothing without a tutorial service.
void ShowRecord(const std::string& uid);
void ShowRecord(const std::string& uid, Action closed);

using Effects = std::vector<engine::Handle<engine::ParticleSystem>>;

// The sound's task, already running; it also ends (at once) when the sound can't be played, so a
// room that waits for a sound goes on with sounds off or missing.
TaskPtr PlaySound(std::string_view name);
void StopSound(std::string_view name, bool fadeout = false);

// Hint bookkeeping by stage name; nothing without a hint service.
void CompleteStage(const std::string& name);
void ResetStage(const std::string& name);

// Plays entry `index` of the room's plug effects and "PowerPlugging"; returns the sound's task.
// An index past the array, or an empty entry, is a scene-data error naming the room.
TaskPtr Plug(const engine::Component& room, const Effects& effects, int index);

// Fills the line, then `full`. A missing line is a scene-data error.
void PlayLine(PowerView* line, Action full);

// The dust (when the room has it), then the lock's animation, then `opened`.
void OpenLock(engine::ParticleSystem* dust, Lock* lock, Action opened);

// The usual end of a room: the last line fills, its plug effect plays with "PowerPlugging", the
// dust and the lock follow, then `opened` (which usually calls LevelController::Open).
void CompletionChain(const engine::Component& room, PowerView* lastLine, const Effects& effects, int effectIndex,
                     engine::ParticleSystem* dust, Lock* lock, Action opened);

// How a dialog intro hands over to the room after its last line.
enum class IntroEnd {
  LookAroundThenStart,  // fade in, unlock input, look around; `start` when the look-around ends
  StartThenFadeIn,      // `start`, then fade in and unlock input
};

// Darkens the scene and locks its input, then has speakers[k] say "DialogsLevel<NNN>#k" one line
// after another as the player closes each; after the last, ends as `end` says.
void DialogIntro(int room, std::vector<std::string> speakers, IntroEnd end, Action start);
// The key of line `line` of room `room`: "DialogsLevel001#0".
std::string DialogKey(int room, int line);

// A room's drag loop, silent until the drag reports a speed.
std::shared_ptr<PlaySoundTask> StartDragLoop(std::string_view name);
// The speed a drag reports, clamped to [0, 1]; nothing for a missing loop.
void SetDragSpeed(PlaySoundTask* loop, float speed);

}  // namespace RoomScript
}  // namespace BriskoGames::NolvexProject

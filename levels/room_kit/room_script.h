#pragma once
// The pieces room scripts are made of, below the room base (room_controller.h): guarded
// handlers, sounds, lines, locks, the dialog intro and drag loops. Everything they start runs in
// the Level context and dies with the level.
#include <concepts>
#include <functional>
#include <memory>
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

class DragPathHandler;
class Lock;
class PowerView;

// A handler that runs `fn(component, args...)` with the arguments it is called with, unless the
// component is gone by then: Guard(this, [](Level004Controller& room, TapHandler*) { ... }) is
// both an Action and a TapHandler's handler.
template <class T, class F>
auto Guard(T* component, F fn) {
  return [ self = engine::Handle<T>(component),
           fn = std::move(fn) ]<class... A>(A && ... args) requires std::invocable<const F&, T&, A...> {
    if (T* c = self.Get()) std::invoke(fn, *c, std::forward<A>(args)...);
  };
}

namespace RoomScript {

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

// A point along a line: `fire` runs once, in the first step of the fill whose progress (as the
// step reads it, before its own fill) has reached `at`.
struct LineMark {
  double at = 0;
  Action fire;
};
// Fills the line with its marks, tested in the order given at every step, so one step may fire
// several; marks the fill's last step jumped over fire before `full`.
void PlayLine(PowerView* line, Action full, std::vector<LineMark> marks);

// A dragged piece let go: it glides onto its current node at `secondsPerUnit` of distance, then
// `arrived` runs with the node's name.
void SettleOnNode(DragPathHandler& handler, float secondsPerUnit, std::function<void(const std::string&)> arrived);

// The dust (when the room has it), then the lock's animation, then `opened`.
void OpenLock(engine::ParticleSystem* dust, Lock* lock, Action opened);

// How a dialog intro hands over to the room after its last line.
enum class IntroEnd {
  LookAroundThenStart,  // fade in, unlock input, look around; `start` when the look-around ends
  StartThenFadeIn,      // `start`, then fade in and unlock input
};

struct IntroLine {
  std::string speaker;
  std::string key;
};
struct IntroOptions {
  IntroEnd end = IntroEnd::StartThenFadeIn;
  // Off: the scene darkens but keeps taking touches, and the room plays during the talk.
  bool lockInput = true;
};
// Darkens the scene (and locks its input), then has each line said one after another as the
// player closes each; after the last, ends as the options say.
void DialogIntro(std::vector<IntroLine> lines, IntroOptions options, Action start);
// The same with speakers[k] saying "DialogsLevel<NNN>#k".
void DialogIntro(int room, std::vector<std::string> speakers, IntroEnd end, Action start);
// The room's numbered lines: speakers[k] says line `first` + k.
std::vector<IntroLine> NumberedLines(int room, const std::vector<std::string>& speakers, int first = 0);
// The key of line `line` of room `room`: "DialogsLevel001#0".
std::string DialogKey(int room, int line);

// A room's drag loop, silent until the drag reports a speed.
std::shared_ptr<PlaySoundTask> StartDragLoop(std::string_view name);
// The speed a drag reports, clamped to [0, 1]; nothing for a missing loop.
void SetDragSpeed(PlaySoundTask* loop, float speed);

// A drag loop a room holds from its start to its end. A loop that ends by itself (it could not
// be played) hands its task back to the sound pool, where the task may play another sound next:
// the loop then forgets it, so that no later drag sets that sound's speed and no Stop ends it.
class DragLoop {
 public:
  void Start(std::string_view name);
  void SetSpeed(float speed) const;
  // Stops the loop at once (or fades it out) and forgets it; nothing when it is not playing.
  void Stop(bool fadeout = false);
  PlaySoundTask* Task() const { return _task->get(); }

 private:
  // Shared with the loop's completion handler, which may run after the room has gone.
  std::shared_ptr<std::shared_ptr<PlaySoundTask>> _task = std::make_shared<std::shared_ptr<PlaySoundTask>>();
};

}  // namespace RoomScript
}  // namespace BriskoGames::NolvexProject

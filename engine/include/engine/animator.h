#pragma once
// Animators: a state machine of clips per object, driven in the frame's Animators phase by scaled
// frame time, before particle simulation and LateUpdate.
//
// A controller is an asset file (Assets::Load<AnimatorController>, "animations/door.json"):
//
//   { "parameters": { "Open": "trigger", "Walking": "bool", "Lit": true },  // bool with its default
//     "defaultState": "Closed",                        // default: the first state
//     "states": [
//       { "name": "Closed", "clip": { ... } },         // a clip inline ...
//       { "name": "Opening", "clip": "animations/door_open.clip.json", "speed": 2 },  // ... or a file
//       { "name": "Idle" } ],                          // no clip: nothing moves, a second long
//     "transitions": [
//       { "from": "Closed", "to": "Opening", "trigger": "Open" },
//       { "from": "Opening", "to": "Opened", "exitTime": 1 },
//       { "from": "Walk", "to": "Idle", "bool": "Walking", "value": false, "duration": 0.2 },
//       { "from": "*", "to": "Hit", "trigger": "Hit" } ] }                // "*": from any state
//
// A clip, inline or in its own file (Assets::Load<AnimationClip>):
//
//   { "length": 1, "loop": false,                      // length default: the last key or event
//     "curves": [
//       { "path": "Lid", "property": "rotation", "keys": [[0, 0], [0.5, 90]] },  // path: a child
//       { "property": "position", "keys": [[0, [0, 0]], [1, [0, 2]]] },  // [x, y] keeps z
//       { "property": "scale", "keys": [[0, 1], [1, [2, 1]]] },  // uniform number keeps z too
//       { "property": "color", "keys": [[0, "#ffffff"], [1, "#ff000080"]] },
//       { "property": "alpha", "keys": [[0, 1], [1, 0]] },
//       { "property": "sprite", "keys": [[0, "sprites/a.json"], [0.5, "sprites/b.json"]] },
//       { "path": "Spark", "property": "active", "keys": [[0, false], [0.5, true]] } ],
//     "events": [ { "time": 1, "call": "Complete" },
//                 { "time": 0.5, "component": "Lock", "call": "SetCode", "arg": 42 } ] }
//
// Keys are [time, value] in time order; numbers, positions, scales and colours are interpolated
// linearly, sprites and active states hold until the next key. Colour and alpha go to the
// target's SpriteRenderer, else its TextRenderer. A looping clip repeats; any other holds its last
// key, and once that pose is written the animator stops writing it, so room code may take over.
//
// Timing. A state's time runs at the frame time times the animator's speed times the state's
// speed (negative speeds count as 0). Normalized time is state time over clip length (a state
// without a clip, or a clip of length 0, counts as one second long) and keeps growing past 1, for
// looping and held clips alike: 1.5 is one and a half plays.
//
// Transitions. Before each step of time the animator takes the first transition whose
// conditions hold: any-state ones first (never into the current state), then the current
// state's, each in file order. A trigger condition needs the trigger set and consumes it; a bool
// condition needs the bool at "value" (default true); an exit time needs the normalized time at or
// past it, and a frame that passes an exit time is split there so the next state gets the rest
// of the frame. Triggers stay set until a transition consumes them or ResetTrigger. At most eight
// transitions are taken per frame. A transition with a duration (seconds of animator time)
// cross-fades: the new state is current at once and plays from 0, numeric keys of both states
// are mixed linearly, sprites and active states switch at once; no transition starts during a
// fade.
//
// Events. An event fires when the state's time passes its clip time, once per pass of a looping
// clip, in time order, also when one frame passes several (an event at 0 fires on entry); a
// state fading out fires none. It calls the named operation (type_registry.h) with its fixed
// argument on the animator's own object: on the first component of "component" when one is named
// (checked at load), otherwise on every component whose registered type has an operation of that
// name, or, when none has, on the object itself (SetActive). A failing call is logged and the
// rest go on. When an event disables, stops or destroys the animator, nothing more runs for it
// in that frame.
//
// Bad data throws AnimationDataError naming the file and the key ("states[1].clip.keys[2]").
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"

namespace engine {

class Engine;
class Sprite;
class SpriteRenderer;
class TextRenderer;
struct MethodInfo;
class TypeInfo;

class AnimationDataError : public std::runtime_error {
 public:
  AnimationDataError(std::string file, std::string key, std::string detail);
  const std::string& File() const { return file_; }
  // "states[1].clip.curves[0].keys[2]"; empty when the fault is about the whole file.
  const std::string& Key() const { return key_; }
  const std::string& Detail() const { return detail_; }

 private:
  std::string file_, key_, detail_;
};

enum class AnimatedProperty : uint8_t { Position, Rotation, Scale, Color, Alpha, Sprite, Active };

struct AnimationKey {
  float time = 0;
  float value[4] = {0, 0, 0, 0};  // position/scale axes, rotation, colour, alpha, active (0 or 1)
  std::shared_ptr<Sprite> sprite;
};

struct ClipCurve {
  std::string path;  // relative to the animator's object; empty: the object itself
  AnimatedProperty property = AnimatedProperty::Position;
  int axes = 1;  // how many values each key gives: 2 or 3 for positions, 1 to 3 for scales, 4 colours
  std::vector<AnimationKey> keys;
};

struct AnimationEvent {
  float time = 0;
  std::string call;
  std::shared_ptr<const TypeInfo> component;      // null: every component that has the operation
  std::shared_ptr<const MethodInfo> method;       // set when a component is named
  std::shared_ptr<void> arg;                      // read at load when a component is named
  std::shared_ptr<const nlohmann::json> argData;  // as written; read per receiver otherwise
  std::string location;                           // "file: events[2]", for messages

  // The fixed argument read for an operation found at call time; throws AnimationDataError when
  // it doesn't fit the operation.
  std::shared_ptr<void> ArgumentFor(const MethodInfo& method) const;
};

class AnimationClip {
 public:
  // The clip file at an asset path; throws AnimationDataError.
  static std::shared_ptr<AnimationClip> Load(const std::string& path);
  // Reads text as the file at path (messages name that path).
  static std::shared_ptr<AnimationClip> Parse(const std::string& path, std::string_view text);

  float Length() const { return length_; }
  bool Loop() const { return loop_; }
  const std::vector<ClipCurve>& Curves() const { return curves_; }
  const std::vector<AnimationEvent>& Events() const { return events_; }  // in time order

 private:
  friend struct AnimationParser;
  float length_ = 0;
  bool loop_ = false;
  std::vector<ClipCurve> curves_;
  std::vector<AnimationEvent> events_;
};

class AnimatorController {
 public:
  enum class ParameterType : uint8_t { Trigger, Bool };
  struct Parameter {
    std::string name;
    ParameterType type = ParameterType::Trigger;
    bool defaultValue = false;
  };
  struct State {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;  // may be null
    float speed = 1;
    std::vector<int> curveBindings;  // per curve of the clip: its index in Bindings()
  };
  static constexpr int kAnyState = -1;
  struct Transition {
    int from = kAnyState;  // a state index, or kAnyState
    int to = 0;
    int trigger = -1;  // parameter index, or -1
    int boolean = -1;  // parameter index, or -1
    bool value = true;
    std::optional<float> exitTime;  // normalized
    float duration = 0;             // seconds; 0 switches at once
  };
  // One animated value on one object, shared by every state that keys it.
  struct Binding {
    std::string path;
    AnimatedProperty property;
  };

  // The controller file at an asset path; throws AnimationDataError.
  static std::shared_ptr<AnimatorController> Load(const std::string& path);
  static std::shared_ptr<AnimatorController> Parse(const std::string& path, std::string_view text);
  // The pictures that loading the controller at path decodes (its clips' sprite keys), read
  // without loading anything, so they can be decoded ahead on other threads. A file that cannot
  // be read adds nothing: the load itself reports it.
  static std::vector<std::string> SpritePaths(const std::string& path);

  const std::string& Path() const { return path_; }
  const std::vector<Parameter>& Parameters() const { return parameters_; }
  const std::vector<State>& States() const { return states_; }
  const std::vector<Transition>& Transitions() const { return transitions_; }
  const std::vector<Binding>& Bindings() const { return bindings_; }
  int DefaultState() const { return defaultState_; }
  int FindState(std::string_view name) const;      // -1 when none
  int FindParameter(std::string_view name) const;  // -1 when none

 private:
  friend struct AnimationParser;
  std::string path_;
  std::vector<Parameter> parameters_;
  std::vector<State> states_;
  std::vector<Transition> transitions_;
  std::vector<Binding> bindings_;
  int defaultState_ = 0;
};

struct AnimatorStateInfo {
  std::string name;
  float normalizedTime = 0;
  float length = 0;  // the clip's seconds (0 without a clip)
  bool loop = false;
  bool IsName(std::string_view n) const { return name == n; }
};

// Scene data ("type": "Animator"): { "controller": "animations/door.json", "speed": 1 }.
// Call lists may name SetTrigger (string), ResetTrigger (string), SetSpeed (number) and Stop.
class Animator : public Component {
 public:
  Animator();
  ~Animator() override;

  std::shared_ptr<const AnimatorController> Controller() const { return controller_; }
  // Starts over in the default state with the parameters at their defaults.
  void SetController(std::shared_ptr<AnimatorController> controller);

  // Unknown names and parameters of the other kind are logged and ignored.
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const;
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;

  float Speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }
  // Playback halts where it is and writes nothing until the animator is next enabled.
  void Stop();
  bool Stopped() const { return stopped_; }

  // The current state (the one a transition leads to, from its start); empty without a controller.
  const std::string& CurrentStateName() const;
  float NormalizedTime() const;
  AnimatorStateInfo CurrentStateInfo() const;
  // True while a transition with a duration cross-fades.
  bool IsInTransition() const { return fadeFrom_ >= 0; }

  // Moves the animation on by seconds of scaled frame time; the Animators phase calls it.
  void Advance(float seconds);
  // Looks up the animated objects and renderers again (after the hierarchy under it changed).
  void Rebind();

  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Target;
  struct Sample;
  friend void RegisterAnimatorTypes();

  void Prepare();
  void Enter(int state, float fadeDuration);
  bool TryTransition(int& taken);
  double TimeToNextExit() const;
  bool FireEvents(int state, double from, double to, bool inclusive);
  bool StillRunning(const Handle<Animator>& self, uint64_t serial) const;
  void CallEvent(const AnimationEvent& event);
  void ApplyPose();
  void SampleState(int state, double time, uint8_t bit);
  void Resolve(std::size_t binding);
  double StateLength(int state) const;  // seconds for timing: never 0
  double StateRate(int state) const;
  int Parameter(const std::string& name, AnimatorController::ParameterType type, const char* what) const;

  std::shared_ptr<AnimatorController> controller_;
  float speed_ = 1;
  const AnimatorController* preparedFor_ = nullptr;
  std::vector<char> values_;  // per parameter
  int state_ = -1;
  double time_ = 0;    // seconds of the current state
  bool fresh_ = true;  // no time has run in the current state yet
  int fadeFrom_ = -1;
  double fadeFromTime_ = 0;
  double fadeElapsed_ = 0;
  double fadeDuration_ = 0;
  bool holdWritten_ = false;
  bool stopped_ = false;
  uint64_t serial_ = 0;  // rises at every state entry and controller change
  std::vector<Target> targets_;
  std::vector<Sample> samples_;
  std::weak_ptr<void> pass_;  // the engine's animator pass while enabled
};

// The animator pass of one engine: installed on the engine the first time an animator is
// enabled, or by Install (before particle systems are enabled, so animators run first).
class Animators {
 public:
  static void Install(Engine& engine);
};

// Registers Animator (and the render types it animates) with the type registry and the
// AnimatorController and AnimationClip loaders with Assets. Safe to call again.
void RegisterAnimatorTypes();

}  // namespace engine

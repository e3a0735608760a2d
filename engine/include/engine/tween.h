#pragma once
// Tweens: values of scene objects and components driven over time, in the frame's Tweens phase.
//
//   Tweens::LocalMove(door, {0, 2, 0}, 0.5f).SetEase(Ease::InQuad).OnComplete([this] { Opened(); });
//
//   Sequence swing = Tweens::NewSequence();
//   swing.Append(Tweens::LocalRotate(amulet, {0, 0, 10}, 1)).Append(Tweens::LocalRotate(amulet, {0, 0, -10}, 1));
//   swing.SetLoops(-1);
//
//   Tweens::Complete(button);  // every tween of the button jumps to its end, completions run
//   Tweens::Kill(platform);    // stopped where they are
//
// Timing. A tween made before the Tweens phase of a frame advances in that phase by the frame's
// scaled time (unscaled with SetIgnoreTimeScale); one made inside the phase (a completion that
// starts the next move) first advances in the next frame. Options are set right after creating
// a tween: start values are read when it starts, after its delay, so chained options always
// apply. A duration of 0 completes on the tween's first update.
//
// Targets. Each tween has a target identity (the object or component it animates, or the one
// given to SetTarget): Kill, Complete and IsTweening act on every tween of a target, a sequence
// counting as a tween of each target inside it. A tween whose target is destroyed ends quietly
// (no callbacks: they would reach into what is gone); a handle to an ended tween reads inactive.
//
// Callbacks run in the Tweens phase (or inside Complete/Kill); an exception ends that callback
// only and is logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ease.h"
#include "engine/math.h"

namespace engine {

class Engine;
class SceneObject;
class SpriteRenderer;
class TextRenderer;
class Tracked;

enum class LoopType : uint8_t {
  Restart,      // every loop plays from the start again
  Yoyo,         // every other loop plays backward
  Incremental,  // every loop continues from where the last ended, adding the change again
};

// How a rotation tween reaches its Euler angles (degrees, per axis).
enum class RotateMode : uint8_t {
  Shortest,          // each axis the shorter way round (at most 180 degrees); ends on the given angles
  Full,              // the whole stated difference from the current angles read in [0, 360): 0 to -720
                     // is two turns back
  Beyond360 = Full,  // the same mode under the name rooms use for it
  LocalAxisAdd,      // the given angles are added to the current ones (720 about z: two turns)
};

// Plain carrier of a tween's value: a float, Vec2, Vec3 or Color packed into four lanes.
struct TweenValue {
  float v[4] = {0, 0, 0, 0};
};

namespace tween_detail {
inline TweenValue Pack(float f) {
  return {{f, 0, 0, 0}};
}
inline TweenValue Pack(Vec2 p) {
  return {{p.x, p.y, 0, 0}};
}
inline TweenValue Pack(Vec3 p) {
  return {{p.x, p.y, p.z, 0}};
}
inline TweenValue Pack(Color c) {
  return {{c.r, c.g, c.b, c.a}};
}
template <class V>
V Unpack(const TweenValue& t) {
  if constexpr (std::is_same_v<V, float>) {
    return t.v[0];
  } else if constexpr (std::is_same_v<V, Vec2>) {
    return {t.v[0], t.v[1]};
  } else if constexpr (std::is_same_v<V, Vec3>) {
    return {t.v[0], t.v[1], t.v[2]};
  } else {
    return Color{t.v[0], t.v[1], t.v[2], t.v[3]};
  }
}
template <class V>
inline constexpr bool kTweenable =
    std::is_same_v<V, float> || std::is_same_v<V, Vec2> || std::is_same_v<V, Vec3> || std::is_same_v<V, Color>;
}  // namespace tween_detail

// A handle to one tween or sequence. Copies name the same tween; a default handle and a handle
// to an ended tween are inactive, and every call on them does nothing.
class Tween {
 public:
  Tween() = default;

  // ---- options ----
  Tween& SetDelay(float seconds);
  // Back eases use the overshoot; sequences always run their timeline linearly.
  Tween& SetEase(Ease ease, float overshoot = kDefaultOvershoot);
  Tween& SetEase(AnimationCurve curve);
  // loops: the number of plays (0 and 1: once), or -1 for endless.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  // The end value is added to the start value (a move "by" instead of "to").
  Tween& SetRelative(bool relative = true);
  // Moves, rotations, scales and colours that add their change to the target's value each frame
  // instead of setting it, so several blendable tweens on one target sum up. A blendable "to"
  // measures its change from the value at this call.
  Tween& SetBlendable(bool blendable = true);
  Tween& SetIgnoreTimeScale(bool ignore = true);
  // The identity Kill/Complete/IsTweening find this tween by; the tween also ends when it is
  // destroyed. Tweens of objects and renderers have their own target already.
  Tween& SetTarget(const Tracked* target);
  // Starts at this value (applied at once) instead of the target's current one.
  Tween& From(float value);
  Tween& From(Vec2 value);
  Tween& From(Vec3 value);
  Tween& From(Color value);

  // ---- callbacks (one of each kind; setting again replaces) ----
  Tween& OnStart(std::function<void()> fn);         // once, when the first play begins after the delay
  Tween& OnUpdate(std::function<void()> fn);        // after every update that moved the value
  Tween& OnStepComplete(std::function<void()> fn);  // at the end of every loop
  Tween& OnComplete(std::function<void()> fn);      // at the end of the last loop
  Tween& OnKill(std::function<void()> fn);          // when the tween ends, completed or killed

  // ---- control ----
  bool IsActive() const;   // not yet completed or killed
  bool IsPlaying() const;  // active and not paused (a delay counts as playing)
  bool IsNested() const;   // part of a sequence, which then owns its timing
  void Pause();
  void Play();
  // Jumps to the end (of the current loop when endless): every step and completion callback
  // that has not run yet runs, then the tween is killed.
  void Complete();
  // Ends the tween where it is; with complete = true it completes first.
  void Kill(bool complete = false);
  // Puts the tween at a time past its delay (loops included) and applies the value there; no
  // callbacks run. For tests and scrubbing.
  void Goto(float time);
  // Time played past the delay, loops included.
  float Elapsed() const;
  float Duration() const;  // one loop
  float Delay() const;
  int Loops() const;
  int CompletedLoops() const;

  explicit operator bool() const { return IsActive(); }
  friend bool operator==(const Tween& a, const Tween& b) {
    return a.layer_ == b.layer_ && a.index_ == b.index_ && a.generation_ == b.generation_;
  }

 protected:
  friend class TweenLayer;
  uint32_t layer_ = 0;
  uint32_t index_ = 0;
  uint32_t generation_ = 0;
};

// A timeline of tweens, intervals and callbacks. Build it right after creating it; a tween put
// into a sequence must be fresh (not yet updated) and belongs to the sequence from then on (its
// own delay and loops stay part of its length; endless loops count once).
class Sequence : public Tween {
 public:
  Sequence() = default;
  // After everything so far.
  Sequence& Append(const Tween& tween);
  // At the start of the tween appended, joined or inserted last.
  Sequence& Join(const Tween& tween);
  Sequence& Insert(float at, const Tween& tween);
  Sequence& AppendInterval(float seconds);
  // Moves everything so far later.
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  Sequence& InsertCallback(float at, std::function<void()> fn);

 private:
  friend class TweenLayer;
};

// The tween pass of one engine. It installs itself on the engine the first time a tween is made
// (or by Install) and lives as long as the engine.
class TweenLayer {
 public:
  static TweenLayer& Install(Engine& engine);
  // The running engine's layer (installed on first use); throws when no engine runs.
  static TweenLayer& Current();

  ~TweenLayer();
  TweenLayer(const TweenLayer&) = delete;
  TweenLayer& operator=(const TweenLayer&) = delete;

  // The ease of every tween that names none. OutQuad unless set.
  Ease DefaultEase() const;
  void SetDefaultEase(Ease ease);

  // Advances every playing tween; the engine's Tweens phase calls it.
  void Update(float deltaTime, float unscaledDeltaTime);

  // Tweens and sequences alive at the top level (not those inside sequences).
  std::size_t ActiveCount() const;
  // Tween records held by the pool, in use or free (for the benchmark's allocation check).
  std::size_t PoolCapacity() const;

  // ---- making tweens (the Tweens facade forwards here) ----
  enum class Property : uint8_t;
  Tween Make(Property property, void* target, const Tracked* identity, TweenValue end, float duration,
             RotateMode mode = RotateMode::Shortest);
  Tween MakeCustom(std::function<TweenValue()> get, std::function<void(const TweenValue&)> set, TweenValue end,
                   float duration);
  Tween MakePunch(Property property, SceneObject* target, Vec3 punch, float duration, int vibrato, float elasticity);
  Tween MakeShake(Property property, SceneObject* target, float duration, Vec3 strength, int vibrato, float randomness,
                  bool fadeOut);
  Tween MakePath(SceneObject* target, std::vector<Vec3> worldPoints, float duration);
  Sequence MakeSequence();

  int Kill(const Tracked* target, bool complete);
  int Complete(const Tracked* target);
  bool IsTweening(const Tracked* target) const;
  int KillAll(bool complete);

  struct Core;

 private:
  friend class Tween;
  friend class Sequence;
  TweenLayer();
  std::unique_ptr<Core> core_;
};

// The tweens rooms and the UI make, all through the running engine's layer. Positions and
// rotations are local or world as named; a rotation is Euler degrees (z turns in the plane).
class Tweens {
 public:
  static Tween Move(SceneObject* object, Vec3 to, float duration);
  static Tween MoveX(SceneObject* object, float to, float duration);
  static Tween MoveY(SceneObject* object, float to, float duration);
  static Tween MoveZ(SceneObject* object, float to, float duration);
  static Tween LocalMove(SceneObject* object, Vec3 to, float duration);
  static Tween LocalMoveX(SceneObject* object, float to, float duration);
  static Tween LocalMoveY(SceneObject* object, float to, float duration);
  static Tween LocalMoveZ(SceneObject* object, float to, float duration);
  static Tween Rotate(SceneObject* object, Vec3 euler, float duration, RotateMode mode = RotateMode::Shortest);
  static Tween LocalRotate(SceneObject* object, Vec3 euler, float duration, RotateMode mode = RotateMode::Shortest);
  static Tween Scale(SceneObject* object, Vec3 to, float duration);
  static Tween Scale(SceneObject* object, float uniform, float duration);
  static Tween ScaleX(SceneObject* object, float to, float duration);
  static Tween ScaleY(SceneObject* object, float to, float duration);
  static Tween ScaleZ(SceneObject* object, float to, float duration);
  static Tween ColorTo(SpriteRenderer* renderer, Color to, float duration);
  static Tween ColorTo(TextRenderer* renderer, Color to, float duration);
  static Tween Fade(SpriteRenderer* renderer, float alpha, float duration);
  static Tween Fade(TextRenderer* renderer, float alpha, float duration);

  // Any float, Vec2, Vec3 or Color through a getter and a setter (an animator's speed, an
  // anchored position, a canvas group's alpha, a scroll position). Give it a target with
  // SetTarget so it ends with its owner and Kill(owner) finds it.
  template <class V, class Get, class Set>
  static Tween To(Get getter, Set setter, V end, float duration) {
    using T = std::conditional_t<std::is_arithmetic_v<V>, float, V>;
    static_assert(tween_detail::kTweenable<T>, "tweens drive float, Vec2, Vec3 or Color values");
    return TweenLayer::Current().MakeCustom(
        [g = std::move(getter)]() { return tween_detail::Pack(static_cast<T>(g())); },
        [s = std::move(setter)](const TweenValue& v) { s(tween_detail::Unpack<T>(v)); },
        tween_detail::Pack(static_cast<T>(end)), duration);
  }

  // Pushes the local value by punch and lets it swing back to where it was, vibrato times past
  // the start (0: straight back), each swing elasticity (0..1) as far as the push, fading out.
  static Tween PunchPosition(SceneObject* object, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
  static Tween PunchRotation(SceneObject* object, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
  static Tween PunchScale(SceneObject* object, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
  // Shakes the local value around where it was: vibrato shakes per second, strength per axis,
  // each shake turned up to randomness degrees off the opposite of the last; ends in place.
  // The shakes are drawn from engine::Random when the tween is made.
  static Tween ShakePosition(SceneObject* object, float duration, Vec3 strength, int vibrato = 10,
                             float randomness = 90, bool fadeOut = true);
  static Tween ShakeRotation(SceneObject* object, float duration, Vec3 strength, int vibrato = 10,
                             float randomness = 90, bool fadeOut = true);
  // Moves the world position from where it is through the points in straight lines at an even
  // speed (the ease applies to the whole way).
  static Tween Path(SceneObject* object, std::vector<Vec3> worldPoints, float duration);

  static Sequence NewSequence();

  // Every tween of the target (sequences holding one included); these return how many.
  static int Kill(const Tracked* target, bool complete = false);
  static int Complete(const Tracked* target);
  // Complete, again for the tweens the completions start, at most `rounds` times over (a chain
  // that ends in an endless loop never finishes).
  static int CompleteChain(const Tracked* target, int rounds = 4);
  static bool IsTweening(const Tracked* target);
  static int KillAll(bool complete = false);

  static Ease DefaultEase();
  static void SetDefaultEase(Ease ease);
};

}  // namespace engine

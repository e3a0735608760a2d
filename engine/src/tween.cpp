/*
 * Moves positions, turns, scales, colours and custom values over time, alone or on a sequence's
 * timeline. Each engine has one layer, run by a frame hook, whose Core keeps the records; a handle
 * holds only a layer serial, an index and a generation, and finds nothing once its record has
 * ended. Setters shape a record, the first advance past its delay captures the start values, and
 * Apply then turns loop and position into a written value. Sequences are records too and drive
 * their children through the same code. Callbacks may end or make tweens, so freeing waits for the
 * outermost operation and the generation is checked before work goes on.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>

#include "engine/engine.h"
#include "engine/handle.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/random.h"
#include "engine/renderers.h"
#include "engine/scene.h"

namespace engine {

// Also tells what Record::target points to: a SpriteRenderer for the Sprite entries, a
// TextRenderer for the Text ones, nothing for None and Custom, and a SceneObject for the rest.
enum class TweenLayer::Property : uint8_t {
  None,  // sequences
  Position,
  PositionX,
  PositionY,
  PositionZ,
  LocalPosition,
  LocalPositionX,
  LocalPositionY,
  LocalPositionZ,
  Rotation,
  LocalRotation,
  Scale,
  ScaleX,
  ScaleY,
  ScaleZ,
  SpriteColor,
  SpriteAlpha,
  TextColor,
  TextAlpha,
  Custom,
};

namespace {

using Property = TweenLayer::Property;
using tween_detail::Pack;

enum class Form : uint8_t {
  Lerp,      // start to end through the ease
  Offsets,   // the start plus offsets at even times (punch, shake)
  Path,      // through world points at an even speed
  Sequence,  // a timeline of other records
};

// Bits of Record::flags. The kOn bits let the per-frame pass see whether a callback is set without
// touching Extra, and they stay set while Fire has the callback moved out.
enum Flag : uint32_t {
  kAlive = 1u << 0,
  kNested = 1u << 1,
  kPaused = 1u << 2,
  kCaptured = 1u << 3,  // start values read
  kStartFired = 1u << 4,
  kRelative = 1u << 5,
  kBlendable = 1u << 6,
  kFrom = 1u << 7,
  kIgnoreTimeScale = 1u << 8,
  kBusy = 1u << 9,  // being advanced: a Complete now waits until that ends
  kCompleteRequested = 1u << 10,
  kCurve = 1u << 11,
  kOnStart = 1u << 12,
  kOnUpdate = 1u << 13,
  kOnStep = 1u << 14,
  kOnComplete = 1u << 15,
  kOnKill = 1u << 16,
  kBlendBase = 1u << 17,  // blendable: start holds the value when the tween was made
};

// The slots index both Extra::callbacks and kSlotFlags, so the two lists must keep the same order.
enum CallbackSlot { kStartSlot, kUpdateSlot, kStepSlot, kCompleteSlot, kKillSlot, kSlotCount };
constexpr uint32_t kSlotFlags[kSlotCount] = {kOnStart, kOnUpdate, kOnStep, kOnComplete, kOnKill};

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
// Enough time to run any finite tween to its end in one advance.
constexpr float kToTheEnd = 1e30f;

// What the per-frame pass touches, kept small; the rest lives in Extra.
struct Record {
  // Raised at each kill and never 0, so a handle made for an earlier use of the record no longer
  // matches.
  uint32_t generation = 1;
  uint32_t flags = 0;
  Property property = Property::None;
  Form shape = Form::Lerp;
  Ease ease = Ease::OutQuad;
  LoopType loopType = LoopType::Restart;
  RotateMode rotateMode = RotateMode::Shortest;
  int loops = 1;  // -1: endless
  int completedLoops = 0;
  float delay = 0, delayElapsed = 0;
  // The position lies within the current loop, from 0 to duration; the delay and the completed
  // loops are counted apart.
  float duration = 0, position = 0;
  float overshoot = kDefaultOvershoot;
  void* target = nullptr;  // typed by property
  ObjectId liveId;         // what is written to; the tween ends with it
  ObjectId targetId;       // what Kill, Complete and IsTweening find it by
  // The sequence directly above. A bare index is enough, because a sequence takes its children
  // with it when it ends.
  uint32_t parent = kNone;
  // Before Capture, end may be an offset (relative) and start is set only by From or SetBlendable.
  // After it, both are ready for Mix.
  TweenValue start, end;
  TweenValue applied;  // blendable: the part of the change already added to the target
};

// An entry on a sequence's timeline, either a tween or a plain callback. The list is kept sorted
// by start time, which the playing code relies on to stop early.
struct Child {
  uint32_t index = kNone;  // a record, or kNone for a callback
  float at = 0;
  float length = 0;  // delay and every loop
  // Set once forward play has passed the entry, so that it is not run again in the same loop.
  bool done = false;
  std::function<void()> callback;
};

// The seldom used part of a record, found by the same index as its Record.
struct Extra {
  std::function<void()> callbacks[kSlotCount];
  std::function<TweenValue()> get;
  std::function<void(const TweenValue&)> set;
  AnimationCurve curve;
  std::vector<Vec3> points;    // offsets (punch, shake) or world points (path)
  std::vector<float> lengths;  // path: distance along the way to each point
  std::vector<Child> children;
  float lastAt = 0;  // where the tween put in last starts (Join)
};

constexpr uint32_t kBlockBits = 9;
constexpr uint32_t kBlockSize = 1u << kBlockBits;

// Records never move once made, so a reference stays good while callbacks make new tweens.
struct Block {
  Record records[kBlockSize];
  Extra extras[kBlockSize];
};

// Weighting both ends makes e = 0 give exactly a and e = 1 exactly b. The factor is not clamped,
// so an ease that overshoots carries the value past the end.
TweenValue Mix(const TweenValue& a, const TweenValue& b, float e) {
  const float k = 1 - e;
  return {{a.v[0] * k + b.v[0] * e, a.v[1] * k + b.v[1] * e, a.v[2] * k + b.v[2] * e, a.v[3] * k + b.v[3] * e}};
}

TweenValue Add(const TweenValue& a, const TweenValue& b) {
  return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}

TweenValue Sub(const TweenValue& a, const TweenValue& b) {
  return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
}

// Brings any angle into 0..360: -90 becomes 270 and 450 becomes 90.
float Wrap360(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  return r < 0 ? r + 360.0f : r;
}

Vec3 Unpack3(const TweenValue& v) {
  return {v.v[0], v.v[1], v.v[2]};
}

// Euler angles summed up the hierarchy: exact for turns in the plane, which is what rooms do.
Vec3 WorldEuler(const SceneObject* o) {
  // Stops before the topmost ancestor, whose own angles are not counted. An object at 30 degrees
  // under a parent at 45, itself below such a root, gives 75.
  Vec3 e = o->LocalEulerAngles();
  for (const SceneObject* p = o->Parent(); p && p->Parent(); p = p->Parent()) e += p->LocalEulerAngles();
  return e;
}

void SetWorldEuler(SceneObject* o, Vec3 world) {
  // The reverse of WorldEuler, with the same rule that a parent without a parent does not count:
  // under a parent at 45, a world angle of 75 is stored as 30. The two must skip the same ancestor
  // or a tween would jump on its first write.
  const SceneObject* p = o->Parent();
  o->SetLocalEulerAngles(p && p->Parent() ? world - WorldEuler(p) : world);
}

bool IsRotation(Property p) {
  return p == Property::Rotation || p == Property::LocalRotation;
}

// A point on a polyline of evenly timed points.
Vec3 EvenPolyline(const std::vector<Vec3>& points, float e) {
  if (points.empty()) return {};
  if (points.size() == 1) return points[0];
  e = Clamp(e, 0, 1);
  // With 5 points and e = 0.6, x is 2.4: the third point plus 0.4 of the way to the fourth.
  float x = e * static_cast<float>(points.size() - 1);
  // At e = 1 the plain index would be the last point, which has no successor. Held to the last but
  // one, it gives f = 1 and so the last point.
  std::size_t k = std::min(static_cast<std::size_t>(x), points.size() - 2);
  float f = x - static_cast<float>(k);
  return points[k] + (points[k + 1] - points[k]) * f;
}

// An empty function is skipped, so callers need not test for one.
void Call(const std::function<void()>& fn) {
  if (fn) Scene::Guarded("tween callback", fn);
}

// Ties an engine to its layer, and a serial to the core behind it. The pointers are not owned; the
// layer's destructor takes its entry out.
struct Registered {
  Engine* engine;
  TweenLayer* layer;
  TweenLayer::Core* core;
  uint32_t serial;
};

std::vector<Registered>& Registry() {
  static std::vector<Registered> layers;
  return layers;
}

// Starts at 1 because CoreOf takes 0 to mean no layer at all.
uint32_t gNextSerial = 1;

}  // namespace

// Owns the records and does the work behind the layer and the handles. Records are reached by
// index through R and X, and Live is the gate for an index that was kept while other code ran.
struct TweenLayer::Core {
  uint32_t serial = 0;
  Ease defaultEase = Ease::OutQuad;
  std::vector<std::unique_ptr<Block>> blocks;
  std::vector<uint32_t> freeList;
  // Carries the generation so that a record that was freed and used again is not taken for the old
  // one.
  struct Entry {
    uint32_t index;
    uint32_t generation;
  };
  // Holds new records in the order they were made. Ended ones and ones since put into a sequence
  // remain until the end of the next Update, so readers must check Live and kNested.
  std::vector<Entry> roots;
  // Ended records whose contents may still be in use further up the call stack.
  std::vector<uint32_t> pendingFree;
  int depth = 0;

  // Records ended inside an operation are freed when the outermost one returns, so nothing
  // that a callback ends is reused or cleared under the code that called it.
  struct Depth {
    Core& core;
    explicit Depth(Core& c) : core(c) { ++core.depth; }
    ~Depth() {
      if (--core.depth == 0) core.FlushFree();
    }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
  };

  // Index 1000 lies in block 1 (1000 / 512) at slot 488 (1000 - 512).
  Record& R(uint32_t i) { return blocks[i >> kBlockBits]->records[i & (kBlockSize - 1)]; }
  Extra& X(uint32_t i) { return blocks[i >> kBlockBits]->extras[i & (kBlockSize - 1)]; }
  std::size_t Capacity() const { return blocks.size() * kBlockSize; }

  // Null when the index is out of range, the record has ended, or it has been taken for another
  // tween since.
  Record* Live(uint32_t i, uint32_t generation) {
    if (i >= Capacity()) return nullptr;
    Record& r = R(i);
    return (r.generation == generation && (r.flags & kAlive)) ? &r : nullptr;
  }

  uint32_t Allocate() {
    if (freeList.empty()) {
      uint32_t base = static_cast<uint32_t>(Capacity());
      blocks.push_back(std::make_unique<Block>());
      // Pushed from high to low, so the lowest index is at the back and is handed out first.
      for (uint32_t k = kBlockSize; k-- > 0;) freeList.push_back(base + k);
    }
    uint32_t i = freeList.back();
    freeList.pop_back();
    return i;
  }

  void Free(uint32_t i) {
    Record& r = R(i);
    // The generation outlives the reset. Starting again from 1 could let an old handle match the
    // next tween in this place.
    uint32_t generation = r.generation;
    r = Record{};
    r.generation = generation;
    Extra& x = X(i);
    for (auto& fn : x.callbacks) fn = nullptr;
    x.get = nullptr;
    x.set = nullptr;
    // Clearing rather than replacing the lists keeps their storage for the next tween.
    x.curve.keys.clear();
    x.points.clear();
    x.lengths.clear();
    x.children.clear();
    x.lastAt = 0;
    freeList.push_back(i);
  }

  void FlushFree() {
    // Freeing may not call out, but keep the list stable while walking it anyway.
    for (std::size_t k = 0; k < pendingFree.size(); ++k) Free(pendingFree[k]);
    pendingFree.clear();
  }

  // A negative or non-finite duration becomes 0. The record joins the roots at once, even if it is
  // put into a sequence a moment later; the kNested flag then keeps Update from running it twice.
  uint32_t NewRecord(Property property, Form shape, float duration) {
    uint32_t i = Allocate();
    Record& r = R(i);
    r.flags = kAlive;
    r.property = property;
    r.shape = shape;
    r.ease = shape == Form::Sequence ? Ease::Linear : defaultEase;
    r.duration = std::max(0.0f, std::isfinite(duration) ? duration : 0.0f);
    roots.push_back({i, r.generation});
    return i;
  }

  // ---- reading and writing targets ----

  bool TargetAlive(const Record& r) const {
    // A null id means there is nothing to watch, as with a custom tween. The second lookup matters
    // only after SetTarget has named another object: the tween then ends when either one is gone.
    if (!r.liveId.IsNull() && !HandleTable::Lookup(r.liveId)) return false;
    if (!r.targetId.IsNull() && !(r.targetId == r.liveId) && !HandleTable::Lookup(r.targetId)) return false;
    return true;
  }

  // The three casts are made up front, but only the one that fits the property is used. The
  // pointer went in as void*, so the property must match the type given to Make.
  TweenValue Read(uint32_t i) {
    Record& r = R(i);
    auto* o = static_cast<SceneObject*>(r.target);
    auto* sprite = static_cast<SpriteRenderer*>(r.target);
    auto* text = static_cast<TextRenderer*>(r.target);
    switch (r.property) {
      case Property::None: return {};
      case Property::Position: return Pack(o->Position());
      case Property::PositionX: return Pack(o->Position().x);
      case Property::PositionY: return Pack(o->Position().y);
      case Property::PositionZ: return Pack(o->Position().z);
      case Property::LocalPosition: return Pack(o->LocalPosition());
      case Property::LocalPositionX: return Pack(o->LocalPosition().x);
      case Property::LocalPositionY: return Pack(o->LocalPosition().y);
      case Property::LocalPositionZ: return Pack(o->LocalPosition().z);
      case Property::Rotation: return Pack(WorldEuler(o));
      case Property::LocalRotation: return Pack(o->LocalEulerAngles());
      case Property::Scale: return Pack(o->LocalScale());
      case Property::ScaleX: return Pack(o->LocalScale().x);
      case Property::ScaleY: return Pack(o->LocalScale().y);
      case Property::ScaleZ: return Pack(o->LocalScale().z);
      case Property::SpriteColor: return Pack(sprite->GetColor());
      case Property::SpriteAlpha: return Pack(sprite->GetColor().a);
      case Property::TextColor: return Pack(text->GetColor());
      case Property::TextAlpha: return Pack(text->GetColor().a);
      case Property::Custom: return X(i).get ? X(i).get() : TweenValue{};
    }
    return {};
  }

  // The one-axis and alpha cases read the current value and replace a single part. So MoveX and
  // MoveY can run on one object together, and a change made elsewhere to the other parts is kept.
  void Write(uint32_t i, const TweenValue& v) {
    Record& r = R(i);
    auto* o = static_cast<SceneObject*>(r.target);
    auto* sprite = static_cast<SpriteRenderer*>(r.target);
    auto* text = static_cast<TextRenderer*>(r.target);
    const float f = v.v[0];
    switch (r.property) {
      case Property::None: return;
      case Property::Position: o->SetPosition(Unpack3(v)); return;
      case Property::PositionX: {
        Vec3 p = o->Position();
        p.x = f;
        o->SetPosition(p);
        return;
      }
      case Property::PositionY: {
        Vec3 p = o->Position();
        p.y = f;
        o->SetPosition(p);
        return;
      }
      case Property::PositionZ: {
        Vec3 p = o->Position();
        p.z = f;
        o->SetPosition(p);
        return;
      }
      case Property::LocalPosition: o->SetLocalPosition(Unpack3(v)); return;
      case Property::LocalPositionX: {
        Vec3 p = o->LocalPosition();
        p.x = f;
        o->SetLocalPosition(p);
        return;
      }
      case Property::LocalPositionY: {
        Vec3 p = o->LocalPosition();
        p.y = f;
        o->SetLocalPosition(p);
        return;
      }
      case Property::LocalPositionZ: {
        Vec3 p = o->LocalPosition();
        p.z = f;
        o->SetLocalPosition(p);
        return;
      }
      case Property::Rotation: SetWorldEuler(o, Unpack3(v)); return;
      case Property::LocalRotation: o->SetLocalEulerAngles(Unpack3(v)); return;
      case Property::Scale: o->SetLocalScale(Unpack3(v)); return;
      case Property::ScaleX: {
        Vec3 s = o->LocalScale();
        s.x = f;
        o->SetLocalScale(s);
        return;
      }
      case Property::ScaleY: {
        Vec3 s = o->LocalScale();
        s.y = f;
        o->SetLocalScale(s);
        return;
      }
      case Property::ScaleZ: {
        Vec3 s = o->LocalScale();
        s.z = f;
        o->SetLocalScale(s);
        return;
      }
      case Property::SpriteColor: sprite->SetColor({v.v[0], v.v[1], v.v[2], v.v[3]}); return;
      case Property::SpriteAlpha: {
        Color c = sprite->GetColor();
        c.a = f;
        sprite->SetColor(c);
        return;
      }
      case Property::TextColor: text->SetColor({v.v[0], v.v[1], v.v[2], v.v[3]}); return;
      case Property::TextAlpha: {
        Color c = text->GetColor();
        c.a = f;
        text->SetColor(c);
        return;
      }
      case Property::Custom:
        if (X(i).set) X(i).set(v);
        return;
    }
  }

  // ---- callbacks ----

  // The callback is moved out while it runs: it may kill its tween or set a new callback.
  void Fire(uint32_t i, int slot) {
    // Neither reference goes stale during the call: blocks stay where they are, and ended records
    // are not cleared before the outermost operation returns.
    Extra& x = X(i);
    const uint32_t generation = R(i).generation;
    std::function<void()> fn = std::move(x.callbacks[slot]);
    x.callbacks[slot] = nullptr;
    Call(fn);
    // Put back for the next loop or frame, unless the tween has ended or the callback has set
    // another in its place.
    if (R(i).generation == generation && !x.callbacks[slot]) x.callbacks[slot] = std::move(fn);
  }

  // The reference into the child list holds during the call, because a sequence that has started
  // takes no more children.
  void FireChild(Child& c) {
    std::function<void()> fn = std::move(c.callback);
    c.callback = nullptr;
    Call(fn);
    if (!c.callback) c.callback = std::move(fn);
  }

  // ---- starting ----

  void Capture(uint32_t i) {
    Record& r = R(i);
    // Set before the checks, so a record whose target is already gone does not try to capture
    // again each frame.
    r.flags |= kCaptured;
    if (r.shape == Form::Sequence || !TargetAlive(r)) return;
    if (r.shape == Form::Offsets) {
      r.start = Read(i);
      return;
    }
    if (r.shape == Form::Path) {
      Extra& x = X(i);
      // The path begins where the object is now, so the given points are only those still to be
      // reached. From (0, 0) through (3, 0) to (3, 4), the lengths become 0, 3 and 7.
      x.points.insert(x.points.begin(), Unpack3(Read(i)));
      x.lengths.assign(x.points.size(), 0.0f);
      for (std::size_t k = 1; k < x.points.size(); ++k) {
        x.lengths[k] = x.lengths[k - 1] + Vec3::Distance(x.points[k - 1], x.points[k]);
      }
      return;
    }
    // A blendable tween measures its change from the value when it was made, so tweens made
    // together each add their own part instead of chasing what the others did meanwhile.
    TweenValue from = (r.flags & (kFrom | kBlendBase)) ? r.start : Read(i);
    TweenValue to = r.end;
    if (IsRotation(r.property)) {
      switch (r.rotateMode) {
        // The given angles are always added in this mode, whether or not the tween is relative.
        case RotateMode::LocalAxisAdd: to = Add(from, r.end); break;
        case RotateMode::Full:
          if (!(r.flags & kFrom)) {
            // Keeps every whole turn asked for but starts from 0..360: from -90 to 360 becomes 270
            // to 360, a quarter turn forward. A start given by From is left as it is.
            for (int k = 0; k < 3; ++k) from.v[k] = Wrap360(from.v[k]);
          }
          if (r.flags & kRelative) to = Add(from, r.end);
          break;
        case RotateMode::Shortest:
          // From 350 to 10 the difference of -340 normalizes to 20, so the start becomes -10 and
          // the turn passes through 0. A relative turn obeys this as well: adding 270 turns back
          // by 90 instead.
          if (r.flags & kRelative) to = Add(from, r.end);
          // Shift the start by whole turns so every axis has at most half a turn to go.
          for (int k = 0; k < 3; ++k) from.v[k] = to.v[k] - NormalizeAngle(to.v[k] - from.v[k]);
          break;
      }
    } else if (r.flags & kRelative) {
      to = Add(from, r.end);
    }
    // Stored as a change that grows from zero: from 2 to 5 becomes 0 to 3. Apply then adds only
    // what is new at each step.
    if (r.flags & kBlendable) {
      r.start = {};
      r.end = Sub(to, from);
      r.applied = {};
    } else {
      r.start = from;
      r.end = to;
    }
  }

  // ---- values ----

  float Eased(uint32_t i, const Record& r, float p) {
    // A curve is read within 0..1 and replaces the ease completely, overshoot included.
    if (r.flags & kCurve) return X(i).curve.Evaluate(Clamp(p, 0, 1));
    return EaseValue(r.ease, p, r.overshoot);
  }

  Vec3 PathPoint(const Extra& x, float e) {
    // Finds the point at a share of the total length, so speed does not depend on how the points
    // are spaced. The share is clamped, which means an overshooting ease stops at the ends of the
    // path.
    if (x.points.empty()) return {};
    float total = x.lengths.empty() ? 0.0f : x.lengths.back();
    // All points lie in one place, and the divisions below would have no length to work with.
    if (total <= 0) return x.points.back();
    float d = Clamp(e, 0, 1) * total;
    // The first length is 0 and d is not negative, so the result is never the first entry and k -
    // 1 is valid. With lengths 0, 3, 7 and e = 0.5, d is 3.5, k is 2 and f is 0.5 / 4 = 0.125.
    auto it = std::upper_bound(x.lengths.begin(), x.lengths.end(), d);
    if (it == x.lengths.end()) return x.points.back();
    std::size_t k = static_cast<std::size_t>(it - x.lengths.begin());
    float span = x.lengths[k] - x.lengths[k - 1];
    float f = span > 0 ? (d - x.lengths[k - 1]) / span : 1.0f;
    return x.points[k - 1] + (x.points[k] - x.points[k - 1]) * f;
  }

  // Writes the value for the current loop and position; false when the target is gone.
  bool Apply(uint32_t i) {
    Record& r = R(i);
    if (!TargetAlive(r)) return false;
    if (r.shape == Form::Sequence) return true;
    // Without a duration the tween stands at its end value from the first write.
    float p = r.duration > 0 ? r.position / r.duration : 1.0f;
    // Every second loop runs backwards. The position is mirrored before easing, so the way back
    // retraces the same values.
    if (r.loopType == LoopType::Yoyo && (r.completedLoops & 1)) p = 1 - p;
    const float e = Eased(i, r, p);
    TweenValue v;
    switch (r.shape) {
      case Form::Lerp:
        v = Mix(r.start, r.end, e);
        // Each finished loop shifts the range by its whole length. From 0 to 10 with two loops
        // done, halfway through a linear ease gives 5 + 2 * 10 = 25.
        if (r.loopType == LoopType::Incremental && r.completedLoops > 0) {
          const float n = static_cast<float>(r.completedLoops);
          for (int k = 0; k < 4; ++k) v.v[k] += (r.end.v[k] - r.start.v[k]) * n;
        }
        break;
      case Form::Offsets: v = Add(r.start, Pack(EvenPolyline(X(i).points, e))); break;
      case Form::Path: v = Pack(PathPoint(X(i), e)); break;
      case Form::Sequence: return true;
    }
    if (r.flags & kBlendable) {
      // Only the step since the last write is added: with 1.0 applied and v at 1.5, the target
      // moves by 0.5 from wherever it is now. Several such tweens, and changes made by other code,
      // add up.
      TweenValue now = Read(i);
      Write(i, Add(now, Sub(v, r.applied)));
      r.applied = v;
    } else {
      Write(i, v);
    }
    return true;
  }

  // A top-level tween whose target is gone ends quietly; inside a sequence it only stops writing.
  bool ApplyOrEnd(uint32_t i) {
    if (Apply(i)) return true;
    if (R(i).flags & kNested) return true;
    KillRecord(i, false);
    return false;
  }

  // ---- time ----

  static bool IsLastLoop(const Record& r) { return r.loops < 0 ? r.duration <= 0 : r.completedLoops + 1 >= r.loops; }

  // Time since the tween began, delay included; Drive compares it with where a child ought to be.
  static float TotalTime(const Record& r) {
    return r.delayElapsed + static_cast<float>(r.completedLoops) * r.duration + r.position;
  }

  // Moves a record forward by dt, running its callbacks in order.
  void Advance(uint32_t i, float dt) {
    Record& r = R(i);
    const uint32_t generation = r.generation;
    if (r.delayElapsed < r.delay) {
      r.delayElapsed += dt;
      if (r.delayElapsed < r.delay) return;
      // The rest of the frame goes to the tween itself. With a delay of 0.5, 0.48 of it elapsed
      // and dt 0.05, the tween moves on by 0.03.
      dt = r.delayElapsed - r.delay;
      r.delayElapsed = r.delay;
    }
    // Waiting until the delay is over means the tween starts from the value the target has then,
    // not the one it had when the tween was made.
    if (!(r.flags & kCaptured)) Capture(i);
    if (!(r.flags & kStartFired)) {
      r.flags |= kStartFired;
      if (r.flags & kOnStart) {
        Fire(i, kStartSlot);
        // The callback may have killed this tween, and the flags and position must not be acted on
        // after that.
        if (!Live(i, generation)) return;
      }
    }
    if (r.shape == Form::Sequence) {
      AdvanceSequence(i, generation, dt);
      return;
    }
    float remaining = dt;
    // One turn for each loop that ends within this step: with a duration of 0.1 and dt 0.25, two
    // loops end and the third stands at 0.05.
    for (int turns = 0;; ++turns) {
      const float room = r.duration - r.position;
      // Strictly less, so a tween that lands exactly on its end finishes in this frame instead of
      // waiting for the next.
      if (remaining < room) {
        r.position += remaining;
        break;
      }
      remaining -= room;
      r.position = r.duration;
      // An endless tween without a duration also counts as being in its last loop; otherwise no
      // time would be used up and this would spin for good.
      if (IsLastLoop(r)) {
        Finish(i, generation);
        return;
      }
      if (r.flags & kOnStep) {
        // The end value is written first, so the step callback sees the target where the loop
        // ended.
        if (!ApplyOrEnd(i)) return;
        Fire(i, kStepSlot);
        if (!Live(i, generation)) return;
      }
      ++r.completedLoops;
      r.position = 0;
      // An endless tween far shorter than the frame need not count every loop it skips.
      if (r.loops < 0 && turns > 1000) remaining = std::fmod(remaining, r.duration);
    }
    if (!ApplyOrEnd(i)) return;
    if (r.flags & kOnUpdate) Fire(i, kUpdateSlot);
  }

  // The same loop as in Advance, but time is passed on to the children through Drive instead of
  // being turned into one value.
  void AdvanceSequence(uint32_t i, uint32_t generation, float dt) {
    Record& r = R(i);
    float remaining = dt;
    for (int turns = 0;; ++turns) {
      const bool backward = r.loopType == LoopType::Yoyo && (r.completedLoops & 1);
      const float room = r.duration - r.position;
      if (remaining < room) {
        r.position += remaining;
        if (!Drive(i, generation, r.position, backward)) return;
        break;
      }
      remaining -= room;
      r.position = r.duration;
      // The children reach the end of the loop before the sequence's own step and completion
      // callbacks run.
      if (!Drive(i, generation, r.duration, backward)) return;
      if (IsLastLoop(r)) {
        Finish(i, generation);
        return;
      }
      if (r.flags & kOnStep) {
        Fire(i, kStepSlot);
        if (!Live(i, generation)) return;
      }
      ++r.completedLoops;
      r.position = 0;
      if (r.loopType == LoopType::Yoyo) {
        // The next loop starts where this one left the children, so nothing has to be moved; only
        // the marks are cleared for the next forward run.
        for (Child& c : X(i).children) c.done = false;
      } else {
        PlaceChildren(i);  // back to the start, later children first
      }
      if (r.loops < 0 && turns > 1000) remaining = std::fmod(remaining, r.duration);
    }
    if (!ApplyOrEnd(i)) return;
    if (r.flags & kOnUpdate) Fire(i, kUpdateSlot);
  }

  // Plays the sequence's children up to time `to` of the current loop. Forward,
  // children run with their callbacks in timeline order; backward (a yoyo's return), they are
  // put in place last to first without callbacks. False when the sequence ended meanwhile.
  bool Drive(uint32_t i, uint32_t generation, float to, bool backward) {
    Record& r = R(i);
    std::vector<Child>& children = X(i).children;
    if (!backward) {
      for (std::size_t k = 0; k < children.size(); ++k) {
        Child& c = children[k];
        // The list is sorted by start time, so none of the later children is due either.
        if (c.at > to) break;
        if (c.done) continue;
        if (c.index == kNone) {
          // Marked before the call, so the callback runs once per forward loop.
          c.done = true;
          FireChild(c);
        } else {
          const float local = to - c.at;
          // At the sequence's end the float sums can leave `local` a hair short of the length.
          if (local >= c.length || to >= r.duration) {
            c.done = true;
            // Far more time than is left, so that rounding cannot keep the child from its last
            // loop and its completion callback.
            Advance(c.index, kToTheEnd);
          } else {
            // Moves the child by the gap between where it should be and where it is. With the
            // sequence at 1.5, a child placed at 1.0 that has played 0.3 advances by 0.2.
            Advance(c.index, std::max(0.0f, local - TotalTime(R(c.index))));
          }
        }
        // Any child's callback may have ended the whole sequence.
        if (!Live(i, generation)) return false;
      }
      return true;
    }
    // Mirrored time: one second into the way back of a 3 second sequence, the children belong at
    // 2.
    const float t = r.duration - to;
    for (std::size_t k = children.size(); k-- > 0;) {
      Child& c = children[k];
      // Callbacks are silent on the way back, and a tween that was never captured has changed
      // nothing that needs putting back.
      if (c.index == kNone || !(R(c.index).flags & kCaptured)) continue;
      // Children that start after t are clamped to 0, which returns them to their start.
      GotoTime(c.index, Clamp(t - c.at, 0, c.length));
    }
    return true;
  }

  // Runs the last loop's end: the value, then update, step and completion callbacks; a
  // top-level tween is then killed.
  void Finish(uint32_t i, uint32_t generation) {
    Record& r = R(i);
    r.position = r.duration;
    if (!ApplyOrEnd(i)) return;
    for (int slot : {kUpdateSlot, kStepSlot, kCompleteSlot}) {
      if (r.flags & kSlotFlags[slot]) {
        Fire(i, slot);
        if (!Live(i, generation)) return;
      }
    }
    // A child stays alive after its end, since the sequence may loop or run back and need it
    // again. The sequence ends it.
    if (!(r.flags & kNested)) KillRecord(i, true);
  }

  // Puts a record at a time (its delay included) and applies the value there; no callbacks.
  void GotoTime(uint32_t i, float t) {
    // Works out loop and position afresh instead of stepping there, so it can go backwards as well
    // as forwards.
    Record& r = R(i);
    r.position = 0;
    r.completedLoops = 0;
    if (t < r.delay) {
      r.delayElapsed = std::max(0.0f, t);
      // Inside the delay a captured record is put back to its start value. One not captured has no
      // start value yet, and its target is left untouched.
      if (r.flags & kCaptured) {
        if (r.shape == Form::Sequence) {
          PlaceChildren(i);
        } else {
          Apply(i);
        }
      }
      return;
    }
    r.delayElapsed = r.delay;
    if (!(r.flags & kCaptured)) Capture(i);
    const float u = t - r.delay;
    if (r.duration <= 0) {
      r.completedLoops = r.loops > 0 ? r.loops - 1 : 0;
    } else {
      // With a duration of 2 and 3 loops, u = 5 gives whole = 2 and position 1. At u = 6 whole is
      // 3, which is capped to the end of the third loop rather than the start of a fourth.
      float whole = std::floor(u / r.duration);
      if (r.loops > 0 && whole >= static_cast<float>(r.loops)) {
        r.completedLoops = r.loops - 1;
        r.position = r.duration;
      } else {
        r.completedLoops = static_cast<int>(whole);
        r.position = std::min(r.duration, u - whole * r.duration);
      }
    }
    if (r.shape == Form::Sequence) {
      PlaceChildren(i);
    } else {
      Apply(i);
    }
  }

  // Puts every child where the sequence's current time has it, without callbacks: those after
  // that time back at their start (last first), then the rest in timeline order.
  void PlaceChildren(uint32_t i) {
    Record& r = R(i);
    const bool backward = r.loopType == LoopType::Yoyo && (r.completedLoops & 1);
    const float t = backward ? r.duration - r.position : r.position;
    std::vector<Child>& children = X(i).children;
    // Going from last to first matters when several children change the same property: the
    // earliest one writes last, so its start value is the one that remains.
    for (std::size_t k = children.size(); k-- > 0;) {
      Child& c = children[k];
      if (c.at <= t) continue;
      c.done = false;
      if (c.index != kNone && (R(c.index).flags & kCaptured)) GotoTime(c.index, 0);
    }
    for (Child& c : children) {
      if (c.at > t) break;
      if (c.index == kNone) {
        // A callback exactly at t is left unmarked, so it still runs when play goes on from here.
        c.done = c.at < t;
      } else {
        GotoTime(c.index, std::min(t - c.at, c.length));
        // Likewise strict: a child that stands exactly on its end is still advanced once more by
        // Drive, which is what runs its completion callback.
        c.done = t - c.at > c.length;
      }
    }
  }

  // ---- ending ----

  void KillRecord(uint32_t i, bool runOnKill) {
    Record& r = R(i);
    // A second kill does nothing, so the record cannot enter pendingFree twice.
    if (!(r.flags & kAlive)) return;
    r.flags &= ~kAlive;
    // From here on every handle to the record is stale. The generation skips 0 when it wraps
    // around.
    if (++r.generation == 0) r.generation = 1;
    for (const Child& c : X(i).children) {
      // Children end with their sequence, without their own OnKill callbacks.
      if (c.index != kNone) KillRecord(c.index, false);
    }
    std::function<void()> onKill;
    if (runOnKill && (r.flags & kOnKill)) onKill = std::move(X(i).callbacks[kKillSlot]);
    pendingFree.push_back(i);
    // Called last, when the record is already dead and queued. The callback was moved out first,
    // so it does not depend on the record.
    Call(onKill);
  }

  void CompleteRoot(uint32_t i) {
    Record& r = R(i);
    const uint32_t generation = r.generation;
    // Complete was called from a callback of this very tween. The wish is noted, and Update
    // carries it out after the running advance returns.
    if (r.flags & kBusy) {
      r.flags |= kCompleteRequested;
      return;
    }
    // An endless tween has no end to run to, so it is made to end with the loop it is in.
    if (r.loops < 0) r.loops = r.completedLoops + 1;
    r.flags |= kBusy;
    GuardedAdvance(i, kToTheEnd);
    if (Live(i, generation)) r.flags &= ~kBusy;
  }

  // A getter or setter that throws ends its tween.
  void GuardedAdvance(uint32_t i, float dt) {
    try {
      Advance(i, dt);
    } catch (...) {
      Log::Exception("tween update", std::current_exception());
      // OnKill is not run for a tween that ends this way.
      KillRecord(i, false);
    }
  }

  // A sequence matches through its children at any depth. Killing by the target of one child
  // therefore ends the whole sequence around it.
  bool Matches(uint32_t i, ObjectId id) {
    const Record& r = R(i);
    if (r.targetId == id || r.liveId == id) return true;
    if (r.shape == Form::Sequence) {
      for (const Child& c : X(i).children) {
        if (c.index != kNone && Matches(c.index, id)) return true;
      }
    }
    return false;
  }

  // Returns a copy, because ending these tweens can run callbacks that add to the roots. A null id
  // selects every top-level tween.
  std::vector<Entry> RootsOf(ObjectId id) {
    std::vector<Entry> out;
    for (const Entry& e : roots) {
      Record* r = Live(e.index, e.generation);
      if (r && !(r->flags & kNested) && (id.IsNull() || Matches(e.index, id))) out.push_back(e);
    }
    return out;
  }

  int EndAll(ObjectId id, bool all, bool complete) {
    // Without this, a null id would reach RootsOf and select everything.
    if (!all && id.IsNull()) return 0;
    Depth guard(*this);
    int count = 0;
    // Tweens that completions start meanwhile are new and stay.
    for (const Entry& e : RootsOf(all ? ObjectId{} : id)) {
      // An earlier completion in this same pass may have ended this one already.
      if (!Live(e.index, e.generation)) continue;
      ++count;
      if (complete) {
        CompleteRoot(e.index);
      } else {
        KillRecord(e.index, true);
      }
    }
    return count;
  }

  // Advances each running root once, then drops the entries that no longer belong in the list.
  void Update(float dt, float unscaledDt) {
    Depth guard(*this);
    // Fixed before the loop, so tweens made by callbacks take their first step in the next frame.
    // Entries are reached by index and copied, since those callbacks can make the vector move its
    // storage.
    const std::size_t n = roots.size();
    for (std::size_t k = 0; k < n; ++k) {
      const Entry e = roots[k];
      Record* r = Live(e.index, e.generation);
      if (!r || (r->flags & (kNested | kPaused))) continue;
      // While this is set, a Complete on the same tween only leaves a request, which is answered
      // below.
      r->flags |= kBusy;
      GuardedAdvance(e.index, (r->flags & kIgnoreTimeScale) ? unscaledDt : dt);
      if (!Live(e.index, e.generation)) continue;
      r->flags &= ~kBusy;
      if (r->flags & kCompleteRequested) {
        r->flags &= ~kCompleteRequested;
        CompleteRoot(e.index);
      }
    }
    std::erase_if(roots, [this](const Entry& e) {
      Record* r = Live(e.index, e.generation);
      return !r || (r->flags & kNested);
    });
  }

  // ---- building ----

  void AddChild(uint32_t si, uint32_t seqGeneration, const Tween& tween, float at, bool join, bool append) {
    Record* s = Live(si, seqGeneration);
    if (!s) return;
    // An index and generation mean something only in the layer that issued them; without the
    // serial check another engine's handle could match a stranger.
    Record* t = tween.layer_ == serial ? Live(tween.index_, tween.generation_) : nullptr;
    if (!t) {
      Log::Warning("a sequence was given a tween that has ended or belongs to another engine");
      return;
    }
    // Times are laid out when a child is added, and a running sequence has already passed some of
    // them.
    if (s->flags & kCaptured) {
      Log::Warning("a sequence that has started takes no more tweens");
      return;
    }
    if ((t->flags & (kNested | kCaptured)) || t->delayElapsed > 0 || tween.index_ == si) {
      Log::Warning("a sequence takes only fresh tweens that are in no other sequence");
      return;
    }
    // Walks up through the sequences that hold this one. A ring would send KillRecord and Matches
    // round without end.
    for (uint32_t p = s->parent; p != kNone; p = R(p).parent) {
      if (p == tween.index_) {
        Log::Warning("a sequence cannot hold a sequence that holds it");
        return;
      }
    }
    Extra& x = X(si);
    // Append starts at the present end of the timeline; Join starts together with the tween put in
    // last.
    if (append) at = s->duration;
    if (join) at = x.lastAt;
    at = std::max(0.0f, at);
    t->flags |= kNested;
    t->parent = si;
    // An endless child has no length to place others after, so it plays once.
    if (t->loops < 0) t->loops = 1;
    Child c;
    c.index = tween.index_;
    c.at = at;
    // A delay of 0.5 and three loops of 2 seconds make 6.5.
    c.length = t->delay + t->duration * static_cast<float>(t->loops);
    InsertChild(x, std::move(c));
    s->duration = std::max(s->duration, at + t->delay + t->duration * static_cast<float>(t->loops));
    x.lastAt = at;
  }

  static void InsertChild(Extra& x, Child c) {
    // A child with the same start time goes behind those already there, so equal times run in the
    // order they were added.
    auto pos = std::upper_bound(x.children.begin(), x.children.end(), c.at,
                                [](float at, const Child& other) { return at < other.at; });
    x.children.insert(pos, std::move(c));
  }
};

// ---- layer ----

TweenLayer::TweenLayer() : core_(std::make_unique<Core>()) {
  core_->serial = gNextSerial++;
}

TweenLayer::~TweenLayer() {
  auto& layers = Registry();
  // Once the entry is gone, handles into this layer find no core and their calls do nothing.
  std::erase_if(layers, [this](const Registered& r) { return r.layer == this; });
}

// Calling it again for the same engine returns the layer it already has, without a second hook.
TweenLayer& TweenLayer::Install(Engine& engine) {
  for (const Registered& r : Registry()) {
    if (r.engine == &engine) return *r.layer;
  }
  // The hook owns the layer, so it goes with the engine's hooks, after the engine's scene.
  std::shared_ptr<TweenLayer> layer(new TweenLayer());
  Registry().push_back({&engine, layer.get(), layer->core_.get(), layer->core_->serial});
  Engine* e = &engine;
  engine.AddHook(FramePhase::Tweens, [layer, e] {
    const TimeState& clock = e->Clock();
    layer->Update(clock.deltaTime, clock.unscaledDeltaTime);
  });
  return *layer;
}

TweenLayer& TweenLayer::Current() {
  return Install(Engine::Get());
}

Ease TweenLayer::DefaultEase() const {
  return core_->defaultEase;
}

void TweenLayer::SetDefaultEase(Ease ease) {
  // Default stands for this very setting, so it cannot be its own value. Records copy the ease
  // when they are made, so tweens that exist already keep theirs.
  core_->defaultEase = ease == Ease::Default ? Ease::OutQuad : ease;
}

void TweenLayer::Update(float deltaTime, float unscaledDeltaTime) {
  core_->Update(deltaTime, unscaledDeltaTime);
}

// Filters the list because ended and nested entries stay in it until the next Update. Paused and
// delayed tweens are counted.
std::size_t TweenLayer::ActiveCount() const {
  std::size_t n = 0;
  for (const Core::Entry& e : core_->roots) {
    Record* r = core_->Live(e.index, e.generation);
    if (r && !(r->flags & kNested)) ++n;
  }
  return n;
}

std::size_t TweenLayer::PoolCapacity() const {
  return core_->Capacity();
}

// The target comes twice: as a bare pointer to write through, and as an identity whose id tells
// whether it still exists. The record is a plain Lerp, which the punch, shake and path makers then
// change.
Tween TweenLayer::Make(Property property, void* target, const Tracked* identity, TweenValue end, float duration,
                       RotateMode mode) {
  uint32_t i = core_->NewRecord(property, Form::Lerp, duration);
  Record& r = core_->R(i);
  r.target = target;
  r.liveId = identity ? identity->Id() : ObjectId{};
  r.targetId = r.liveId;
  r.end = end;
  r.rotateMode = mode;
  Tween t;
  t.layer_ = core_->serial;
  t.index_ = i;
  t.generation_ = r.generation;
  return t;
}

// Without an identity the tween does not end with any object; SetTarget can tie it to one.
Tween TweenLayer::MakeCustom(std::function<TweenValue()> get, std::function<void(const TweenValue&)> set,
                             TweenValue end, float duration) {
  Tween t = Make(Property::Custom, nullptr, nullptr, end, duration);
  Extra& x = core_->X(t.index_);
  x.get = std::move(get);
  x.set = std::move(set);
  return t;
}

Tween TweenLayer::MakePunch(Property property, SceneObject* target, Vec3 punch, float duration, int vibrato,
                            float elasticity) {
  Tween t = Make(property, target, target, {}, duration);
  core_->R(t.index_).shape = Form::Offsets;
  // The push, then `vibrato` swings to alternate sides, each smaller, and back to rest.
  std::vector<Vec3>& points = core_->X(t.index_).points;
  // The first push comes on top of the `vibrato` swings; a negative count is taken as 0.
  const int swings = std::max(0, vibrato) + 1;
  elasticity = Clamp(elasticity, 0, 1);
  points.push_back({});
  // With vibrato 3 and elasticity 0.5 the factors are 1, -0.375, 0.5 * 0.5 = 0.25 and -0.125. The
  // first push is not scaled by elasticity. With the rest points at both ends this makes six
  // points, and so five equal stretches of time.
  for (int j = 0; j < swings; ++j) {
    float amplitude = 1 - static_cast<float>(j) / static_cast<float>(swings);
    if (j > 0) amplitude *= elasticity;
    points.push_back(punch * (j % 2 == 0 ? amplitude : -amplitude));
  }
  points.push_back({});
  return t;
}

Tween TweenLayer::MakeShake(Property property, SceneObject* target, float duration, Vec3 strength, int vibrato,
                            float randomness, bool fadeOut) {
  Tween t = Make(property, target, target, {}, duration);
  core_->R(t.index_).shape = Form::Offsets;
  std::vector<Vec3>& points = core_->X(t.index_).points;
  // Here vibrato counts shakes per second: 10 over half a second makes 5, and there is always at
  // least one.
  const int shakes = std::max(1, static_cast<int>(std::lround(static_cast<float>(std::max(0, vibrato)) * duration)));
  randomness = Clamp(randomness, 0, 180);
  // Each shake swings to about the opposite side of the last; x and y follow one angle, z its own.
  float a = Random::Range(0.0f, 360.0f);
  float b = Random::Range(0.0f, 360.0f);
  points.push_back({});
  for (int k = 0; k < shakes; ++k) {
    if (k > 0) {
      a += 180 + Random::Range(-randomness, randomness);
      b += 180 + Random::Range(-randomness, randomness);
    }
    // With five shakes the strength falls through 1, 0.8, 0.6, 0.4 and 0.2, and the closing zero
    // point brings the target back to its start.
    const float fade = fadeOut ? static_cast<float>(shakes - k) / static_cast<float>(shakes) : 1.0f;
    const float ar = a * kDeg2Rad, br = b * kDeg2Rad;
    points.push_back(
        {strength.x * std::cos(ar) * fade, strength.y * std::sin(ar) * fade, strength.z * std::cos(br) * fade});
  }
  points.push_back({});
  return t;
}

// The list leaves out the starting position, which Capture puts in front when the tween starts.
// With an empty list the object therefore stays where it is.
Tween TweenLayer::MakePath(SceneObject* target, std::vector<Vec3> worldPoints, float duration) {
  Tween t = Make(Property::Position, target, target, {}, duration);
  core_->R(t.index_).shape = Form::Path;
  core_->X(t.index_).points = std::move(worldPoints);
  return t;
}

// The duration starts at 0 and grows with what is added; a sequence left empty finishes on its
// first update.
Sequence TweenLayer::MakeSequence() {
  uint32_t i = core_->NewRecord(Property::None, Form::Sequence, 0);
  Sequence s;
  s.layer_ = core_->serial;
  s.index_ = i;
  s.generation_ = core_->R(i).generation;
  return s;
}

// Returns how many top-level tweens were ended or asked to complete. A sequence counts as one,
// however many of its children match.
int TweenLayer::Kill(const Tracked* target, bool complete) {
  return target ? core_->EndAll(target->Id(), false, complete) : 0;
}

int TweenLayer::Complete(const Tracked* target) {
  return target ? core_->EndAll(target->Id(), false, true) : 0;
}

bool TweenLayer::IsTweening(const Tracked* target) const {
  if (!target) return false;
  const ObjectId id = target->Id();
  for (const Core::Entry& e : core_->roots) {
    Record* r = core_->Live(e.index, e.generation);
    if (r && !(r->flags & kNested) && core_->Matches(e.index, id)) return true;
  }
  return false;
}

int TweenLayer::KillAll(bool complete) {
  return core_->EndAll({}, true, complete);
}

// ---- handles ----

namespace {

// Looks the serial up instead of keeping a pointer in the handle, so a handle that outlives its
// engine finds nothing rather than freed memory.
TweenLayer::Core* CoreOf(uint32_t serial) {
  if (serial == 0) return nullptr;
  for (const Registered& r : Registry()) {
    if (r.serial == serial) return r.core;
  }
  return nullptr;
}

// The live record a handle names, with its layer.
struct Found {
  TweenLayer::Core* core = nullptr;
  Record* record = nullptr;
  explicit operator bool() const { return record != nullptr; }
};

Found Find(uint32_t serial, uint32_t index, uint32_t generation) {
  TweenLayer::Core* core = CoreOf(serial);
  if (!core) return {};
  Record* r = core->Live(index, generation);
  return r ? Found{core, r} : Found{};
}

// Timing belongs to the sequence once a tween is inside one.
bool CheckTopLevel(const Found& f, const char* what) {
  if (!(f.record->flags & kNested)) return true;
  Log::Warning(std::string("a tween inside a sequence ignores ") + what);
  return false;
}

// Returns kNone for a record that is in no sequence, which callers take to mean the record itself.
uint32_t RootOf(TweenLayer::Core& core, Record* r) {
  uint32_t root = kNone;
  for (uint32_t p = r->parent; p != kNone; p = core.R(p).parent) root = p;
  return root;
}

}  // namespace

Tween& Tween::SetDelay(float seconds) {
  if (Found f = Find(layer_, index_, generation_); f && CheckTopLevel(f, "SetDelay")) {
    f.record->delay = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
  }
  return *this;
}

Tween& Tween::SetEase(Ease ease, float overshoot) {
  if (Found f = Find(layer_, index_, generation_); f && f.record->shape != Form::Sequence) {
    f.record->ease = ease == Ease::Default ? f.core->defaultEase : ease;
    f.record->overshoot = overshoot;
    // The ease and the curve replace each other, so whichever was set last counts.
    f.record->flags &= ~kCurve;
  }
  return *this;
}

Tween& Tween::SetEase(AnimationCurve curve) {
  if (Found f = Find(layer_, index_, generation_); f && f.record->shape != Form::Sequence) {
    f.core->X(index_).curve = std::move(curve);
    f.record->flags |= kCurve;
  }
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (Found f = Find(layer_, index_, generation_); f && CheckTopLevel(f, "SetLoops")) {
    // Any negative count means endless, and 0 is raised to one loop.
    f.record->loops = loops < 0 ? -1 : std::max(1, loops);
    f.record->loopType = type;
  }
  return *this;
}

// Read only when the start values are captured, so changing it on a tween that has started has no
// effect.
Tween& Tween::SetRelative(bool relative) {
  if (Found f = Find(layer_, index_, generation_)) {
    f.record->flags = relative ? (f.record->flags | kRelative) : (f.record->flags & ~kRelative);
  }
  return *this;
}

Tween& Tween::SetBlendable(bool blendable) {
  Found f = Find(layer_, index_, generation_);
  // From fixes an absolute start and a started tween already has its range, so neither can become
  // blendable.
  if (!f || f.record->shape != Form::Lerp || (f.record->flags & (kFrom | kCaptured))) return *this;
  // Cleared first, so the same call can switch the mode off, or on again with a freshly read base
  // value.
  f.record->flags &= ~(kBlendable | kBlendBase);
  if (blendable) {
    f.record->flags |= kBlendable;
    if (f.core->TargetAlive(*f.record)) {
      f.record->start = f.core->Read(index_);
      f.record->flags |= kBlendBase;
    }
  }
  return *this;
}

// Inside a sequence this has no effect: Update looks only at the flag of the top-level record.
Tween& Tween::SetIgnoreTimeScale(bool ignore) {
  if (Found f = Find(layer_, index_, generation_)) {
    f.record->flags = ignore ? (f.record->flags | kIgnoreTimeScale) : (f.record->flags & ~kIgnoreTimeScale);
  }
  return *this;
}

Tween& Tween::SetTarget(const Tracked* target) {
  // Changes what the tween is found by, not what it writes to: liveId stays, so the original
  // object still finds it too.
  if (Found f = Find(layer_, index_, generation_)) f.record->targetId = target ? target->Id() : ObjectId{};
  return *this;
}

namespace {

void SetFrom(uint32_t serial, uint32_t index, uint32_t generation, TweenValue value) {
  Found f = Find(serial, index, generation);
  if (!f || f.record->shape != Form::Lerp) return;
  if (f.record->flags & kCaptured) {
    Log::Warning("From on a tween that has started does nothing");
    return;
  }
  f.record->start = value;
  f.record->flags |= kFrom;
  // A blendable tween adds a change to whatever is there, which does not fit a start value fixed
  // by the caller.
  f.record->flags &= ~(kBlendable | kBlendBase);
  // Written at once, so the target already stands at the start value during the delay.
  if (f.core->TargetAlive(*f.record)) f.core->Write(index, value);
}

}  // namespace

Tween& Tween::From(float value) {
  SetFrom(layer_, index_, generation_, Pack(value));
  return *this;
}
Tween& Tween::From(Vec2 value) {
  SetFrom(layer_, index_, generation_, Pack(value));
  return *this;
}
Tween& Tween::From(Vec3 value) {
  SetFrom(layer_, index_, generation_, Pack(value));
  return *this;
}
Tween& Tween::From(Color value) {
  SetFrom(layer_, index_, generation_, Pack(value));
  return *this;
}

namespace {

void SetCallback(uint32_t serial, uint32_t index, uint32_t generation, int slot, std::function<void()> fn) {
  Found f = Find(serial, index, generation);
  if (!f) return;
  // The test of fn has to come before the move below, which empties it. Flag and slot are changed
  // together because only the flag decides whether the slot is fired.
  f.record->flags = fn ? (f.record->flags | kSlotFlags[slot]) : (f.record->flags & ~kSlotFlags[slot]);
  f.core->X(index).callbacks[slot] = std::move(fn);
}

}  // namespace

Tween& Tween::OnStart(std::function<void()> fn) {
  SetCallback(layer_, index_, generation_, kStartSlot, std::move(fn));
  return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
  SetCallback(layer_, index_, generation_, kUpdateSlot, std::move(fn));
  return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> fn) {
  SetCallback(layer_, index_, generation_, kStepSlot, std::move(fn));
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  SetCallback(layer_, index_, generation_, kCompleteSlot, std::move(fn));
  return *this;
}
Tween& Tween::OnKill(std::function<void()> fn) {
  SetCallback(layer_, index_, generation_, kKillSlot, std::move(fn));
  return *this;
}

bool Tween::IsActive() const {
  return static_cast<bool>(Find(layer_, index_, generation_));
}

bool Tween::IsPlaying() const {
  Found f = Find(layer_, index_, generation_);
  if (!f) return false;
  // A tween in a sequence cannot be paused by itself, so the outermost sequence answers for it.
  // One still in its delay counts as playing.
  uint32_t root = RootOf(*f.core, f.record);
  const Record& top = root == kNone ? *f.record : f.core->R(root);
  return !(top.flags & kPaused);
}

bool Tween::IsNested() const {
  Found f = Find(layer_, index_, generation_);
  return f && (f.record->flags & kNested);
}

void Tween::Pause() {
  if (Found f = Find(layer_, index_, generation_); f && CheckTopLevel(f, "Pause")) f.record->flags |= kPaused;
}

void Tween::Play() {
  if (Found f = Find(layer_, index_, generation_); f && CheckTopLevel(f, "Play")) f.record->flags &= ~kPaused;
}

void Tween::Complete() {
  if (Found f = Find(layer_, index_, generation_); f && CheckTopLevel(f, "Complete")) {
    // Keeps the record from being cleared until this call returns, even if a callback ends it.
    TweenLayer::Core::Depth guard(*f.core);
    f.core->CompleteRoot(index_);
  }
}

void Tween::Kill(bool complete) {
  Found f = Find(layer_, index_, generation_);
  if (!f || !CheckTopLevel(f, "Kill")) return;
  TweenLayer::Core::Depth guard(*f.core);
  if (complete) {
    f.core->CompleteRoot(index_);
  } else {
    f.core->KillRecord(index_, true);
  }
}

// The time counts from the end of the delay and covers all loops, and no callbacks run. If a
// getter or setter throws, the fault is logged and the tween stays alive, unlike in Update.
void Tween::Goto(float time) {
  Found f = Find(layer_, index_, generation_);
  if (!f || !CheckTopLevel(f, "Goto")) return;
  TweenLayer::Core::Depth guard(*f.core);
  Record& r = *f.record;
  // The largest finite float keeps the clamp working for endless tweens.
  float full = r.loops < 0 ? std::numeric_limits<float>::max() : r.duration * static_cast<float>(r.loops);
  float t = std::isfinite(time) ? Clamp(time, 0, full) : 0.0f;
  try {
    f.core->GotoTime(index_, r.delay + t);
  } catch (...) {
    Log::Exception("tween goto", std::current_exception());
  }
}

// Leaves the delay out: two finished loops of 1.5 seconds and 0.5 of the third give 3.5.
float Tween::Elapsed() const {
  Found f = Find(layer_, index_, generation_);
  if (!f) return 0;
  return static_cast<float>(f.record->completedLoops) * f.record->duration + f.record->position;
}

// The length of one loop, without the delay.
float Tween::Duration() const {
  Found f = Find(layer_, index_, generation_);
  return f ? f.record->duration : 0.0f;
}

float Tween::Delay() const {
  Found f = Find(layer_, index_, generation_);
  return f ? f.record->delay : 0.0f;
}

// 0 can only mean that the tween has ended, since a live one has -1 or at least 1.
int Tween::Loops() const {
  Found f = Find(layer_, index_, generation_);
  return f ? f.record->loops : 0;
}

int Tween::CompletedLoops() const {
  Found f = Find(layer_, index_, generation_);
  return f ? f.record->completedLoops : 0;
}

// ---- sequences ----

namespace {

// Empty for anything but a live sequence that has not started, which lets the building calls below
// skip their work with a single test.
Found FindSequence(uint32_t serial, uint32_t index, uint32_t generation) {
  Found f = Find(serial, index, generation);
  if (!f || f.record->shape != Form::Sequence) return {};
  if (f.record->flags & kCaptured) {
    Log::Warning("a sequence that has started cannot be changed");
    return {};
  }
  return f;
}

}  // namespace

Sequence& Sequence::Append(const Tween& tween) {
  if (Found f = FindSequence(layer_, index_, generation_)) f.core->AddChild(index_, generation_, tween, 0, false, true);
  return *this;
}

Sequence& Sequence::Join(const Tween& tween) {
  if (Found f = FindSequence(layer_, index_, generation_)) f.core->AddChild(index_, generation_, tween, 0, true, false);
  return *this;
}

Sequence& Sequence::Insert(float at, const Tween& tween) {
  if (Found f = FindSequence(layer_, index_, generation_)) {
    f.core->AddChild(index_, generation_, tween, std::isfinite(at) ? at : 0.0f, false, false);
  }
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  if (Found f = FindSequence(layer_, index_, generation_); f && seconds > 0 && std::isfinite(seconds)) {
    // Only moves the end of the timeline, so the next Append starts later. lastAt is untouched,
    // and Join still lines up with the last tween.
    f.record->duration += seconds;
  }
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  if (Found f = FindSequence(layer_, index_, generation_); f && seconds > 0 && std::isfinite(seconds)) {
    Extra& x = f.core->X(index_);
    // All start times move by the same amount, so the list stays sorted. lastAt moves along to
    // keep Join right.
    for (Child& c : x.children) c.at += seconds;
    x.lastAt += seconds;
    f.record->duration += seconds;
  }
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
  // Placed at the present end. A tween appended next gets the same time but goes behind it, so the
  // callback runs first.
  if (Found f = FindSequence(layer_, index_, generation_)) InsertCallback(f.record->duration, std::move(fn));
  return *this;
}

Sequence& Sequence::InsertCallback(float at, std::function<void()> fn) {
  if (Found f = FindSequence(layer_, index_, generation_); f && fn) {
    Child c;
    c.at = std::isfinite(at) ? std::max(0.0f, at) : 0.0f;
    c.callback = std::move(fn);
    // A callback placed past the end lengthens the sequence, or it would never be reached. It does
    // not become the entry that Join lines up with.
    f.record->duration = std::max(f.record->duration, c.at);
    TweenLayer::Core::InsertChild(f.core->X(index_), std::move(c));
  }
  return *this;
}

// ---- facade ----

namespace {

Tween OfObject(Property property, SceneObject* object, TweenValue end, float duration,
               RotateMode mode = RotateMode::Shortest) {
  if (!object) {
    Log::Warning("a tween of a missing object was not made");
    return {};
  }
  return TweenLayer::Current().Make(property, object, object, end, duration, mode);
}

template <class R>
Tween OfRenderer(Property property, R* renderer, TweenValue end, float duration) {
  if (!renderer) {
    Log::Warning("a tween of a missing renderer was not made");
    return {};
  }
  // The pointer is passed twice because it turns into two things: a void* that must be cast back
  // to exactly this type, and a Tracked that supplies the id.
  return TweenLayer::Current().Make(property, renderer, renderer, end, duration);
}

}  // namespace

// For these calls the goal is packed now, but the start is read when the delay is over, unless
// From or SetBlendable sets it earlier.
Tween Tweens::Move(SceneObject* o, Vec3 to, float d) {
  return OfObject(Property::Position, o, Pack(to), d);
}
Tween Tweens::MoveX(SceneObject* o, float to, float d) {
  return OfObject(Property::PositionX, o, Pack(to), d);
}
Tween Tweens::MoveY(SceneObject* o, float to, float d) {
  return OfObject(Property::PositionY, o, Pack(to), d);
}
Tween Tweens::MoveZ(SceneObject* o, float to, float d) {
  return OfObject(Property::PositionZ, o, Pack(to), d);
}
Tween Tweens::LocalMove(SceneObject* o, Vec3 to, float d) {
  return OfObject(Property::LocalPosition, o, Pack(to), d);
}
Tween Tweens::LocalMoveX(SceneObject* o, float to, float d) {
  return OfObject(Property::LocalPositionX, o, Pack(to), d);
}
Tween Tweens::LocalMoveY(SceneObject* o, float to, float d) {
  return OfObject(Property::LocalPositionY, o, Pack(to), d);
}
Tween Tweens::LocalMoveZ(SceneObject* o, float to, float d) {
  return OfObject(Property::LocalPositionZ, o, Pack(to), d);
}
Tween Tweens::Rotate(SceneObject* o, Vec3 euler, float d, RotateMode mode) {
  return OfObject(Property::Rotation, o, Pack(euler), d, mode);
}
Tween Tweens::LocalRotate(SceneObject* o, Vec3 euler, float d, RotateMode mode) {
  return OfObject(Property::LocalRotation, o, Pack(euler), d, mode);
}
Tween Tweens::Scale(SceneObject* o, Vec3 to, float d) {
  return OfObject(Property::Scale, o, Pack(to), d);
}
Tween Tweens::Scale(SceneObject* o, float uniform, float d) {
  return OfObject(Property::Scale, o, Pack(Vec3{uniform, uniform, uniform}), d);
}
Tween Tweens::ScaleX(SceneObject* o, float to, float d) {
  return OfObject(Property::ScaleX, o, Pack(to), d);
}
Tween Tweens::ScaleY(SceneObject* o, float to, float d) {
  return OfObject(Property::ScaleY, o, Pack(to), d);
}
Tween Tweens::ScaleZ(SceneObject* o, float to, float d) {
  return OfObject(Property::ScaleZ, o, Pack(to), d);
}
Tween Tweens::ColorTo(SpriteRenderer* r, Color to, float d) {
  return OfRenderer(Property::SpriteColor, r, Pack(to), d);
}
Tween Tweens::ColorTo(TextRenderer* r, Color to, float d) {
  return OfRenderer(Property::TextColor, r, Pack(to), d);
}
Tween Tweens::Fade(SpriteRenderer* r, float alpha, float d) {
  return OfRenderer(Property::SpriteAlpha, r, Pack(alpha), d);
}
Tween Tweens::Fade(TextRenderer* r, float alpha, float d) {
  return OfRenderer(Property::TextAlpha, r, Pack(alpha), d);
}

Tween Tweens::PunchPosition(SceneObject* o, Vec3 punch, float d, int vibrato, float elasticity) {
  // With no object to animate, OfObject is called only for its warning and the empty handle it
  // returns.
  if (!o) return OfObject(Property::LocalPosition, o, {}, d);
  return TweenLayer::Current().MakePunch(Property::LocalPosition, o, punch, d, vibrato, elasticity);
}
Tween Tweens::PunchRotation(SceneObject* o, Vec3 punch, float d, int vibrato, float elasticity) {
  if (!o) return OfObject(Property::LocalRotation, o, {}, d);
  return TweenLayer::Current().MakePunch(Property::LocalRotation, o, punch, d, vibrato, elasticity);
}
Tween Tweens::PunchScale(SceneObject* o, Vec3 punch, float d, int vibrato, float elasticity) {
  if (!o) return OfObject(Property::Scale, o, {}, d);
  return TweenLayer::Current().MakePunch(Property::Scale, o, punch, d, vibrato, elasticity);
}
Tween Tweens::ShakePosition(SceneObject* o, float d, Vec3 strength, int vibrato, float randomness, bool fadeOut) {
  if (!o) return OfObject(Property::LocalPosition, o, {}, d);
  // Works on the local position, so the shake is laid over whatever the parent is doing.
  return TweenLayer::Current().MakeShake(Property::LocalPosition, o, d, strength, vibrato, randomness, fadeOut);
}
Tween Tweens::ShakeRotation(SceneObject* o, float d, Vec3 strength, int vibrato, float randomness, bool fadeOut) {
  if (!o) return OfObject(Property::LocalRotation, o, {}, d);
  return TweenLayer::Current().MakeShake(Property::LocalRotation, o, d, strength, vibrato, randomness, fadeOut);
}
Tween Tweens::Path(SceneObject* o, std::vector<Vec3> worldPoints, float d) {
  if (!o) return OfObject(Property::Position, o, {}, d);
  return TweenLayer::Current().MakePath(o, std::move(worldPoints), d);
}

Sequence Tweens::NewSequence() {
  return TweenLayer::Current().MakeSequence();
}

int Tweens::Kill(const Tracked* target, bool complete) {
  return TweenLayer::Current().Kill(target, complete);
}
int Tweens::Complete(const Tracked* target) {
  return TweenLayer::Current().Complete(target);
}
// Completing a tween can start another on the same target, and each round completes what the round
// before set off. If A starts B and B starts C, three rounds finish all three; the limit stops
// chains that keep renewing themselves.
int Tweens::CompleteChain(const Tracked* target, int rounds) {
  int completed = 0;
  for (int i = 0; i < rounds && IsTweening(target); ++i) completed += Complete(target);
  return completed;
}
bool Tweens::IsTweening(const Tracked* target) {
  return TweenLayer::Current().IsTweening(target);
}
int Tweens::KillAll(bool complete) {
  return TweenLayer::Current().KillAll(complete);
}
Ease Tweens::DefaultEase() {
  return TweenLayer::Current().DefaultEase();
}
void Tweens::SetDefaultEase(Ease ease) {
  TweenLayer::Current().SetDefaultEase(ease);
}

}  // namespace engine

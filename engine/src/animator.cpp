/*
 * Plays animator controllers on scene objects. A hook installed once per engine calls Advance on
 * the enabled animators each frame; Advance takes transitions, moves time forward, fires the clip
 * events it passes and ends in ApplyPose, which samples the current state, blends in a fading one
 * and writes the result to the bound objects. Prepare must have set up parameters, targets and
 * samples first, so the entry points that need them call it. Event calls and activations can
 * re-enter an animator, and serial_ lets the running code notice that and stop.
 */
#include "engine/animator.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/type_registry.h"

namespace engine {
namespace {

// A ping-pong of transitions whose conditions all hold would otherwise never let a frame end.
constexpr int kMaxTransitionsPerAdvance = 8;
// A tiny looping clip and a long frame: past this many passes the oldest events are dropped.
constexpr int64_t kMaxEventPasses = 1000;

// Owned by the engine's hook through a shared_ptr. Installs() and the animators hold weak
// pointers, so the pass expires together with the hook.
struct AnimatorPass {
  std::vector<Handle<Animator>> animators;  // in the order they were enabled
};

struct Installed {
  Engine* engine;
  std::weak_ptr<AnimatorPass> pass;
};

std::vector<Installed>& Installs() {
  static std::vector<Installed> installs;
  return installs;
}

// Finds the engine's pass or creates it with its hook, so an engine gets one hook however often
// this is called.
std::shared_ptr<AnimatorPass> PassOf(Engine& engine) {
  auto& installs = Installs();
  // A dead engine's pass went with its hooks; a new engine may reuse its address.
  std::erase_if(installs, [](const Installed& i) { return i.pass.expired(); });
  for (const auto& i : installs) {
    if (i.engine == &engine) return i.pass.lock();
  }
  auto pass = std::make_shared<AnimatorPass>();
  Engine* e = &engine;
  engine.AddHook(FramePhase::Animators, [pass, e] {
    float dt = e->Clock().deltaTime;
    // Drops the handles of destroyed animators before the copy is made.
    std::erase_if(pass->animators, [](const Handle<Animator>& h) { return !h; });
    auto animators = pass->animators;  // an event may enable or disable animators
    for (const auto& h : animators) {
      // The handle is looked up again at each turn because an earlier animator's event may have
      // destroyed this one. An animator enabled during the loop isn't in the copy and first
      // advances on the next frame.
      if (Animator* a = h.Get()) a->Advance(dt);
    }
  });
  installs.push_back({&engine, pass});
  return pass;
}

// Discrete values switch from key to key and are never interpolated, neither between keys nor
// across a fade.
bool IsDiscrete(AnimatedProperty p) {
  return p == AnimatedProperty::Sprite || p == AnimatedProperty::Active;
}

const char* PropertyName(AnimatedProperty p) {
  switch (p) {
    case AnimatedProperty::Position: return "position";
    case AnimatedProperty::Rotation: return "rotation";
    case AnimatedProperty::Scale: return "scale";
    case AnimatedProperty::Color: return "color";
    case AnimatedProperty::Alpha: return "alpha";
    case AnimatedProperty::Sprite: return "sprite";
    case AnimatedProperty::Active: return "active";
  }
  return "?";
}

std::string Where(const Animator& a) {
  std::string where = "Animator on " + (a.Owner() ? a.Owner()->Path() : std::string("?"));
  if (auto c = a.Controller()) where += " (" + c->Path() + ")";
  return where;
}

}  // namespace

// What one binding was resolved to. targets_ and samples_ are indexed like the controller's
// Bindings().
struct Animator::Target {
  Handle<SceneObject> object;
  Handle<SpriteRenderer> sprite;
  Handle<TextRenderer> text;
  // Limits a missing target to one warning, since Resolve runs again whenever a state that needs
  // it is entered.
  bool warned = false;
};

// The values of one binding sampled from the fading-out state (a) and the current one (b).
struct Animator::Sample {
  float a[4] = {0, 0, 0, 0};
  float b[4] = {0, 0, 0, 0};
  // Borrowed from the keys of the clip, not owned, and meaningful only while the matching bit is
  // set.
  const std::shared_ptr<Sprite>* spriteA = nullptr;
  const std::shared_ptr<Sprite>* spriteB = nullptr;
  // The number of axes the curve keys: 3 lets position and scale write z, and 1 makes scale
  // uniform in x and y.
  int axesA = 1, axesB = 1;
  uint8_t bits = 0;  // 1: a was sampled, 2: b was
};

void Animators::Install(Engine& engine) {
  PassOf(engine);
}

// Both are defined here because Target and Sample are complete only in this file, and destroying
// their containers needs the full types.
Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::SetController(std::shared_ptr<AnimatorController> controller) {
  controller_ = std::move(controller);
  // Clearing preparedFor_ and state_ makes Prepare start over even when the same controller is set
  // again. Without an owner it returns early, and a later call does the work.
  preparedFor_ = nullptr;
  values_.clear();
  state_ = -1;
  Prepare();
  if (IsActiveAndEnabled()) ApplyPose();
}

// Sets up playback for the current controller on first need and does nothing once that is done. It
// may be called at any time; without a controller or an owner, state_ stays as it was.
void Animator::Prepare() {
  if (state_ >= 0 && preparedFor_ == controller_.get()) return;
  if (!controller_ || !Owner()) return;
  preparedFor_ = controller_.get();
  ++serial_;
  values_.clear();
  // values_ is indexed like Parameters(). A bool starts at its default, a trigger starts unset
  // whatever its default says.
  for (const auto& p : controller_->Parameters())
    values_.push_back(p.type == AnimatorController::ParameterType::Bool && p.defaultValue);
  targets_.assign(controller_->Bindings().size(), Target{});
  samples_.assign(controller_->Bindings().size(), Sample{});
  for (std::size_t b = 0; b < targets_.size(); ++b) Resolve(b);
  fadeFrom_ = -1;
  Enter(controller_->DefaultState(), 0);
}

// Looks up the targets again, for a hierarchy that has changed, while the state, its time and the
// parameters carry on.
void Animator::Rebind() {
  if (!controller_ || state_ < 0) return;
  for (std::size_t b = 0; b < targets_.size(); ++b) {
    bool warned = targets_[b].warned;
    targets_[b] = Target{};
    targets_[b].warned = warned;
    Resolve(b);
  }
  // A finished clip has stopped writing its pose; clearing this makes it write once more, to the
  // newly found objects.
  holdWritten_ = false;
}

void Animator::Resolve(std::size_t b) {
  const auto& binding = controller_->Bindings()[b];
  Target& t = targets_[b];
  // An empty path means the animator's own object; other paths are searched from there.
  SceneObject* o = binding.path.empty() ? Owner() : Owner()->Find(binding.path);
  t.object = Handle<SceneObject>(o);
  const char* missing = nullptr;
  if (!o) {
    missing = "no object";
  } else if (binding.property == AnimatedProperty::Sprite) {
    t.sprite = Handle<SpriteRenderer>(o->GetComponent<SpriteRenderer>());
    if (!t.sprite) missing = "no SpriteRenderer on";
  } else if (binding.property == AnimatedProperty::Color || binding.property == AnimatedProperty::Alpha) {
    t.sprite = Handle<SpriteRenderer>(o->GetComponent<SpriteRenderer>());
    // A text renderer is used for color and alpha only when the object has no sprite renderer.
    if (!t.sprite) t.text = Handle<TextRenderer>(o->GetComponent<TextRenderer>());
    if (!t.sprite && !t.text) missing = "no SpriteRenderer or TextRenderer on";
  }
  if (missing && !t.warned) {
    t.warned = true;
    Log::Warning(Where(*this) + ": " + missing + " \"" + binding.path + "\" for its " + PropertyName(binding.property) +
                 " keys");
  }
}

// Starts a state at time 0. With a fade the old state keeps its time and goes on playing as
// fadeFrom_; without one it is dropped at once.
void Animator::Enter(int state, float fadeDuration) {
  if (fadeDuration > 0 && state_ >= 0) {
    fadeFrom_ = state_;
    fadeFromTime_ = time_;
    fadeElapsed_ = 0;
    fadeDuration_ = fadeDuration;
  } else {
    fadeFrom_ = -1;
  }
  state_ = state;
  time_ = 0;
  // Makes Advance run at least one step, and makes that step include events placed exactly at time
  // 0.
  fresh_ = true;
  holdWritten_ = false;
  // Tells a FireEvents or ApplyPose further up the call stack that the state it was working on is
  // gone.
  ++serial_;
  // Objects made after the last lookup (an instantiated child) are found when a state needs them.
  for (int b : controller_->States()[state].curveBindings) {
    const Target& t = targets_[b];
    const auto p = controller_->Bindings()[b].property;
    bool found = static_cast<bool>(t.object);
    if (p == AnimatedProperty::Sprite) found = static_cast<bool>(t.sprite);
    if (p == AnimatedProperty::Color || p == AnimatedProperty::Alpha) found = t.sprite || t.text;
    if (!found) Resolve(b);
  }
}

// Looks up a parameter by name and type and returns its index, or -1 after a warning; the word in
// what is used only in that message.
int Animator::Parameter(const std::string& name, AnimatorController::ParameterType type, const char* what) const {
  int index = controller_ ? controller_->FindParameter(name) : -1;
  if (index < 0 || controller_->Parameters()[index].type != type) {
    Log::Warning(Where(*this) + ": no " + what + " \"" + name + "\"");
    return -1;
  }
  return index;
}

void Animator::SetTrigger(const std::string& name) {
  // Prepare comes first because it refills values_; run later, it would wipe the trigger just set.
  // The trigger then stays set until a transition uses it or ResetTrigger clears it.
  Prepare();
  int i = Parameter(name, AnimatorController::ParameterType::Trigger, "trigger");
  if (i >= 0 && static_cast<std::size_t>(i) < values_.size()) values_[i] = 1;
}

void Animator::ResetTrigger(const std::string& name) {
  Prepare();
  int i = Parameter(name, AnimatorController::ParameterType::Trigger, "trigger");
  if (i >= 0 && static_cast<std::size_t>(i) < values_.size()) values_[i] = 0;
}

bool Animator::IsTriggerSet(const std::string& name) const {
  // Searches directly instead of through Parameter, so asking for an unknown trigger gives false
  // without a warning.
  int i = controller_ ? controller_->FindParameter(name) : -1;
  return i >= 0 && static_cast<std::size_t>(i) < values_.size() &&
         controller_->Parameters()[i].type == AnimatorController::ParameterType::Trigger && values_[i];
}

void Animator::SetBool(const std::string& name, bool value) {
  Prepare();
  int i = Parameter(name, AnimatorController::ParameterType::Bool, "bool");
  if (i >= 0 && static_cast<std::size_t>(i) < values_.size()) values_[i] = value;
}

bool Animator::GetBool(const std::string& name) const {
  int i = Parameter(name, AnimatorController::ParameterType::Bool, "bool");
  if (i < 0) return false;
  if (static_cast<std::size_t>(i) < values_.size()) return values_[i];
  // Not prepared yet, so the default is what the bool will start with.
  return controller_->Parameters()[i].defaultValue;
}

// Freezes the animator in its current pose: Advance and ApplyPose return early until the next
// OnEnable clears the flag.
void Animator::Stop() {
  stopped_ = true;
}

const std::string& Animator::CurrentStateName() const {
  // The result is a reference, so the empty name has to outlive the call.
  static const std::string none;
  return controller_ && state_ >= 0 ? controller_->States()[state_].name : none;
}

float Animator::NormalizedTime() const {
  // time_ is neither wrapped nor clamped, so this grows past 1: 3 seconds into a 2-second clip
  // gives 1.5.
  return state_ >= 0 ? static_cast<float>(time_ / StateLength(state_)) : 0.0f;
}

AnimatorStateInfo Animator::CurrentStateInfo() const {
  AnimatorStateInfo info;
  if (!controller_ || state_ < 0) return info;
  const auto& s = controller_->States()[state_];
  info.name = s.name;
  info.normalizedTime = NormalizedTime();
  info.length = s.clip ? s.clip->Length() : 0.0f;
  info.loop = s.clip && s.clip->Loop();
  return info;
}

double Animator::StateLength(int state) const {
  const auto& clip = controller_->States()[state].clip;
  // One second stands in for a missing or empty clip, which keeps NormalizedTime from dividing by
  // zero and makes an exit time of 0.5 mean half a second.
  return clip && clip->Length() > 0 ? clip->Length() : 1.0;
}

double Animator::StateRate(int state) const {
  // A negative speed counts as 0, so state time never runs backward.
  return std::max(0.0f, controller_->States()[state].speed);
}

// Joins the engine's pass and shows the pose at once. State and time survive a disable, so
// playback resumes where it was instead of restarting.
void Animator::OnEnable() {
  stopped_ = false;
  if (Engine* engine = Engine::Current()) {
    auto pass = PassOf(*engine);
    pass->animators.emplace_back(this);
    pass_ = pass;
  }
  Prepare();
  ApplyPose();
}

void Animator::OnDisable() {
  // pass_ is type-erased and weak: if the engine and its hook are already gone, the lock gives
  // null and there is nothing to leave.
  if (auto pass = std::static_pointer_cast<AnimatorPass>(pass_.lock())) {
    std::erase_if(pass->animators, [this](const Handle<Animator>& h) { return !h || h.Get() == this; });
  }
  pass_.reset();
}

// ---- Playback ----

bool Animator::TryTransition(int& taken) {
  // Takes the first transition in list order whose conditions all hold.
  const auto& transitions = controller_->Transitions();
  // Any-state transitions come first, so an interruption wins over the state's own way out.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& tr : transitions) {
      if (pass == 0 ? tr.from != AnimatorController::kAnyState : tr.from != state_) continue;
      // Otherwise an any-state transition would restart its own target for as long as its
      // conditions held.
      if (tr.from == AnimatorController::kAnyState && tr.to == state_) continue;
      if (tr.trigger >= 0 && !values_[tr.trigger]) continue;
      if (tr.boolean >= 0 && static_cast<bool>(values_[tr.boolean]) != tr.value) continue;
      // Compared with unwrapped time: an exit time of 0.75 on a 2-second clip is met from 1.5
      // seconds on, and stays met in later loops.
      if (tr.exitTime && time_ < *tr.exitTime * StateLength(state_)) continue;
      // Only the transition taken uses up its trigger; other triggers that are set remain for
      // later states.
      if (tr.trigger >= 0) values_[tr.trigger] = 0;
      // What the next state doesn't key stays where this one left it, also within a frame.
      if (tr.duration <= 0) ApplyPose();
      Enter(tr.to, tr.duration);
      ++taken;
      return true;
    }
  }
  return false;
}

// Seconds of animator time until the nearest exit time ahead whose other conditions hold now;
// negative when there is none.
double Animator::TimeToNextExit() const {
  double rate = StateRate(state_);
  // Time stands still at this rate, so an exit time ahead is never reached.
  if (rate <= 0) return -1;
  double best = std::numeric_limits<double>::infinity();
  for (const auto& tr : controller_->Transitions()) {
    if (!tr.exitTime) continue;
    // The filters from here on mirror TryTransition and must change with it, or Advance would stop
    // at exits that can't be taken.
    if (tr.from != state_ && !(tr.from == AnimatorController::kAnyState && tr.to != state_)) continue;
    if (tr.trigger >= 0 && !values_[tr.trigger]) continue;
    if (tr.boolean >= 0 && static_cast<bool>(values_[tr.boolean]) != tr.value) continue;
    double at = *tr.exitTime * StateLength(state_);
    // Exit times already reached are left to TryTransition; only later ones limit the step.
    if (at > time_) best = std::min(best, at);
  }
  // State time becomes animator time: at 0.5 with an exit at 1.5 and a rate of 2, the answer is
  // 0.5 seconds.
  return std::isinf(best) ? -1 : (best - time_) / rate;
}

bool Animator::StillRunning(const Handle<Animator>& self, uint64_t serial) const {
  // The handle is tested first because the event may have destroyed this animator, and then no
  // member may be read.
  return self && serial_ == serial && !stopped_ && IsActiveAndEnabled() && !Owner()->DestroyQueued();
}

void Animator::Advance(float seconds) {
  Prepare();
  if (!controller_ || state_ < 0 || stopped_ || !IsActiveAndEnabled() || Owner()->DestroyQueued()) return;
  // With no time to spend, the loop below still takes transitions, so a trigger works in a frame
  // whose delta is 0.
  double left = seconds > 0 && speed_ > 0 ? static_cast<double>(seconds) * speed_ : 0.0;
  int taken = 0;
  // Each turn takes a transition or runs time up to the next point where one may start.
  for (int guard = 0; guard < 4 * kMaxTransitionsPerAdvance + 64; ++guard) {
    // Transitions wait until a running fade is over. Taking one costs no time, so the rest of the
    // frame goes to the new state.
    if (fadeFrom_ < 0 && taken < kMaxTransitionsPerAdvance && TryTransition(taken)) continue;
    if (left <= 0 && !fresh_) break;
    double step = left;
    double snapTo = -1;
    if (fadeFrom_ >= 0) {
      // The step ends with the fade so that transitions are tried again right there: with 0.2
      // seconds of fade left and 0.5 to spend, 0.3 remain for the next turn.
      step = std::min(step, fadeDuration_ - fadeElapsed_);
    } else if (taken < kMaxTransitionsPerAdvance) {
      double toExit = TimeToNextExit();
      if (toExit >= 0 && toExit <= step) {
        step = toExit;
        snapTo = time_ + toExit * StateRate(state_);
      }
    }
    double from = time_;
    time_ += step * StateRate(state_);
    // Land exactly on the exit time so the transition sees it reached.
    if (snapTo >= 0) time_ = std::max(time_, snapTo);
    if (fadeFrom_ >= 0) {
      // The outgoing state moves at its own rate, but its events aren't fired.
      fadeFromTime_ += step * StateRate(fadeFrom_);
      fadeElapsed_ += step;
      if (fadeElapsed_ >= fadeDuration_) fadeFrom_ = -1;
    }
    left -= step;
    bool inclusive = fresh_;
    fresh_ = false;
    // An event destroyed, stopped, disabled or redirected this animator, so the local state here
    // is stale and no pose is written.
    if (!FireEvents(state_, from, time_, inclusive)) return;
  }
  ApplyPose();
}

// Fires the events between two state times and returns false as soon as a call leaves the animator
// no longer running as it was.
bool Animator::FireEvents(int state, double from, double to, bool inclusive) {
  const auto& clip = controller_->States()[state].clip;
  if (!clip || clip->Events().empty()) return true;
  Handle<Animator> self(this);
  const uint64_t serial = serial_;
  // The start is excluded except in a state's first step, so an event on the border between two
  // steps fires once, not twice.
  auto passes = [&](double x) { return inclusive ? (x >= from && x <= to) : (x > from && x <= to); };
  auto fire = [&](const AnimationEvent& e) {
    CallEvent(e);
    return StillRunning(self, serial);
  };
  double length = clip->Length();
  if (!clip->Loop() || length <= 0) {
    for (const auto& e : clip->Events()) {
      if (passes(e.time) && !fire(e)) return false;
    }
    return true;
  }
  // Each loop of the clip is one pass. With length 2, from 1.5 to 4.5 covers passes 0 to 2, and an
  // event at 0.5 fires at 2.5 and 4.5.
  auto first = static_cast<int64_t>(std::floor(from / length));
  auto last = static_cast<int64_t>(std::floor(to / length));
  first = std::max(first, last - kMaxEventPasses);
  for (int64_t k = first; k <= last; ++k) {
    for (const auto& e : clip->Events()) {
      if (passes(static_cast<double>(k) * length + e.time) && !fire(e)) return false;
    }
  }
  return true;
}

// Calls an event in one of two ways: on a named component type with its method and argument
// already bound, or by method name on every registered component that has it, and failing that on
// the object itself.
void Animator::CallEvent(const AnimationEvent& event) {
  SceneObject* owner = Owner();
  auto call = [&](Tracked& target, const MethodInfo& method, void* arg) {
    try {
      method.invoke(target, arg);
    } catch (...) {
      Log::Exception(event.location + ": animation event " + event.call + " on " + owner->Path(),
                     std::current_exception());
    }
  };
  if (event.component) {
    Component* target = nullptr;
    for (Component* c : owner->GetComponents<Component>()) {
      if (event.component->IsInstance(*c)) {
        // Only the first matching component gets the call.
        target = c;
        break;
      }
    }
    if (!target) {
      Log::Warning(event.location + ": animation event " + event.call + ": no " + event.component->Name() + " on " +
                   owner->Path());
      return;
    }
    call(*target, *event.method, event.arg.get());
    return;
  }

  auto withArgument = [&](Tracked& target, const MethodInfo& method) {
    // Made separately for each receiver, since methods of the same name may take different
    // arguments.
    std::shared_ptr<void> arg;
    try {
      arg = event.ArgumentFor(method);
    } catch (const std::exception& e) {
      Log::Error(std::string(e.what()) + " (on " + owner->Path() + ")");
      return;
    }
    call(target, method, arg.get());
  };
  bool received = false;
  // Handles: a call may destroy or add components on the object.
  std::vector<Handle<Component>> components;
  for (Component* c : owner->GetComponents<Component>()) components.emplace_back(c);
  for (const auto& h : components) {
    Component* c = h.Get();
    if (!c) continue;
    std::string_view name = TypeRegistry::NameOf(*c);
    if (name.empty()) continue;
    auto type = TypeRegistry::FindComponentType(name);
    if (!type) continue;
    // Only a type's own operations: SetEnabled on every component needs "component".
    for (const auto& m : type->Methods()) {
      if (m->name != event.call) continue;
      // Set before the call, so a receiver whose argument can't be converted still counts and the
      // object's own method isn't tried.
      received = true;
      withArgument(*c, *m);
      break;
    }
  }
  if (received) return;
  if (auto m = TypeRegistry::FindObjectMethod(event.call)) {
    withArgument(*owner, *m);
    return;
  }
  Log::Warning(event.location + ": animation event " + event.call + " found no receiver on " + owner->Path());
}

// ---- Pose ----

namespace {

// Clip time for a state time: looping clips wrap, others hold their end.
double ClipTime(const AnimationClip& clip, double time) {
  double length = clip.Length();
  if (length <= 0) return 0;
  // 4.5 seconds into a 2-second clip gives 0.5, and an exact multiple of the length gives 0, the
  // start of the clip.
  if (clip.Loop()) return std::fmod(time, length);
  return std::min(time, length);
}

// Writes the curve's value at t into out (and the sprite key into sprite).
void SampleCurve(const ClipCurve& curve, double t, float out[4], const std::shared_ptr<Sprite>** sprite) {
  const auto& keys = curve.keys;
  // Finds the first key later than t. The keys must be sorted by time and not empty; where several
  // share a time, the last of them wins once it is reached.
  auto next = std::upper_bound(keys.begin(), keys.end(), t,
                               [](double time, const AnimationKey& k) { return time < static_cast<double>(k.time); });
  const AnimationKey* a;
  const AnimationKey* b = nullptr;
  float w = 0;
  // Before the first key and after the last one, the curve holds that key's value.
  if (next == keys.begin()) {
    a = &keys.front();
  } else if (next == keys.end()) {
    a = &keys.back();
  } else {
    a = &*(next - 1);
    b = &*next;
    float span = b->time - a->time;
    // With keys at 1 and 3, t = 1.5 gives a weight of 0.25.
    w = span > 0 ? static_cast<float>((t - a->time) / span) : 1.0f;
  }
  // A discrete curve keeps the earlier key's value until the next key is reached.
  if (IsDiscrete(curve.property) || !b) {
    for (int i = 0; i < 4; ++i) out[i] = a->value[i];
    *sprite = &a->sprite;
    return;
  }
  for (int i = 0; i < 4; ++i) out[i] = Lerp(a->value[i], b->value[i], w);
  *sprite = &a->sprite;
}

}  // namespace

void Animator::SampleState(int state, double time, uint8_t bit) {
  const auto& s = controller_->States()[state];
  if (!s.clip) return;
  double t = ClipTime(*s.clip, time);
  const auto& curves = s.clip->Curves();
  for (std::size_t i = 0; i < curves.size(); ++i) {
    // curveBindings maps the clip's curve i to its binding, so it must run parallel to Curves().
    Sample& sample = samples_[s.curveBindings[i]];
    sample.bits |= bit;
    if (bit == 1) {
      SampleCurve(curves[i], t, sample.a, &sample.spriteA);
      sample.axesA = curves[i].axes;
    } else {
      SampleCurve(curves[i], t, sample.b, &sample.spriteB);
      sample.axesB = curves[i].axes;
    }
  }
}

void Animator::ApplyPose() {
  if (!controller_ || state_ < 0 || stopped_ || !IsActiveAndEnabled()) return;
  const auto& clip = controller_->States()[state_].clip;
  const bool fading = fadeFrom_ >= 0;
  const bool held = !fading && clip && !clip->Loop() && time_ >= clip->Length();
  // A finished clip writes its last pose once and then lets go, so other code can move the object
  // without being overwritten each frame.
  if (held && holdWritten_) return;
  // Only the bits are reset; sampled values without their bit are ignored.
  for (Sample& s : samples_) s.bits = 0;
  if (fading) SampleState(fadeFrom_, fadeFromTime_, 1);
  SampleState(state_, time_, 2);
  // Enter starts a fade only with a positive duration, so this never divides by zero.
  const float w = fading ? static_cast<float>(std::clamp(fadeElapsed_ / fadeDuration_, 0.0, 1.0)) : 1.0f;
  const uint64_t serial = serial_;
  const auto& bindings = controller_->Bindings();
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const Sample& s = samples_[i];
    // Neither state keys this binding, so the object keeps what it has.
    if (!s.bits) continue;
    const AnimatedProperty p = bindings[i].property;
    float v[4];
    int axes;
    const std::shared_ptr<Sprite>* sprite;
    // Both states key a continuous value, so it moves from the old to the new: a quarter of the
    // way into the fade, w is 0.25.
    if (s.bits == 3 && !IsDiscrete(p)) {
      for (int k = 0; k < 4; ++k) v[k] = Lerp(s.a[k], s.b[k], w);
      axes = s.axesB;
      sprite = nullptr;
    } else if (s.bits & 2) {
      std::copy(s.b, s.b + 4, v);
      axes = s.axesB;
      sprite = s.spriteB;
    } else {
      std::copy(s.a, s.a + 4, v);
      axes = s.axesA;
      sprite = s.spriteA;
    }
    const Target& t = targets_[i];
    SceneObject* o = t.object.Get();
    if (!o) continue;
    switch (p) {
      case AnimatedProperty::Position: {
        Vec3 pos = o->LocalPosition();
        pos.x = v[0], pos.y = v[1];
        if (axes == 3) pos.z = v[2];
        o->SetLocalPosition(pos);
        break;
      }
      case AnimatedProperty::Rotation: {
        // Only z is animated; the other two angles are read back and kept.
        Vec3 e = o->LocalEulerAngles();
        e.z = v[0];
        o->SetLocalEulerAngles(e);
        break;
      }
      case AnimatedProperty::Scale: {
        Vec3 sc = o->LocalScale();
        sc.x = v[0];
        sc.y = axes == 1 ? v[0] : v[1];
        if (axes == 3) sc.z = v[2];
        o->SetLocalScale(sc);
        break;
      }
      case AnimatedProperty::Color:
      case AnimatedProperty::Alpha: {
        // The current color is read first so that an alpha key leaves red, green and blue alone.
        Color c = t.sprite ? t.sprite->GetColor() : t.text ? t.text->GetColor() : Color{};
        if (p == AnimatedProperty::Color) {
          c = {v[0], v[1], v[2], v[3]};
        } else {
          c.a = v[0];
        }
        if (SpriteRenderer* r = t.sprite.Get()) {
          r->SetColor(c);
        } else if (TextRenderer* r2 = t.text.Get()) {
          r2->SetColor(c);
        }
        break;
      }
      case AnimatedProperty::Sprite:
        if (SpriteRenderer* r = t.sprite.Get(); r && sprite) r->SetSprite(*sprite);
        break;
      case AnimatedProperty::Active:
        o->SetActive(v[0] >= 0.5f);
        // Waking objects may reach back into this animator.
        if (serial_ != serial) return;
        break;
    }
  }
  // Set only after a full pass; one cut short above leaves it clear.
  if (held) holdWritten_ = true;
}

}  // namespace engine

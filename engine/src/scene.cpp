/*
 * Carries components through their callbacks and owns the object tree they sit in. A component
 * attached while a construction is open waits in constructed_ until the outermost EndConstruction;
 * otherwise it wakes at once if its object is active. Enabling queues it in pendingStart_,
 * RunStarts calls Start, and RunList then gives it the per-frame callbacks while it is started,
 * enabled and not queued for destruction. Destroy just marks and queues; FlushDestroys does the
 * teardown and frees the memory. Because a callback can change the tree, the waking, starting and
 * update passes work on handles and look each component up again.
 */
#include "engine/scene.h"

#include <cxxabi.h>

#include <algorithm>
#include <memory>
#include <typeinfo>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

std::string Demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns a buffer from malloc, so the deleter has to be std::free rather than
  // delete. If it fails, the raw name is used instead.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

bool Before(const Component* a, const Component* b) {
  if (a->ExecutionOrder() != b->ExecutionOrder()) return a->ExecutionOrder() < b->ExecutionOrder();
  return false;  // stable sort keeps creation order for ties
}

}  // namespace

// ---- Component ----

Scene& Component::GetScene() const {
  return owner_->GetScene();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  SceneObject::ShapeChanged();
  Scene& scene = GetScene();
  // In these cases the flag alone changes. WakeOrEnable reads enabled_ when the component wakes,
  // so a component disabled before then gets Awake but no OnEnable.
  if (scene.Constructing() || !awoken_ || destroyQueued_) return;
  if (enabled) {
    if (owner_->ActiveInHierarchy()) scene.CallEnable(this);
  } else {
    // No test for an active owner is needed here: CallDisable returns by itself when no OnEnable
    // is outstanding.
    scene.CallDisable(this);
  }
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->ActiveInHierarchy();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return StartRoutine(MakeEnumerator(std::move(routine)));
}

RoutineHandle Component::StartRoutine(EnumeratorPtr routine) {
  return GetScene().StartRoutine(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle handle) {
  GetScene().StopRoutine(handle.id);
}

void Component::StopAllRoutines() {
  GetScene().StopRoutinesOf(this);
}

// ---- Scene ----

Scene::Scene() : root_(new SceneObject(this, "")) {}

Scene::~Scene() {
  // Set before the teardown so that StartRoutine refuses routines that OnDisable or OnDestroy try
  // to start.
  tearingDown_ = true;
  // Unloading the scene destroys everything: the usual disable and destroy callbacks run.
  for (std::size_t i = root_->children_.size(); i-- > 0;) TearDown(root_->children_[i].get());
  // Routines go before the tree, so whatever their enumerators release on destruction happens
  // while the root object still exists.
  routines_.clear();
  root_.reset();
}

SceneObject* Scene::Find(std::string_view path) const {
  return root_->Find(path);
}

SceneObject* Scene::CreateObject(std::string name, SceneObject* parent) {
  // A null parent means the scene root. The parent's children_ owns the new object, and the
  // pointer handed back does not.
  if (!parent) parent = root_.get();
  auto object = std::unique_ptr<SceneObject>(new SceneObject(this, std::move(name)));
  SceneObject* raw = object.get();
  raw->parent_ = parent;
  parent->children_.push_back(std::move(object));
  return raw;
}

void Scene::BeginConstruction() {
  SceneObject::ShapeChanged();
  ++constructionDepth_;
}

void Scene::EndConstruction() {
  SceneObject::ShapeChanged();  // fields were written straight in
  if (constructionDepth_ == 0) return;
  // Constructions nest: with a depth of 2 the inner end just brings it to 1, and the wake happens
  // when the outer end reaches 0.
  if (--constructionDepth_ > 0) return;
  std::vector<Handle<Component>> built;
  // Taking the batch out first leaves constructed_ empty, so a construction opened by one of the
  // Awake calls below gathers its own batch.
  built.swap(constructed_);
  // Only what is active in the hierarchy wakes now; the rest waits for its activation. Nothing
  // destroyed during the construction wakes.
  std::vector<Component*> ready;
  for (const auto& h : built) {
    Component* c = h.Get();
    if (!c || c->destroyQueued_ || !c->owner_->ActiveInHierarchy()) continue;
    bool doomed = false;
    // Destroy flags just the object it is given, so a component under a doomed ancestor is found
    // by climbing the parents.
    for (const SceneObject* o = c->owner_; o && !doomed; o = o->parent_) doomed = o->destroyQueued_;
    if (!doomed) ready.push_back(c);
  }
  WakeOrEnable(ready);
}

void Scene::OnComponentAttached(Component* c) {
  SceneObject::ShapeChanged();
  // The sequence number has to be set before the inserts below, which use it to break ties between
  // equal execution orders.
  c->sequence_ = nextSequence_++;
  if (c->callbacks_ & kCallUpdate) InsertSorted(updateList_, c);
  if (c->callbacks_ & kCallLateUpdate) InsertSorted(lateList_, c);
  if (c->callbacks_ & kCallFixedUpdate) InsertSorted(fixedList_, c);
  if (constructionDepth_ > 0) {
    constructed_.emplace_back(c);
  } else if (c->owner_->ActiveInHierarchy()) {
    WakeOrEnable({c});
  }
}

void Scene::WakeOrEnable(const std::vector<Component*>& components) {
  std::vector<Handle<Component>> order;
  {
    std::vector<Component*> sorted = components;
    std::stable_sort(sorted.begin(), sorted.end(), Before);
    // Sorting reads the components directly, which is fine as no callback has run yet. From here
    // on handles are used, since a callback may free a component later in the batch.
    for (Component* c : sorted) order.emplace_back(c);
  }
  for (const auto& h : order) {
    Component* c = h.Get();
    // A callback earlier in the batch may have destroyed or deactivated it.
    if (!c || c->destroyQueued_ || !c->owner_->ActiveInHierarchy()) continue;
    if (!c->awoken_) {
      // Set before the call, so a nested activation cannot run Awake twice and SetEnabled inside
      // Awake takes effect at once. It also stays set when Awake throws, as Guarded swallows the
      // exception.
      c->awoken_ = true;
      Guarded("Awake", c, [c] { c->Awake(); });
      // Awake may have destroyed or deactivated its own object, so the same tests are made again
      // before OnEnable.
      c = h.Get();
      if (!c || c->destroyQueued_ || !c->owner_->ActiveInHierarchy()) continue;
    }
    if (c->enabled_) CallEnable(c);
  }
}

// enableCalled_ pairs OnEnable with OnDisable: each runs only when the other state is current. It
// changes before the callback, so a nested call for the same component returns at once.
void Scene::CallEnable(Component* c) {
  if (c->enableCalled_) return;
  c->enableCalled_ = true;
  // A component enabled, disabled and enabled again before the first RunStarts is queued twice.
  // RunStarts copes, because started_ is already true when it meets the second entry.
  if (!c->started_) pendingStart_.emplace_back(c);
  Guarded("OnEnable", c, [c] { c->OnEnable(); });
}

void Scene::CallDisable(Component* c) {
  if (!c->enableCalled_) return;
  c->enableCalled_ = false;
  Guarded("OnDisable", c, [c] { c->OnDisable(); });
}

void Scene::CollectForActivation(SceneObject* object, std::vector<Component*>& out) const {
  // An inactive or doomed object cuts off its whole subtree. Otherwise a parent's components are
  // listed before those of its children, the order that ties in WakeOrEnable keep.
  if (!object->activeSelf_ || object->destroyQueued_) return;
  for (const auto& c : object->components_) out.push_back(c.get());
  for (const auto& child : object->children_) CollectForActivation(child.get(), out);
}

void Scene::OnHierarchyActivated(SceneObject* object) {
  if (constructionDepth_ > 0) return;  // woken when the construction ends
  std::vector<Component*> components;
  CollectForActivation(object, components);
  // If an ancestor is still inactive, WakeOrEnable drops the components, so switching on a child
  // under an inactive parent wakes nothing.
  WakeOrEnable(components);
}

void Scene::OnHierarchyDeactivated(SceneObject* object) {
  // Routines stop even during a construction, whereas the OnDisable calls below are left out then.
  StopRoutinesUnder(object);
  if (constructionDepth_ > 0) return;
  // Walk what was active under the object; children below an inactive child were already off.
  std::vector<Handle<Component>> toDisable;
  // isTop lets the walk enter the object itself even though its own activeSelf_ may be off.
  // Handles are gathered before any OnDisable runs, because that callback may alter the tree being
  // walked.
  std::function<void(SceneObject*, bool)> walk = [&](SceneObject* o, bool isTop) {
    if (!isTop && !o->activeSelf_) return;
    for (const auto& c : o->components_) toDisable.emplace_back(c.get());
    for (const auto& child : o->children_) walk(child.get(), false);
  };
  walk(object, true);
  for (const auto& h : toDisable) {
    if (Component* c = h.Get()) CallDisable(c);
  }
}

void Scene::Destroy(SceneObject* object) {
  // The root cannot be destroyed this way, and a second request for the same object does nothing.
  // The object stays in the tree, flagged, until FlushDestroys.
  if (!object || object == root_.get() || object->destroyQueued_) return;
  SceneObject::ShapeChanged();
  object->destroyQueued_ = true;
  destroyObjects_.emplace_back(object);
}

void Scene::Destroy(Component* component) {
  if (!component || component->destroyQueued_) return;
  SceneObject::ShapeChanged();
  component->destroyQueued_ = true;
  destroyComponents_.emplace_back(component);
}

void Scene::FlushDestroys() {
  // Destroy callbacks may queue more destroys; they are carried out in the same flush.
  while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
    // The queue is moved out before callbacks run, so a destroy requested by OnDestroy lands in a
    // fresh list and is picked up by the next turn of the loop.
    auto components = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (const auto& h : components) {
      Component* c = h.Get();
      if (!c) continue;
      SceneObject* owner = c->owner_;
      TearDownComponent(c);
      auto& list = owner->components_;
      auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
      // Erasing the owning pointer frees the component, so c must not be used past this point and
      // handles to it turn null.
      if (it != list.end()) list.erase(it);
    }
    auto objects = std::move(destroyObjects_);
    destroyObjects_.clear();
    for (const auto& h : objects) {
      SceneObject* o = h.Get();
      if (!o) continue;  // went with an ancestor destroyed earlier in this flush
      // Teardown comes before unlinking, so OnDisable and OnDestroy run while the object is still
      // attached to its parent. The erase below then frees the whole subtree.
      TearDown(o);
      auto& siblings = o->parent_->children_;
      auto it = std::find_if(siblings.begin(), siblings.end(), [o](const auto& p) { return p.get() == o; });
      if (it != siblings.end()) siblings.erase(it);
    }
  }
  // The update lists hold handles, and those of the components freed above are null by now.
  Compact(updateList_);
  Compact(lateList_);
  Compact(fixedList_);
}

void Scene::TearDown(SceneObject* object) {
  // Flagged first, so a Destroy call on this object from one of the callbacks is ignored. Children
  // are torn down before the object's own components, both from last to first.
  object->destroyQueued_ = true;
  for (std::size_t i = object->children_.size(); i-- > 0;) TearDown(object->children_[i].get());
  StopRoutinesUnder(object);
  for (std::size_t i = object->components_.size(); i-- > 0;) TearDownComponent(object->components_[i].get());
}

void Scene::TearDownComponent(Component* c) {
  c->destroyQueued_ = true;
  StopRoutinesOf(c);
  CallDisable(c);
  // OnDisable has run by now if it was due, and OnDestroy goes only to components that were awake.
  // Clearing awoken_ afterwards keeps a repeated teardown from calling it again.
  if (c->awoken_) Guarded("OnDestroy", c, [c] { c->OnDestroy(); });
  c->awoken_ = false;
}

void Scene::InsertSorted(std::vector<Listed>& list, Component* c) {
  // Order and sequence are copied into the entry, so the list can be compared even when some of
  // its components are gone. With entries (0, 1), (0, 4) and (10, 2), a new (0, 5) goes in at
  // index 2.
  Listed entry{Handle<Component>(c), c->executionOrder_, c->sequence_};
  auto it = std::upper_bound(list.begin(), list.end(), entry, [](const Listed& a, const Listed& b) {
    return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
  });
  list.insert(it, entry);
}

void Scene::Compact(std::vector<Listed>& list) {
  std::erase_if(list, [](const Listed& l) { return !l.component; });
}

void Scene::RunStarts() {
  if (pendingStart_.empty()) return;
  std::vector<Handle<Component>> pending;
  // Swapped out so that components enabled by a Start callback wait for the next RunStarts.
  pending.swap(pendingStart_);
  std::vector<Component*> ready;
  for (const auto& h : pending) {
    Component* c = h.Get();
    if (c && !c->started_ && !c->destroyQueued_) ready.push_back(c);
  }
  std::stable_sort(ready.begin(), ready.end(), [](const Component* a, const Component* b) {
    return a->executionOrder_ != b->executionOrder_ ? a->executionOrder_ < b->executionOrder_
                                                    : a->sequence_ < b->sequence_;
  });
  std::vector<Handle<Component>> handles(ready.begin(), ready.end());
  for (const auto& h : handles) {
    Component* c = h.Get();
    if (!c || c->started_ || c->destroyQueued_) continue;
    // The entry is dropped, not kept. started_ is still false, so CallEnable queues the component
    // again the next time it is enabled.
    if (!c->IsActiveAndEnabled()) {
      // Start waits for the next enable.
      continue;
    }
    c->started_ = true;
    Guarded("Start", c, [c] { c->Start(); });
  }
}

void Scene::RunList(std::vector<Listed>& list, void (Component::*fn)(), const char* what) {
  // Iterating a copy lets a callback attach components, which inserts into the list; they are
  // first reached in the next pass. scratch_ is shared by the three lists, so one pass must end
  // before another begins.
  scratch_.assign(list.begin(), list.end());
  bool stale = false;
  for (const auto& entry : scratch_) {
    Component* c = entry.component.Get();
    if (!c) {
      stale = true;
      continue;
    }
    if (!c->started_ || !c->enableCalled_ || c->destroyQueued_) continue;
    Guarded(what, c, [c, fn] { (c->*fn)(); });
  }
  if (stale) Compact(list);
}

void Scene::RunUpdate() {
  RunList(updateList_, &Component::Update, "Update");
}
void Scene::RunLateUpdate() {
  RunList(lateList_, &Component::LateUpdate, "LateUpdate");
}
void Scene::RunFixedUpdate() {
  RunList(fixedList_, &Component::FixedUpdate, "FixedUpdate");
}

void Scene::BroadcastApplicationPause(bool paused) {
  for (auto* c : root_->GetComponentsInChildren<Component>(false)) {
    Handle<Component> h(c);
    Guarded("OnApplicationPause of " + Describe(c), [h, paused] {
      if (auto* live = h.Get()) live->OnApplicationPause(paused);
    });
  }
}

void Scene::BroadcastApplicationFocus(bool focused) {
  for (auto* c : root_->GetComponentsInChildren<Component>(false)) {
    Handle<Component> h(c);
    Guarded("OnApplicationFocus of " + Describe(c), [h, focused] {
      if (auto* live = h.Get()) live->OnApplicationFocus(focused);
    });
  }
}

void Scene::BroadcastApplicationQuit() {
  for (auto* c : root_->GetComponentsInChildren<Component>(false)) {
    Handle<Component> h(c);
    Guarded("OnApplicationQuit of " + Describe(c), [h] {
      if (auto* live = h.Get()) live->OnApplicationQuit();
    });
  }
}

void Scene::Guarded(std::string_view where, const std::function<void()>& fn) {
  try {
    // An exception ends here as a log entry, so one failing callback does not stop the callbacks
    // after it or the frame.
    fn();
  } catch (...) {
    Log::Exception(where, std::current_exception());
  }
}

void Scene::Guarded(const char* what, const Component* component, const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    // The label is built only on failure, which spares normal calls the demangling and path
    // lookup. The component therefore has to be alive still when fn throws.
    Log::Exception(std::string(what) + " of " + Describe(component), std::current_exception());
  }
}

std::string Scene::Describe(const Component* component) {
  // typeid on the dereferenced pointer gives the derived type. A type called game::Door is cut
  // after its last "::" and shown as "Door".
  std::string type = Demangle(typeid(*component).name());
  if (auto colon = type.rfind("::"); colon != std::string::npos) type = type.substr(colon + 2);
  return type + " on " + (component->owner_ ? component->owner_->Path() : std::string("?"));
}

// ---- Frame routines ----

RoutineHandle Scene::StartRoutine(Component* owner, EnumeratorPtr routine) {
  if (!routine) return {};
  if (!owner->owner_->ActiveInHierarchy() || owner->destroyQueued_ || tearingDown_) {
    Log::Warning("routine not started: " + Describe(owner) + " is inactive");
    return {};
  }
  RunningRoutine r;
  r.id = nextRoutineId_++;
  r.owner = Handle<Component>(owner);
  r.stack.push_back(std::move(routine));
  // Lets RunRoutines see that the first step was already made in this frame, so the routine is not
  // stepped twice.
  r.startFrame = currentFrame_;
  uint64_t id = r.id;
  // The first step runs now; a routine that ends in it is never listed.
  bool alive = true;
  try {
    alive = StepRoutine(r);
  } catch (...) {
    Log::Exception("routine of " + Describe(owner), std::current_exception());
    alive = false;
  }
  // A routine that has already ended still yields its id; stopping it later matches nothing in the
  // list and does nothing.
  if (!alive || r.stopped) return {id};
  routines_.push_back(std::move(r));
  return {id};
}

bool Scene::StepRoutine(RunningRoutine& r) {
  // The stack holds nested enumerators with the innermost on top. If an outer routine yields an
  // inner one that waits 0.5 seconds, the stack is outer, inner and waitLeft is 0.5. When the
  // inner one ends it is popped and the outer advances in the same call. False means the stack ran
  // empty.
  while (!r.stack.empty()) {
    EnumeratorPtr top = r.stack.back();
    if (!top->MoveNext()) {
      r.stack.pop_back();
      continue;  // the parent resumes in the same step
    }
    const Yielded& y = top->Current();
    switch (y.kind) {
      case Yielded::Kind::Nested:
        r.stack.push_back(y.nested);
        continue;  // a nested routine makes its first step at once
      case Yielded::Kind::Seconds: r.waitLeft = y.seconds; return true;
      default: r.waitLeft = 0; return true;
    }
  }
  return false;
}

void Scene::RunRoutines(float deltaTime) {
  const int64_t frame = currentFrame_;
  std::vector<uint64_t> ids;
  ids.reserve(routines_.size());
  // Ids are taken up front because a step may add routines and reallocate the vector. Each one is
  // looked up again before its turn, and routines added meanwhile wait for the next call.
  for (const auto& r : routines_) ids.push_back(r.id);
  for (uint64_t id : ids) {
    auto it = std::find_if(routines_.begin(), routines_.end(), [id](const RunningRoutine& r) { return r.id == id; });
    if (it == routines_.end() || it->stopped) continue;
    Component* owner = it->owner.Get();
    if (!owner || owner->destroyQueued_ || !owner->owner_->ActiveInHierarchy()) {
      it->stopped = true;
      continue;
    }
    if (it->startFrame == frame) continue;  // started this frame: its first step already ran
    // With a wait of 0.5 and steps of 0.25, the first pass leaves 0.25 and skips the routine; the
    // second leaves 0 and resumes it.
    if (it->waitLeft > 0) {
      // The tolerance keeps a wait of exactly k frames from taking k + 1 to float rounding.
      it->waitLeft -= deltaTime;
      if (it->waitLeft > 1e-5f) continue;
    }
    // Step a moved-out copy: the routine may start or stop routines and grow the list.
    RunningRoutine r = std::move(*it);
    // Stays false when the step throws, so a failed routine is stopped instead of being resumed.
    bool alive = false;
    try {
      alive = StepRoutine(r);
    } catch (...) {
      Log::Exception("routine of " + Describe(owner), std::current_exception());
    }
    // Looked up again because the step may have grown the vector and moved the slots. The
    // moved-from slot still has its id, a plain integer, so both this search and StopRoutine can
    // find it.
    auto back = std::find_if(routines_.begin(), routines_.end(), [id](const RunningRoutine& x) { return x.id == id; });
    if (back != routines_.end()) {
      bool stoppedMeanwhile = back->stopped;  // a stop requested during the step lands on the slot
      *back = std::move(r);
      back->stopped = !alive || stoppedMeanwhile;
    }
  }
  // Entries leave the vector here, after the loop. The stop methods just set a flag, which makes
  // them usable from inside a running step.
  std::erase_if(routines_, [](const RunningRoutine& r) { return r.stopped; });
}

void Scene::StopRoutine(uint64_t id) {
  for (auto& r : routines_) {
    if (r.id == id) r.stopped = true;
  }
}

void Scene::StopRoutinesOf(const Component* owner) {
  for (auto& r : routines_) {
    if (r.owner.Get() == owner) r.stopped = true;
  }
}

void Scene::StopRoutinesUnder(const SceneObject* object) {
  for (auto& r : routines_) {
    Component* c = r.owner.Get();
    // A routine whose owner is already gone is stopped as well, whichever object was asked for.
    if (!c || c->owner_->IsChildOf(object)) r.stopped = true;
  }
}

std::size_t Scene::LiveRoutineCount() const {
  // Stopped routines stay listed until RunRoutines sweeps them, so the vector's size would count
  // too many.
  return static_cast<std::size_t>(
      std::count_if(routines_.begin(), routines_.end(), [](const auto& r) { return !r.stopped; }));
}

void Destroy(SceneObject* object) {
  if (object) object->GetScene().Destroy(object);
}

void Destroy(Component* component) {
  if (component) component->GetScene().Destroy(component);
}

}  // namespace engine

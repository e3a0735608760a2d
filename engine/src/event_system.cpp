/*
 * Drives pointer input for an engine, with at most one event system each. Construction registers
 * the system and adds a hook that, on its first run, swaps itself for one in the input phase; from
 * then on the input module processes each frame there unless a full-screen ad is showing.
 * RaycastAll collects what lies under a screen point from registered raycasters and the scene's
 * physics raycasters. The engine must outlive the system, whose destructor removes its hooks.
 */
#include "engine/event_system.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/ads_sdk.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics_raycaster.h"
#include "engine/scene.h"

namespace engine {
namespace {

// Holds plain pointers without owning them; the constructor adds each system and the destructor
// erases it.
std::vector<EventSystem*>& Systems() {
  static std::vector<EventSystem*> systems;
  return systems;
}

}  // namespace

void PointerEventData::SetPressTarget(SceneObject* target) {
  Handle<SceneObject> next(target);
  // Setting the same target again must not overwrite lastPressTarget: after A, A, B it is still A.
  if (next == pressTarget) return;
  lastPressTarget = pressTarget;
  pressTarget = next;
}

void PointerEvents::Failed(const Component* handler, const std::exception_ptr& error) {
  Log::Exception("pointer event handler " + Scene::Describe(handler), error);
}

EventSystem::EventSystem(Engine& engine) : engine_(engine), module_(std::make_unique<PointerInputModule>(*this)) {
  // Thrown before anything is registered, so a failed construction leaves no hook or list entry
  // behind.
  if (Of(engine)) throw std::logic_error("the engine already has an event system");
  Systems().push_back(this);
  joinHook_ = engine_.AddHook(FramePhase::Resources, [this] { Join(); });
}

EventSystem::~EventSystem() {
  if (joinHook_) engine_.RemoveHook(joinHook_);
  if (inputHook_) engine_.RemoveHook(inputHook_);
  std::erase(Systems(), this);
}

void EventSystem::Join() {
  // Hooks run in the order they were added: joining now puts this pass after every input hook
  // that existed when the frames began.
  engine_.RemoveHook(joinHook_);
  // Zero marks the hook as gone for the destructor. Removing it while it runs works because
  // RunHooks goes through a copy of the list.
  joinHook_ = 0;
  inputHook_ = engine_.AddHook(FramePhase::Input, [this] { Process(); });
}

EventSystem* EventSystem::Of(const Engine& engine) {
  for (EventSystem* s : Systems()) {
    if (&s->engine_ == &engine) return s;
  }
  return nullptr;
}

EventSystem* EventSystem::Current() {
  Engine* e = Engine::Current();
  return e ? Of(*e) : nullptr;
}

void EventSystem::AddRaycaster(IPointerRaycaster* raycaster) {
  // A raycaster added twice would report its hits twice. It is not owned, so it must be removed
  // before it is destroyed.
  if (raycaster && std::find(raycasters_.begin(), raycasters_.end(), raycaster) == raycasters_.end()) {
    raycasters_.push_back(raycaster);
  }
}

void EventSystem::RemoveRaycaster(IPointerRaycaster* raycaster) {
  std::erase(raycasters_, raycaster);
}

// Appends to out without clearing it. Hits stay grouped by raycaster and are not sorted across
// them.
void EventSystem::RaycastAll(Vec2 screenPoint, std::vector<RaycastResult>& out) {
  struct Answer {
    int priority;
    float depth;
    IPointerRaycaster* registered;
    PhysicsRaycaster2D* physics;
  };
  std::vector<Answer> answers;
  answers.reserve(raycasters_.size() + 2);
  for (IPointerRaycaster* r : raycasters_) answers.push_back({r->RaycastPriority(), r->RaycastDepth(), r, nullptr});
  for (PhysicsRaycaster2D* r : PhysicsRaycaster2D::Active(engine_.GetScene())) {
    const Camera* camera = r->EventCamera();
    // Without a camera the raycaster sorts behind the others of its priority.
    float depth = camera ? camera->Depth() : -std::numeric_limits<float>::infinity();
    answers.push_back({IPointerRaycaster::kScenePriority, depth, nullptr, r});
  }
  // Higher priority goes first, then greater depth: priority 1 at depth 0 precedes priority 0 at
  // depth 5. Ties keep insertion order, registered raycasters before physics ones.
  std::stable_sort(answers.begin(), answers.end(), [](const Answer& a, const Answer& b) {
    return a.priority != b.priority ? a.priority > b.priority : a.depth > b.depth;
  });
  std::vector<PointerHit2D> hits;
  for (const Answer& a : answers) {
    if (a.registered) {
      a.registered->Raycast(screenPoint, out);
      continue;
    }
    hits.clear();
    a.physics->Raycast(screenPoint, hits);
    for (const PointerHit2D& h : hits) {
      out.push_back({h.object, h.worldPosition, screenPoint, h.distance, h.sortingLayer, h.sortingOrder});
    }
  }
}

void EventSystem::SetInputModule(std::unique_ptr<PointerInputModule> module) {
  // Null brings back the default module, so Process has one to call.
  module_ = module ? std::move(module) : std::make_unique<PointerInputModule>(*this);
}

void EventSystem::Process() {
  // A full-screen ad owns the screen: the click that closes it must not reach what is under it.
  if (const AdsSdk* ads = AdsSdk::Current(); ads && ads->FullScreenAdShowing()) return;
  module_->Process();
}

}  // namespace engine

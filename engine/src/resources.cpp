#include "engine/resources.h"

#include <algorithm>
#include <exception>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

// One per engine, owned by its hook: when the engine goes, its queue goes with it.
struct LoadQueue {
  std::vector<std::shared_ptr<LoadOperation>> pending;
};

struct Installed {
  Engine* engine;
  std::weak_ptr<LoadQueue> queue;
};

std::vector<Installed>& Installs() {
  static std::vector<Installed> installs;
  return installs;
}

}  // namespace

void LoadOperation::OnCompleted(Callback callback) {
  if (!callback) return;
  if (done_) {
    Scene::Guarded("load callback of " + path_, [&] { callback(*this); });
  } else {
    callbacks_.push_back(std::move(callback));
  }
}

void LoadOperation::Complete() {
  try {
    template_ = SceneData::LoadTemplate(path_);
  } catch (const std::exception& e) {
    error_ = e.what();
    Log::Error("load of " + path_ + " failed: " + error_);
  }
  done_ = true;
  auto callbacks = std::move(callbacks_);
  callbacks_.clear();
  for (auto& callback : callbacks) Scene::Guarded("load callback of " + path_, [&] { callback(*this); });
}

void Resources::Install(Engine& engine) {
  auto& installs = Installs();
  // An engine's queue dies with its hooks, so an expired entry may share an address with a new engine.
  std::erase_if(installs, [](const Installed& i) { return i.queue.expired(); });
  for (const auto& i : installs) {
    if (i.engine == &engine) return;
  }
  auto queue = std::make_shared<LoadQueue>();
  Engine* e = &engine;
  engine.AddHook(FramePhase::Resources, [queue, e] {
    int64_t frame = e->Clock().frameCount;
    // Requests made in this frame (by callbacks too) wait for the next one.
    std::vector<std::shared_ptr<LoadOperation>> due;
    std::vector<std::shared_ptr<LoadOperation>> later;
    for (auto& op : queue->pending) (op->requestFrame_ < frame ? due : later).push_back(std::move(op));
    queue->pending = std::move(later);
    for (auto& op : due) op->Complete();
  });
  installs.push_back({&engine, queue});
}

std::shared_ptr<LoadOperation> Resources::LoadAsync(const std::string& path) {
  return LoadAsync(Engine::Get(), path);
}

std::shared_ptr<LoadOperation> Resources::LoadAsync(Engine& engine, const std::string& path) {
  Install(engine);
  std::shared_ptr<LoadQueue> queue;
  for (const auto& i : Installs()) {
    if (i.engine == &engine) queue = i.queue.lock();
  }
  auto op = std::shared_ptr<LoadOperation>(new LoadOperation(path, engine.Clock().frameCount));
  queue->pending.push_back(op);
  return op;
}

}  // namespace engine

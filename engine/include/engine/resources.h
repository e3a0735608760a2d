#pragma once
// Asynchronous loading of templates: requested now, done on a later frame.
//
//   auto load = engine::Resources::LoadAsync("levels/level_07.json");
//   load->OnCompleted([](const engine::LoadOperation& op) {
//     if (op.Succeeded()) engine::SceneData::Instantiate(*op.GetTemplate(), levelParent);
//   });
//
// A request completes in the Resources phase of the next frame of the engine it was made on
// (never in the frame of the request); the file is parsed then, on the main thread. A failed
// load is done too, with the error text, and is logged as an error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene_data.h"

namespace engine {

class Engine;

class LoadOperation {
 public:
  using Callback = std::function<void(const LoadOperation&)>;

  const std::string& Path() const { return path_; }
  bool IsDone() const { return done_; }
  bool Succeeded() const { return done_ && template_ != nullptr; }
  // Null until done, and when the load failed.
  const std::shared_ptr<const Template>& GetTemplate() const { return template_; }
  // The error text of a failed load; empty otherwise.
  const std::string& Error() const { return error_; }
  // Runs when the load completes; at once when it already has. An exception it throws is
  // logged and ends that callback only.
  void OnCompleted(Callback callback);

 private:
  friend class Resources;
  LoadOperation(std::string path, int64_t requestFrame) : path_(std::move(path)), requestFrame_(requestFrame) {}
  void Complete();

  std::string path_;
  int64_t requestFrame_;
  bool done_ = false;
  std::shared_ptr<const Template> template_;
  std::string error_;
  std::vector<Callback> callbacks_;
};

class Resources {
 public:
  // On the current engine.
  static std::shared_ptr<LoadOperation> LoadAsync(const std::string& path);
  static std::shared_ptr<LoadOperation> LoadAsync(Engine& engine, const std::string& path);
  // Adds the Resources-phase hook to the engine; LoadAsync does this on first use. Repeating it
  // is harmless.
  static void Install(Engine& engine);
};

}  // namespace engine

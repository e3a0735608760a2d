#pragma once
// Show and hide transitions of views. They are data assets, shared by every view that names them,
// so they keep no per-view state: each CreateTask builds a fresh task.
//
// Asset files (assets/view_actions/*.json), the "type" key choosing the kind:
//   { "type": "FadeAction", "_alpha": 0, "_duration": 0.3 }
//   { "type": "PositionAction", "_ease": "OutQuad", "_position": [0, -12, 0], "_duration": 0.5,
//     "_type": "Hide" }
#include <memory>
#include <string>

#include "core/tasks.h"
#include "engine/ease.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

class View;

class ViewAction {
 public:
  virtual ~ViewAction() = default;

  // A new task that has not been executed: the caller chains its handlers and runs it.
  virtual TaskPtr CreateTask(View* view) const = 0;
  virtual void ExecuteInstantly(View* view) const = 0;

  // Reads an asset file; throws std::runtime_error naming the file and the key that is wrong.
  static std::shared_ptr<ViewAction> LoadFile(const std::string& assetPath);
};

// Fades the sprite of a SpriteView (or the image of an ImageView) to an alpha.
class FadeAction final : public ViewAction {
 public:
  static void Describe(engine::TypeBuilder<FadeAction>& type);

  // Throws std::invalid_argument "Only SpriteView and ImageView is supported" for any other view,
  // subclasses of those two included.
  TaskPtr CreateTask(View* view) const override;
  // Does nothing for a view of another class.
  void ExecuteInstantly(View* view) const override;

  float Alpha() const { return _alpha; }
  float Duration() const { return _duration; }

 private:
  float _alpha = 0;
  float _duration = 1;
};

// Moves the view to a local position, activating it first (Show) or deactivating it at the end
// (Hide).
class PositionAction final : public ViewAction {
 public:
  enum class Type { Undefined = 0, Show = 1, Hide = 2 };

  static void Describe(engine::TypeBuilder<PositionAction>& type);

  TaskPtr CreateTask(View* view) const override;
  // The position at once, then the Hide type deactivates; the Show type does not activate here.
  void ExecuteInstantly(View* view) const override;

  engine::Ease GetEase() const { return _ease; }
  engine::Vec3 Position() const { return _position; }
  float Duration() const { return _duration; }
  Type GetType() const { return _type; }

 private:
  engine::Ease _ease = engine::Ease::Linear;
  engine::Vec3 _position;
  float _duration = 1;
  Type _type = Type::Undefined;
};

}  // namespace BriskoGames::NolvexProject

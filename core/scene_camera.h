#pragma once
// The scene camera's service interface: panning, input lock, dimming and the slides that room
// scripts and hints ask for.
#include "core/action.h"
#include "engine/math.h"

namespace BriskoGames::NolvexProject {

class ISceneCameraController {
 public:
  virtual ~ISceneCameraController() = default;
  virtual void Reset() = 0;
  virtual void FadeOut() = 0;
  virtual void FadeIn() = 0;
  virtual void LockInput() = 0;
  virtual void UnlockInput() = 0;
  virtual void CenterCameraPosition() = 0;
  virtual void AnimateCameraMoving(Action onComplete) = 0;
  virtual void MoveToShow(engine::Vec2 position, Action onComplete) = 0;
  virtual float BorderWidth() = 0;
  virtual float OrthoSize() const = 0;
  virtual float VisibleWidth() const = 0;
};

}  // namespace BriskoGames::NolvexProject

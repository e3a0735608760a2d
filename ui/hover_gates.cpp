#include "ui/hover_gates.h"

#include <stdexcept>

#include "engine/object.h"
#include "engine/tween.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

void HoverGatesController::Start() {
  // A Close made before this first frame has already shown the cover on purpose.
  if (!_fade.IsActive()) Owner()->SetActive(false);
}

engine::CanvasGroup& HoverGatesController::Group() const {
  engine::CanvasGroup* group = _canvasGroup.Get();
  if (!group) throw std::runtime_error("HoverGatesController on " + Owner()->Name() + " has no canvas group");
  return *group;
}

void HoverGatesController::FinishFade() {
  engine::Tweens::Complete(&Group());
}

engine::Tween HoverGatesController::FadeTo(float alpha) {
  engine::CanvasGroup* group = &Group();
  _fade = engine::Tweens::To([group] { return group->Alpha(); }, [group](float a) { group->SetAlpha(a); }, alpha,
                             kFadeDuration)
              .SetTarget(group);
  return _fade;
}

engine::Routine HoverGatesController::CloseInstruction() {
  engine::Handle<HoverGatesController> self(this);
  FinishFade();
  Owner()->SetActive(true);
  Group().SetAlpha(0);
  const engine::Tween fade = FadeTo(1);
  while (fade.IsPlaying()) co_yield nullptr;
}

engine::Routine HoverGatesController::OpenInstruction() {
  engine::Handle<HoverGatesController> self(this);
  FinishFade();
  const engine::Tween fade = FadeTo(0);
  while (fade.IsPlaying()) co_yield nullptr;
  // The cover may be gone with its scene while this Global task still runs; and a Close that
  // cut this fade short owns the cover now.
  HoverGatesController* cover = self.Get();
  if (cover && cover->_fade == fade) cover->Owner()->SetActive(false);
}

TaskPtr HoverGatesController::Close() {
  return AsyncTask::Create(CloseInstruction())->Execute(TaskContext::Global);
}

TaskPtr HoverGatesController::Open() {
  return AsyncTask::Create(OpenInstruction())->Execute(TaskContext::Global);
}

void HoverGatesController::Unlock() {
  FinishFade();
  Group().SetAlpha(0);
  Owner()->SetActive(false);
}

void RegisterGatesTypes() {
  engine::TypeRegistry::Component<HoverGatesController>("HoverGatesController")
      .Field("_canvasGroup", &HoverGatesController::_canvasGroup);
}

}  // namespace BriskoGames::NolvexProject

#pragma once
// The transition cover: a full-screen panel faded in before a level or screen change and out
// after it, so the change itself is never seen.
#include "core/gates.h"
#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "engine/ui_canvas.h"

namespace BriskoGames::NolvexProject {

// Lives on the cover's own object, which is active only while the cover is shown. Its tasks run
// in the Global context so that a level change can't cut a fade short.
class HoverGatesController final : public engine::Component, public IGatesController {
 public:
  static constexpr float kFadeDuration = 0.5f;

  void Start() override;

  TaskPtr Close() override;
  TaskPtr Open() override;
  void Unlock() override;

 private:
  friend void RegisterGatesTypes();

  engine::CanvasGroup& Group() const;
  // Jumps the running fade to its end so a new one starts from a settled opacity.
  void FinishFade();
  engine::Tween FadeTo(float alpha);
  engine::Routine CloseInstruction();
  engine::Routine OpenInstruction();

  engine::Handle<engine::CanvasGroup> _canvasGroup;
  engine::Tween _fade;  // the last fade started
};

// Makes "HoverGatesController" known to scene data, with its field "_canvasGroup".
void RegisterGatesTypes();

}  // namespace BriskoGames::NolvexProject

#include "level_framework/jap_puzzle.h"

#include <string_view>

#include "core/audio.h"
#include "core/context.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/tween.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

namespace {

void PlaySound(std::string_view name) {
  // Tools and tests run without the sound service.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

}  // namespace

// ---- JapPuzzleController ----

void JapPuzzleController::Describe(engine::TypeBuilder<JapPuzzleController>& type) {
  type.Field("_rows", &JapPuzzleController::_rows)
      .Field("_columns", &JapPuzzleController::_columns)
      .Field("_cells", &JapPuzzleController::_cells)
      .Method("Check", &JapPuzzleController::Check)
      .Method("ShowHint", &JapPuzzleController::ShowHint);
}

void JapPuzzleController::Start() {
  _popupsController = Context::Resolve<IPopupsController>();
}

IPopupsController& JapPuzzleController::Popups() {
  // A hint can reach a board that has not started yet.
  return Context::Resolve(_popupsController);
}

void JapPuzzleController::Check() {
  // A toggle after success (the hint's pass, a scene list) must not report it again.
  if (Complete()) return;
  for (const auto& handle : _cells) {
    const JapPuzzleCell* cell = handle.Get();
    if (cell && !cell->Valid()) return;
  }
  _success.ReportAndClose(Popups());
}

void JapPuzzleController::ShowHint() {
  StartRoutine(HintRoutine());
}

engine::Routine JapPuzzleController::HintRoutine() {
  // The routine dies with this component, so `this` stays valid; the cells may not.
  for (std::size_t i = 0; i < _cells.size(); ++i) {
    JapPuzzleCell* cell = _cells[i].Get();
    if (!cell || cell->Valid()) continue;
    cell->SwitchState();
    co_yield engine::WaitForSeconds{kHintStepDelay};
  }
}

// ---- JapPuzzleCell ----

void JapPuzzleCell::Describe(engine::TypeBuilder<JapPuzzleCell>& type) {
  type.Base<Actor>()
      .Field("_requiredState", &JapPuzzleCell::_requiredState)
      .Field("_data", &JapPuzzleCell::_data)
      .Method("SwitchState", &JapPuzzleCell::SwitchState)
      .Method("MarkForHint", &JapPuzzleCell::MarkForHint);
}

void JapPuzzleCell::Awake() {
  Actor::Awake();
  _handler = GetComponent<TapHandler>();
  _view = GetComponent<SpriteView>();
}

void JapPuzzleCell::Start() {
  // The sprite stays as the scene set it: the Off one.
  _state = State::Off;
  engine::SceneObject* parent = Owner()->Parent();
  engine::SceneObject* boardObject = parent ? parent->Parent() : nullptr;
  _controller = boardObject ? boardObject->GetComponent<JapPuzzleController>() : nullptr;
  if (!_controller) engine::Log::Error("JapPuzzleCell on " + Owner()->Path() + " finds no board two levels up");
  TapHandler* handler = _handler.Get();
  if (!handler) {
    engine::Log::Error("JapPuzzleCell on " + Owner()->Path() + " has no TapHandler; it can't be pressed");
    return;
  }
  engine::Handle<JapPuzzleCell> self(this);
  handler->OnDown([self](TapHandler*) {
    JapPuzzleCell* cell = self.Get();
    if (!cell) return;
    const JapPuzzleController* board = cell->_controller.Get();
    if (board && board->Complete()) return;
    cell->SwitchState();
  });
}

void JapPuzzleCell::SwitchState() {
  PlaySound("Click");
  SpriteView* view = _view.Get();
  engine::SpriteRenderer* renderer = view ? view->Renderer() : nullptr;
  // A quick second press starts from the end of the first's tint and punch, so the cell never
  // drifts from its size or keeps a half-cleared tint.
  if (renderer) engine::Tweens::Complete(renderer);
  engine::Tweens::Complete(Owner());
  if (renderer) engine::Tweens::ColorTo(renderer, engine::Color::White(), kColorDuration);
  engine::Tweens::PunchScale(Owner(), kPunch, kPunchDuration, kPunchVibrato, kPunchElasticity);
  _state = static_cast<State>((static_cast<int>(_state) + 1) % kStateCount);
  if (view) view->SetSprite(GetDataByState(_state).sprite);
  if (JapPuzzleController* board = _controller.Get()) board->Check();
}

void JapPuzzleCell::MarkForHint() {
  if (Valid()) return;
  SpriteView* view = _view.Get();
  engine::SpriteRenderer* renderer = view ? view->Renderer() : nullptr;
  if (!renderer) return;
  engine::Tweens::ColorTo(renderer, _requiredState == State::Off ? kNeedsOffTint : kNeedsOnTint, kColorDuration);
}

JapPuzzleCell::StateData JapPuzzleCell::GetDataByState(State state) const {
  for (auto it = _data.rbegin(); it != _data.rend(); ++it) {
    if (it->state == state) return *it;
  }
  return StateData{state, nullptr};
}

void RegisterJapPuzzleTypes() {
  // The cell is an Actor and takes its operations.
  RegisterTouchTypes();
  engine::TypeRegistry::Enum<JapPuzzleCell::State>(
      "JapPuzzleCell.State", {{"On", JapPuzzleCell::State::On}, {"Off", JapPuzzleCell::State::Off}});
  engine::TypeRegistry::Struct<JapPuzzleCell::StateData>("JapPuzzleCell.StateData")
      .Field("state", &JapPuzzleCell::StateData::state)
      .Field("sprite", &JapPuzzleCell::StateData::sprite);
  engine::TypeRegistry::Component<JapPuzzleCell>("JapPuzzleCell");
  engine::TypeRegistry::Component<JapPuzzleController>("JapPuzzleController");
}

}  // namespace BriskoGames::NolvexProject

/*
 * Sells hints for crystals and shows them as sparkles on scene objects and inventory items.
 * GetHint checks the cooldown and the balance, then prefers the open popup's own hint to the first
 * open stage of the scenario; charging, showing and restarting the cooldown follow in that order.
 * Highlights are created at the start, leave their queue while showing and return to it through a
 * completion callback. Showing a stage doesn't complete it: that takes a separate CompleteStage
 * call.
 */
#include "level_framework/hints.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/audio.h"
#include "core/context.h"
#include "core/events.h"
#include "core/inventory.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "engine/analytics.h"
#include "engine/format.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/particles.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "engine/time.h"
#include "engine/ui_image.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/popup.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr std::string_view kLevelPathToken = "{LevelPath}";
const engine::Color kCoolingColor{0.5f, 0.5f, 0.5f, 1};

void Play(const engine::Handle<engine::ParticleSystem>& effect) {
  if (engine::ParticleSystem* system = effect.Get()) system->Play();
}

// Runs `then` once the task has completed; at once when there is no task to wait for.
void AfterTask(const TaskPtr& task, Action then) {
  if (task) {
    task->OnComplete(std::move(then));
  } else if (then) {
    then();
  }
}

}  // namespace

// ---- ParticlesHighlight ----

void ParticlesHighlight::Awake() {
  _transform = GetComponent<engine::RectTransform>();
  Owner()->SetActive(false);
}

void ParticlesHighlight::Show(engine::Vec2 position, Action onComplete) {
  if (engine::RectTransform* rect = _transform.Get()) {
    rect->SetAnchoredPosition(position);
  } else {
    Owner()->SetPosition({position.x, position.y, 0});
  }
  // May still hold the time of the last showing, which can be over two seconds; without the reset
  // the next showing would stop its emission at the first step.
  _animationTimer = 0;
  Owner()->SetActive(true);
  StartRoutine(Animate(std::move(onComplete)));
}

engine::Routine ParticlesHighlight::Animate(Action onComplete) {
  if (engine::ParticleSystem* system = _particleSystem.Get()) system->Play();
  for (;;) {
    // Fetched again each frame, as the system may be gone after a yield. A missing one ends the
    // animation just like a finished one, so the callback still runs and the highlight can return
    // to its queue.
    engine::ParticleSystem* system = _particleSystem.Get();
    if (!system || !system->IsAlive()) {
      // Hidden before the callback, which puts the highlight back in its queue, where the next
      // hint may take it.
      Owner()->SetActive(false);
      if (onComplete) onComplete();
      co_return;
    }
    const float dt = engine::Time::DeltaTime();
    Owner()->RotateZ(kSpinSpeed * dt);
    _animationTimer += dt;
    // Only the emission stops: the sparks already out fade by themselves.
    if (_animationTimer > kEmissionDuration && system->IsPlaying()) system->Stop();
    co_yield nullptr;
  }
}

// ---- HintsController ----

engine::Handle<HintsController> HintsController::_default;

HintsController::HintsController() {
  _default = this;
}

HintsController* HintsController::Default() {
  return _default.Get();
}

void HintsController::Start() {
  FillQueue(_highlightsQueue, _highlighPrefab, Owner(), false);
  FillQueue(_sceneHighlightsQueue, _sceneHighlightPrefab, _sceneTransform.Get(), true);
  _preferencesController = Context::Resolve<IPreferencesController>();
  // Needs the preferences resolved just above; without them the label keeps its text.
  ShowBalance();
  _eventsController = Context::Resolve<IEventsController>();
  if (_eventsController) {
    _eventsController->RegisterHandler(Events::BalanceChanged,
                                       EventHandler::Of(this, &HintsController::OnBalanceChanged));
  }
  // So that the first hint can't be bought in the first moments of the game.
  StartCooldown();
}

void HintsController::OnDestroy() {
  if (_eventsController) {
    // The handler is bound to this object, so it has to be removed before the object goes. It
    // names the same object and method as the registration in Start.
    _eventsController->RemoveHandler(Events::BalanceChanged,
                                     EventHandler::Of(this, &HintsController::OnBalanceChanged));
  }
}

// Tops the queue up to kHighlightsCount: an empty queue gets three instances, one that already
// holds three gets none. An empty template path, or a template without a highlight, is logged and
// adds nothing to the queue.
void HintsController::FillQueue(HighlightQueue& queue, const std::string& prefab, engine::SceneObject* parent,
                                bool atOrigin) {
  if (prefab.empty()) {
    engine::Log::Error("HintsController on " + Owner()->Path() + " has no highlight template");
    return;
  }
  auto data = engine::SceneData::LoadTemplate(prefab);
  // A bounded count: a template without a highlight must not loop for ever.
  for (std::size_t i = queue.size(); i < kHighlightsCount; ++i) {
    engine::SceneObject* instance = engine::SceneData::Instantiate(*data, parent);
    if (atOrigin) instance->SetLocalPosition({0, 0, 0});
    IHintsHighlight* highlight = instance->GetComponent<IHintsHighlight>();
    if (!highlight) {
      engine::Log::Error("Hint highlight template " + prefab + " has no IHintsHighlight");
      return;
    }
    queue.emplace_back(highlight);
  }
}

void HintsController::SetupScenario(const HintsScenario* scenario) {
  _stages.clear();
  // Markers belong to positions in the list, so they are cleared with it; if kept, they would mark
  // stages of the next scenario as done. The copied list shares ownership of the stages, so they
  // stay alive even if the scenario goes.
  _stagesMarkers.fill(false);
  if (!scenario) return;
  _stages = scenario->Stages();
}

// Stages can be completed out of order: with the markers true, false, true the answer is the
// second stage. The pointer is borrowed from _stages, so use it before the next SetupScenario.
const HintStage* HintsController::FirstOpenStage() const {
  for (std::size_t i = 0; i < _stages.size() && i < _stagesMarkers.size(); ++i) {
    if (!_stagesMarkers[i]) return _stages[i].get();
  }
  return nullptr;
}

// Each return before Charge leaves the balance and the cooldown untouched, so the button stays
// ready. A stage that was shown remains open until CompleteStage names it, so another paid hint
// before that repeats the same stage.
void HintsController::GetHint() {
  if (!_hintReady) return;
  if (!_preferencesController) _preferencesController = Context::Resolve<IPreferencesController>();
  if (!_preferencesController || _preferencesController->CrystalsBalance() <= 0) {
    ShowShop();
    return;
  }

  IPopupsController* popups = Context::Resolve<IPopupsController>();
  if (popups && popups->ShowingPopup()) {
    Popup* active = popups->ActivePopup();
    // A board solved already shows nothing: the scenario's next stage is the hint instead.
    if (IHint* hint = active ? active->Hint() : nullptr; hint && hint->HintShows()) {
      Charge();
      engine::Analytics::ItemSpent("soft", "Popup", 1, "Crystal");
      hint->ShowHint();
      FinishPaidHint();
      return;
    }
  }

  // Also reached while a popup is open, when that popup has no hint or its hint has nothing to
  // show.
  const HintStage* stage = FirstOpenStage();
  if (!stage) return;
  // A crystal buys something to see: an item that isn't held or a board that can't solve
  // itself shows nothing, so it costs nothing.
  if (const auto* conditional = dynamic_cast<const IConditionalHintStage*>(stage)) {
    if (!conditional->CanShow()) return;
  }
  Charge();
  engine::Analytics::ItemSpent("soft", "Scene", 1, "Crystal");
  stage->Show();
  FinishPaidHint();
}

void HintsController::Charge() {
  // There is no null check here: GetHint has resolved the preferences and let only a positive
  // balance through, so a balance of 1 becomes 0.
  const int balance = _preferencesController->CrystalsBalance();
  _preferencesController->SetCrystalsBalance(std::max(0, balance - 1));
}

void HintsController::FinishPaidHint() {
  // Starts before the listeners are called, so a handler of OnHintUsed already finds HintReady
  // false.
  StartCooldown();
  PlaySound("HintMagic");
  OnHintUsed.Invoke();
}

void HintsController::StartCooldown() {
  _hintReady = false;
  _lastActivationTime = static_cast<float>(engine::Time::RealtimeSinceStartup());
  if (engine::UiImage* image = _buttonImage.Get()) {
    image->SetColor(kCoolingColor);
    // Keeps presses off the image while it cools. GetHint tests _hintReady as well, which covers
    // calls from elsewhere and a button without an image.
    image->SetRaycastTarget(false);
  }
}

void HintsController::LateUpdate() {
  if (_hintReady) return;
  // Real time: a paused or slowed game still reloads the button.
  const double elapsed = engine::Time::RealtimeSinceStartup() - static_cast<double>(_lastActivationTime);
  // At 4.9 seconds the button still cools, at 5 it is ready. The flag set below ends later calls
  // at the first line, so the reload effect plays once per cooldown.
  if (elapsed < TIME_TO_RELOAD) return;
  _hintReady = true;
  Play(_reloadEffect);
  if (engine::UiImage* image = _buttonImage.Get()) {
    image->SetColor(engine::Color::White());
    image->SetRaycastTarget(true);
  }
}

// Marks one stage per call, the first open one of that name. With two stages named "UseKey", the
// first call completes the earlier and the second call the later; an unknown name changes nothing.
void HintsController::CompleteStage(const std::string& name) {
  for (std::size_t i = 0; i < _stages.size() && i < _stagesMarkers.size(); ++i) {
    if (!_stagesMarkers[i] && _stages[i]->Name() == name) {
      _stagesMarkers[i] = true;
      return;
    }
  }
}

// Reopens the first completed stage of that name, so of two completed ones the earlier comes back
// first and GetHint can offer it again.
void HintsController::ResetStage(const std::string& name) {
  for (std::size_t i = 0; i < _stages.size() && i < _stagesMarkers.size(); ++i) {
    if (_stagesMarkers[i] && _stages[i]->Name() == name) {
      _stagesMarkers[i] = false;
      return;
    }
  }
}

// Handles of destroyed highlights are dropped on the way and not replaced. The caller has to
// return the highlight it gets, as ShowHighlight does in its callback.
IHintsHighlight* HintsController::Take(HighlightQueue& queue) {
  while (!queue.empty()) {
    IHintsHighlight* highlight = queue.front().Get();
    queue.pop_front();
    if (highlight) return highlight;
  }
  return nullptr;
}

void HintsController::ShowHighlight(HighlightQueue& queue, engine::Vec2 position) {
  IHintsHighlight* highlight = Take(queue);
  if (!highlight) {
    engine::Log::Warning("No free hint highlight");
    return;
  }
  engine::Handle<HintsController> self(this);
  engine::Handle<IHintsHighlight> back(highlight);
  // The queue is a member of this controller, so the raw pointer is good only as long as the
  // controller lives; the callback tests self before using it. It also tests back, so that a
  // destroyed highlight isn't queued.
  HighlightQueue* target = &queue;
  highlight->Show(position, [self, back, target] {
    if (self && back) target->push_back(back);
  });
}

void HintsController::HighlightSceneObject(const std::string& path) {
  // Checked before the camera is sent off, so it doesn't travel to a spot that can't be marked.
  // ShowHighlight takes from the queue only when the callback runs and checks again, as the queue
  // may have emptied by then.
  if (_sceneHighlightsQueue.empty()) return;
  engine::SceneObject* object = GetScene().Find(path);
  if (!object) {
    engine::Log::Error("Hint: no object " + path + " to highlight");
    return;
  }
  const engine::Vec3 world = object->Position();
  // Fixed before the camera moves: the sparkle appears where the object stood at this moment, even
  // if it has moved since.
  const engine::Vec2 position{world.x, world.y};
  engine::Handle<HintsController> self(this);
  Action show = [self, position] {
    if (HintsController* hints = self.Get()) hints->ShowHighlight(hints->_sceneHighlightsQueue, position);
  };
  if (ISceneCameraController* camera = Context::Resolve<ISceneCameraController>()) {
    camera->MoveToShow(position, std::move(show));
  } else {
    show();
  }
}

void HintsController::HighlightInventoryItem(const std::string& name) {
  if (_highlightsQueue.empty()) return;
  IInventoryController* inventory = Context::Resolve<IInventoryController>();
  // The position is asked only for an item that is held; otherwise no highlight leaves the queue.
  if (!inventory || !inventory->HasItem(name)) return;
  ShowHighlight(_highlightsQueue, inventory->ItemPosition(name));
}

// Brings the screen to the state a stage needs, then runs onComplete: no popup at all for an empty
// path, otherwise the named one. If the object or its Popup is missing, the error is logged and
// onComplete does not run. A missing popup service throws instead.
void HintsController::PreparePopup(const std::string& requiredPopupPath, Action onComplete) {
  IPopupsController* popups = Context::Resolve<IPopupsController>();
  if (!popups) throw std::runtime_error("No popup service registered");
  if (requiredPopupPath.empty()) {
    if (popups->ShowingPopup()) {
      AfterTask(popups->ClosePopup(), std::move(onComplete));
    } else if (onComplete) {
      onComplete();
    }
    return;
  }

  const std::string path = BuildPath(requiredPopupPath);
  engine::SceneObject* object = GetScene().Find(path);
  if (!object) {
    engine::Log::Error("Hint: no popup " + path);
    return;
  }
  if (popups->ShowingPopup()) {
    Popup* active = popups->ActivePopup();
    // Compared by object name, not by path. A popup already open is left as it is and the callback
    // runs at once.
    if (active && active->Owner()->Name() == object->Name()) {
      if (onComplete) onComplete();
      return;
    }
    // Not waited for: the required popup's show follows at once.
    popups->ClosePopup();
  }
  Popup* popup = object->GetComponent<Popup>();
  if (!popup) {
    engine::Log::Error("Hint: " + path + " has no Popup");
    return;
  }
  AfterTask(popups->ShowPopup(popup), std::move(onComplete));
}

std::string HintsController::BuildPath(const std::string& path) {
  ILevelsController* levels = Context::Resolve<ILevelsController>();
  if (!levels) throw std::runtime_error("No level service registered");
  // Asked every time, so a path without the token still needs exactly one loaded level.
  const std::string levelPath = levels->CurrentLevelPath();
  std::string out = path;
  // The search continues behind the inserted text, so a level path that itself held the token
  // couldn't loop for ever. With the level path "/Level1", "{LevelPath}/Box" becomes
  // "/Level1/Box"; further tokens are replaced the same way.
  for (std::size_t at = out.find(kLevelPathToken); at != std::string::npos;
       at = out.find(kLevelPathToken, at + levelPath.size())) {
    out.replace(at, kLevelPathToken.size(), levelPath);
  }
  return out;
}

void HintsController::OnBalanceClick() {
  ShowShop();
}

void HintsController::ShowShop() {
  if (IDialogsController* dialogs = Context::Resolve<IDialogsController>()) dialogs->ShowDialog("Shop", false);
  engine::Analytics::StoreOpened("premium");
}

void HintsController::OnBalanceChanged(const std::any& delta) {
  // The event has to carry an int: std::any_cast throws std::bad_any_cast for another type, even a
  // long.
  const int change = std::any_cast<int>(delta);
  if (change < 0) {
    Play(_removeCrystalsEffect);
  } else {
    Play(_addCrystalsEffect);
    PlaySound("GetCrystals");
  }
  // Reads the whole balance again instead of adding the change, so the label can't drift from the
  // stored value.
  ShowBalance();
}

void HintsController::ShowBalance() {
  engine::UiText* label = _balanceLabel.Get();
  if (!label || !_preferencesController) return;
  label->SetText(engine::Format("{0}", _preferencesController->CrystalsBalance()));
}

void HintsController::PlaySound(std::string_view name) const {
  // Scenes without the sound service (tests, tools) stay silent.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

}  // namespace BriskoGames::NolvexProject

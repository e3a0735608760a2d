#include "app/level_entry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "app/script.h"
#include "core/context.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "engine/object.h"
#include "engine/ui_image.h"
#include "engine/ui_rect_transform.h"
#include "level_framework/level_controller.h"
#include "ui/dialogs_controller.h"
#include "ui/lightweight_scroll_rect.h"
#include "ui/screens_controller.h"
#include "ui/small_dialogs.h"

namespace BriskoGames::NolvexProject {
namespace {

// Where the main scene keeps what a player touches on the way in.
constexpr const char* kPrivacyAgree = "/UI/Dialogs/PrivacyPolicy/Panel/AgreeButton";
constexpr const char* kMenuLevels = "/UI/Screens/Menu/LevelsButton";
constexpr const char* kListScroll = "/UI/Dialogs/Levels/Panel/Scroll";

// A drag: this many frames to move, this many to hold still (so the list does not coast far
// once the finger lifts), at most this share of the well's height at a time.
constexpr int kDragFrames = 10;
constexpr int kHoldFrames = 15;
constexpr float kDragShare = 0.4f;
// A list of a hundred levels needs about a dozen drags from end to end.
constexpr int kMaxDrags = 40;
// Slower than this, in pixels a second, the list counts as still.
constexpr float kStillSpeed = 20;

// Screen pixels, y up: overlay canvases draw in screen pixels.
struct ScreenRect {
  float bottom = 0, top = 0, left = 0, right = 0;
  engine::Vec2 Centre() const { return {(left + right) / 2, (bottom + top) / 2}; }
};

ScreenRect RectOf(const engine::RectTransform& rect) {
  const std::array<engine::Vec3, 4> c = rect.WorldCorners();
  return {c[0].y, c[2].y, c[0].x, c[2].x};
}

std::string Quoted(const std::string& text) {
  return text.empty() ? "none" : "\"" + text + "\"";
}

}  // namespace

LevelEntry::LevelEntry(engine::Engine& engine, int levelId)
    : engine_(engine),
      levelId_(levelId),
      button_(std::string(kListScroll) + "/Content/" + LevelsDialogController::ButtonName(levelId)) {}

void LevelEntry::Enter(Phase phase) {
  phase_ = phase;
  phaseStart_ = engine_.Clock().unscaledTime;
}

bool LevelEntry::TimedOut() const {
  return engine_.Clock().unscaledTime - phaseStart_ >= kDefaultWaitLimit;
}

void LevelEntry::Fail(const std::string& reason) const {
  throw std::runtime_error("cannot enter level " + std::to_string(levelId_) + ": " + reason);
}

void LevelEntry::Tap(const std::string& path) {
  engine::SceneObject* object = engine_.GetScene().Find(path);
  engine::RectTransform* rect = object ? object->GetComponent<engine::RectTransform>() : nullptr;
  if (!rect || !object->ActiveInHierarchy()) Fail("no active " + path + " to tap");
  const engine::Vec2 at = RectOf(*rect).Centre();
  gesture_.push_back([at](engine::InputState& input) {
    input.MouseMove(at);
    input.MouseButton(0, true, at);
  });
  gesture_.push_back([at](engine::InputState& input) { input.MouseButton(0, false, at); });
}

std::string LevelEntry::MenuState() const {
  auto* screens = engine_.GetScene().FindObjectOfType<ScreensController>();
  DialogsController* dialogs = DialogsController::Default();
  return "screen is " + Quoted(screens ? screens->CurrentScreenName() : "") + ", dialog is " +
         Quoted(dialogs ? dialogs->TopDialogName() : "");
}

LevelEntry::Result LevelEntry::Advance() {
  if (!started_) {
    started_ = true;
    Enter(Phase::Privacy);
  }
  if (!gesture_.empty()) {
    gesture_.front()(engine_.Input());
    gesture_.pop_front();
    return Result::Hold;
  }
  DialogsController* dialogs = DialogsController::Default();
  ILevelsController* levels = Context::Instance() ? Context::Resolve<ILevelsController>() : nullptr;
  if (!dialogs || !levels) Fail("this scene has no level list");

  switch (phase_) {
    case Phase::Privacy: {
      IPreferencesController* preferences = Context::Resolve<IPreferencesController>();
      if (!preferences || preferences->ConfirmedPrivacyVersion() >= Context::PrivacyPolicyVersion()) {
        Enter(Phase::Menu);
        return Advance();
      }
      if (dialogs->DialogOpened("PrivacyPolicy") && !dialogs->Busy()) {
        Tap(kPrivacyAgree);
        Enter(Phase::Menu);
      } else if (TimedOut()) {
        Fail("the privacy dialog did not show (" + MenuState() + ")");
      }
      return Result::Hold;
    }

    case Phase::Menu: {
      auto* screens = engine_.GetScene().FindObjectOfType<ScreensController>();
      engine::SceneObject* button = engine_.GetScene().Find(kMenuLevels);
      if (screens && screens->CurrentScreenName() == "Menu" && button && button->ActiveInHierarchy() &&
          dialogs->TopDialogName().empty() && !dialogs->Busy()) {
        Tap(kMenuLevels);
        Enter(Phase::OpenList);
      } else if (TimedOut()) {
        Fail("the menu did not come up free to tap (" + MenuState() + ")");
      }
      return Result::Hold;
    }

    case Phase::OpenList:
      if (!dialogs->DialogOpened("Levels") || dialogs->Busy()) {
        if (TimedOut()) Fail("the level list did not open (" + MenuState() + ")");
        return Result::Hold;
      }
      Enter(Phase::Scroll);
      return ScrollOrTap();

    case Phase::Scroll: return ScrollOrTap();

    case Phase::Loading: {
      // Loaded is not enough: the room runs once the cover has opened and it is activated.
      const LevelController* level = engine_.GetScene().FindObjectOfType<LevelController>();
      if (levels->CurrentLevelId() == levelId_ && level && level->LevelTimerActivated()) return Result::Done;
      if (TimedOut()) {
        const int loaded = levels->CurrentLevelId();
        Fail("the level did not load and start (" +
             (loaded < 0 ? std::string("no level is loaded") : "level " + std::to_string(loaded) + " is loaded") +
             ", " + MenuState() + ")");
      }
      return Result::Hold;
    }
  }
  return Result::Hold;
}

LevelEntry::Result LevelEntry::ScrollOrTap() {
  engine::Scene& scene = engine_.GetScene();
  engine::SceneObject* buttonObject = scene.Find(button_);
  if (!buttonObject) {
    Fail("the level list has no button " + button_ + " (it lists levels 0 to " +
         std::to_string(Context::Resolve<ILevelsController>()->TotalLevelsCount() - 1) + ")");
  }
  auto* image = buttonObject->GetComponent<engine::UiImage>();
  auto* buttonRect = buttonObject->GetComponent<engine::RectTransform>();
  if (!image || !buttonRect) Fail(button_ + " is no level button");
  if (!image->RaycastTarget()) Fail("its button " + button_ + " is closed");
  engine::SceneObject* scrollObject = scene.Find(kListScroll);
  auto* scroll = scrollObject ? scrollObject->GetComponent<LightweightScrollRect>() : nullptr;
  if (!scroll || !scroll->viewRect()) Fail("the level list has no scroll view at " + std::string(kListScroll));

  // Let the list come to rest before it is judged: a tap on a moving list only stops it.
  if (scroll->Dragging() || std::abs(scroll->velocity().y) > kStillSpeed) {
    if (TimedOut()) Fail("the level list never came to rest");
    return Result::Hold;
  }
  const ScreenRect view = RectOf(*scroll->viewRect());
  const ScreenRect tile = RectOf(*buttonRect);
  if (tile.bottom >= view.bottom && tile.top <= view.top) {
    Tap(button_);
    Enter(Phase::Loading);
    return Result::Hold;
  }
  if (++drags_ > kMaxDrags) {
    Fail("its button " + button_ + " did not come into view after " + std::to_string(kMaxDrags) + " drags of the list");
  }
  // The finger moves the list with it: up to bring a button below the well into view.
  const float limit = (view.top - view.bottom) * kDragShare;
  const float shift = std::clamp(view.Centre().y - tile.Centre().y, -limit, limit);
  const engine::Vec2 from = view.Centre(), to = from + engine::Vec2{0, shift};
  gesture_.push_back([from](engine::InputState& input) {
    input.MouseMove(from);
    input.MouseButton(0, true, from);
  });
  for (int i = 1; i <= kDragFrames; ++i) {
    const engine::Vec2 at = from + (to - from) * (static_cast<float>(i) / kDragFrames);
    gesture_.push_back([at](engine::InputState& input) { input.MouseMove(at); });
  }
  for (int i = 0; i < kHoldFrames; ++i) gesture_.push_back([to](engine::InputState& input) { input.MouseMove(to); });
  gesture_.push_back([to](engine::InputState& input) { input.MouseButton(0, false, to); });
  Enter(Phase::Scroll);  // the wait for rest starts once the finger has lifted
  return Result::Hold;
}

}  // namespace BriskoGames::NolvexProject

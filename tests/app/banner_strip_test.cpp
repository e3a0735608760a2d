// What the banner ad leaves of the real main scene, at the screen sizes the game is looked at:
// every button of every screen and dialog stays above the banner strip, and a touch on the strip
// is the banner's. Set NOLVEX_SHOTS to a folder to keep the pictures drawn here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/game_app.h"
#include "core/context.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/screens.h"
#include "engine/ads_sdk.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_canvas.h"
#include "engine/ui_image.h"
#include "engine/ui_mask.h"
#include "engine/ui_rect_transform.h"
#include "level_framework/pointer_driver.h"
#include "temp_dir.h"
#include "ui/dialogs_controller.h"
#include "ui/screens_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

struct ScreenSize {
  int width, height;
};

std::string Name(ScreenSize s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

bool Overlap(engine::Rect a, engine::Rect b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::optional<engine::Rect> Intersect(engine::Rect a, engine::Rect b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return engine::Rect{x0, y0, x1 - x0, y1 - y0};
}

// Where an interface object is seen on the screen (pixels, y up): its rectangle, cut by the masks
// over it; none when a mask hides it whole.
std::optional<engine::Rect> SeenRect(const engine::SceneObject& object) {
  const auto* rect = object.GetComponent<engine::RectTransform>();
  if (!rect) return std::nullopt;
  const auto c = rect->WorldCorners();
  engine::Rect r{std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y), std::abs(c[2].x - c[0].x),
                 std::abs(c[2].y - c[0].y)};
  if (auto clip = engine::MaskUtilities::ClipOnScreen(&object)) return Intersect(r, *clip);
  return r;
}

// Takes presses and clicks under the banner strip, to tell whether a tap got through.
class TapProbe final : public engine::Component,
                       public engine::IPointerDownHandler,
                       public engine::IPointerClickHandler {
 public:
  void OnPointerDown(const engine::PointerEventData&) override { ++presses; }
  void OnPointerClick(const engine::PointerEventData&) override { ++clicks; }
  int presses = 0, clicks = 0;
};

class BannerStrip : public ::testing::TestWithParam<ScreenSize> {
 protected:
  BannerStrip() {
    RegisterGameTypes();
    if (!engine::TypeRegistry::FindComponentType("TapProbe")) engine::TypeRegistry::Component<TapProbe>("TapProbe");
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    Context::Resolve<IPreferencesController>()->SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
    ui_.Attach(*renderer_);
    renderer_->AddOverlay([this](engine::Renderer& r) { ads_.Draw(r); });
    // The banner is asked for once the ads have started, and shows on the menu once loaded.
    for (int i = 0; i < 300 && ads_.BannersOnScreen() == 0; ++i) pointer_.Frame();
  }

  engine::Rect Banner() const {
    return engine::AdsSdk::BannerRect(engine::AdSize::SmartBanner, engine::AdPosition::Bottom, GetParam().width,
                                      GetParam().height, engine_.ScreenDpi());
  }
  engine::SceneObject* Find(const std::string& path) { return engine_.GetScene().Find(path); }
  void Frames(int n) { pointer_.Frames(n); }
  void Draw(const std::string& name) {
    renderer_->DrawFrame(engine_.GetScene());
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer_->SaveScreenshot(std::filesystem::path(dir) / ("banner_" + name + "_" + Name(GetParam()) + ".png"));
    }
  }
  // Every button shown under root: a touch on any of them must not be under the banner.
  void ExpectButtonsClearOfTheBanner(const std::string& root) {
    engine::SceneObject* object = Find(root);
    ASSERT_NE(object, nullptr) << root;
    ASSERT_TRUE(object->ActiveInHierarchy()) << root;
    int buttons = 0;
    for (engine::IPointerClickHandler* handler : object->GetComponentsInChildren<engine::IPointerClickHandler>()) {
      auto* component = dynamic_cast<engine::Component*>(handler);
      if (!component || !component->IsActiveAndEnabled()) continue;
      const std::optional<engine::Rect> seen = SeenRect(*component->Owner());
      if (!seen) continue;
      ++buttons;
      EXPECT_FALSE(Overlap(*seen, Banner())) << component->Owner()->Path() << " reaches down to y " << seen->y
                                             << ", the banner up to " << Banner().y + Banner().height;
    }
    EXPECT_GT(buttons, 0) << root;
  }

  Testing::TempDir data_;
  engine::Engine engine_{engine::EngineOptions{.headless = true,
                                               .fixedDeltaTime = 1.0f / 60,
                                               .dataDir = data_.path,
                                               .assetDir = NOLVEX_ASSET_DIR,
                                               .screenWidth = GetParam().width,
                                               .screenHeight = GetParam().height}};
  engine::AdsSdk ads_{engine_};  // before the scene, whose ads service drives it
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  engine::UiSystem ui_{engine_};
  std::unique_ptr<engine::Renderer> renderer_ = engine::Renderer::CreateHeadless(GetParam().width, GetParam().height);
  Testing::PointerDriver pointer_{engine_};
};

TEST_P(BannerStrip, EveryScreenAndDialogKeepsItsButtonsAboveTheBanner) {
  ASSERT_EQ(ads_.BannersOnScreen(), 1) << "the banner shows on the menu";
  auto& screens = *engine_.GetScene().FindObjectOfType<ScreensController>();
  DialogsController& dialogs = *DialogsController::Default();
  {
    SCOPED_TRACE("Menu");
    Draw("menu");
    ExpectButtonsClearOfTheBanner("/UI/Screens/Menu");
  }
  // The first room, played from the menu as the player does: the dialogs that speak of a room
  // need one.
  Context::Resolve<ILevelsHelper>()->PlayLevel(1, false);
  for (int i = 0; i < 600 && !(screens.CurrentScreenName() == "Game" && ads_.BannersOnScreen() == 1); ++i) Frames(1);
  Frames(60);
  ASSERT_EQ(screens.CurrentScreenName(), "Game");
  {
    SCOPED_TRACE("Game");
    Draw("game");
    ExpectButtonsClearOfTheBanner("/UI/Screens/Game");
  }
  // The dialog stack's names, and the objects they show.
  const std::vector<std::pair<std::string, std::string>> shown = {{"Settings", "Settings"},
                                                                  {"Pause", "Pause"},
                                                                  {"Diary", "Diary"},
                                                                  {"PrivacyPolicy", "PrivacyPolicy"},
                                                                  {"Levels", "Levels"},
                                                                  {"Rate", "Rate"},
                                                                  {"Hint", "Hint"},
                                                                  {"Shop", "Shop"},
                                                                  {"Information", "Information"},
                                                                  {"EntityDescription", "EntityDescription"},
                                                                  {"Help", "Help"},
                                                                  {"Skip", "Skip"},
                                                                  {"LevelComplete", "LevelComplete"},
                                                                  {"LastLevel", "LastLevel"},
                                                                  {"Daily Bonus", "DailyBonus"}};
  for (const auto& [name, object] : shown) {
    SCOPED_TRACE(name);
    ASSERT_NE(dialogs.ShowDialog(name, false), nullptr);
    Frames(40);
    ASSERT_EQ(dialogs.TopDialogName(), object);
    Draw("dialog_" + object);
    ExpectButtonsClearOfTheBanner("/UI/Dialogs/" + object);
    dialogs.CloseDialog(name);
    Frames(40);
  }
}

// The level-complete dialog's confetti falls on the paper around the times, never over the fact.
TEST_P(BannerStrip, TheLevelCompleteConfettiStaysOffTheFactAndTheButtons) {
  DialogsController& dialogs = *DialogsController::Default();
  Context::Resolve<ILevelsHelper>()->PlayLevel(1, false);
  Frames(240);
  ASSERT_NE(dialogs.ShowDialog("LevelComplete", false), nullptr);
  Frames(40);
  engine::SceneObject* confetti = Find("/UI/Dialogs/LevelComplete/Panel/ConfettiArea/Confetti");
  ASSERT_NE(confetti, nullptr);
  const std::optional<engine::Rect> falls = engine::MaskUtilities::ClipOnScreen(confetti);
  ASSERT_TRUE(falls.has_value()) << "the confetti is kept to its area";
  // (The close button stands over the panel's corner, in front of everything on it.)
  for (const char* path : {"Panel/Fact", "Panel/FactTitle", "Panel/ContinueButton"}) {
    const std::optional<engine::Rect> seen = SeenRect(*Find(std::string("/UI/Dialogs/LevelComplete/") + path));
    ASSERT_TRUE(seen.has_value()) << path;
    EXPECT_FALSE(Overlap(*falls, *seen)) << path << ": the confetti falls from y " << falls->y + falls->height << " to "
                                         << falls->y << ", the object is from " << seen->y + seen->height << " to "
                                         << seen->y;
  }
}

TEST_P(BannerStrip, ATouchOnTheBannerIsTheBannersNotWhatIsUnderIt) {
  ASSERT_EQ(ads_.BannersOnScreen(), 1);
  // A probe across the bottom of the menu, under the strip and a little above it.
  engine::SceneObject* probe = engine_.GetScene().CreateObject("Probe", Find("/UI/Screens/Menu"));
  auto* rect = probe->AddComponent<engine::RectTransform>();
  rect->SetAnchorMin({0, 0});
  rect->SetAnchorMax({1, 0});
  rect->SetPivot({0.5f, 0});
  rect->SetSizeDelta({0, 2 * Banner().height / (Find("/UI")->GetComponent<engine::Canvas>()->ScaleFactor())});
  probe->AddComponent<engine::UiImage>()->SetColor({0, 0, 0, 0.01f});
  auto* heard = probe->AddComponent<TapProbe>();
  Frames(2);
  ASSERT_TRUE(probe->ActiveInHierarchy());
  const std::optional<engine::Rect> probed = SeenRect(*probe);
  ASSERT_TRUE(probed.has_value());
  ASSERT_GT(probed->y + probed->height, Banner().y + Banner().height + 8) << "the probe reaches over the strip";

  const engine::Rect banner = Banner();
  for (float x : {banner.x + 4, banner.x + banner.width / 2, banner.x + banner.width - 4}) {
    pointer_.Tap({x, banner.y + banner.height / 2});
  }
  Frames(2);
  EXPECT_EQ(heard->presses, 0) << "a tap on the banner reached the menu";
  EXPECT_EQ(heard->clicks, 0);
  // Just above the strip the menu hears it.
  pointer_.Tap({banner.x + banner.width / 2, banner.y + banner.height + 4});
  EXPECT_EQ(heard->presses, 1);
  EXPECT_EQ(heard->clicks, 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BannerStrip,
                         ::testing::Values(ScreenSize{540, 960}, ScreenSize{360, 640}, ScreenSize{1080, 1920},
                                           ScreenSize{720, 1600}, ScreenSize{1280, 720}),
                         [](const ::testing::TestParamInfo<ScreenSize>& size) { return Name(size.param); });

}  // namespace
}  // namespace BriskoGames::NolvexProject

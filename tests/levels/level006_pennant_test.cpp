// The pennant's fold rule at its edges, which a session's whole pixels at 75 a unit cannot hit, and
// the holds a session cannot make: another mouse button, a pennant deactivated while held. Two
// pennants on a scene of their own, played through the real input path.
#include "levels/room_kit/level006_pennant.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/game_app.h"
#include "core/audio.h"
#include "core/core_scene.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "game_run.h"
#include "level_framework/pointer_driver.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;

// Where the finger presses, right of the pennant's middle: world x 0.42 is no exact float, nor is a
// real finger's, and from here a move of 0.3 leaves the cloth at 0.700000048, a rounding above 0.7.
constexpr float kPress = 312;
constexpr float kPixelsPerUnit = 100;

class PennantScene {
 public:
  // "Plus" or "Minus".
  explicit PennantScene(std::string name) : name_("/" + std::move(name)) {
    RegisterGameTypes();
    RegisterLevel006PennantTypes();
    Testing::Replace<IAudioController>(&sounds);
    engine::SceneData::Build(
        *engine::SceneData::ParseTemplate(kScene, Testing::FileText(std::filesystem::path(NOLVEX_TEST_DATA) / kScene)),
        core_.engine.GetScene().Root());
    Pennant().OnOpen([this] { ++opened; });
    pointer_.Frame();
  }

  engine::SceneObject& Object() { return *core_.engine.GetScene().Find(name_); }
  Level006Pennant& Pennant() { return *Object().GetComponent<Level006Pennant>(); }
  float ClothScale() { return core_.engine.GetScene().Find(name_ + "/Cloth")->LocalScale().x; }
  float ColliderWidth() { return Object().GetComponent<engine::BoxCollider2D>()->Size().x; }

  // Pressed with `button` at kPress and moved `units` along x in four frames; held.
  void PressAndMove(float units, int button = 0) {
    const float row = name_ == "/Plus" ? 680 : 280;
    const Vec2 from{kPress, row};
    pointer_.Frame([from, button](engine::InputState& in) {
      in.MouseMove(from);
      in.MouseButton(button, true, from);
    });
    for (int i = 1; i <= 4; ++i) pointer_.MoveTo({kPress + units * kPixelsPerUnit * static_cast<float>(i) / 4, row});
  }
  void Release(int button = 0) {
    pointer_.Frame([button](engine::InputState& in) { in.MouseButton(button, false, in.MousePosition()); });
  }
  void Settle() { pointer_.Frames(15); }  // half a second: past either tween

  int opened = 0;
  Testing::RecordingSounds sounds;

 private:
  static constexpr const char* kScene = "rooms/pennant.json";

  std::string name_;
  CoreTests::LogCapture log_;  // the registry's start-up misses the game's objects
  CoreTests::CoreScene core_;
  engine::PhysicsWorld2D physics_{core_.engine};
  engine::EventSystem events_{core_.engine};
  Testing::PointerDriver pointer_{core_.engine};
};

TEST(Level006PennantTest, LetGoAt0Point7OrLessTheClothFoldsForGoodAndWiderItSpringsBack) {
  const struct {
    const char* pennant;
    float units;      // how far the finger moves along x
    float heldScale;  // the cloth while the finger holds it
    bool folds;
  } cases[] = {
      {"Plus", 0.29f, 0.71f, false},                               // springs back
      {"Plus", 0.3f, 0.7f, true},      {"Plus", -0.6f, 1, false},  // the wrong way: clamped at 1
      {"Plus", 1.2f, 0.2f, true},                                  // clamped at the folded width
      {"Minus", -0.29f, 0.71f, false}, {"Minus", -0.3f, 0.7f, true}, {"Minus", 0.6f, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pennant) + " moved " + std::to_string(c.units));
    PennantScene scene(c.pennant);
    scene.PressAndMove(c.units);
    EXPECT_NEAR(scene.ClothScale(), c.heldScale, 1e-4f);
    scene.Release();
    EXPECT_FALSE(scene.Pennant().Actor()->Touchable()) << "untouchable while the cloth moves";
    scene.Settle();
    EXPECT_FLOAT_EQ(scene.ClothScale(), c.folds ? Level006Pennant::kFoldedScale : 1.0f);
    EXPECT_EQ(scene.Pennant().Opened(), c.folds);
    EXPECT_EQ(scene.opened, c.folds ? 1 : 0);
    EXPECT_EQ(scene.sounds.Count("Textile"), c.folds ? 1 : 0);
    EXPECT_EQ(scene.Pennant().Actor()->Touchable(), !c.folds);
    EXPECT_FLOAT_EQ(scene.ColliderWidth(), 2) << "the collider has its own size again";
  }
}

TEST(Level006PennantTest, ASpringBackLeavesItToBeDraggedAgainAndFolded) {
  PennantScene scene("Plus");
  scene.PressAndMove(0.2f);
  scene.Release();
  scene.Settle();
  scene.PressAndMove(0.5f);
  scene.Release();
  scene.Settle();
  EXPECT_FLOAT_EQ(scene.ClothScale(), Level006Pennant::kFoldedScale);
  EXPECT_EQ(scene.opened, 1);
}

// Only a finger (the mouse's left button) folds it: a press of another button would give the
// pennant a second release, and a second fold with a second open handler.
TEST(Level006PennantTest, AnotherMouseButtonNeitherFoldsNorHoldsIt) {
  PennantScene scene("Plus");
  scene.PressAndMove(0.8f, 1);
  EXPECT_FLOAT_EQ(scene.ClothScale(), 1);
  EXPECT_FLOAT_EQ(scene.ColliderWidth(), 2);
  scene.Release(1);
  scene.Settle();
  EXPECT_EQ(scene.opened, 0);
  EXPECT_TRUE(scene.Pennant().Actor()->Touchable());
}

// Deactivated while held, it gets no release: the collider would stay five units wide over the
// room and the pennant would take no press again.
TEST(Level006PennantTest, DeactivatedWhileHeldItGivesTheColliderBackAndCanBeFoldedLater) {
  PennantScene scene("Plus");
  scene.PressAndMove(0.5f);
  EXPECT_FLOAT_EQ(scene.ColliderWidth(), Actor::EXTENDED_COLLIDER_SIZE);
  scene.Object().SetActive(false);
  scene.Release();
  scene.Object().SetActive(true);
  EXPECT_FLOAT_EQ(scene.ColliderWidth(), 2);
  EXPECT_FLOAT_EQ(scene.ClothScale(), 1);
  scene.PressAndMove(0.5f);
  scene.Release();
  scene.Settle();
  EXPECT_EQ(scene.opened, 1);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

// Every room of the main scene's level list, loaded through the level start as the game loads it,
// on the phone screens the game is played on (9:16 at three sizes, and 9:20): the door and
// whatever the room lets a finger touch stay clear of the game screen's buttons and bars however
// far the camera pans, and every hit area of a room and every inventory cell is a thumb wide,
// 44 dp of a 360 dp screen, whatever the drawn picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "core/context.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/scene_camera.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/renderers.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "engine/ui_graphic.h"
#include "level_framework/inventory.h"
#include "level_framework/level_controller.h"
#include "level_framework/levels_controller.h"
#include "level_framework/levels_helper.h"
#include "temp_dir.h"

namespace BriskoGames::NolvexProject {
namespace {

struct Screen {
  int width, height;
};

const Screen kScreens[] = {{540, 960}, {360, 640}, {1080, 1920}, {720, 1600}};

// Screen pixels, origin bottom-left.
struct Box {
  float x0 = std::numeric_limits<float>::max(), y0 = std::numeric_limits<float>::max();
  float x1 = std::numeric_limits<float>::lowest(), y1 = std::numeric_limits<float>::lowest();
  void Add(engine::Vec2 p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

std::string Shown(const Box& b) {
  return "[" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + "] - [" + std::to_string(b.x1) + ", " +
         std::to_string(b.y1) + "]";
}

// A collider's outline in world units: the polygon's corners, or the circle's centre and radius.
struct WorldShape {
  std::vector<engine::Vec2> points;
  engine::Vec2 center;
  float radius = 0;  // > 0: a circle
};

WorldShape ShapeOf(const engine::Collider2D& collider) {
  const engine::ColliderGeometry2D g = collider.LocalGeometry();
  const engine::Affine2 m = collider.Owner()->LocalToWorld();
  WorldShape shape;
  if (g.circle) {
    // The narrower of the two scaled axes: what a finger can be sure of.
    const float scale = std::min(engine::Vec2{m.a, m.b}.Length(), engine::Vec2{m.c, m.d}.Length());
    shape.center = m.Apply(g.center);
    shape.radius = g.radius * scale;
  } else {
    for (engine::Vec2 p : g.points) shape.points.push_back(m.Apply(p));
  }
  return shape;
}

// The narrowest width of the shape (a convex outline: the least extent across an edge's normal).
float NarrowestWidth(const WorldShape& shape) {
  if (shape.radius > 0) return 2 * shape.radius;
  float narrowest = std::numeric_limits<float>::max();
  const std::size_t n = shape.points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const engine::Vec2 edge = shape.points[(i + 1) % n] - shape.points[i];
    if (edge.Length() < 1e-6f) continue;
    const engine::Vec2 normal = engine::Vec2{-edge.y, edge.x} / edge.Length();
    float lo = std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::lowest();
    for (engine::Vec2 p : shape.points) {
      const float d = p.x * normal.x + p.y * normal.y;
      lo = std::min(lo, d), hi = std::max(hi, d);
    }
    narrowest = std::min(narrowest, hi - lo);
  }
  return narrowest;
}

// The main scene on one screen; each room of its level list is played through the level start.
class RoomLayout : public ::testing::TestWithParam<Screen> {
 protected:
  RoomLayout()
      : engine_(engine::EngineOptions{.headless = true,
                                      .fixedDeltaTime = 1.0f / 30,
                                      .dataDir = data_.path,
                                      .assetDir = NOLVEX_ASSET_DIR,
                                      .screenWidth = GetParam().width,
                                      .screenHeight = GetParam().height}) {
    RegisterGameTypes();
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    IPreferencesController& preferences = *Context::Resolve<IPreferencesController>();
    preferences.SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
    preferences.SetTutorialEnabled(false);
    Frames(5);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Frame();
  }

  // Calls visit with the root of every room of the level list, once the room is loaded and shown.
  void ForEachRoom(const std::function<void(engine::SceneObject& room)>& visit) {
    ILevelsController& levels = *Context::Resolve<ILevelsController>();
    int rooms = 0;
    for (int id = 0; id < levels.TotalLevelsCount(); ++id) {
      if (levels.GetLevelType(id) != LevelType::Level) continue;
      Context::Resolve<ILevelsHelper>()->PlayLevel(id, false);
      const LevelsHelper& helper = *engine_.GetScene().FindObjectOfType<LevelsHelper>();
      for (int i = 0; i < 600 && helper.Starting(); ++i) Frames(1);
      LevelController* loaded = LevelsController::Default()->LoadedLevel();
      if (loaded && levels.CurrentLevelId() != id) loaded = nullptr;
      ASSERT_NE(loaded, nullptr) << "level " << id << " did not load";
      Frames(5);  // the interface lays out with the inventory shown
      SCOPED_TRACE(levels.CurrentLevelPath());
      visit(*loaded->Owner());
      ++rooms;
    }
    EXPECT_GE(rooms, 4) << "the list holds the four rooms at least";
  }

  float Ppu() const {
    // Pixels per world unit: the room camera shows 2 * size units of the screen's height.
    return static_cast<float>(GetParam().height) / (2 * engine::Camera::Main()->OrthographicSize());
  }
  // Where a world box lands on screen, swept over every pan of the camera.
  Box OnScreen(const std::vector<engine::Vec2>& world) const {
    const float border = Context::Resolve<ISceneCameraController>()->BorderWidth();
    const engine::Vec3 camera = engine::Camera::Main()->Owner()->Position();
    Box box;
    for (engine::Vec2 p : world) {
      for (float pan : {-border, border}) {
        box.Add({(p.x - pan) * Ppu() + GetParam().width / 2.0f, (p.y - camera.y) * Ppu() + GetParam().height / 2.0f});
      }
    }
    return box;
  }
  // The game screen's buttons and bars, and the banner's strip under the bar; not the popup layer
  // or the speech bubbles, which come and go over the room.
  std::vector<std::pair<std::string, Box>> Hud() {
    std::vector<std::pair<std::string, Box>> out;
    engine::SceneObject* game = engine_.GetScene().Find("/UI/Screens/Game");
    for (engine::Graphic* graphic : game->GetComponentsInChildren<engine::Graphic>()) {
      const std::string path = graphic->Owner()->Path();
      if (path.starts_with("/UI/Screens/Game/Popups") || path.starts_with("/UI/Screens/Game/Characters")) continue;
      if (!graphic->Enabled()) continue;
      Box box;
      for (const engine::Vec3& corner : graphic->Rectangle()->WorldCorners()) box.Add(corner.xy());
      out.emplace_back(path, box);
    }
    Box banner;
    const auto bar = engine_.GetScene().Find("/UI/Screens/Game/Inventory/Bar")->GetComponent<engine::RectTransform>();
    banner.Add({0, 0});
    banner.Add({static_cast<float>(GetParam().width), bar->WorldCorners()[0].y});
    out.emplace_back("the banner's strip", banner);
    return out;
  }

  float ThumbPixels() const { return 44.0f / 360 * GetParam().width; }

  Testing::TempDir data_;
  engine::Engine engine_;
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  engine::UiSystem ui_{engine_};
};

TEST_P(RoomLayout, TheDoorAndWhatTheRoomLetsYouTouchStayClearOfTheGameScreensButtonsAndBars) {
  ForEachRoom([this](engine::SceneObject& room) {
    std::vector<std::pair<std::string, Box>> things;
    engine::SceneObject* door = room.Find("Shell/Door");
    ASSERT_NE(door, nullptr) << "every room stands in the shared shell";
    const engine::Rect drawn = door->GetComponent<engine::SpriteRenderer>()->Bounds();
    things.emplace_back(door->Path(), OnScreen({{drawn.x, drawn.y}, {drawn.x + drawn.width, drawn.y + drawn.height}}));
    // Every collider, those that are off until the puzzle gets there included.
    for (engine::Collider2D* collider : room.GetComponentsInChildren<engine::Collider2D>(true)) {
      const WorldShape shape = ShapeOf(*collider);
      std::vector<engine::Vec2> corners = shape.points;
      if (shape.radius > 0) {
        corners = {shape.center - engine::Vec2{shape.radius, shape.radius},
                   shape.center + engine::Vec2{shape.radius, shape.radius}};
      }
      things.emplace_back(collider->Owner()->Path(), OnScreen(corners));
    }
    const auto hud = Hud();
    ASSERT_GE(hud.size(), 5u);
    for (const auto& [name, box] : things) {
      for (const auto& [hudName, hudBox] : hud) {
        EXPECT_FALSE(box.Overlaps(hudBox))
            << name << " at " << Shown(box) << " runs under " << hudName << " at " << Shown(hudBox);
      }
    }
  });
}

TEST_P(RoomLayout, EveryHitAreaOfARoomAndEveryInventoryCellIsAThumbWide) {
  ForEachRoom([this](engine::SceneObject& room) {
    int areas = 0;
    for (engine::Collider2D* collider : room.GetComponentsInChildren<engine::Collider2D>(true)) {
      const float pixels = NarrowestWidth(ShapeOf(*collider)) * Ppu();
      EXPECT_GE(pixels, ThumbPixels() - 1e-3f) << collider->Owner()->Path();
      ++areas;
    }
    EXPECT_GT(areas, 0) << "a room has something to touch";
  });
  engine::SceneObject* inventory = engine_.GetScene().Find("/UI/Screens/Game/Inventory");
  std::vector<Box> cells;
  for (InventoryCell* cell : inventory->GetComponentsInChildren<InventoryCell>(true)) {
    ASSERT_TRUE(cell->RaycastTarget());
    Box box;
    for (const engine::Vec3& corner : cell->Rectangle()->WorldCorners()) box.Add(corner.xy());
    EXPECT_GE(box.x1 - box.x0, ThumbPixels() - 1e-3f) << cell->Owner()->Path();
    EXPECT_GE(box.y1 - box.y0, ThumbPixels() - 1e-3f) << cell->Owner()->Path();
    EXPECT_GE(box.x0, -1e-3f) << cell->Owner()->Path() << " stays on the screen";
    EXPECT_LE(box.x1, GetParam().width + 1e-3f) << cell->Owner()->Path() << " stays on the screen";
    for (const Box& other : cells) {
      Box inset = box;  // abutting is fine, taking a neighbour's touches is not
      inset.x0 += 1e-2f, inset.x1 -= 1e-2f, inset.y0 += 1e-2f, inset.y1 -= 1e-2f;
      EXPECT_FALSE(inset.Overlaps(other)) << cell->Owner()->Path();
    }
    cells.push_back(box);
  }
  EXPECT_GE(cells.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(PhoneScreens, RoomLayout, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& param) {
                           return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

}  // namespace
}  // namespace BriskoGames::NolvexProject

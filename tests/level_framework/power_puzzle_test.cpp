// The hexagonal power board on small boards built from the game's board templates, in the real
// popup service under a popup camera like the main scene's, pressed by a finger through the real
// input path; the sample board solves itself from a scrambled start. Set NOLVEX_SHOTS to a folder
// to keep pictures of the sample board. The frame step 1/32 s is exact in binary, so a 0.3 s turn
// takes ten frames.
#include "level_framework/power_puzzle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/dialog_services.h"
#include "core/register_types.h"
#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/renderer.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/time.h"
#include "level_framework/actor.h"
#include "level_framework/board_stage.h"
#include "level_framework/board_test.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/popup.h"
#include "level_framework/popups_controller.h"
#include "level_framework/view.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using Cell = PowerPuzzleCell;
using Position = PowerPuzzleController::CellPosition;

constexpr float kStep = Testing::kBoardStep;
// Cells are 1.5 across the corners: columns 1.125 apart, rows 1.299, odd columns half a row up.
constexpr float kColumnStep = 1.125f;
constexpr float kRowStep = 1.2990381f;

std::string ReadTestFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(NOLVEX_TEST_DATA) / name);
  if (!in) throw std::runtime_error("no test file " + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A board of bolted cells at the given rotations, laid out as the board templates lay theirs.
struct CellSpec {
  int column = 0;
  int row = 0;
  std::string shape;
  int rotation = 0;
};

engine::Vec2 Place(int column, int row, int columns, int rows) {
  const float x = (static_cast<float>(column) - static_cast<float>(columns - 1) / 2) * kColumnStep;
  const float y = (static_cast<float>(row) - static_cast<float>(rows - 1) / 2 + (column % 2 ? 0.5f : 0.0f) -
                   (columns > 1 ? 0.25f : 0.0f)) *
                  kRowStep;
  return {x, y};
}

std::string BoltedBoard(int columns, int rows, const std::vector<CellSpec>& cells) {
  std::vector<std::string> refs(static_cast<std::size_t>(columns * rows), "\"\"");
  std::string children;
  for (const CellSpec& c : cells) {
    const std::string name = "C" + std::to_string(c.column) + "R" + std::to_string(c.row);
    refs[static_cast<std::size_t>(c.column + columns * c.row)] = "\"Cells/" + name + "\"";
    const engine::Vec2 at = Place(c.column, c.row, columns, rows);
    if (!children.empty()) children += ",";
    children += R"({"template": "props/boards/power/cell_)" + c.shape + R"(.json", "name": ")" + name +
                R"(", "position": [)" + std::to_string(at.x) + ", " + std::to_string(at.y) + R"(], "rotation": )" +
                std::to_string(c.rotation * 60) +
                R"(, "overrides": {"": {"components": {"PowerPuzzleCell": {"_lockRotation": true, "_hintRotation": )" +
                std::to_string(c.rotation) + "}}}}}";
  }
  std::string list;
  for (const auto& r : refs) list += (list.empty() ? "" : ", ") + r;
  return R"({"objects": [{"template": "props/boards/power/board.json", "name": "Board", "overrides": {
      "": {"components": {"PowerPuzzleController": {"_columns": )" +
         std::to_string(columns) + R"(, "_rows": )" + std::to_string(rows) + R"(, "_cells": [)" + list + R"(]}}},
      "Cells": {"children": [)" +
         children + "]}}}]}";
}

// The rotation of a one-sided cell (source or lamp) whose pipe opens on that side.
int FacingRotation(int side) {
  return (Cell::SIDES - side) % Cell::SIDES;
}

// The board stage with every sound and camera call in the trace.
struct BoardScene : Testing::BoardStage {
  BoardScene() {
    sounds.note = [this](const std::string& name) { trace.push_back("sound " + name); };
    camera.note = [this](const std::string& call) { trace.push_back("camera " + call); };
  }

  // A board under the room, from the test data or from text; its popup stays closed.
  PowerPuzzleController* Load(const std::string& fixture) {
    return Build(*engine::SceneData::ParseTemplate("boards/power/" + fixture, ReadTestFile("boards/power/" + fixture)));
  }
  PowerPuzzleController* LoadText(const std::string& text) {
    return Build(*engine::SceneData::ParseTemplate("tests/power_board.json", text));
  }
  PowerPuzzleController* Build(const engine::Template& data) {
    board = engine::SceneData::Instantiate(data, Testing::FindOrThrow(core.engine.GetScene(), "/Room"));
    controller = board->GetComponent<PowerPuzzleController>();
    if (!controller) throw std::runtime_error("the board has no PowerPuzzleController");
    controller->OnSuccess([this] {
      ++successes;
      trace.push_back(std::string("success, complete ") + (controller->Complete() ? "yes" : "no") + ", popup " +
                      (popups->ActivePopup() == BoardPopup() ? "open" : "closing"));
    });
    controller->OnSuccessLate([this] {
      ++lates;
      trace.push_back(std::string("late, popup ") + (BoardPopup()->Visible() ? "visible" : "hidden") + ", board " +
                      (board->ActiveSelf() ? "active" : "inactive"));
    });
    return controller;
  }
  Popup* BoardPopup() const { return board->GetComponent<Popup>(); }

  // Shown and out of its transition; the cells have started.
  void Open() { BoardStage::Open(*BoardPopup()); }

  Cell* CellNamed(const std::string& name) const {
    engine::SceneObject* object = board->Find("Cells/" + name);
    if (!object) throw std::runtime_error("no cell " + name);
    return object->GetComponent<Cell>();
  }
  PowerPuzzleCellLight* Light(const std::string& name) const {
    return CellNamed(name)->GetComponent<PowerPuzzleCellLight>();
  }
  Actor* ActorOf(const std::string& name) const { return CellNamed(name)->GetComponent<Actor>(); }
  float Angle(const std::string& name) const { return CellNamed(name)->Owner()->LocalEulerAngles().z; }

  // A finger taps the cell where the popup camera shows it.
  void Tap(const std::string& name) {
    const engine::Vec3 at = CellNamed(name)->Owner()->Position();
    pointer.Tap(popupCamera->WorldToScreenPoint(at));
  }
  // Taps the cell until it stands at that rotation, each turn run to its end.
  void TurnTo(const std::string& name, int rotation) {
    Cell* cell = CellNamed(name);
    for (int i = 0; i < Cell::SIDES && cell->Rotation() != rotation; ++i) {
      Tap(name);
      ASSERT_TRUE(RunUntil([cell] { return !cell->Turning(); }));
    }
    ASSERT_EQ(cell->Rotation(), rotation);
  }

  // Where an entry stands in the trace; the trace's size when it is not there.
  std::size_t IndexOf(const std::string& prefix) const {
    for (std::size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].rfind(prefix, 0) == 0) return i;
    }
    return trace.size();
  }

  engine::SceneObject* board = nullptr;
  PowerPuzzleController* controller = nullptr;
  int successes = 0;
  int lates = 0;
};

class PowerPuzzleTest : public Testing::BoardTest {
 protected:
  static void SetUpTestSuite() {
    RegisterStageTypes();
    RegisterPowerPuzzleTypes();
  }
};

// ---- the flood's geometry ----

TEST_F(PowerPuzzleTest, TheNeighbourBeyondASideFollowsTheColumnsParity) {
  struct Case {
    Position from;
    int side;
    std::optional<Position> to;
  };
  // A board of three columns and four rows.
  const std::vector<Case> cases = {
      {{0, 2}, 1, Position{1, 2}}, {{0, 2}, 2, Position{1, 1}}, {{1, 2}, 1, Position{2, 3}},
      {{1, 2}, 2, Position{2, 2}}, {{1, 2}, 0, Position{1, 3}}, {{1, 2}, 3, Position{1, 1}},
      {{1, 2}, 4, Position{0, 2}}, {{1, 2}, 5, Position{0, 3}}, {{0, 2}, 4, std::nullopt},
      {{1, 3}, 0, std::nullopt},   {{2, 0}, 2, std::nullopt},   {{0, 0}, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.from.column) + " row " + std::to_string(c.from.row) + " side " +
                 std::to_string(c.side));
    EXPECT_EQ(PowerPuzzleController::Neighbour(c.from, c.side, 3, 4), c.to);
    if (!c.to) continue;

    // The flood takes the same way: a source open on that side lights a lamp there facing back.
    BoardScene s;
    PowerPuzzleController* board = s.LoadText(BoltedBoard(
        3, 4,
        {{c.from.column, c.from.row, "source", FacingRotation(c.side)},
         {c.to->column, c.to->row, "destination", FacingRotation(Cell::ConvertSource2DestinationPort(c.side))}}));
    s.Open();
    const std::string lamp = "C" + std::to_string(c.to->column) + "R" + std::to_string(c.to->row);
    EXPECT_TRUE(s.Light(lamp)->Powered()) << "lit from the start";
    board->Check();
    EXPECT_TRUE(board->IsCellPoweredUp(s.CellNamed(lamp)));
    EXPECT_TRUE(board->Complete());
  }
}

TEST_F(PowerPuzzleTest, ADeadEndTouchingALampWhoseFacingSideIsClosedDoesNotReachIt) {
  // Source, a bend open towards the lamp, the lamp: open or closed on the side facing the bend.
  for (const bool facing : {true, false}) {
    SCOPED_TRACE(facing ? "lamp facing the bend" : "lamp turned away");
    BoardScene s;
    PowerPuzzleController* board = s.LoadText(BoltedBoard(3, 1,
                                                          {{0, 0, "source", FacingRotation(1)},
                                                           {1, 0, "bend", 4},  // open on sides 2 and 4
                                                           {2, 0, "destination", facing ? FacingRotation(5) : 0}}));
    s.Open();
    board->Check();
    EXPECT_TRUE(board->IsCellPoweredUp(s.CellNamed("C1R0")));
    EXPECT_TRUE(s.Light("C1R0")->Powered());
    EXPECT_EQ(board->IsCellPoweredUp(s.CellNamed("C2R0")), facing);
    EXPECT_EQ(s.Light("C2R0")->Powered(), facing);
    EXPECT_EQ(board->Complete(), facing);
    EXPECT_EQ(s.successes, facing ? 1 : 0);
  }
}

// The sample board's cells stand where the neighbour table says, and the lit pipe of each cell,
// turned as the cell stands, shows on exactly the sides the cell reports open.
TEST_F(PowerPuzzleTest, TheSampleBoardsLayoutAndArtAgreeWithTheSidesTheRulesUse) {
  BoardScene s;
  engine::Random::InitState(11);
  PowerPuzzleController* board = s.Build(*engine::SceneData::LoadTemplate("props/boards/power/board_4x3.json"));
  s.Open();
  const int columns = board->Columns();
  ASSERT_EQ(columns, 4);
  ASSERT_EQ(board->Rows(), 3);
  ASSERT_EQ(board->Cells().size(), 12u);
  for (int k = 0; k < 12; ++k) {
    Cell* cell = board->Cells()[static_cast<std::size_t>(k)].Get();
    ASSERT_NE(cell, nullptr);
    const engine::Vec3 at = cell->Owner()->LocalPosition();
    for (int side = 0; side < Cell::SIDES; ++side) {
      SCOPED_TRACE("cell " + std::to_string(k) + " side " + std::to_string(side));
      const float direction = (90.0f - 60.0f * static_cast<float>(side)) * 3.14159265f / 180;
      if (auto next = PowerPuzzleController::Neighbour({k % columns, k / columns}, side, columns, 3)) {
        const engine::Vec3 there =
            board->Cells()[static_cast<std::size_t>(next->column + columns * next->row)]->Owner()->LocalPosition();
        EXPECT_NEAR(there.x - at.x, kRowStep * std::cos(direction), 2e-3f);
        EXPECT_NEAR(there.y - at.y, kRowStep * std::sin(direction), 2e-3f);
      }

      // The art is drawn at rotation 0; the cell stands turned counterclockwise by its rotation.
      const auto* lit = cell->GetComponent<PowerPuzzleCellLight>();
      ASSERT_NE(lit, nullptr);
      const engine::Sprite& sprite = *cell->Owner()->Find("Lit")->GetComponent<engine::SpriteRenderer>()->GetSprite();
      const engine::Image& image = *sprite.GetImage();
      const float local = direction - static_cast<float>(cell->Rotation()) * 60 * 3.14159265f / 180;
      const float reach = 0.85f * kRowStep / 2 * sprite.PixelsPerUnit();
      const int x = static_cast<int>(std::lround(image.width / 2.0f + reach * std::cos(local)));
      const int y = static_cast<int>(std::lround(image.height / 2.0f + reach * std::sin(local)));
      const bool drawn = image.At(x, image.height - 1 - y).a > 128;
      EXPECT_EQ(drawn, cell->DirectionOpened(side));
    }
  }
}

// ---- presses ----

TEST_F(PowerPuzzleTest, ACellAtRotationFiveTurnsSixtyDegreesOnToZero) {
  BoardScene s;
  s.Load("unpowered.json");
  s.Open();
  s.TurnTo("P", 5);
  ASSERT_NEAR(s.Angle("P"), 300, 1e-3f);

  const int clicks = s.Plays("Click");
  Cell* cell = s.CellNamed("P");
  s.pointer.Press(s.popupCamera->WorldToScreenPoint(cell->Owner()->Position()));
  EXPECT_EQ(cell->Rotation(), 0);
  EXPECT_EQ(s.Plays("Click"), clicks + 1);
  EXPECT_FALSE(s.ActorOf("P")->Touchable()) << "no touch while it turns";
  s.pointer.Release();
  // Unwrapped, the angle only grows, from 300 to 360.
  float last = 300;
  int frames = 2;
  while (cell->Turning() && frames < 30) {
    float angle = std::fmod(s.Angle("P") + 360, 360.0f);
    if (angle < 150) angle += 360;
    EXPECT_GE(angle, last - 1e-3f);
    EXPECT_LE(angle, 360 + 1e-3f);
    last = angle;
    s.Frames(1);
    ++frames;
  }
  EXPECT_EQ(frames, 10) << "0.3 s";
  EXPECT_NEAR(std::fmod(s.Angle("P") + 360, 360.0f), 0, 1e-3f);
  EXPECT_TRUE(s.ActorOf("P")->Touchable());
  EXPECT_EQ(s.Plays("PuzzleSolved"), 0);
}

TEST_F(PowerPuzzleTest, ABoltedCellOnlyShakesAndNoCheckFollows) {
  BoardScene s;
  PowerPuzzleController* board = s.Load("locked.json");
  s.Open();
  ASSERT_EQ(s.CellNamed("S")->Rotation(), 5) << "from its angle";
  ASSERT_EQ(s.CellNamed("D")->Rotation(), 2);
  EXPECT_TRUE(s.Light("D")->Powered()) << "the lamp is lit from the start";
  EXPECT_TRUE(s.CellNamed("S")->Owner()->Find("Bolts")->ActiveSelf());

  s.Tap("S");
  EXPECT_EQ(s.Plays("Click"), 1);
  EXPECT_FALSE(s.ActorOf("S")->Touchable());
  float widest = 0;
  for (int i = 0; i < 20 && s.CellNamed("S")->Turning(); ++i) {
    widest = std::max(widest, std::fabs(s.Angle("S") - 300));
    s.Frames(1);
  }
  EXPECT_FALSE(s.CellNamed("S")->Turning());
  EXPECT_GT(widest, 1.0f);
  EXPECT_LE(widest, 15.0f + 1e-3f);
  EXPECT_NEAR(s.Angle("S"), 300, 1e-3f);
  EXPECT_EQ(s.CellNamed("S")->Rotation(), 5);
  EXPECT_TRUE(s.ActorOf("S")->Touchable());
  s.Frames(10);
  EXPECT_FALSE(board->Complete()) << "no check ran";
  EXPECT_FALSE(board->IsCellPoweredUp(s.CellNamed("D")));
  EXPECT_EQ(s.successes, 0);

  board->Check();  // the check the shake did not run would have solved it
  EXPECT_TRUE(board->Complete());
}

// ---- success ----

TEST_F(PowerPuzzleTest, SuccessSeesTheBoardCompleteBeforeTheSoundAndTheCloseAndTheLateHandlerFollowsTheClose) {
  BoardScene s;
  PowerPuzzleController* board = s.Load("row.json");
  engine::SceneObject* solved = s.board->Find("Solved");
  s.sounds.note = [&s, solved](const std::string& name) {
    s.trace.push_back("sound " + name + (solved->ActiveSelf() ? ", list ran" : ""));
  };
  s.Open();
  // The bends into place by hand, the board unsolved until the last turn ends.
  if (s.CellNamed("A")->Rotation() == 4) s.TurnTo("A", 5);
  s.TurnTo("B", 1);
  EXPECT_FALSE(board->Complete());
  EXPECT_FALSE(s.Light("D")->Powered());
  s.trace.clear();
  s.TurnTo("A", 4);  // the last turn solves it
  ASSERT_EQ(s.successes, 1);
  ASSERT_TRUE(s.RunUntil([&s] { return s.lates > 0; }));

  const std::size_t success = s.IndexOf("success");
  const std::size_t sound = s.IndexOf("sound PuzzleSolved");
  const std::size_t close = s.IndexOf("camera FadeIn");
  const std::size_t late = s.IndexOf("late");
  ASSERT_LT(late, s.trace.size());
  EXPECT_EQ(s.trace[success], "success, complete yes, popup open");
  EXPECT_EQ(s.trace[sound], "sound PuzzleSolved, list ran");
  EXPECT_EQ(s.trace[late], "late, popup hidden, board inactive");
  EXPECT_LT(success, sound);
  EXPECT_LT(sound, close);
  EXPECT_LT(close, late);
  for (const char* name : {"S", "A", "B", "D"}) {
    EXPECT_TRUE(board->IsCellPoweredUp(s.CellNamed(name))) << name;
    EXPECT_TRUE(s.Light(name)->Powered()) << name;
  }
}

// ---- the hint ----

TEST_F(PowerPuzzleTest, TheHintPressesTheFirstCellUntilItMatchesThenTheNextAndStopsWhenSolved) {
  BoardScene s;
  engine::Random::InitState(3);
  PowerPuzzleController* board = s.Load("row.json");
  s.Open();
  const int a = s.CellNamed("A")->Rotation();
  const int b = s.CellNamed("B")->Rotation();
  ASSERT_NE(a, 4) << "this seed scrambles both bends";
  ASSERT_NE(b, 1);

  // Which bend turned, and when: the first press comes inside the call.
  std::map<std::string, int> last = {{"A", a}, {"B", b}};
  std::vector<std::pair<int64_t, std::string>> presses;
  const auto note = [&] {
    for (const char* name : {"A", "B"}) {
      const int now = s.CellNamed(name)->Rotation();
      if (now != last[name]) presses.emplace_back(engine::Time::FrameCount(), name);
      last[name] = now;
    }
  };
  board->ShowHint();
  note();
  for (int i = 0; i < 400 && s.lates == 0; ++i) {
    s.Frames(1);
    note();
  }
  ASSERT_EQ(s.lates, 1);
  s.Frames(60);
  note();
  EXPECT_EQ(s.successes, 1);
  EXPECT_EQ(s.CellNamed("A")->Rotation(), 4);
  EXPECT_EQ(s.CellNamed("B")->Rotation(), 1);

  std::vector<std::string> order(static_cast<std::size_t>((4 - a + 6) % 6), "A");
  order.resize(order.size() + static_cast<std::size_t>((1 - b + 6) % 6), "B");
  std::vector<std::string> seen;
  for (const auto& [frame, name] : presses) seen.push_back(name);
  EXPECT_EQ(seen, order) << "all the presses of the first bend, then the second's, none after the solve";
  EXPECT_EQ(s.Plays("Click"), static_cast<int>(order.size()));
  for (std::size_t j = 1; j < presses.size(); ++j) {
    const float apart = static_cast<float>(presses[j].first - presses[j - 1].first) * kStep;
    EXPECT_GE(apart, 0.3f) << j;
    EXPECT_LT(apart, 0.3f + kStep) << j;
  }
  EXPECT_EQ(s.core.engine.GetScene().LiveRoutineCount(), 0u) << "the hint has ended";
}

TEST_F(PowerPuzzleTest, TheHintSkipsABoltedCellOffItsHintRotationAndStopsWithAWarning) {
  BoardScene s;
  engine::Random::InitState(3);
  PowerPuzzleController* board = s.Load("mismatch.json");
  board->ShowHint();
  ASSERT_TRUE(s.RunUntil([&s] { return s.log.Count(engine::LogLevel::Warning, "the hint stops") > 0; }, 200));
  EXPECT_EQ(s.CellNamed("A")->Rotation(), 4);
  EXPECT_EQ(s.CellNamed("B")->Rotation(), 0) << "bolted, never pressed";
  const int clicks = s.Plays("Click");
  s.Frames(60);
  EXPECT_EQ(s.Plays("Click"), clicks) << "nothing pressed after the warning";
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "the hint stops"), 1);
  EXPECT_EQ(s.core.engine.GetScene().LiveRoutineCount(), 0u);
  EXPECT_FALSE(board->Complete());
  EXPECT_EQ(s.successes, 0);
  EXPECT_EQ(s.popups->ActivePopup(), s.BoardPopup()) << "the popup stays open";
}

// Nothing to press and nothing turning, yet no check has run: the hint checks before it gives up.
TEST_F(PowerPuzzleTest, AHintOnABoardThatStartsSolvedChecksItInsteadOfStopping) {
  BoardScene s;
  PowerPuzzleController* board = s.Load("bolted.json");
  ASSERT_FALSE(board->Complete()) << "no check at start";
  board->ShowHint();
  ASSERT_TRUE(s.RunUntil([board] { return board->Complete(); }, 200));
  s.Frames(60);
  EXPECT_EQ(s.successes, 1);
  EXPECT_EQ(s.Plays("Click"), 0) << "nothing pressed";
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "the hint stops"), 0);
}

// ---- the sample board ----

// Keeps the last picture drawn; writes it when NOLVEX_SHOTS names a folder.
struct Shots {
  void Draw(engine::Scene& scene) {
    renderer->DrawFrame(scene);
    last = renderer->ReadPixels();
  }
  void Keep(const std::string& name) const {
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) last.SavePng(std::filesystem::path(dir) / name);
  }
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  engine::Image last;
};

// Mean of one colour channel over a square of the picture around a screen point (y up).
double Channel(const engine::Image& image, engine::Vec2 at, int channel) {
  double sum = 0;
  int n = 0;
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const int x = static_cast<int>(at.x) + dx;
      const int row = image.height - 1 - (static_cast<int>(at.y) + dy);
      const engine::Rgba8 p = image.At(x, row);
      sum += channel == 0 ? p.r : channel == 1 ? p.g : p.b;
      ++n;
    }
  }
  return sum / n;
}

double Brightness(const engine::Image& image, engine::Vec2 at) {
  return (Channel(image, at, 0) + Channel(image, at, 1) + Channel(image, at, 2)) / 3;
}

TEST_F(PowerPuzzleTest, TheSampleBoardSolvesItselfFromAScrambledStartThroughItsPopupsHint) {
  BoardScene s;
  engine::Random::InitState(2024);
  PowerPuzzleController* board = s.Build(*engine::SceneData::LoadTemplate("props/boards/power/board_4x3.json"));
  s.Open();
  Shots shots;
  shots.Draw(s.core.engine.GetScene());
  shots.Keep("power_board_scrambled.png");
  const engine::Image scrambled = shots.last;

  // Lit from the start for what the sources reach, which is what the first check then finds.
  std::vector<bool> litAtStart;
  for (const auto& cell : board->Cells()) litAtStart.push_back(cell->GetComponent<PowerPuzzleCellLight>()->Powered());
  EXPECT_TRUE(litAtStart[0]) << "the source";
  board->Check();
  ASSERT_FALSE(board->Complete()) << "scrambled";
  for (std::size_t k = 0; k < litAtStart.size(); ++k) {
    EXPECT_EQ(litAtStart[k], board->IsCellPoweredUp(board->Cells()[k].Get())) << k;
  }
  const engine::Vec2 lamp = s.popupCamera->WorldToScreenPoint(s.CellNamed("C3R0")->Owner()->Position());
  const bool lampLit = s.Light("C3R0")->Powered();

  // The hint dialog's call once its video has closed: the open popup's own hint.
  ASSERT_EQ(s.BoardPopup()->Hint(), board);
  s.popups->TriggerShowHint();
  bool drawnSolved = false;
  for (int i = 0; i < 1500 && s.lates == 0; ++i) {
    s.Frames(1);
    // The last picture with the board still up: solved, lamps lit, the popup about to go.
    if (board->Complete() && s.board->ActiveInHierarchy()) {
      shots.Draw(s.core.engine.GetScene());
      drawnSolved = true;
    }
  }
  ASSERT_EQ(s.lates, 1);
  ASSERT_TRUE(drawnSolved);
  shots.Keep("power_board_solved.png");
  EXPECT_EQ(s.successes, 1);
  EXPECT_EQ(s.Plays("PuzzleSolved"), 1);
  for (const char* name : {"C3R0", "C3R1"}) {
    EXPECT_TRUE(board->IsCellPoweredUp(s.CellNamed(name))) << name;
    EXPECT_TRUE(s.Light(name)->Powered()) << name;
  }
  for (const auto& cell : board->Cells()) {
    EXPECT_EQ(cell->GetComponent<PowerPuzzleCellLight>()->Powered(), board->IsCellPoweredUp(cell.Get()))
        << cell->Owner()->Name();
  }
  // A lamp that was dark glows: its middle is far brighter, and yellow.
  if (!lampLit) {
    EXPECT_GT(Brightness(shots.last, lamp), Brightness(scrambled, lamp) + 80);
    EXPECT_GT(Channel(shots.last, lamp, 0), Channel(shots.last, lamp, 2) + 20);
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

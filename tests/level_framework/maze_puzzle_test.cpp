// The sliding pipe board on boards built from its own templates (the sample board of the game's
// assets and small fixtures), in its popup behind the real popup service, swiped by a finger
// through the real pointer path, with the sound service as a recorder. Set NOLVEX_SHOTS to a
// folder to keep pictures of the sample board. The frame step 1/32 s is exact in binary.
#include "level_framework/maze_puzzle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/register_types.h"
#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/event_system.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/renderer.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"
#include "level_framework/board_test.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/popup.h"
#include "level_framework/popups_controller.h"
#include "level_framework/view.h"
#include "registered_types.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using Direction = QuattuorDirection;
using Move = MazePuzzleController::ShuffleData;
using Testing::Replace;

// Times in these tests come out as whole frames of this step: the 0.4 s slide is 12.8 steps, so it
// needs 13 frames, and the default limit of RunUntil, 600 frames, is 18.75 s of game time.
constexpr float kStep = 1.0f / 32;
// The popup camera shows 12.8 units on the 960 pixel screen.
constexpr float kPixelsPerUnit = 75;

// One list for the whole process, since a Note built from scene data has no pointer to the running
// test. MazeScene empties it when constructed, so a test reads only what was written since its own
// scene was made, and two scenes alive at once would mix their entries.
std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

// Scene lists write into the trace through it.
class Note final : public engine::Component {
 public:
  void Write(const std::string& text) { Trace().push_back(text); }
};

// Throws when the file can't be opened, so a missing fixture fails under its own name and not
// later as a parse error on empty text.
std::string ReadTestFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(NOLVEX_TEST_DATA) / name);
  if (!in) throw std::runtime_error("no test file " + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The room's camera, the popups' camera with its raycaster, the popup service with its dim panel
// and a backdrop; boards are built under /Room.
constexpr std::string_view kStage = R"({"objects": [
  {"name": "SceneCamera", "tag": "MainCamera", "position": [0, 0, -50],
   "components": [{"type": "Camera", "orthographicSize": 6.4, "backgroundColor": "#15171d",
                   "cullingMask": 4294966783}]},
  {"name": "PopupCamera", "position": [0, 0, -50],
   "components": [{"type": "Camera", "orthographicSize": 6.4, "depth": 2, "clearMode": "Nothing", "cullingMask": 512},
                  {"type": "PhysicsRaycaster2D", "eventMask": 512}]},
  {"name": "Backdrop", "components": [{"type": "SpriteRenderer", "sprite": "sprites/shell/backdrop.json",
                                       "drawMode": "Sliced", "size": [7.2, 12.8], "sortingOrder": -50}]},
  {"name": "Notes", "components": [{"type": "MazeTestNote"}]},
  {"name": "Popups", "components": [{"type": "PopupsController", "_panel": "Popups/Panel"}],
   "children": [
     {"name": "Panel", "scale": 200,
      "components": [{"type": "SpriteRenderer", "sprite": "sprites/ui/white.json", "color": "#00000000",
                      "sortingOrder": 50},
                     {"type": "SpriteView", "_showAction": "view_actions/dim_in.json",
                      "_hideAction": "view_actions/fade_out.json"}]}]},
  {"name": "Room"}]})";

// Everything a board needs to run, with the helpers that drive it. A test places one board, which
// stays inactive until Open shows its popup or the test activates the owner; then Swipe, Frames
// and RunUntil advance time through the pointer driver, and Layout, Plays and the trace tell what
// happened. The callbacks given to the board and the sound recorder capture this object, so it
// must stay where it was built for as long as they can run.
struct MazeScene {
  MazeScene() : core(kStep) {
    Trace().clear();
    // Sounds go into the same list as the success handlers and the scene's Note, which lets a test
    // compare the order of all three with one vector.
    sounds.note = [](const std::string& name) { Trace().push_back("sound " + name); };
    Replace<IInterfaceController>(&layers);
    Replace<IAudioController>(&sounds);
    Replace<ISceneCameraController>(&camera);
    Replace<IDialogsController>(&dialogs);
    engine::SceneData::Build(*engine::SceneData::ParseTemplate("tests/maze_stage.json", kStage),
                             core.engine.GetScene().Root());
    // This service can't be replaced along with the others above: the stage itself creates it, so
    // it exists only after the build.
    popups = Testing::GetOrThrow<PopupsController>(core.engine.GetScene(), "/Popups");
    Replace<IPopupsController>(popups);
    core.engine.Frame();
  }

  // A board template of the game's assets, or a fixture text, built under the room (inactive,
  // as popups are).
  MazePuzzleController* LoadAsset(const std::string& path) { return Place(*engine::SceneData::LoadTemplate(path)); }
  MazePuzzleController* LoadFixture(const std::string& name) {
    return Place(*engine::SceneData::ParseTemplate("boards/maze/" + name, ReadTestFile("boards/maze/" + name)));
  }
  // Common end of both loaders. The board component has to sit on the template's root object. The
  // helpers below work on the board member, which is the one placed last. The handlers are
  // attached before the board is activated, so no success can come too early for them.
  MazePuzzleController* Place(const engine::Template& data) {
    engine::SceneObject* root = engine::SceneData::Instantiate(data, core.engine.GetScene().Find("/Room"));
    board = root->GetComponent<MazePuzzleController>();
    if (!board) throw std::runtime_error("no board on " + root->Name());
    // The board's state is read inside the handler, not afterwards, because the point to prove is
    // that Complete is already true when the handler runs.
    board->OnSuccess([this] {
      ++successes;
      Trace().push_back(std::string("success, complete ") + (board->Complete() ? "true" : "false"));
    });
    board->OnSuccessLate([this] {
      ++lateSuccesses;
      // The popup counts as gone only when it is neither visible nor locked, so a handler called
      // during the hide transition would be traced as "still there".
      Popup* popup = board->GetComponent<Popup>();
      Trace().push_back(std::string("late, popup ") + (popup->Visible() || popup->Locked() ? "still there" : "gone"));
    });
    return board;
  }

  Popup* BoardPopup() const { return board->GetComponent<Popup>(); }
  MazePuzzleCell* Cell(int index) const { return board->CellAt(index); }
  MazePuzzleElement* TileAt(int index) const { return Cell(index)->Element(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) pointer.Frame();
  }
  // The condition is tested before each frame, so one that already holds costs no frame. It is
  // called once more for the result, which means it must have no side effects. When the limit runs
  // out the answer is false, so a stuck board fails the test and doesn't hang it.
  bool RunUntil(const std::function<bool()>& condition, int limit = 600) {
    for (int i = 0; i < limit && !condition(); ++i) pointer.Frame();
    return condition();
  }
  // Shown, out of its transition, and shuffled.
  void Open() {
    BoardPopup()->ShowPopupAsync();
    // All three conditions matter: a visible popup can still be locked in its transition, and a
    // swipe before the shuffle would meet the scene layout. A failed ASSERT in a helper returns
    // only from the helper, so the calling test goes on with its next line.
    ASSERT_TRUE(RunUntil([this] { return BoardPopup()->Visible() && !BoardPopup()->Locked() && board->Shuffled(); }));
  }
  bool Settled() const { return !board->Locked(); }
  void Settle() {
    ASSERT_TRUE(RunUntil([this] { return Settled(); }));
  }

  // The popup camera has to do the conversion, since it is the one that sees the boards: its mask
  // 512 is 1 << 9, and the cell templates are on layer 9. The scene camera's mask leaves out just
  // that bit.
  engine::Vec2 ScreenOf(const engine::SceneObject* object) {
    const auto* popupCamera = core.engine.GetScene().Find("/PopupCamera")->GetComponent<engine::Camera>();
    return popupCamera->WorldToScreenPoint(object->Position());
  }
  // Press on the cell, drag 0.8 units its way in two moves, let go.
  void Swipe(int index, Direction direction) {
    // The start is read once, before the press, so both moves are measured from the same point.
    // The offsets are added in screen pixels, 18.75 for 0.25 units and 60 for 0.8, with y growing
    // upwards as in the world. A whole swipe takes four frames, and a slide it starts may already
    // be under way when it returns.
    const engine::Vec2 from = ScreenOf(Cell(index)->Owner());
    engine::Vec2 way;
    switch (direction) {
      case Direction::Top: way = {0, 1}; break;
      case Direction::Right: way = {1, 0}; break;
      case Direction::Bottom: way = {0, -1}; break;
      default: way = {-1, 0}; break;
    }
    pointer.Press(from);
    pointer.MoveTo(from + way * (0.25f * kPixelsPerUnit));
    pointer.MoveTo(from + way * (0.8f * kPixelsPerUnit));
    pointer.Release();
  }

  // Which tile each cell holds, by identity.
  std::vector<const MazePuzzleElement*> Layout() const {
    // Pointers are compared, not kinds, so two equal pipes that changed places count as a
    // different layout. A free cell gives a null entry.
    std::vector<const MazePuzzleElement*> out;
    for (const auto& cell : board->Cells()) out.push_back(cell->Element());
    return out;
  }
  // Counts from the start of the scene, with no reset in between. Opening a board adds no
  // PuzzleCellMove, because the shuffle is silent, so the number is that of the moves made by
  // swipes and hints.
  int Plays(const std::string& sound) const {
    int n = 0;
    for (const auto& play : sounds.plays) n += play == sound;
    return n;
  }
  // Every tile in its cell's middle, as a child of that cell.
  void ExpectTilesInPlace() const {
    // The comparison with the middle is exact, with no tolerance, so call this only when no tile
    // is sliding. Free cells are skipped.
    for (const auto& cell : board->Cells()) {
      if (MazePuzzleElement* tile = cell->Element()) {
        EXPECT_EQ(tile->Owner()->Parent(), cell->Owner()) << cell->Owner()->Name();
        EXPECT_EQ(tile->Owner()->LocalPosition(), engine::Vec3(0, 0, 0)) << cell->Owner()->Name();
      }
    }
  }
  // Asks for both the light's own state and the active picture, so the two can't drift apart
  // unnoticed. A tile without a light is simply not lit, and its "Lit" child is then not looked
  // up. The tile itself must not be null.
  static bool Lit(const MazePuzzleElement* tile) {
    const auto* light = tile->GetComponent<MazePuzzleLight>();
    return light && light->Powered() && tile->Owner()->Find("Lit")->ActiveSelf();
  }

  // The order of these members matters. The doubles and the log capture come before core, so they
  // exist when the engine starts and outlive it at the end; physics, events and pointer take a
  // reference to core.engine, so they come after it and are destroyed first.
  Testing::LayerStack layers;
  Testing::RecordingSounds sounds;
  Testing::RecordingCamera camera;
  Testing::RecordingDialogs dialogs;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  CoreTests::CoreScene core;
  engine::PhysicsWorld2D physics{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  PopupsController* popups = nullptr;
  MazePuzzleController* board = nullptr;
  int successes = 0;
  int lateSuccesses = 0;
};

class MazePuzzleTest : public Testing::BoardTest {
 protected:
  static void SetUpTestSuite() {
    // Has to run before the first scene of the suite is built, because the stage names its
    // components as text, "MazeTestNote" among them. Registering Write as a method is what lets a
    // scene's list call it by name.
    RegisterStageTypes();
    RegisterMazePuzzleTypes();
    engine::TypeRegistry::Component<Note>("MazeTestNote").Method("Write", &Note::Write);
  }
};

// ---- registration and small rules ----

TEST_F(MazePuzzleTest, TheBoardsTypesAreKnownToSceneDataByTheirNames) {
  Testing::ExpectRegistered(
      {"MazePuzzleController",
       {"_rows", "_columns", "customEventOnSolved", "customEventOnCheck", "popup", "_cells", "_shuffleSequence"},
       {"Lock", "Unlock", "Check", "ShowHint"}});
  Testing::ExpectRegistered({"MazePuzzleCell", {"_element"}, {}});
  Testing::ExpectRegistered({"MazePuzzleElement", {"_type", "_ports", "_lockTransition"}, {}});
  Testing::ExpectRegistered({"MazePuzzleLight", {"_light"}, {}});
  EXPECT_EQ(engine::TypeRegistry::EnumValue<MazePuzzleElement::Type>("Destination"),
            MazePuzzleElement::Type::Destination);
}

TEST_F(MazePuzzleTest, ReverseDirectionSwapsOppositeSidesAndAnyStaysAny) {
  const std::vector<std::pair<Direction, Direction>> cases = {{Direction::Top, Direction::Bottom},
                                                              {Direction::Bottom, Direction::Top},
                                                              {Direction::Left, Direction::Right},
                                                              {Direction::Right, Direction::Left},
                                                              {Direction::Any, Direction::Any}};
  for (const auto& [given, reversed] : cases) {
    EXPECT_EQ(MazePuzzleController::ReverseDirection(given), reversed) << static_cast<int>(given);
  }
  // Ports are numbered clockwise from the top, 0 to 3, so the facing side is two further on: left
  // is 3, and (3 + 2) % 4 = 1 is right.
  for (int port = 0; port < MazePuzzleCell::SIDES; ++port) {
    EXPECT_EQ(MazePuzzleCell::ConvertSource2DestinationPort(port), (port + 2) % 4);
  }
}

TEST_F(MazePuzzleTest, TheCellsLieRowByRowFromTheBottomAndAFreeCellIsClosedAllRound) {
  MazeScene s;
  MazePuzzleController* board = s.LoadAsset("props/boards/maze/sample_3x3.json");
  board->Owner()->SetActive(true);
  EXPECT_EQ(board->Rows(), 3);
  EXPECT_EQ(board->Columns(), 3);
  ASSERT_EQ(board->Cells().size(), 9u);
  // The index is row * 3 + column, and the name holds row then column: 5 = 1 * 3 + 2 is C12.
  EXPECT_EQ(board->CellAt(5)->Owner()->Name(), "C12");
  EXPECT_EQ(board->IndexOf(board->CellAt(7)), 7);
  EXPECT_EQ(board->IndexOf(nullptr), -1);
  // Rows grow upwards; the edges have no neighbours.
  EXPECT_EQ(board->GetNeighbour(4, Direction::Top), board->CellAt(7));
  EXPECT_EQ(board->GetNeighbour(4, Direction::Bottom), board->CellAt(1));
  EXPECT_EQ(board->GetNeighbour(4, Direction::Left), board->CellAt(3));
  EXPECT_EQ(board->GetNeighbour(4, Direction::Right), board->CellAt(5));
  // Cell 2 ends the bottom row and cell 3 starts the next. Plain index arithmetic would make them
  // neighbours, 2 + 1 = 3, so this case and the one for cell 3 to the left show that rows don't
  // wrap.
  EXPECT_EQ(board->GetNeighbour(2, Direction::Right), nullptr);
  EXPECT_EQ(board->GetNeighbour(6, Direction::Top), nullptr);
  EXPECT_EQ(board->GetNeighbour(3, Direction::Left), nullptr);
  EXPECT_EQ(board->GetNeighbour(4, Direction::Any), nullptr);

  MazePuzzleCell* free = board->CellAt(4);
  EXPECT_TRUE(free->IsFree());
  EXPECT_EQ(free->Ports(), (std::vector<uint8_t>{0, 0, 0, 0}));
  // A free cell answers as a path piece with no open side, so it is neither a generator nor a lamp
  // that would have to be lit.
  EXPECT_EQ(free->GetElementType(), MazePuzzleElement::Type::Path);
  MazePuzzleCell* source = board->CellAt(0);
  EXPECT_EQ(source->GetElementType(), MazePuzzleElement::Type::Source);
  EXPECT_EQ(source->Ports(), (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_TRUE(source->DirectionOpened(0));
  EXPECT_FALSE(source->DirectionOpened(1));
  // A side number outside 0 to 3 is answered with closed and doesn't read past the ports.
  EXPECT_FALSE(source->DirectionOpened(7));
  EXPECT_TRUE(source->Element()->LockTransition());
  EXPECT_EQ(board->CellAt(8)->GetElementType(), MazePuzzleElement::Type::Destination);
  EXPECT_EQ(s.log.Count(engine::LogLevel::Error, "MazePuzzle"), 0) << "cells gathered from \"Cells\", none missing";
}

// Every cell template holds the tile its name gives, and the tile's art is turned to its ports:
// "bend_rb_fixed" is a fixed bend open to the right and the bottom.
TEST_F(MazePuzzleTest, EachCellTemplateHoldsTheTileItsNameGivesWithArtTurnedToItsPorts) {
  // The sides each picture opens to before it is turned; the check further down turns them by the
  // layer's angle and compares the result with the name.
  const std::map<std::string, std::string> artSides = {{"straight", "TB"}, {"bend", "TR"},  {"tee", "TRB"},
                                                       {"cross", "TRBL"},  {"source", "T"}, {"destination", "T"}};
  const std::string order = "TRBL";
  MazeScene s;
  engine::SceneObject* shelf = s.core.engine.GetScene().CreateObject("Shelf");
  int checked = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(NOLVEX_ASSET_DIR) / "props/boards/maze/cells")) {
    const std::string name = entry.path().stem().string();
    if (name == "free") continue;
    SCOPED_TRACE(name);
    std::vector<std::string> parts;
    // Splits the name at underscores, the last part included: "bend_rb_fixed" is cut at 0, 5 and
    // 8. With no underscore left, next becomes the size, 13, and at becomes 14, which ends the
    // loop.
    for (std::size_t at = 0, next; at <= name.size(); at = next + 1) {
      next = std::min(name.find('_', at), name.size());
      parts.push_back(name.substr(at, next - at));
    }
    const bool fixed = parts.back() == "fixed";
    const std::string kind = parts[0];
    // A cross is open all round and its file name gives no sides, so parts[1] may be missing there
    // or be "fixed".
    std::string sides = kind == "cross" ? "TRBL" : parts[1];
    for (char& c : sides) c = static_cast<char>(std::toupper(c));

    engine::SceneObject* cell = engine::SceneData::Instantiate(
        *engine::SceneData::LoadTemplate("props/boards/maze/cells/" + name + ".json"), shelf);
    const MazePuzzleElement* tile = cell->GetComponent<MazePuzzleCell>()->Element();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Owner()->Parent(), cell);
    std::vector<uint8_t> ports;
    for (char side : order) ports.push_back(sides.find(side) != std::string::npos ? 1 : 0);
    EXPECT_EQ(tile->Ports(), ports);
    EXPECT_EQ(tile->LockTransition(), fixed);
    const auto type = kind == "source"        ? MazePuzzleElement::Type::Source
                      : kind == "destination" ? MazePuzzleElement::Type::Destination
                                              : MazePuzzleElement::Type::Path;
    EXPECT_EQ(tile->GetType(), type);
    EXPECT_EQ(tile->GetComponent<engine::SpriteRenderer>()->GetSprite()->Name().find("fixed") != std::string::npos,
              fixed);
    // The art's own sides, turned clockwise a quarter per -90 degrees.
    for (const char* art : {"Pipe", "Lit"}) {
      engine::SceneObject* layer = tile->Owner()->Find(art);
      ASSERT_NE(layer, nullptr) << art;
      // Brings the angle to 0 to 3 clockwise quarters whatever its sign: -90 gives 1, and 90 gives
      // -1, which the added 4 turns into 3.
      const int turns = ((static_cast<int>(-layer->LocalEulerAngles().z) / 90) % 4 + 4) % 4;
      std::string turned;
      for (char side : order) {
        // Looks back from a side to the one that was there before the turn. For a bend, "TR",
        // turned once, R comes from T and B comes from R, giving "RB". The result is built in the
        // order T, R, B, L, so the letters in a file name must follow that order too.
        const char before = order[(order.find(side) + 4 - turns) % 4];
        if (artSides.at(kind).find(before) != std::string::npos) turned += side;
      }
      EXPECT_EQ(turned, sides) << art;
      EXPECT_EQ(layer->Layer(), 9) << art;
    }
    EXPECT_FALSE(tile->Owner()->Find("Lit")->ActiveSelf()) << "unlit until a board lights it";
    EXPECT_EQ(cell->Layer(), 9);
    EXPECT_EQ(tile->Owner()->Layer(), 9);
    ++checked;
  }
  // An exact count, so an empty folder or a lost template can't pass unnoticed; adding a cell
  // template to the folder means raising it.
  EXPECT_EQ(checked, 38);
}

// ---- the flood ----

// Cells row by row from the bottom, separated by spaces; per cell "+" powered, "-" not, "."
// free.
struct FloodCase {
  const char* name;
  int columns;
  std::string cells;
  std::string powered;
  bool solved;
};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Writes the scene text of a board with these cells as children of "Cells", 1.5 units apart. In
// three columns the fifth kind, i = 4, becomes C11 at (1.5, 1.5). The row count is a whole
// division, so the kinds must fill their last row.
std::string BoardText(const FloodCase& c) {
  const std::vector<std::string> kinds = Words(c.cells);
  std::string cells;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const int row = static_cast<int>(i) / c.columns;
    const int column = static_cast<int>(i) % c.columns;
    if (!cells.empty()) cells += ",\n";
    cells += R"({"template": "props/boards/maze/cells/)" + kinds[i] + R"(.json", "name": "C)" + std::to_string(row) +
             std::to_string(column) + R"(", "position": [)" + std::to_string(1.5 * column) + ", " +
             std::to_string(1.5 * row) + "]}";
  }
  const std::size_t rows = kinds.size() / c.columns;
  return R"({"objects": [{"template": "props/boards/maze/board.json", "name": "Flood", "overrides": {
      "": {"components": {"MazePuzzleController": {"_rows": )" +
         std::to_string(rows) + R"(, "_columns": )" + std::to_string(c.columns) + R"(}}},
      "Cells": {"children": [)" +
         cells + "]}}}]}";
}

TEST_F(MazePuzzleTest, PowerFlowsOnlyThroughPairsOfFacingOpenSides) {
  // In the loop case the power runs round cells 1, 2, 5 and 4 and back to 1, so a flood that
  // didn't remember where it had been would never end. In the branch case the cross in cell 5
  // stays dark, since neither the lamp beside it nor the one below opens towards it.
  const std::vector<FloodCase> cases = {
      {"a straight line", 3, "source_r_fixed straight_rl destination_l_fixed", "+++", true},
      {"a lamp next to the flow, its facing side closed", 3, "source_r_fixed straight_rl destination_t", "++-", false},
      {"a free cell between two open sides", 3, "source_r_fixed free destination_l_fixed", "+.-", false},
      {"a pipe whose facing side is closed", 3, "source_r straight_tb destination_l", "+--", false},
      {"a generator facing away", 3, "source_l straight_rl destination_l", "+--", false},
      {"a branch feeding two lamps", 3, "source_r tee_trl destination_l free destination_b cross", "+++.+-", true},
      {"one of two lamps unreached", 3, "source_r tee_trl destination_l free destination_t cross", "+++.--", false},
      {"a loop, flooded once", 3, "source_r tee_trl bend_tl destination_r tee_rbl bend_bl", "++++++", true},
  };
  for (const FloodCase& c : cases) {
    SCOPED_TRACE(c.name);
    MazeScene s;
    MazePuzzleController* board = s.Place(*engine::SceneData::ParseTemplate("tests/flood.json", BoardText(c)));
    board->Owner()->SetActive(true);
    // The first frame starts the board and the second shuffles it. Check is then called by hand,
    // because the shuffle itself checks nothing.
    s.Frames(2);
    ASSERT_TRUE(board->Shuffled());
    board->Check();
    EXPECT_EQ(board->Complete(), c.solved);
    EXPECT_EQ(s.successes, c.solved ? 1 : 0);
    for (std::size_t i = 0; i < c.powered.size(); ++i) {
      const MazePuzzleElement* tile = s.TileAt(static_cast<int>(i));
      // Ties the two strings of a case together: a dot where there is a tile, or a tile mark on a
      // free cell, stops the test before the power is compared.
      ASSERT_EQ(tile == nullptr, c.powered[i] == '.') << "cell " << i;
      if (!tile) continue;
      EXPECT_EQ(board->IsElementPoweredUp(tile), c.powered[i] == '+') << "cell " << i;
      EXPECT_EQ(MazeScene::Lit(tile), c.powered[i] == '+') << "the light of cell " << i;
    }
  }
}

// ---- the shuffle ----

TEST_F(MazePuzzleTest, TheShuffleSkipsAFreeCellAndOccupiedTargetsAndAppliesTheRestAFrameAfterStart) {
  MazeScene s;
  MazePuzzleController* board = s.LoadFixture("shuffle.json");
  board->Owner()->SetActive(true);
  // Taken before any frame runs, while the tiles still lie as the fixture placed them.
  const std::vector<const MazePuzzleElement*> scene = s.Layout();
  MazePuzzleElement* straight = s.TileAt(3);
  MazePuzzleElement* cross = s.TileAt(4);
  MazePuzzleElement* bend = s.TileAt(5);

  s.Frames(1);  // the start
  EXPECT_EQ(s.Layout(), scene);
  EXPECT_FALSE(board->Shuffled());
  s.Frames(1);
  EXPECT_TRUE(board->Shuffled());
  EXPECT_EQ(s.Layout(), (std::vector<const MazePuzzleElement*>{scene[0], cross, scene[2], nullptr, straight, bend}));
  // A record names the cell the tile arrived in and the way it went. The cross went from 4 down to
  // 1, which is {1, Bottom}, and freed cell 4 for the straight from 3, which is {4, Right}. The
  // order matters, as the second move was possible only after the first.
  EXPECT_EQ(board->Moves(), (std::vector<Move>{{1, Direction::Bottom}, {4, Direction::Right}}));
  s.ExpectTilesInPlace();
  // The board has six cells, 0 to 5, so 7 is outside it: the entry is reported once and skipped,
  // and the rest of the sequence still runs.
  EXPECT_EQ(s.log.Count(engine::LogLevel::Warning, "shuffle names cell 7"), 1);

  // Instant and silent, and it checks nothing: the layout it leaves is solved, but the board
  // doesn't know; only the lights show where the power runs.
  EXPECT_EQ(s.Plays("PuzzleCellMove"), 0);
  EXPECT_FALSE(board->Locked());
  EXPECT_FALSE(board->Complete());
  EXPECT_EQ(s.successes, 0);
  // IsElementPoweredUp answers from the last check, and there has been none, while the light
  // follows the layout at once. That is why the lamp is lit here and yet not counted as powered.
  EXPECT_FALSE(board->IsElementPoweredUp(scene[2]));
  EXPECT_TRUE(MazeScene::Lit(scene[2]));
  EXPECT_TRUE(MazeScene::Lit(cross));
  EXPECT_FALSE(MazeScene::Lit(straight));
}

// ---- swipes ----

TEST_F(MazePuzzleTest, ASwipeSlidesTheTileIntoTheFreeCellRecordsItAndChecksWhenTheSlideEnds) {
  MazeScene s;
  MazePuzzleController* board = s.LoadFixture("one_move.json");
  s.Open();
  MazePuzzleElement* straight = s.TileAt(4);
  const engine::Vec3 start = straight->Owner()->Position();

  s.Swipe(4, Direction::Bottom);
  EXPECT_TRUE(board->Locked());
  EXPECT_EQ(s.TileAt(1), straight) << "the target holds the tile at once";
  EXPECT_TRUE(s.Cell(4)->IsFree());
  EXPECT_EQ(straight->Owner()->Parent(), s.Cell(1)->Owner());
  EXPECT_EQ(board->Moves(), (std::vector<Move>{{1, Direction::Bottom}}));
  EXPECT_EQ(s.Plays("PuzzleCellMove"), 1);
  EXPECT_FALSE(board->IsElementPoweredUp(straight)) << "no check before the slide ends";

  // It glides down over 0.4 s and lands exactly in the middle; then the check finds the lamp.
  float lowest = start.y;
  int frames = 0;
  // The frame cap keeps a slide that never ends from hanging the test; the bounds after the loop
  // then fail.
  while (board->Locked() && frames < 40) {
    s.Frames(1);
    ++frames;
    const float y = straight->Owner()->Position().y;
    EXPECT_LE(y, lowest + 1e-5f);
    lowest = y;
  }
  // Only frames after the finger has let go are counted. The slide can't end before its 13th
  // frame, and three more are allowed for starting it and for the unlock.
  EXPECT_GE(frames, 13);
  EXPECT_LE(frames, 16);
  s.ExpectTilesInPlace();
  EXPECT_TRUE(board->IsElementPoweredUp(straight));
  EXPECT_TRUE(board->Complete());
  EXPECT_TRUE(MazeScene::Lit(s.TileAt(2)));
}

struct ImpossibleSwipe {
  const char* name;
  int cell;
  Direction direction;
  bool lockFirst;
};

TEST_F(MazePuzzleTest, ImpossibleSwipesChangeNothingAndRecordNothing) {
  // All cases share one scene because none of them may change it. For the fixed tile the neighbour
  // to the right, cell 1, is the free one, so nothing but its own lock holds it back.
  const std::vector<ImpossibleSwipe> cases = {
      {"while the board is locked", 4, Direction::Bottom, true},
      {"a fixed tile", 0, Direction::Right, false},
      {"towards the edge", 4, Direction::Top, false},
      {"towards an occupied cell", 4, Direction::Left, false},
      {"on a free cell", 1, Direction::Top, false},
  };
  MazeScene s;
  MazePuzzleController* board = s.LoadFixture("one_move.json");
  s.Open();
  const std::vector<const MazePuzzleElement*> before = s.Layout();
  for (const ImpossibleSwipe& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lockFirst) board->Lock();
    s.Swipe(c.cell, c.direction);
    // 20 frames are 0.625 s, longer than a slide, so a tile that had wrongly set off would have
    // arrived by the time the layout is compared.
    s.Frames(20);
    EXPECT_EQ(s.Layout(), before);
    s.ExpectTilesInPlace();
    EXPECT_TRUE(board->Moves().empty());
    EXPECT_EQ(s.Plays("PuzzleCellMove"), 0);
    EXPECT_EQ(board->Locked(), c.lockFirst);
    // Takes back the lock of the first case, so that the later swipes are refused for their own
    // reasons.
    board->Unlock();
  }
  // The same finger does move the tile that can go.
  s.Swipe(4, Direction::Bottom);
  EXPECT_EQ(board->Moves().size(), 1u);
}

// ---- success ----

TEST_F(MazePuzzleTest,
       SuccessRunsTheHandlerOnTheCompleteBoardBeforeTheListAndTheSoundThenTheLateHandlerOnceThePopupHasGone) {
  MazeScene s;
  MazePuzzleController* board = s.LoadFixture("one_move.json");
  s.Open();
  // Drops what opening the popup wrote, so the expected list starts with the swipe.
  Trace().clear();
  s.Swipe(4, Direction::Bottom);
  ASSERT_TRUE(s.RunUntil([&] { return s.lateSuccesses > 0; }));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"sound PuzzleCellMove", "success, complete true", "scene list",
                                               "sound PuzzleSolved", "sound PopupHide", "late, popup gone"}));
  EXPECT_TRUE(board->Complete());
  EXPECT_FALSE(board->Locked()) << "unlocked before the check";
  EXPECT_FALSE(s.popups->ShowingPopup());
  EXPECT_FALSE(board->Owner()->ActiveSelf());
}

// ---- hints ----

TEST_F(MazePuzzleTest, AHintRightAfterStartOpensTheBoardAndRestoresItsSceneLayoutExactly) {
  MazeScene s;
  MazePuzzleController* board = s.LoadAsset("props/boards/maze/sample_3x3.json");
  board->ShowHint();  // the board was never opened: the hint opens it and lets it shuffle first
  ASSERT_TRUE(board->Owner()->ActiveSelf());
  // No frame has run since the hint was asked for, so this is still the layout before the shuffle,
  // the one the hint must restore.
  const std::vector<const MazePuzzleElement*> scene = s.Layout();
  ASSERT_TRUE(s.RunUntil([&] { return board->Shuffled(); }));
  EXPECT_NE(s.Layout(), scene);
  EXPECT_EQ(board->Moves().size(), 14u);

  // Fourteen slides of 0.4 s are 5.6 s, about 180 frames, before the popup leaves; the limit is
  // far above that.
  ASSERT_TRUE(s.RunUntil([&] { return s.lateSuccesses > 0; }, 2000));
  EXPECT_EQ(s.Layout(), scene);
  s.ExpectTilesInPlace();
  EXPECT_TRUE(board->Moves().empty());
  EXPECT_EQ(s.Plays("PuzzleCellMove"), 14) << "every move of the shuffle slid back, none dropped";
  EXPECT_EQ(s.successes, 1);
  EXPECT_TRUE(board->Complete());
}

TEST_F(MazePuzzleTest, TheHintUndoesThePlayersMovesFirst) {
  MazeScene s;
  MazePuzzleController* board = s.LoadAsset("props/boards/maze/sample_3x3.json");
  s.BoardPopup()->ShowPopupAsync();
  // Read before the first frame after the popup is asked to show, since by the end of Open the
  // shuffle has already moved the tiles.
  const std::vector<const MazePuzzleElement*> scene = s.Layout();
  s.Open();

  // After the shuffle the bottom right cell is free; the cross beside it goes right.
  ASSERT_TRUE(s.Cell(2)->IsFree());
  MazePuzzleElement* cross = s.TileAt(1);
  s.Swipe(1, Direction::Right);
  ASSERT_EQ(s.TileAt(2), cross);
  ASSERT_EQ(board->Moves().size(), 15u);

  // Bought while the cross still slides: the hint waits for it instead of losing the record.
  ASSERT_TRUE(board->Locked());
  s.popups->TriggerShowHint();
  // Stops at the first frame in which the record gets shorter. The entry goes when its move back
  // starts, not when it ends, so the board is still locked here and the tile already belongs to
  // its old cell: {2, Right} is undone by sending the tile in cell 2 left to cell 1.
  ASSERT_TRUE(s.RunUntil([&] { return board->Moves().size() < 15; }));
  EXPECT_EQ(board->Moves().size(), 14u);
  EXPECT_TRUE(board->Locked());
  EXPECT_EQ(s.TileAt(1), cross) << "the first hint move takes the cross back";
  ASSERT_TRUE(s.RunUntil([&] { return s.lateSuccesses > 0; }, 2000));
  EXPECT_EQ(s.Layout(), scene);
  // One slide by the player and 15 back: that move and the 14 of the shuffle.
  EXPECT_EQ(s.Plays("PuzzleCellMove"), 16);
}

// Empty when the variable isn't set, which callers take as a sign to save nothing. The frames are
// drawn either way, so drawing is exercised in every run.
std::filesystem::path ShotPath(const std::string& name) {
  const char* dir = std::getenv("NOLVEX_SHOTS");
  return dir ? std::filesystem::path(dir) / name : std::filesystem::path();
}

TEST_F(MazePuzzleTest, TheSampleBoardSolvesItselfFromItsShuffleOnABoughtHint) {
  MazeScene s;
  auto renderer = engine::Renderer::CreateHeadless(540, 960);
  MazePuzzleController* board = s.LoadAsset("props/boards/maze/sample_3x3.json");
  s.Open();
  const std::vector<const MazePuzzleElement*> shuffled = s.Layout();
  // Scrambled, the power stays in the generator: a sideways pipe sits on its outlet.
  std::vector<bool> lit;
  // The null test comes first because the free cell has no tile and Lit needs one.
  for (const auto* tile : shuffled) lit.push_back(tile && MazeScene::Lit(tile));
  EXPECT_EQ(lit, (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
  renderer->DrawFrame(s.core.engine.GetScene());
  if (auto path = ShotPath("maze_sample_shuffled.png"); !path.empty()) renderer->SaveScreenshot(path);

  // The hint dialog's path: the open popup's IHint.
  ASSERT_EQ(s.BoardPopup()->Hint(), board);
  s.popups->TriggerShowHint();
  // Waits for Complete and not for the late handler, by which time the popup would be gone from
  // the picture.
  ASSERT_TRUE(s.RunUntil([&] { return board->Complete(); }, 2000));
  renderer->DrawFrame(s.core.engine.GetScene());  // still shown, on its way out
  if (auto path = ShotPath("maze_sample_solved.png"); !path.empty()) renderer->SaveScreenshot(path);

  // The generator, the left column, the top row and the lamp carry the power; the rest does not.
  const std::vector<bool> path = {true, false, false, true, false, false, true, true, true};
  for (int i = 0; i < 9; ++i) {
    const MazePuzzleElement* tile = s.TileAt(i);
    if (!tile) continue;
    EXPECT_EQ(board->IsElementPoweredUp(tile), path[i]) << "cell " << i;
    EXPECT_EQ(MazeScene::Lit(tile), path[i]) << "the light of cell " << i;
  }
  ASSERT_TRUE(s.RunUntil([&] { return s.lateSuccesses > 0; }));
  EXPECT_EQ(s.successes, 1);
  EXPECT_FALSE(s.popups->ShowingPopup());
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

// The code keypad in a small room built from the shipped keypad templates: the telephone keypad
// in its close-up over the real popup service, another close-up, and two keypads drawn in the room
// itself. Keys are pressed by a finger through the real input path; the services the popups talk
// to are recorders. Set NOLVEX_SHOTS to a folder to keep pictures of the keypad in its close-up.
#include "level_framework/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/dialog_services.h"
#include "core/hints.h"
#include "core/interface.h"
#include "core/register_types.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/probes.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "engine/tween.h"
#include "engine/type_registry.h"
#include "level_framework/board_test.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/popup.h"
#include "level_framework/popups_controller.h"
#include "level_framework/view.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using State = KeyboardController::State;
using Testing::Replace;

constexpr float kStep = 0.02f;
constexpr int kFramesPerSecond = 50;
// Past a press's shrink (0.2 s), before its grow-back has ended.
constexpr int kPressFrames = 15;

std::string ReadTestFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(NOLVEX_TEST_DATA) / name);
  if (!in) throw std::runtime_error("no test file " + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class QuietInformation final : public IInformationDialogController {
 public:
  void SetInfo(const std::string&) override {}
};

// The test room under the cameras and the popup service, a finger, and a headless renderer.
struct KeypadRoom {
  KeypadRoom() : core(kStep) {
    Replace<IInterfaceController>(&layers);
    Replace<IAudioController>(&sounds);
    Replace<ISceneCameraController>(&camera);
    Replace<IDialogsController>(&dialogs);
    Replace<IInformationDialogController>(&information);
    Replace<IHintsController>(&hints);
    engine::Scene& scene = core.engine.GetScene();
    engine::SceneData::Build(
        *engine::SceneData::ParseTemplate("boards/keypad/stage.json", ReadTestFile("boards/keypad/stage.json")),
        scene.Root());
    engine::SceneData::Build(
        *engine::SceneData::ParseTemplate("boards/keypad/room.json", ReadTestFile("boards/keypad/room.json")),
        scene.Root());
    popups = Get<PopupsController>("/Popups");
    Replace<IPopupsController>(popups);
    keypad = Get<KeyboardController>("/Room/Keypad");
    keypadPopup = Get<Popup>("/Room/Keypad");
    crate = Get<Popup>("/Room/Crate");
    wall = Get<KeyboardController>("/Room/WallKeypad");
    broken = Get<KeyboardController>("/Room/BrokenKeypad");
    for (KeyboardController* k : {keypad, wall, broken}) {
      k->OnSuccess([this, k] { ++successes[k]; });
      k->OnFailed([this, k] { ++failures[k]; });
    }
    Frames(1);
  }

  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  engine::SceneObject* Key(const std::string& name) { return Find("/Room/Keypad/Keys/Key" + name); }
  int64_t Frame() { return core.FrameCount(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) pointer.Frame();
  }
  bool RunUntil(const std::function<bool()>& condition, int limit = 400) {
    for (int i = 0; i < limit && !condition(); ++i) pointer.Frame();
    return condition();
  }
  // A finger taps the object where the camera shows it.
  void Tap(engine::SceneObject* object) {
    auto point = engine::Probes::ScreenPointOf(*object);
    ASSERT_TRUE(point.has_value());
    pointer.Tap(*point);
  }
  // One press on a key of the telephone keypad, given by its symbol, and time for it to go in.
  void Press(char symbol) {
    const std::string name = symbol == '*' ? "Asterisk" : symbol == '#' ? "Hash" : std::string(1, symbol);
    Tap(Key(name));
    Frames(kPressFrames);
  }
  // Through the service, as a room opens it, until it has finished showing.
  void Open(Popup* popup) {
    popups->ShowPopup(popup);
    ASSERT_TRUE(RunUntil([popup] { return popup->Visible() && !popup->Locked(); }));
  }
  int Clicks() const { return static_cast<int>(std::count(sounds.plays.begin(), sounds.plays.end(), "Click")); }
  std::vector<int64_t> ClickFrames() const {
    std::vector<int64_t> out;
    for (std::size_t i = 0; i < sounds.plays.size(); ++i) {
      if (sounds.plays[i] == "Click") out.push_back(sounds.frames[i]);
    }
    return out;
  }
  std::vector<std::string> SoundsSince(std::size_t mark) const {
    return {sounds.plays.begin() + static_cast<std::ptrdiff_t>(mark), sounds.plays.end()};
  }
  // The scene as the player sees it, with the room shaded behind the close-up.
  engine::Image Shot(const std::string& name) {
    engine::SceneObject* shade = Find("/Shade");
    shade->SetActive(true);
    renderer->DrawFrame(core.engine.GetScene());
    shade->SetActive(false);
    if (const char* dir = std::getenv("NOLVEX_SHOTS")) {
      renderer->SaveScreenshot(std::filesystem::path(dir) / ("keypad_" + name + ".png"));
    }
    return renderer->ReadPixels();
  }

  Testing::LayerStack layers;
  Testing::RecordingSounds sounds;
  Testing::RecordingCamera camera;
  Testing::RecordingDialogs dialogs;
  QuietInformation information;
  Testing::RecordingHints hints;
  CoreTests::LogCapture log;
  CoreTests::CoreScene core;
  engine::PhysicsWorld2D physics{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);
  PopupsController* popups = nullptr;
  KeyboardController* keypad = nullptr;
  Popup* keypadPopup = nullptr;
  Popup* crate = nullptr;
  KeyboardController* wall = nullptr;
  KeyboardController* broken = nullptr;
  std::map<KeyboardController*, int> successes;
  std::map<KeyboardController*, int> failures;
};

class KeyboardTest : public Testing::BoardTest {
 protected:
  static void SetUpTestSuite() {
    RegisterStageTypes();
    RegisterKeyboardTypes();
  }
};

float ScaleOf(const engine::SceneObject* object) {
  return object->LocalScale().x;
}

// ---- the prefix rule, pressed by a finger ----

TEST_F(KeyboardTest, TheThreeSymbolCodeWaitsThenCompletesAndAWrongSymbolClearsAndFails) {
  // One outcome per press: w waits for more, f clears the input and fails, s completes, - is
  // not taken at all (no sound either).
  struct Case {
    std::string presses;
    std::string outcomes;
  };
  const std::vector<Case> cases = {
      {"472", "wws"},      // the first two wait, the third completes
      {"41", "wf"},        // a wrong second symbol
      {"41472", "wfwws"},  // the symbol after a failure starts a new attempt
      {"2472", "fwws"},    // a wrong first symbol
      {"4744", "wwfw"},    // the wrong third symbol is not kept; the next one starts again
      {"4722", "wws-"},    // nothing is taken once complete
      {"47247", "wws--"},  // the input stays the code
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("presses " + c.presses);
    KeypadRoom room;
    room.Open(room.keypadPopup);
    room.keypad->SetState(State::RequestPassword);
    std::string input;
    int fails = 0, wins = 0, clicks = 0;
    for (std::size_t i = 0; i < c.presses.size(); ++i) {
      SCOPED_TRACE("press " + std::to_string(i + 1));
      const char outcome = c.outcomes[i];
      room.Press(c.presses[i]);
      if (outcome == 'w' || outcome == 's') input += c.presses[i];
      if (outcome == 'f') {
        input.clear();
        ++fails;
      }
      if (outcome == 's') ++wins;
      if (outcome != '-') ++clicks;
      EXPECT_EQ(SymbolText(room.keypad->Input()), input);
      EXPECT_EQ(room.failures[room.keypad], fails);
      EXPECT_EQ(room.successes[room.keypad], wins);
      EXPECT_EQ(room.Clicks(), clicks);
      EXPECT_EQ(room.keypad->GetState(), wins ? State::Completed : State::RequestPassword);
    }
  }
}

TEST_F(KeyboardTest, PressesWhileIdleOrCompletedMakeNoSoundNoAnimationAndEnterNothing) {
  struct Case {
    std::string name;
    std::function<void(KeyboardController*)> prepare;
    State state;
  };
  const std::vector<Case> cases = {
      {"never armed", [](KeyboardController*) {}, State::Idle},
      {"armed, then idle again",
       [](KeyboardController* k) {
         k->SetState(State::RequestPassword);
         k->SetState(State::Idle);
       },
       State::Idle},
      {"completed by the room", [](KeyboardController* k) { k->SetState(State::Completed); }, State::Completed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeypadRoom room;
    room.Open(room.keypadPopup);
    c.prepare(room.keypad);
    const std::size_t mark = room.sounds.plays.size();
    engine::SceneObject* key = room.Key("4");
    room.Tap(key);
    EXPECT_FALSE(engine::Tweens::IsTweening(key));
    room.Frames(kPressFrames);
    EXPECT_TRUE(room.SoundsSince(mark).empty());
    EXPECT_EQ(ScaleOf(key), 1);
    EXPECT_EQ(room.keypad->Input(), u"");
    EXPECT_EQ(room.failures[room.keypad] + room.successes[room.keypad], 0);
    EXPECT_EQ(room.keypad->GetState(), c.state);
  }
}

TEST_F(KeyboardTest, APressClicksAtOnceAndEntersItsSymbolWhenTheShrinkEndsThenGrowsBack) {
  KeypadRoom room;
  room.Open(room.keypadPopup);
  room.keypad->SetState(State::RequestPassword);
  engine::SceneObject* key = room.Key("4");
  room.Tap(key);
  const int64_t pressed = room.Frame();
  EXPECT_EQ(room.ClickFrames(), std::vector<int64_t>{pressed});
  float last = 1;
  ASSERT_TRUE(room.RunUntil([&] {
    if (room.keypad->Input().empty()) {
      EXPECT_LT(ScaleOf(key), last) << "shrinking";
      EXPECT_GE(ScaleOf(key), 0.85f);
      last = ScaleOf(key);
    }
    return !room.keypad->Input().empty();
  }));
  EXPECT_EQ(room.keypad->Input(), u"4");
  EXPECT_FLOAT_EQ(ScaleOf(key), 0.85f) << "entered as the shrink ends";
  EXPECT_NEAR(static_cast<double>(room.Frame() - pressed), 0.2 * kFramesPerSecond, 1);
  room.Frames(12);
  EXPECT_FLOAT_EQ(ScaleOf(key), 1);
  EXPECT_FALSE(engine::Tweens::IsTweening(key));
  EXPECT_EQ(room.Clicks(), 1);
}

TEST_F(KeyboardTest, TwoQuickPressesEnterTheFirstSymbolBeforeTheSecond) {
  struct Case {
    std::string first, second;
    std::string atSecondPress;  // the input right after the second press
    std::string after;          // once both have gone in
    int fails;
  };
  const std::vector<Case> cases = {
      // One key twice: the second press finishes the first's shrink, so its symbol goes in at once.
      {"4", "4", "4", "", 1},
      // Two keys: each shrinks on its own, the first ending first ("74" would have failed).
      {"4", "7", "", "47", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " then " + c.second);
    KeypadRoom room;
    room.Open(room.keypadPopup);
    room.keypad->SetState(State::RequestPassword);
    room.Tap(room.Key(c.first));
    room.Tap(room.Key(c.second));  // 0.04 s later, well inside the first's shrink
    EXPECT_EQ(SymbolText(room.keypad->Input()), c.atSecondPress);
    room.Frames(kPressFrames);
    EXPECT_EQ(SymbolText(room.keypad->Input()), c.after);
    EXPECT_EQ(room.failures[room.keypad], c.fails);
    EXPECT_EQ(room.Clicks(), 2);
  }
}

TEST_F(KeyboardTest, ResetButtonsFinishesARunningPressAndScalesTheKeysBack) {
  KeypadRoom room;
  room.Open(room.keypadPopup);
  room.keypad->SetState(State::RequestPassword);
  engine::SceneObject* key = room.Key("4");
  room.Tap(key);
  room.Frames(3);
  ASSERT_LT(ScaleOf(key), 1);
  ASSERT_EQ(room.keypad->Input(), u"");
  room.keypad->ResetButtons();
  EXPECT_EQ(room.keypad->Input(), u"4") << "the shrink's end ran";
  room.Frames(25);
  EXPECT_FLOAT_EQ(ScaleOf(key), 1);
  EXPECT_FALSE(engine::Tweens::IsTweening(key));

  room.keypad->Reset();
  EXPECT_EQ(room.keypad->Input(), u"");
  room.Press('4');
  room.Press('7');
  room.Press('2');
  EXPECT_EQ(room.successes[room.keypad], 1) << "a reset input starts a new attempt";
}

// ---- buttons by symbol ----

TEST_F(KeyboardTest, TheButtonOfASymbolIsTheFirstDepthFirstInChildOrder) {
  KeypadRoom room;
  EXPECT_EQ(room.keypad->GetButtonBySymbol(u'5'), room.Key("5")->GetComponent<KeyboardButton>());
  EXPECT_EQ(room.keypad->GetButtonBySymbol(u'#'), room.Key("Hash")->GetComponent<KeyboardButton>());
  EXPECT_EQ(room.keypad->GetButtonBySymbol(u'x'), nullptr);
  EXPECT_EQ(room.wall->GetButtonBySymbol(u'\u25A0'),
            room.Find("/Room/WallKeypad/KeySquare")->GetComponent<KeyboardButton>());

  // A child comes before its own children, and those before the next child.
  const char* text = R"({"objects": [{"name": "Pad", "components": [{"type": "KeyboardController"}], "children": [
      {"name": "Group", "children": [{"name": "Inner", "components": [{"type": "KeyboardButton", "_symbol": "A"}]}]},
      {"name": "Outer", "components": [{"type": "KeyboardButton", "_symbol": "A"}],
       "children": [{"name": "Below", "components": [{"type": "KeyboardButton", "_symbol": "B"}]}]}]}]})";
  engine::SceneObject* pad =
      engine::SceneData::Instantiate(*engine::SceneData::ParseTemplate("tests/pad.json", text), nullptr);
  auto* controller = pad->GetComponent<KeyboardController>();
  EXPECT_EQ(controller->GetButtonBySymbol(u'A'), pad->Find("Group/Inner")->GetComponent<KeyboardButton>());
  EXPECT_EQ(controller->GetButtonBySymbol(u'B'), pad->Find("Outer/Below")->GetComponent<KeyboardButton>());
  EXPECT_EQ(pad->Find("Outer")->GetComponent<KeyboardButton>()->Controller(), controller) << "found above";
}

// ---- symbols in scene data ----

TEST_F(KeyboardTest, SymbolsAndCodesAreReadAsSixteenBitCharacters) {
  engine::Engine engine(engine::EngineOptions{.headless = true});
  struct Case {
    std::string symbol;  // as written in the file
    char16_t expected;   // 0: refused
  };
  const std::vector<Case> symbols = {
      {R"("7")", u'7'}, {R"("#")", u'#'}, {R"("é")", u'\u00E9'}, {R"("▲")", u'\u25B2'},    {R"("")", 0},
      {R"("12")", 0},   {"7", 0},         {R"("😀")", 0},         {R"("\u00e9\u0301")", 0},
  };
  for (const Case& c : symbols) {
    SCOPED_TRACE(c.symbol);
    const std::string text =
        R"({"objects": [{"name": "Key", "components": [{"type": "KeyboardButton", "_symbol": )" + c.symbol + "}]}]}";
    if (c.expected == 0) {
      try {
        engine::SceneData::ParseTemplate("tests/key.json", text);
        ADD_FAILURE() << "accepted";
      } catch (const engine::SceneDataError& e) {
        EXPECT_NE(e.Field().find("_symbol"), std::string::npos) << e.what();
      }
      continue;
    }
    engine::SceneObject* key =
        engine::SceneData::Instantiate(*engine::SceneData::ParseTemplate("tests/key.json", text), nullptr);
    EXPECT_EQ(static_cast<int>(key->GetComponent<KeyboardButton>()->Symbol()), static_cast<int>(c.expected));
  }

  struct Code {
    std::string code;
    std::u16string expected;
    bool valid;
  };
  const std::vector<Code> codes = {
      {R"("472")", u"472", true}, {R"("▲●7")", u"\u25B2\u25CF7", true}, {R"("")", u"", true}, {R"("1😀")", u"", false},
      {"472", u"", false},
  };
  for (const Code& c : codes) {
    SCOPED_TRACE(c.code);
    const std::string text =
        R"({"objects": [{"name": "Pad", "components": [{"type": "KeyboardController", "_validPassword": )" + c.code +
        "}]}]}";
    if (!c.valid) {
      EXPECT_THROW(engine::SceneData::ParseTemplate("tests/pad.json", text), engine::SceneDataError);
      continue;
    }
    engine::SceneObject* pad =
        engine::SceneData::Instantiate(*engine::SceneData::ParseTemplate("tests/pad.json", text), nullptr);
    EXPECT_TRUE(pad->GetComponent<KeyboardController>()->ValidPassword() == c.expected);
  }
}

// ---- bought hints ----

TEST_F(KeyboardTest, AHintWithTwoSymbolsTypedClearsThemAndEntersTheWholeCodeASecondApart) {
  KeypadRoom room;
  room.Open(room.keypadPopup);
  room.keypad->SetState(State::RequestPassword);
  room.Press('4');
  room.Press('7');
  ASSERT_EQ(room.keypad->Input(), u"47");
  const std::size_t mark = room.sounds.plays.size();
  room.log.entries.clear();

  room.popups->TriggerShowHint();  // what the hint dialog calls once its video has closed
  EXPECT_EQ(room.log.Count(engine::LogLevel::Info, "Show hint!"), 1);
  EXPECT_EQ(room.keypad->Input(), u"");
  const int64_t hinted = room.Frame();
  ASSERT_TRUE(room.RunUntil([&] { return room.successes[room.keypad] > 0; }));
  room.Frames(2 * kFramesPerSecond);

  const auto clicks = room.ClickFrames();
  ASSERT_EQ(clicks.size(), 5u);
  const std::vector<int64_t> hintClicks(clicks.begin() + 2, clicks.end());
  EXPECT_LE(hintClicks[0] - hinted, 1) << "the first press at once";
  for (std::size_t i = 1; i < hintClicks.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(hintClicks[i] - hintClicks[i - 1]), kFramesPerSecond, 1);
  }
  EXPECT_EQ(room.successes[room.keypad], 1);
  EXPECT_EQ(room.failures[room.keypad], 0);
  EXPECT_EQ(room.keypad->Input(), u"472");
  EXPECT_EQ(room.keypad->GetState(), State::Completed);
  // Success is the room's business: no sound of its own, the close-up stays open.
  EXPECT_EQ(room.SoundsSince(mark), (std::vector<std::string>{"Click", "Click", "Click"}));
  EXPECT_EQ(room.popups->ActivePopup(), room.keypadPopup);
  EXPECT_TRUE(room.keypadPopup->Visible());
}

TEST_F(KeyboardTest, AHintFirstGetsTheKeypadOnScreenThenPresses) {
  struct Case {
    std::string name;
    std::function<KeyboardController*(KeypadRoom&)> prepare;  // the keypad asked for the hint
    std::function<bool(KeypadRoom&)> ready;                   // when pressing may begin
    int presses;
  };
  const std::vector<Case> cases = {
      {"another close-up is open: it closes first",
       [](KeypadRoom& r) {
         r.Open(r.crate);
         r.wall->SetState(State::RequestPassword);
         return r.wall;
       },
       [](KeypadRoom& r) { return !r.crate->Visible() && !r.crate->Locked(); }, 2},
      // Pressing keys that are not on screen would do nothing: its own close-up follows.
      {"another close-up is open and the keypad has its own: that one shows after",
       [](KeypadRoom& r) {
         r.Open(r.crate);
         r.keypad->SetState(State::RequestPassword);
         return r.keypad;
       },
       [](KeypadRoom& r) { return !r.crate->Visible() && r.keypadPopup->Visible() && !r.keypadPopup->Locked(); }, 3},
      // Armed before its close-up was ever shown, so before it woke; shown by itself, not through
      // the service.
      {"nothing is open: the keypad's own close-up shows",
       [](KeypadRoom& r) {
         r.keypad->SetState(State::RequestPassword);
         return r.keypad;
       },
       [](KeypadRoom& r) { return r.keypadPopup->Visible() && !r.keypadPopup->Locked(); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeypadRoom room;
    KeyboardController* keypad = c.prepare(room);
    const std::size_t cameraCalls = room.camera.calls.size();
    keypad->ShowHint();
    EXPECT_EQ(room.Clicks(), 0);
    ASSERT_TRUE(room.RunUntil([&] {
      EXPECT_EQ(room.Clicks(), c.ready(room) ? 1 : 0) << "pressing starts as the keypad is on screen";
      return c.ready(room);
    }));
    EXPECT_EQ(room.Clicks(), 1);
    EXPECT_EQ(room.popups->ActivePopup(), nullptr);
    ASSERT_TRUE(room.RunUntil([&] { return room.successes[keypad] > 0; }));
    EXPECT_EQ(room.Clicks(), c.presses);
    EXPECT_EQ(keypad->GetState(), State::Completed);
    if (keypad == room.keypad && c.name.rfind("nothing", 0) == 0) {
      EXPECT_EQ(room.camera.calls.size(), cameraCalls) << "the service was not asked: no dimming";
      EXPECT_FALSE(room.popups->ShowingPopup());
    }
  }
}

TEST_F(KeyboardTest, AHintSymbolWithoutAButtonIsLoggedAsAnErrorAndSkipped) {
  KeypadRoom room;
  room.broken->SetState(State::RequestPassword);
  EXPECT_EQ(room.broken->GetButtonBySymbol(u'\u2605'), nullptr);
  room.broken->ShowHint();
  room.Frames(4 * kFramesPerSecond);
  EXPECT_EQ(room.log.Count(engine::LogLevel::Error, "no button for the symbol \"★\""), 1);
  EXPECT_EQ(room.Clicks(), 2) << "the other two are pressed";
  // Without the missing symbol the input breaks the code.
  EXPECT_EQ(room.failures[room.broken], 1);
  EXPECT_EQ(room.successes[room.broken], 0);
  EXPECT_EQ(room.broken->GetState(), State::RequestPassword);
  EXPECT_EQ(room.core.engine.GetScene().LiveRoutineCount(), 0u) << "the hint has ended";
}

// Mean colour of a small square around a screen point given from the top-left corner.
engine::Rgba8 Around(const engine::Image& image, int x, int row) {
  int r = 0, g = 0, b = 0, n = 0;
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx, ++n) {
      const engine::Rgba8 p = image.At(x + dx, row + dy);
      r += p.r, g += p.g, b += p.b;
    }
  }
  return {static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n), 255};
}

TEST_F(KeyboardTest, TheKeypadSolvesItselfFromAScrambledInputHeadless) {
  KeypadRoom room;
  room.Open(room.keypadPopup);
  room.keypad->SetState(State::RequestPassword);
  // What a room does on success: here, light the keypad's lamp.
  room.keypad->OnSuccess([&room] {
    ++room.successes[room.keypad];
    room.Find("/Room/Keypad/Lamp/Lit")->SetActive(true);
  });
  for (char symbol : std::string("1547")) room.Press(symbol);
  ASSERT_EQ(room.keypad->Input(), u"47");
  ASSERT_EQ(room.failures[room.keypad], 2);
  const engine::Image scrambled = room.Shot("scrambled");

  room.popups->TriggerShowHint();
  room.Frames(5);
  room.Shot("hint_press");
  ASSERT_TRUE(room.RunUntil([&] { return room.keypad->GetState() == State::Completed; }));
  room.Frames(kFramesPerSecond);
  const engine::Image solved = room.Shot("solved");

  EXPECT_EQ(room.successes[room.keypad], 1);
  EXPECT_EQ(room.keypad->Input(), u"472");
  room.Press('4');
  EXPECT_EQ(room.keypad->Input(), u"472") << "a solved keypad takes nothing";
  EXPECT_EQ(room.successes[room.keypad], 1);
  EXPECT_EQ(room.popups->ActivePopup(), room.keypadPopup);

  // The lamp, at (0, 2.8) in the room, is dark before and green after.
  const int lampRow = 960 - static_cast<int>(std::lround(480 + 2.8 * 75));
  const engine::Rgba8 before = Around(scrambled, 270, lampRow);
  const engine::Rgba8 after = Around(solved, 270, lampRow);
  EXPECT_LT(before.g, 140);
  EXPECT_GT(after.g, 170);
  EXPECT_GT(after.g, after.r + 40);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

// The room base in the real main scene, around a small room from the test data: each ending runs
// once per visit whatever asks again, states with update handlers, the shell's defaults, hint
// stages checked at load and tutorial notes without a service.
#include "levels/room_kit/room_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/game_app.h"
#include "core/context.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/screens.h"
#include "core/tutorial.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "level_framework/actor.h"
#include "level_framework/power_view.h"
#include "service_fakes.h"
#include "temp_dir.h"

namespace BriskoGames::NolvexProject {
namespace {

// A room whose steps the tests call: Initial does nothing, Watch counts its frames, Complete ends.
class ProbeRoom : public RoomController {
 public:
  enum class States { Initial, Watch, Idle, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Watch", "Idle", "Complete"}; }

  template <class T>
  static void DescribeProbe(engine::TypeBuilder<T>& type) {
    RoomController::Describe(type, {"PullLever"});
    type.Required("_power00View", &ProbeRoom::_power00View);
  }

  void Start() override {
    // Out of order, and one state with only an update handler.
    AddRoomState(States::Complete, [this] { CompleteRoom(withLine ? _power00View.Get() : nullptr, 0); });
    AddRoomState(
        States::Watch, [this] { ++watchEnters; }, [this] { ++watchUpdates; });
    AddUpdateState(States::Idle, [this] { ++idleUpdates; });
    AddRoomState(States::Initial, [] {});
  }
  void Activate() override { SwitchState(States::Initial); }

  void Switch(States state) { SwitchState(state); }
  // A second path to the end: a hint after the solve, a late line.
  void CompleteAgain() { CompleteRoom(_power00View.Get(), 0); }
  bool Once(const Action& chain) { return CompleteOnce(chain); }
  void Complete(const std::string& stage) { CompleteStage(stage); }
  void Record(const std::string& uid, Action closed) { ShowRecord(uid, std::move(closed)); }
  engine::Vec3 OpenedPosition() const { return _doorOpenedPosition; }
  Actor* Door() const { return _doorActor.Get(); }
  Lock* RoomLock() const { return _lock.Get(); }
  engine::ParticleSystem* Dust() const { return _lockDustEffect.Get(); }
  PowerView& Line() const { return *_power00View; }

  bool withLine = true;
  int watchEnters = 0;
  int watchUpdates = 0;
  int idleUpdates = 0;

 protected:
  explicit ProbeRoom(Ending ending) : RoomController(ending) {}

 private:
  engine::Handle<PowerView> _power00View;
};

template <RoomController::Ending E>
class EndingRoom final : public ProbeRoom {
 public:
  static void Describe(engine::TypeBuilder<EndingRoom>& type) { DescribeProbe(type); }
  EndingRoom() : ProbeRoom(E) {}
};

using PlugRoom = EndingRoom<RoomController::Ending::PlugEffect>;
using DelayedRoom = EndingRoom<RoomController::Ending::DelayedDoor>;
using PlainRoom = EndingRoom<RoomController::Ending::Plain>;

std::string ReadTestFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(NOLVEX_TEST_DATA) / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

constexpr float kStep = 1.0f / 30;
constexpr const char* kRoomFile = "rooms/room_base_room.json";

class RoomControllerTest : public ::testing::Test {
 protected:
  RoomControllerTest() {
    RegisterGameTypes();
    engine::TypeRegistry::Component<PlugRoom>("ProbeRoomPlug");
    engine::TypeRegistry::Component<DelayedRoom>("ProbeRoomDelayed");
    engine::TypeRegistry::Component<PlainRoom>("ProbeRoomPlain");
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    Context::Resolve<IPreferencesController>()->SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
    levels_.currentPath = "/LevelContainer/BaseRoom";
    Testing::Replace<ILevelsController>(&levels_);
    Testing::Replace<IAudioController>(&sounds_);
    Testing::Replace<IDialogsController>(&dialogs_);
    Frames(5);
  }

  // The room's template with its blanks filled; the load's error when it fails.
  engine::SceneObject* Load(const std::string& type, const std::string& itemStage = "PullLever") {
    std::string text = ReadTestFile(kRoomFile);
    ReplaceAll(text, "{ROOM}", type);
    ReplaceAll(text, "{DATA}", NOLVEX_TEST_DATA);
    ReplaceAll(text, "{ITEM_STAGE}", itemStage);
    auto room = engine::SceneData::ParseTemplate(kRoomFile, text);
    return engine::SceneData::Instantiate(*room, engine_.GetScene().Find("/LevelContainer"));
  }
  template <class Room>
  Room& Enter(const std::string& type) {
    Room* room = Load(type)->GetComponent<Room>();
    Frames(2);
    room->Activate();
    return *room;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Frame();
  }
  template <class F>
  bool RunUntil(F done, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kStep); ++i) {
      if (done()) return true;
      engine_.Frame();
    }
    return done();
  }
  long Played(const char* name) const { return std::count(sounds_.plays.begin(), sounds_.plays.end(), name); }
  long Completed() const { return std::count(dialogs_.shown.begin(), dialogs_.shown.end(), "LevelComplete"); }

  // The fakes outlive the engine, whose quit may still ask them.
  Testing::TempDir data_;
  Testing::FakeLevels levels_;
  Testing::RecordingSounds sounds_;
  Testing::RecordingDialogs dialogs_;
  engine::Engine engine_{engine::EngineOptions{
      .headless = true, .fixedDeltaTime = kStep, .dataDir = data_.path, .assetDir = NOLVEX_ASSET_DIR}};
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  engine::UiSystem ui_{engine_};
};

// Each ending, entered twice and asked again by a second path, runs once: one line, one plug
// (where the ending has one), one lock, one door; the delayed door starts a second later.
TEST_F(RoomControllerTest, EachEndingRunsOncePerVisitWhateverAsksAgain) {
  struct Case {
    const char* type;
    long plugs;
    float doorLead;  // seconds from the lock's end to the door's sound, the portal's lead included
  };
  const Case cases[] = {{"ProbeRoomPlug", 1, 0.5f}, {"ProbeRoomDelayed", 0, 1.5f}, {"ProbeRoomPlain", 0, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    sounds_.plays.clear();
    dialogs_.shown.clear();
    engine::SceneObject* object = Load(c.type);
    Frames(2);
    ProbeRoom& probe = *object->GetComponent<ProbeRoom>();
    probe.Activate();
    probe.Switch(ProbeRoom::States::Complete);
    probe.Switch(ProbeRoom::States::Complete);
    probe.CompleteAgain();
    EXPECT_TRUE(probe.CompletionStarted());
    ASSERT_TRUE(RunUntil([&probe] { return probe.DoorOpened(); }, 10)) << "the lock never opened";
    const int64_t lockOpened = engine_.Clock().frameCount;
    probe.CompleteAgain();
    ASSERT_TRUE(RunUntil([this] { return Played("LevelDoorOpen") > 0; }, 5));
    const float lead = static_cast<float>(engine_.Clock().frameCount - lockOpened) * kStep;
    EXPECT_NEAR(lead, c.doorLead, 0.15f);
    ASSERT_TRUE(RunUntil([this] { return Completed() > 0; }, 5));
    probe.Switch(ProbeRoom::States::Complete);
    Frames(90);
    EXPECT_EQ(Played("PowerPlugging"), c.plugs);
    EXPECT_EQ(Played("LevelDoorOpen"), 1);
    EXPECT_EQ(Completed(), 1);
    EXPECT_FLOAT_EQ(probe.Line().Progress(), 1);
    engine::Destroy(object);
    Frames(2);
  }
}

TEST_F(RoomControllerTest, WithoutALastLineTheLockOpensAtOnce) {
  auto* object = Load("ProbeRoomPlug");
  PlugRoom& room = *object->GetComponent<PlugRoom>();
  room.withLine = false;
  Frames(2);
  room.Activate();
  room.Switch(ProbeRoom::States::Complete);
  ASSERT_TRUE(RunUntil([this] { return Completed() > 0; }, 10));
  EXPECT_EQ(room.Line().Progress(), 0) << "no line plays";
  EXPECT_EQ(Played("PowerPlugging"), 0) << "no line, no plug";
  EXPECT_EQ(Played("LevelDoorOpen"), 1);
}

// Gates, two locks: an end of the room's own still runs once, and the standard one after it not at all.
TEST_F(RoomControllerTest, AnEndOfTheRoomsOwnRunsOnceAndShutsOutTheStandardOne) {
  PlainRoom& room = Enter<PlainRoom>("ProbeRoomPlain");
  int runs = 0;
  EXPECT_TRUE(room.Once([&runs] { ++runs; }));
  EXPECT_FALSE(room.Once([&runs] { ++runs; }));
  room.Switch(ProbeRoom::States::Complete);
  Frames(120);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(room.Line().Progress(), 0);
  EXPECT_FALSE(room.DoorOpened());
}

TEST_F(RoomControllerTest, UpdateHandlersRunEachFrameOnlyWhileTheirStateIsCurrent) {
  PlainRoom& room = Enter<PlainRoom>("ProbeRoomPlain");
  room.Switch(ProbeRoom::States::Watch);
  Frames(5);
  EXPECT_EQ(room.watchEnters, 1);
  EXPECT_EQ(room.watchUpdates, 5);
  room.Switch(ProbeRoom::States::Idle);
  Frames(3);
  EXPECT_EQ(room.watchUpdates, 5) << "not after the state is left";
  EXPECT_EQ(room.idleUpdates, 3);
  room.Switch(ProbeRoom::States::Watch);
  Frames(1);
  EXPECT_EQ(room.watchEnters, 2);
  EXPECT_EQ(room.watchUpdates, 6);
}

TEST_F(RoomControllerTest, TheDoorTheLockAndTheDustDefaultToTheShells) {
  PlainRoom& room = Enter<PlainRoom>("ProbeRoomPlain");
  const engine::SceneObject* shell = room.Owner()->Find("Shell");
  EXPECT_EQ(room.Door(), shell->Find("Door")->GetComponent<Actor>());
  EXPECT_EQ(room.RoomLock(), shell->Find("Lock")->GetComponent<Lock>());
  EXPECT_EQ(room.Dust(), shell->Find("Lock/Dust")->GetComponent<engine::ParticleSystem>());
  EXPECT_EQ(room.OpenedPosition(), RoomController::kDoorOpenedPosition);
}

// A stage the room declares or one of its objects names, missing from its scenario, fails the
// load with the file, the room and the stage; a stage the room never declared fails at its use.
TEST_F(RoomControllerTest, StageNamesTheScenarioLacksFailTheLoad) {
  try {
    Load("ProbeRoomPlain", "PullLevr");
    ADD_FAILURE() << "no error";
  } catch (const engine::SceneDataError& e) {
    EXPECT_EQ(e.File(), kRoomFile);
    EXPECT_EQ(e.ObjectPath(), "BaseRoom");
    EXPECT_EQ(e.Field(), "ProbeRoomPlain._hintsScenario");
    EXPECT_NE(e.Detail().find("\"PullLevr\""), std::string::npos) << e.what();
    EXPECT_NE(e.Detail().find("BaseRoom/Key"), std::string::npos) << e.what();
  }
  EXPECT_EQ(engine_.GetScene().Find("/LevelContainer/BaseRoom"), nullptr) << "nothing of the load stays";

  struct MistypedRoom final : RoomController {
    static void Describe(engine::TypeBuilder<MistypedRoom>& type) {
      RoomController::Describe(type, {"PullLever", "Stage00"});
      type.Field("_power00View", &MistypedRoom::_line);
    }
    void Activate() override {}
    engine::Handle<PowerView> _line;
  };
  engine::TypeRegistry::Component<MistypedRoom>("MistypedRoom");
  try {
    Load("MistypedRoom");
    ADD_FAILURE() << "no error";
  } catch (const engine::SceneDataError& e) {
    EXPECT_EQ(e.File(), kRoomFile);
    EXPECT_EQ(e.Field(), "MistypedRoom._hintsScenario");
    EXPECT_NE(e.Detail().find("\"Stage00\""), std::string::npos) << e.what();
  }

  PlainRoom& room = Enter<PlainRoom>("ProbeRoomPlain");
  EXPECT_NO_THROW(room.Complete("PullLever"));
  EXPECT_THROW(room.Complete("PushLever"), std::logic_error);
}

// Marks along a line fire once each, in order, never before the fill has reached them; the ones
// the last step jumps over (the line ends inside that step) fire before the line counts as full.
TEST_F(RoomControllerTest, LineMarksFireOnceInOrderAndNoneIsLostAtTheEnd) {
  PlainRoom& room = Enter<PlainRoom>("ProbeRoomPlain");
  PowerView& line = room.Line();
  line.SetSpeed(1000);  // a step or two fills it: most marks are jumped over
  std::vector<std::pair<std::string, float>> fired;
  auto mark = [&](const char* name, double at) {
    return RoomScript::LineMark{at, [&fired, &line, name] { fired.emplace_back(name, line.Progress()); }};
  };
  RoomScript::PlayLine(&line, [&] { fired.emplace_back("full", line.Progress()); },
                       {mark("start", 0), mark("half", 0.5), mark("alsoHalf", 0.5), mark("end", 0.999)});
  ASSERT_TRUE(RunUntil([&] { return !fired.empty() && fired.back().first == "full"; }, 5));
  Frames(10);
  const std::vector<std::string> order = {"start", "half", "alsoHalf", "end", "full"};
  ASSERT_EQ(fired.size(), order.size());
  const double at[] = {0, 0.5, 0.5, 0.999, 1};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(fired[i].first, order[i]);
    EXPECT_GE(fired[i].second + 1e-6, at[i]) << order[i] << " fired before the fill reached it";
  }
}

// Without a tutorial service (tools, some tests) a room waiting for a note to close goes on.
TEST_F(RoomControllerTest, ARecordWithNoTutorialServiceCallsBackAtOnce) {
  Testing::Replace<ITutorialController>(nullptr);
  PlainRoom& room = Enter<PlainRoom>("ProbeRoomPlain");
  bool closed = false;
  room.Record("Level001Tutorial", [&closed] { closed = true; });
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

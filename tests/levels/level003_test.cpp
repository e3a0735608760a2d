// Room 3 in the real main scene, started through the level list as the menu starts it and played
// with touches through the real input path: the plank on its path, the crystal, its socket, the
// power record the room closes itself, the drag loop and the completion chain. The tutorial and
// sound services are the real ones behind recorders, so the test sees what the room asked.
#include "levels/rooms_001_020/level003.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/inventory.h"
#include "core/levels.h"
#include "core/tutorial.h"
#include "engine/time.h"
#include "level_framework/actor.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/entity.h"
#include "level_framework/hints.h"
#include "level_framework/level_controller.h"
#include "level_framework/levels_controller.h"
#include "level_framework/tutorial.h"
#include "room_fixture.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr float kDt = 1.0f / 30;
constexpr int kLevelId = 3;
const std::string kRoom = "/LevelContainer/Level003";

// The real tutorial service, with every request the room makes written down with its time.
class TutorialRecorder final : public ITutorialController {
 public:
  struct Call {
    std::string what;  // "Show Level003Tutorial", "Close"
    float time;
  };

  bool Active() override { return real->Active(); }
  void Reset() override { real->Reset(); }
  void RegisterRecord(TutorialRecord* record) override { real->RegisterRecord(record); }
  void ShowRecord(const std::string& uid) override {
    calls.push_back({"Show " + uid, engine::Time::TimeSinceStart()});
    real->ShowRecord(uid);
  }
  void ShowRecord(const std::string& uid, Action callback) override {
    calls.push_back({"Show " + uid, engine::Time::TimeSinceStart()});
    real->ShowRecord(uid, std::move(callback));
  }
  void CloseRecord() override {
    calls.push_back({"Close", engine::Time::TimeSinceStart()});
    real->CloseRecord();
  }

  // The calls from the first one named `from` on.
  std::vector<Call> Since(const std::string& from) const {
    auto it = std::find_if(calls.begin(), calls.end(), [&](const Call& c) { return c.what == from; });
    return {it, calls.end()};
  }

  ITutorialController* real = nullptr;
  std::vector<Call> calls;
};

// A base before the room's, so the recorder outlives the scene, which still calls it while it is
// torn down.
struct TutorialListener {
  TutorialRecorder tutorial_;
};

class Level003 : public ::testing::Test, protected TutorialListener, protected Testing::RoomFixture {
 protected:
  Level003() {
    tutorial_.real = Context::Resolve<ITutorialController>();
    Testing::Replace<ITutorialController>(&tutorial_);
  }

  // Through the level list, as the menu's level button starts it; returns once Activate has run.
  void StartRoom(bool tutorials) {
    tutorial_.calls.clear();
    PlayLevel(kLevelId, {.tutorial = tutorials});
    ASSERT_TRUE(RunUntil([&] {
      LevelController* room = LevelsController::Default()->LoadedLevel();
      return room && room->Owner()->Path() == kRoom && room->CurrentStateEquals(Level003Controller::States::Initial);
    }));
    if (tutorials) {
      ASSERT_TRUE(Find(Records() + "/RecordPlank")->ActiveSelf()) << "the plank's record shows at the start";
      BackKey();
      Frames(20);  // the dim fades and the input comes back
    }
  }

  static std::string Records() { return "/UI/Tutorials/Container"; }
  DragPathHandler& Plank() { return Get<DragPathHandler>(kRoom + "/Plank"); }
  Entity& Crystal() { return Get<Entity>(kRoom + "/Crystal"); }
  Actor& Socket() { return Get<Actor>(kRoom + "/CrystalPlace"); }
  float PlankFromSource() { return Plank().DistanceFromNode(Plank().GetNodeByName("source")); }
  void WaitUntil(const std::function<bool()>& done, float limit = 10) {
    if (!RunUntil(done, limit)) FAIL() << "still waiting after " << limit << " s";
  }

  // A finger on the plank, moved `dx` to the right in `steps` frames, then lifted.
  void DragPlank(float dx, int steps = 8) {
    const engine::Vec3 at = Find(kRoom + "/Plank")->Position();
    Drag(ScreenOf(at), ScreenOf(at + engine::Vec3{dx, 0, 0}), steps);
  }

  // The plank slid off, the crystal in the inventory (its flight over).
  void UncoverAndPickUp() {
    DragPlank(1.85f, 10);
    Seconds(1);
    Tap(kRoom + "/Crystal");
    WaitUntil([&] { return !tutorial_.Since("Show Level003TutorialPower").empty(); }, 3);
  }
  void UseCrystal() { Drag("/UI/Screens/Game/Inventory/Cells/Cell01", kRoom + "/CrystalPlace", 8); }
  std::shared_ptr<PlaySoundTask> SoundTask(const std::string& name) {
    return std::dynamic_pointer_cast<PlaySoundTask>(sounds.Task(name));
  }
};

struct Release {
  float distance;  // from "source", to the right
  bool slides;
};
void PrintTo(const Release& r, std::ostream* os) {
  *os << "let go " << r.distance << (r.slides ? " (slides)" : " (stays)");
}

class Level003Release : public Level003, public ::testing::WithParamInterface<Release> {};

TEST_P(Level003Release, APlankLetGoShortOfHalfAUnitStaysDraggableAndFartherSlidesToTheDestination) {
  StartRoom(false);
  const Release release = GetParam();
  DragPlank(release.distance);
  EXPECT_NEAR(PlankFromSource(), release.distance, 0.02f) << "the plank followed the finger";
  Frames(1);
  if (!release.slides) {
    Seconds(1);
    EXPECT_NEAR(PlankFromSource(), release.distance, 0.02f) << "nothing moves it on";
    EXPECT_TRUE(Plank().Actor()->Touchable());
    EXPECT_FALSE(Crystal().Actor()->Touchable());
    // Dragged again, on past the half unit this time, it slides.
    DragPlank(0.6f);
    Frames(1);
  }
  EXPECT_FALSE(Plank().Actor()->Touchable()) << "untouchable from the release on";
  EXPECT_EQ(Plank().CurrentNode()->name, "destination");
  EXPECT_FALSE(Crystal().Actor()->Touchable()) << "not while the plank slides";
  Seconds(1);
  const DragPathHandler::Node& destination = Plank().GetNodeByName("destination");
  EXPECT_NEAR(Plank().DistanceFromNode(destination), 0, 1e-4f);
  EXPECT_TRUE(Crystal().Actor()->Touchable());

  // A drag back towards the niche moves nothing any more.
  const engine::Vec3 rest = Find(kRoom + "/Plank")->LocalPosition();
  const engine::Vec2 from = ScreenOf(Find(kRoom + "/Plank")->Position());
  Drag(from, from + engine::Vec2{-120, 0});
  Frames(10);
  EXPECT_EQ(Find(kRoom + "/Plank")->LocalPosition(), rest);
}

INSTANTIATE_TEST_SUITE_P(Distances, Level003Release,
                         ::testing::Values(Release{0.49f, false}, Release{0.52f, true}, Release{1.85f, true}),
                         [](const ::testing::TestParamInfo<Release>& named) {
                           return std::string(named.param.slides ? "Slides" : "Stays") + "At" +
                                  std::to_string(static_cast<int>(named.param.distance * 100));
                         });

TEST_F(Level003, TheCrystalCannotBePickedUpBeforeTheSlideHasEnded) {
  StartRoom(false);
  // Covered: a tap there lands on the plank.
  Tap(kRoom + "/Crystal");
  Frames(30);
  EXPECT_FALSE(Crystal().Picked());

  DragPlank(0.52f);  // the slide then takes 0.3 s per unit of the 1.3 left
  Frames(3);
  ASSERT_GT(Plank().DistanceFromNode(Plank().GetNodeByName("destination")), 0.3f) << "still sliding";
  Tap(kRoom + "/Crystal");
  Frames(30);
  EXPECT_FALSE(Crystal().Picked());
  EXPECT_FALSE(Context::Resolve<IInventoryController>()->HasItem("Crystal"));

  Tap(kRoom + "/Crystal");
  Frames(30);
  EXPECT_TRUE(Crystal().Picked());
  EXPECT_TRUE(Context::Resolve<IInventoryController>()->HasItem("Crystal"));
}

// Whether the player closes the power record first or leaves it: the room closes it once.
class Level003PowerRecord : public Level003, public ::testing::WithParamInterface<bool> {};

TEST_P(Level003PowerRecord, WithTutorialsOnTheRoomClosesThePowerRecordOnce1300MsAfterThePickup) {
  const bool playerClosesFirst = GetParam();
  StartRoom(true);
  UncoverAndPickUp();
  TutorialRecord* shown = Find("/UI/Tutorials")->GetComponent<TutorialController>()->ActiveRecord();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Uid(), "Level003TutorialPower");
  if (playerClosesFirst) {
    Frames(5);
    pointer.BackKey();  // straight to the service's layer, not through the recorder
    Frames(1);
    EXPECT_FALSE(Find(Records() + "/RecordPower")->ActiveSelf());
  }
  Seconds(4);
  const auto calls = tutorial_.Since("Show Level003TutorialPower");
  ASSERT_EQ(calls.size(), 2u) << "one show, one close";
  EXPECT_EQ(calls[1].what, "Close");
  const float after = calls[1].time - calls[0].time;
  EXPECT_GE(after, 1.3f - kDt);
  EXPECT_LE(after, 1.3f + 2 * kDt);
  EXPECT_FALSE(Find(Records() + "/RecordPower")->ActiveSelf());
  EXPECT_EQ(Find("/UI/Tutorials")->GetComponent<TutorialController>()->ActiveRecord(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Player, Level003PowerRecord, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& named) {
                           return std::string(named.param ? "ClosesItFirst" : "LeavesItOpen");
                         });

TEST_F(Level003, WithTutorialsOffThePowerRecordNeverShowsAndTheCountdownWaitsForThemToBeOn) {
  StartRoom(false);
  EXPECT_FALSE(Find(Records() + "/RecordPlank")->ActiveSelf());
  UncoverAndPickUp();
  TutorialController* service = Find("/UI/Tutorials")->GetComponent<TutorialController>();
  for (int i = 0; i < 90; ++i) {
    ASSERT_EQ(service->ActiveRecord(), nullptr) << "frame " << i;
    pointer.Frame();
  }
  EXPECT_EQ(tutorial_.Since("Close").size(), 0u) << "no close while the tutorials are off";

  // The countdown has not moved in those three seconds: switched on now, it takes its 1.3 s.
  Preferences().SetTutorialEnabled(true);
  const float on = engine::Time::TimeSinceStart();
  Seconds(1.1f);
  EXPECT_EQ(tutorial_.Since("Close").size(), 0u);
  Seconds(0.5f);
  const auto closes = tutorial_.Since("Close");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_NEAR(closes[0].time - on, 1.3f, 2 * kDt);
}

TEST_F(Level003, TheDragLoopStartsSilentFollowsThePlankAndTakesAtMostFullSpeed) {
  StartRoom(false);
  std::shared_ptr<PlaySoundTask> loop = SoundTask("WoodDragLoop");
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(loop->Source(), nullptr);
  EXPECT_TRUE(loop->SpeedDepended());
  Frames(2);
  EXPECT_EQ(loop->Source()->Volume(), 0) << "silent while nothing moves";

  // A slow drag, 0.4 units (one pixel) a frame: the loop plays at that speed.
  const engine::Vec3 at = Find(kRoom + "/Plank")->Position();
  const float slow = 0.4f * kDt;
  pointer.Press(ScreenOf(at));
  pointer.MoveTo(ScreenOf(at + engine::Vec3{0.12f, 0, 0}));  // past the drag threshold
  for (int i = 1; i <= 8; ++i) pointer.MoveTo(ScreenOf(at + engine::Vec3{0.12f + slow * i, 0, 0}));
  EXPECT_NEAR(loop->Source()->Volume(), 0.4f, 0.05f);

  // Fast, 3 units a second, then held still: full volume, and from the first still frame on the
  // loop fades from full speed, not from the speed reported.
  const float fast = PlankFromSource();
  for (int i = 1; i <= 2; ++i) pointer.MoveTo(ScreenOf(at + engine::Vec3{fast + 0.1f * i, 0, 0}));
  std::vector<float> volumes;
  for (int i = 0; i < 4; ++i) {
    pointer.Frame();
    volumes.push_back(loop->Source()->Volume());
  }
  EXPECT_EQ(volumes[0], 1.0f);
  EXPECT_EQ(std::count(volumes.begin(), volumes.end(), 1.0f), 1) << volumes[1];
  EXPECT_NEAR(volumes[1], 1 - 2 * kDt, 1e-4f);
  EXPECT_LT(volumes[3], volumes[2]);
  pointer.Release();  // short of half a unit: it stays
  ASSERT_LT(PlankFromSource(), 0.5f);
  Seconds(1);
  EXPECT_EQ(loop->Source()->Volume(), 0) << "faded out once the plank stopped";
}

// The first visit also marks every hint stage as it goes and stops the drag loop at the door; the
// second finds the room as new. (The road to the door itself is the sessions'.)
TEST_F(Level003, TheCompletionChainRunsOncePerVisitAndTheSocketTakesNoMore) {
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    StartRoom(false);
    HintsController* hints = HintsController::Default();
    ASSERT_NE(hints, nullptr);
    EXPECT_FALSE(hints->StageCompleted(0));
    UncoverAndPickUp();
    EXPECT_TRUE(hints->StageCompleted(0)) << "DragPlank";
    EXPECT_TRUE(hints->StageCompleted(1)) << "PickupCrystal";
    EXPECT_FALSE(Find(kRoom + "/NicheGlow")->ActiveSelf()) << "the niche goes dark without its crystal";
    Seconds(1);
    UseCrystal();
    EXPECT_TRUE(hints->StageCompleted(2)) << "UseCrystal";
    EXPECT_FALSE(Socket().Touchable());
    WaitUntil([&] { return DialogShown("LevelComplete"); });
    EXPECT_TRUE(Find(kRoom + "/PowerCrystalEffect/PowerCrystalGlow")->ActiveSelf());
    EXPECT_EQ(Find(kRoom + "/Shell/Door")->LocalPosition(), (engine::Vec3{3.6f, -4.9f, 0}));
    for (const auto& task : Find("/Audio")->GetComponent<AudioController>()->ExecutingTasks()) {
      EXPECT_NE(task->Name(), "WoodDragLoop") << "the loop was stopped";
    }
    Seconds(3);
    for (const char* sound : {"ItemPlace", "PowerPlugging", "LevelDoorOpen", "Applauds"}) {
      EXPECT_EQ(sounds.Count(sound), 1) << sound;
    }
    EXPECT_EQ(sounds.Count("WoodDragLoop"), 1);
    EXPECT_FALSE(Context::Resolve<IInventoryController>()->HasItem("Crystal")) << "used up";
    Context::Resolve<IDialogsController>()->CloseDialog("LevelComplete");
    Frames(10);
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

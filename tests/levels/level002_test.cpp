// Room 2 in the real main scene, started through the level list and played by touch: the key,
// the tutorial notes the room waits for, the keyhole lit by the first line, the door.
#include "levels/rooms_001_020/level002.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "core/audio.h"
#include "core/context.h"
#include "core/hints.h"
#include "core/inventory.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/probes.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "engine/ui.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/hints.h"
#include "level_framework/inventory.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/power_view.h"
#include "level_framework/scene_camera_controller.h"
#include "level_framework/tutorial.h"
#include "service_fakes.h"
#include "temp_dir.h"
#include "ui/dialogs_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

using States = Level002Controller::States;

constexpr int kRoom = 2;  // the room's place in the level list, after the comic and room 1
const std::string kLevel = "/LevelContainer/Level002";
const std::string kRecords = "/UI/Tutorials/Container/";
const std::string kFirstCell = "/UI/Screens/Game/Inventory/Cells/Cell01";

// The real sounds, with the names of what was played kept for counting.
class CountingAudio final : public IAudioController {
 public:
  explicit CountingAudio(IAudioController* real) : real_(real) {}
  TaskPtr Play(std::string_view name) override {
    plays.emplace_back(name);
    return real_->Play(name);
  }
  void Stop(std::string_view name) override { real_->Stop(name); }
  void Stop(std::string_view name, bool fadeout) override { real_->Stop(name, fadeout); }
  void ReleaseTask(const TaskPtr& task) override { real_->ReleaseTask(task); }

  int Count(const std::string& name) const { return static_cast<int>(std::count(plays.begin(), plays.end(), name)); }

  std::vector<std::string> plays;

 private:
  IAudioController* real_;
};

class Level002Room : public ::testing::Test {
 protected:
  Level002Room() {
    RegisterGameTypes();
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    Preferences().SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
    audio_.emplace(Context::Resolve<IAudioController>());
    Testing::Replace<IAudioController>(&*audio_);
    Frames(5);
  }

  // Plays the room from the level list, as the levels dialog does, up to the end of the
  // look-around.
  void Enter(bool tutorials, bool sounds = true) {
    Preferences().SetTutorialEnabled(tutorials);
    Preferences().SetSoundsEnabled(sounds);
    const engine::ObjectId before = room_.Id();
    Context::Resolve<ILevelsHelper>()->PlayLevel(kRoom, false);
    Until("the room has started", [this, before] {
      Level002Controller* room = Room();
      return room && room->Id() != before && room->LevelTimerActivated();
    });
    room_ = Room();
    Until("the look-around has ended", [this] { return !Camera().InputLocked() || RecordShown(); });
  }

  Level002Controller* Room() {
    engine::SceneObject* level = engine_.GetScene().Find(kLevel);
    return level ? level->GetComponent<Level002Controller>() : nullptr;
  }
  engine::SceneObject* Find(const std::string& path) {
    engine::SceneObject* object = engine_.GetScene().Find(path);
    if (!object) throw std::runtime_error("no " + path);
    return object;
  }
  IPreferencesController& Preferences() { return *Context::Resolve<IPreferencesController>(); }
  SceneCameraController& Camera() { return *engine_.GetScene().FindObjectOfType<SceneCameraController>(); }
  DialogsController& Dialogs() { return *DialogsController::Default(); }
  TutorialController& Tutorials() { return *engine_.GetScene().FindObjectOfType<TutorialController>(); }
  Entity& Key() { return *Find(kLevel + "/Key")->GetComponent<Entity>(); }
  Actor& Keyhole() { return *Find(kLevel + "/Keyhole")->GetComponent<Actor>(); }
  PowerView& Line(int index) {
    return *Find(kLevel + (index == 0 ? "/Power00" : "/Power01"))->GetComponent<PowerView>();
  }
  InventoryCell& FirstCell() { return *Find(kFirstCell)->GetComponent<InventoryCell>(); }
  bool InState(States state) { return Room()->CurrentStateEquals(state); }
  bool RecordShown(const std::string& name = "") {
    TutorialRecord* record = Tutorials().ActiveRecord();
    return record && record->Owner()->ActiveSelf() && (name.empty() || record->Owner()->Name() == name);
  }

  void Frames(int n) { pointer_.Frames(n); }
  // Frames until `done`, for at most `seconds` of game time.
  void Until(const std::string& what, const std::function<bool()>& done, float seconds = 10) {
    for (int i = 0; i < static_cast<int>(seconds * kFps); ++i) {
      if (done()) return;
      pointer_.Frame();
    }
    if (!done()) throw std::runtime_error("still waiting: " + what);
  }
  engine::Vec2 ScreenOf(const std::string& path) { return engine::Probes::ScreenPointOf(*Find(path)).value(); }
  void Tap(const std::string& path) { pointer_.Tap(ScreenOf(path)); }
  void CloseRecord(const std::string& name) {
    Until(name + " shows", [&] { return RecordShown(name); });
    Frames(10);
    Tap(kRecords + name + "/Panel/CloseButton");
    // The room hears of the close once the dim has gone and the scene takes touches again.
    Until(name + " closes", [&] { return !RecordShown() && !Camera().InputLocked(); });
  }
  // The icon of the first cell dragged onto the keyhole and let go there.
  void DragKeyOntoKeyhole() {
    const engine::Vec2 from = ScreenOf(kFirstCell), to = ScreenOf(kLevel + "/Keyhole");
    pointer_.Press(from);
    for (int i = 1; i <= 8; ++i) pointer_.MoveTo(from + (to - from) * (static_cast<float>(i) / 8));
    pointer_.Release();
  }
  // The key tapped and flown into the bar.
  void PickUpKey() {
    Tap(kLevel + "/Key");
    Until("the key lands in the bar", [this] { return FirstCell().Entity() && !FirstCell().Flight().IsActive(); });
  }
  void WaitForDoor() {
    Until(
        "the level-complete dialog", [this] { return Dialogs().TopDialogName() == "LevelComplete"; }, 15);
  }

  static constexpr int kFps = 30;
  Testing::TempDir data_;
  engine::Engine engine_{engine::EngineOptions{
      .headless = true, .fixedDeltaTime = 1.0f / kFps, .dataDir = data_.path, .assetDir = NOLVEX_ASSET_DIR}};
  engine::PhysicsWorld2D physics_{engine_};
  engine::EventSystem events_{engine_};
  engine::UiSystem ui_{engine_};
  engine::AudioSystem sounds_{engine_, engine::AudioOutput::Silent};  // sounds end, as in the game
  Testing::PointerDriver pointer_{engine_};
  std::optional<CountingAudio> audio_;
  engine::Handle<Level002Controller> room_;  // the visit under way
};

TEST_F(Level002Room, WithTutorialsOnTheRoomWaitsForTheKeyAndItsNoteBeforeTheLineRuns) {
  Enter(true);
  ASSERT_TRUE(RecordShown("RecordKey"));
  EXPECT_FALSE(InState(States::Initial)) << "the room waits in its start state";
  EXPECT_EQ(Line(0).Progress(), 0);
  EXPECT_FALSE(Keyhole().Touchable());

  CloseRecord("RecordKey");
  Frames(30);
  EXPECT_FALSE(InState(States::Initial)) << "still waiting for the key";
  PickUpKey();
  CloseRecord("RecordInfo");
  EXPECT_TRUE(InState(States::Initial));
  Until("the line fills", [this] { return Line(0).Progress() > 0; });
  EXPECT_FALSE(Keyhole().Touchable()) << "dark until the line arrives";

  Until("the keyhole lights", [this] { return InState(States::HandleLockOpened); });
  EXPECT_TRUE(Find(kLevel + "/Keyhole/Powered")->ActiveSelf());
  CloseRecord("RecordLock");
  Until("the keyhole takes keys", [this] { return Keyhole().Touchable(); });
  DragKeyOntoKeyhole();
  EXPECT_EQ(FirstCell().Entity(), nullptr) << "the key stays in the keyhole";
  Until("the last line", [this] { return InState(States::CompleteLevel); });
  WaitForDoor();
  EXPECT_EQ(Context::Resolve<ILevelsController>()->GetLevelState(kRoom), LevelState::RESOLVED);
  HintsController* hints = HintsController::Default();
  EXPECT_TRUE(hints->StageCompleted(0) && hints->StageCompleted(1)) << "the key's and the keyhole's stages";
}

TEST_F(Level002Room, WithTutorialsOffTheLineRunsRightAfterTheLookAroundAndNoNoteShows) {
  Enter(false);
  EXPECT_TRUE(InState(States::Initial)) << "on the look-around's last frame";
  EXPECT_FALSE(RecordShown());
  PickUpKey();
  Until("the keyhole takes keys", [this] { return Keyhole().Touchable(); });
  EXPECT_FALSE(RecordShown());
  DragKeyOntoKeyhole();
  WaitForDoor();
  EXPECT_EQ(Context::Resolve<ILevelsController>()->GetLevelState(kRoom), LevelState::RESOLVED);
}

// The key's own stage always counts its pickup; the room counts it too only once its line runs,
// which with tutorials on is after the key is already held.
TEST_F(Level002Room, TheRoomCountsThePickupOnlyWhenItsHandlerWasSetInTime) {
  const struct {
    bool tutorials;
    std::vector<std::string> stages;
  } cases[] = {{true, {"PickupKey", "UseKey"}}, {false, {"PickupKey", "PickupKey", "UseKey"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tutorials ? "tutorials on" : "tutorials off");
    Testing::RecordingHints hints;
    Testing::Replace<IHintsController>(&hints);
    Enter(c.tutorials);
    if (c.tutorials) CloseRecord("RecordKey");
    PickUpKey();
    if (c.tutorials) CloseRecord("RecordInfo");
    Until("the keyhole takes keys", [this] { return Keyhole().Touchable(); });
    if (c.tutorials) CloseRecord("RecordLock");
    DragKeyOntoKeyhole();
    EXPECT_EQ(hints.completed, c.stages);
    WaitForDoor();
    Dialogs().CloseDialog("LevelComplete");
    Frames(30);
  }
}

// A description tapped open while the line fills hides the lock's note; the room closes it for
// the note only with tutorials on, and only while it is the dialog in front.
TEST_F(Level002Room, TheItemDescriptionClosesForTheLockNoteOnlyWithTutorialsOnAndInFront) {
  const struct {
    const char* name;
    bool tutorials;
    bool pauseOverIt;
    bool closed;
  } cases[] = {
      {"tutorials on", true, false, true},
      {"tutorials off", false, false, false},
      {"pause dialog in front", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(c.tutorials);
    if (c.tutorials) CloseRecord("RecordKey");
    PickUpKey();
    if (c.tutorials) CloseRecord("RecordInfo");
    Line(0).SetSpeed(1);  // time to read
    Tap(kFirstCell);
    Until("the description opens",
          [this] { return Dialogs().TopDialogName() == "EntityDescription" && !Dialogs().Busy(); });
    if (c.pauseOverIt) {
      Dialogs().ShowDialog("Pause", false);
      Until("the pause dialog opens", [this] { return Dialogs().TopDialogName() == "Pause" && !Dialogs().Busy(); });
    }
    ASSERT_TRUE(InState(States::Initial)) << "the line must still be filling";
    Until(
        "the keyhole lights", [this] { return InState(States::HandleLockOpened); }, 15);
    Frames(30);
    if (c.pauseOverIt) {
      Dialogs().CloseDialog("Pause");
      Until("the pause dialog closes", [this] { return Dialogs().TopDialogName() != "Pause" && !Dialogs().Busy(); });
    }
    EXPECT_EQ(Dialogs().TopDialogName(), c.closed ? "" : "EntityDescription");
    // A note never covers a dialog: behind the description still open it waits for its close.
    EXPECT_EQ(RecordShown("RecordLock"), c.tutorials && c.closed);
    if (!c.closed) {
      Dialogs().CloseDialog("EntityDescription");
      if (c.tutorials) Until("the lock note follows the dialog", [this] { return RecordShown("RecordLock"); });
    }
    if (c.tutorials) CloseRecord("RecordLock");
    Frames(30);
  }
}

TEST_F(Level002Room, TheKeyholeTakesTheKeyOnlyOnceLit) {
  Enter(false);
  PickUpKey();
  Line(0).SetSpeed(1);
  ASSERT_TRUE(InState(States::Initial));
  DragKeyOntoKeyhole();
  Frames(5);
  EXPECT_EQ(FirstCell().Entity(), &Key()) << "refused while dark";
  EXPECT_EQ(audio_->Count("LockSmallOpen"), 0);

  Until(
      "the keyhole lights", [this] { return InState(States::HandleLockOpened); }, 15);
  DragKeyOntoKeyhole();
  EXPECT_EQ(FirstCell().Entity(), &Key()) << "refused while the light still fades in";
  Until("the keyhole takes keys", [this] { return Keyhole().Touchable(); });
  DragKeyOntoKeyhole();
  EXPECT_EQ(FirstCell().Entity(), nullptr);
  EXPECT_EQ(audio_->Count("LockSmallOpen"), 1);
}

TEST_F(Level002Room, TheRoomGoesOnToItsDoorWithSoundsOff) {
  for (bool tutorials : {false, true}) {
    SCOPED_TRACE(tutorials ? "tutorials on" : "tutorials off");
    Enter(tutorials, /*sounds=*/false);
    if (tutorials) CloseRecord("RecordKey");
    PickUpKey();
    if (tutorials) CloseRecord("RecordInfo");
    Until("the keyhole takes keys", [this] { return Keyhole().Touchable(); });
    if (tutorials) CloseRecord("RecordLock");
    DragKeyOntoKeyhole();
    WaitForDoor();
    Dialogs().CloseDialog("LevelComplete");
    Frames(30);
  }
}

TEST_F(Level002Room, TheDoorOpensOncePerVisit) {
  for (int visit = 1; visit <= 2; ++visit) {
    SCOPED_TRACE(visit);
    Enter(false);
    PickUpKey();
    Until("the keyhole takes keys", [this] { return Keyhole().Touchable(); });
    DragKeyOntoKeyhole();
    WaitForDoor();
    EXPECT_FALSE(Keyhole().Touchable()) << "no second key";
    Frames(3 * kFps);
    EXPECT_EQ(audio_->Count("LockSmallOpen"), visit);
    EXPECT_EQ(audio_->Count("LockBigOpen"), visit);
    EXPECT_EQ(audio_->Count("LevelDoorOpen"), visit);
    Dialogs().CloseDialog("LevelComplete");
    Frames(30);
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

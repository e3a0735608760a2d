// The "succeed once" piece that every board reports through, on its own: a popup service whose
// close the test ends by hand, and the sound service as a recorder.
#include "level_framework/puzzle_success.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/core_scene.h"
#include "core/popups.h"
#include "core/tasks.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

// Drives PuzzleSuccess through a report, a popup close and the late handler, and checks the order
// in which they happen. Handlers, the sound recorder and the popup fake append to one trace, so a
// single comparison covers both which calls ran and their sequence. Closing hands out a task over
// a routine that yields forever, so it ends only when a test completes it. That lets a test look
// at the state while the close is still pending, or destroy the piece before it ends.
engine::Routine Never() {
  for (;;) co_yield nullptr;
}

// Each close is a task the test completes when it wants the popup gone.
class HeldPopups final : public IPopupsController {
 public:
  Popup* ActivePopup() override { return nullptr; }
  bool ShowingPopup() override { return false; }
  TaskPtr ShowPopup(Popup*) override { return AsyncTask::Create(Never()); }
  TaskPtr ClosePopup() override {
    if (note) note("close");
    // The same task is kept here and returned, so completing the stored one ends the close the
    // caller is waiting on.
    closes.push_back(AsyncTask::Create(Never()));
    return closes.back();
  }
  void Reset() override {}
  void TriggerShowHint() override {}

  std::vector<TaskPtr> closes;
  Testing::NoteCallback note;
};

struct Bench {
  Bench() {
    sounds.note = [this](const std::string& name) { trace.push_back("sound " + name); };
    popups.note = [this](const std::string& call) { trace.push_back(call); };
    // Members are built before this body runs, so the piece already exists when the recorder goes
    // in. It has to look the sound service up when it reports, or the trace would hold no sound.
    Testing::Replace<IAudioController>(&sounds);
    success->OnSuccess(
        [this] { trace.push_back(std::string("success, complete ") + (success->Complete() ? "yes" : "no")); });
    success->OnSuccessLate([this] { trace.push_back("late"); });
  }
  CoreTests::LogCapture log;  // the registry's start-up misses services this bench leaves out
  CoreTests::CoreScene core;
  std::vector<std::string> trace;
  Testing::RecordingSounds sounds;
  HeldPopups popups;
  // Declared last and so destroyed first, while the trace and popups its handlers and pending
  // close refer to are still alive.
  std::unique_ptr<PuzzleSuccess> success = std::make_unique<PuzzleSuccess>();
};

TEST(PuzzleSuccessTest, AnEmptyHandlerIsRefusedAndTheOneBeforeStays) {
  Bench b;
  for (auto setter : {&PuzzleSuccess::OnSuccess, &PuzzleSuccess::OnSuccessLate}) {
    try {
      ((*b.success).*setter)(nullptr);
      ADD_FAILURE() << "an empty handler was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Handler can't be null");
    }
  }
  EXPECT_TRUE(b.success->ReportAndClose(b.popups));
  b.popups.closes.at(0)->Complete();
  // The bench's own two entries show that each refused null left the earlier handler in place.
  EXPECT_EQ(b.trace, (std::vector<std::string>{"success, complete yes", "sound PuzzleSolved", "close", "late"}));
}

TEST(PuzzleSuccessTest, CompleteBeforeTheHandlerThenSoundAndCloseAndTheLateHandlerOnlyWhenTheCloseEnds) {
  Bench b;
  EXPECT_FALSE(b.success->Complete());
  EXPECT_TRUE(b.success->ReportAndClose(b.popups));
  // The "yes" means completion is set before the handler runs; "late" is absent because the close
  // is still held.
  EXPECT_EQ(b.trace, (std::vector<std::string>{"success, complete yes", "sound PuzzleSolved", "close"}));
  b.popups.closes.at(0)->Complete();
  EXPECT_EQ(b.trace.back(), "late");
  EXPECT_TRUE(b.success->Complete());
}

TEST(PuzzleSuccessTest, ASecondReportAndOneFromInsideTheHandlerRunNothing) {
  Bench b;
  int reentered = 0;
  b.success->OnSuccess([&] {
    b.trace.push_back("success");
    // An accepted nested call would add 1, so a sum of 0 means both were refused.
    reentered += b.success->ReportAndClose(b.popups) ? 1 : 0;
    reentered += b.success->Report() ? 1 : 0;
  });
  EXPECT_TRUE(b.success->ReportAndClose(b.popups));
  EXPECT_FALSE(b.success->ReportAndClose(b.popups));
  EXPECT_FALSE(b.success->Report());
  EXPECT_EQ(reentered, 0);
  ASSERT_EQ(b.popups.closes.size(), 1u) << "one close";
  b.popups.closes[0]->Complete();
  EXPECT_EQ(b.trace, (std::vector<std::string>{"success", "sound PuzzleSolved", "close", "late"}));
  EXPECT_EQ(b.sounds.plays, (std::vector<std::string>{"PuzzleSolved"}));
}

TEST(PuzzleSuccessTest, TheLateHandlerSetWhenTheCloseEndsRunsAndNoneOnceThePieceIsGone) {
  Bench b;
  // Replaces the bench's late handler in the middle of the report, so a copy taken before the
  // success handler ran would trace "late" instead.
  b.success->OnSuccess([&] { b.success->OnSuccessLate([&] { b.trace.push_back("late, set by the handler"); }); });
  ASSERT_TRUE(b.success->ReportAndClose(b.popups));
  b.popups.closes.at(0)->Complete();
  EXPECT_EQ(b.trace.back(), "late, set by the handler");

  Bench gone;
  ASSERT_TRUE(gone.success->ReportAndClose(gone.popups));
  gone.success.reset();  // the board destroyed while its popup closes
  gone.popups.closes.at(0)->Complete();
  EXPECT_EQ(gone.trace.back(), "close");
}

TEST(PuzzleSuccessTest, AReportWithoutCloseRunsTheHandlerOnlyAndAThrowingHandlerStillCounts) {
  Bench b;
  EXPECT_TRUE(b.success->Report());
  EXPECT_EQ(b.trace, (std::vector<std::string>{"success, complete yes"})) << "no sound, no close";
  EXPECT_TRUE(b.popups.closes.empty());

  Bench thrown;
  thrown.success->OnSuccess([] { throw std::runtime_error("room fault"); });
  EXPECT_THROW(thrown.success->ReportAndClose(thrown.popups), std::runtime_error);
  EXPECT_TRUE(thrown.success->Complete());
  // The exception reaches the caller but doesn't undo completion, so a retry returns false without
  // calling the handler again.
  EXPECT_FALSE(thrown.success->ReportAndClose(thrown.popups)) << "never reported twice";
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

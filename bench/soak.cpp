// A random-touch session over every level of the main scene's list, headless with a fixed step:
// seeded taps, drags, long presses and back keys at random screen points, now and then at an
// object that takes touches so that rooms get played, not only walls. Each listed level is
// started in turn (the list's own start, as a tap on its button does), a level switch every few
// thousand touches, with crystals given so that hints can be bought. It counts touches, error
// log lines, exceptions escaping a frame and hangs, prints a summary and exits 1 when any of
// them happened or a listed level was never played (2 for bad options).
//
//   nolvex_soak [--seed N] [--touches N] [--switch-every N] [--hang-seconds S] [--draw-every N]
//             [--trace-from N]
//
// --switch-every 0 shares the touches out over every listed level (a short run that must still
// play them all). A hang is a frame that runs longer than --hang-seconds of wall time (the watchdog aborts the
// process so a sanitizer build prints where it was), game time that stops while frames go on, or
// a level start or transition cover that stays for a minute of game time.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/context.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "engine/activity.h"
#include "engine/event_system.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/probes.h"
#include "engine/renderer.h"
#include "engine/scene_data.h"
#include "game_rig.h"
#include "level_framework/level_controller.h"
#include "level_framework/levels_helper.h"
#include "level_framework/pointer_driver.h"
#include "ui/dialogs_controller.h"
#include "ui/screens_controller.h"

using namespace BriskoGames::NolvexProject;

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kStep = 1.0f / 30;
constexpr float kStallGameSeconds = 60;  // a level start or a shown cover longer than this is stuck
constexpr int kStalledClockFrames = 30;  // frames in a row without game time passing
constexpr int kMaxReported = 20;         // error lines quoted in the summary
constexpr int kCrystalsFloor = 200;
constexpr long kProgressEvery = 1000;    // touches between progress lines
constexpr long kRetrySwitchAfter = 100;  // touches, when what was open would not close

struct Settings {
  uint64_t seed = 1;
  long touches = 100000;
  long switchEvery = 3000;  // 0: the touches shared out over every listed level
  double hangSeconds = 60;
  int drawEvery = 60;   // frames between headless draws (most of the cost), 0: none
  long traceFrom = -1;  // from this touch on, each touch and the state after it go to standard error
};

bool ParseSettings(int argc, char** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || i + 1 >= argc) return false;
    char* end = nullptr;
    const char* value = argv[++i];
    const double number = std::strtod(value, &end);
    if (end == value || *end != '\0' || number < 0) return false;
    if (arg == "--seed")
      s.seed = std::strtoull(value, nullptr, 10);
    else if (arg == "--touches")
      s.touches = static_cast<long>(number);
    else if (arg == "--switch-every")
      s.switchEvery = static_cast<long>(number);
    else if (arg == "--hang-seconds")
      s.hangSeconds = std::max(1.0, number);
    else if (arg == "--draw-every")
      s.drawEvery = static_cast<int>(number);
    else if (arg == "--trace-from")
      s.traceFrom = static_cast<long>(number);
    else
      return false;
  }
  return true;
}

// Aborts the process from the main thread when one frame runs too long: the abort's report then
// shows where the frame was stuck.
class Watchdog {
 public:
  Watchdog(double limitSeconds, const long& touch) : limit_(limitSeconds), touch_(touch), main_(pthread_self()) {
    thread_ = std::thread([this] { Watch(); });
  }
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  void FrameStarts() { frameStart_ = Now(); }
  void FrameEnds() { frameStart_ = 0; }

 private:
  static double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }
  void Watch() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const double start = frameStart_;
      if (start > 0 && Now() - start > limit_) {
        std::fprintf(stderr, "nolvex_soak: HANG: a frame at touch %ld has run for %.0f s\n", touch_, Now() - start);
        std::fflush(stderr);
        pthread_kill(main_, SIGABRT);
        return;
      }
    }
  }

  double limit_;
  const long& touch_;
  pthread_t main_;
  std::atomic<double> frameStart_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Soak {
 public:
  explicit Soak(const Settings& settings)
      : settings_(settings),
        random_(settings.seed),
        data_(std::filesystem::temp_directory_path() /
              ("nolvex_soak_" + std::to_string(settings.seed) + "_" + std::to_string(getpid()))),
        watchdog_(settings.hangSeconds, touch_) {
    std::filesystem::remove_all(data_);
    std::filesystem::create_directories(data_);
    sink_ = engine::Log::AddSink([this](const engine::LogEntry& entry) { Heard(entry); });
    engine::Log::SetMinimumEchoLevel(engine::LogLevel::Error);
    engine::Activity::SetOpener([this](const std::string&) { return ++opened_, true; });
    engine::Activity::SetMoveToBackHandler([this] { backgroundDue_ = true; });
  }
  ~Soak() {
    game_.reset();
    engine::Activity::SetOpener(nullptr);
    engine::Activity::SetMoveToBackHandler(nullptr);
    engine::Log::RemoveSink(sink_);
    std::error_code ec;
    std::filesystem::remove_all(data_, ec);
  }

  int Run() {
    const auto start = Clock::now();
    StartGame();
    int next = 0;
    long untilSwitch = 0;
    // A short run still plays every level, however long the list grows: twice round the list,
    // and a switch that was put off tried again soon.
    const long switchEvery =
        settings_.switchEvery > 0 ? settings_.switchEvery : std::max(1L, settings_.touches / (2L * levelCount_));
    const long retryAfter = std::clamp(switchEvery / 4, 1L, kRetrySwitchAfter);
    while (touch_ < settings_.touches && !stopped_) {
      if (untilSwitch <= 0) {
        if (StartLevel(next)) {
          next = (next + 1) % levelCount_;
          untilSwitch = switchEvery;
        } else {
          untilSwitch = retryAfter;
        }
      }
      RandomTouch();
      if (settings_.traceFrom >= 0 && touch_ >= settings_.traceFrom) Trace();
      if (++touch_ % kProgressEvery == 0) Progress();
      --untilSwitch;
      if (game_->engine.QuitRequested()) Restart();
    }
    Frames(30);
    return Summary(std::chrono::duration<double>(Clock::now() - start).count());
  }

 private:
  struct Game {
    explicit Game(const engine::EngineOptions& options) : rig(options) {}

    std::unique_ptr<engine::Renderer> renderer = engine::Renderer::CreateHeadless(540, 960);  // outlives the UI
    bench::GameRig rig;
    engine::Engine& engine = rig.engine;
    Testing::PointerDriver pointer{engine};
  };

  void Heard(const engine::LogEntry& entry) {
    if (entry.level == engine::LogLevel::Warning &&
        (static_cast<int>(warnings_.size()) < kMaxReported || warnings_.contains(entry.text)))
      ++warnings_[entry.text];
    if (entry.level == engine::LogLevel::Warning) ++warningLines_;
    if (entry.level != engine::LogLevel::Error) return;
    ++errors_;
    if (entry.text.starts_with("exception in")) ++caught_;
    if (static_cast<int>(reported_.size()) < kMaxReported)
      reported_.push_back("touch " + std::to_string(touch_) + ", level " + std::to_string(CurrentLevel()) + ": " +
                          entry.text);
  }

  // The game as the executable starts it, on the data folder a previous run left.
  void StartGame() {
    game_.reset();
    engine::SceneData::ClearCache();
    game_ = std::make_unique<Game>(engine::EngineOptions{.headless = true,
                                                         .fixedDeltaTime = kStep,
                                                         .seed = settings_.seed,
                                                         .seedGiven = true,
                                                         .dataDir = data_,
                                                         .assetDir = NOLVEX_ASSET_DIR});
    game_->rig.ui.Attach(*game_->renderer);
    Frames(60);
    // A first start asks for the privacy agreement; a player taps "agree" before anything else.
    engine::SceneObject* agree = game_->engine.GetScene().Find("/UI/Dialogs/PrivacyPolicy/Panel/AgreeButton");
    if (agree && agree->ActiveInHierarchy()) {
      if (const auto at = engine::Probes::ScreenPointOf(*agree)) Frame([&] { game_->pointer.Tap(*at); });
      Frames(30);
    }
    levelCount_ = Context::Resolve<ILevelsController>()->TotalLevelsCount();
    Frames(10);
  }

  void Restart() {
    ++restarts_;
    StartGame();
  }

  int CurrentLevel() const {
    if (!game_ || !Context::Instance()) return -1;
    ILevelsController* levels = Context::Resolve<ILevelsController>();
    return levels ? levels->CurrentLevelId() : -1;
  }
  bool LevelRunning() const {
    const auto* level = game_->engine.GetScene().FindObjectOfType<LevelController>();
    return level && level->LevelTimerActivated();
  }

  // Closes what is open with the back key, as a player leaving a room would, then starts the
  // level. False when a dialog or start would not go away: the switch is tried again later.
  bool StartLevel(int id) {
    for (int i = 0; i < 20 && !Settled(); ++i) {
      // A solved room's dialog takes no back key: a player goes on with "Next room" (and backs
      // out of the full-screen ad that may come first).
      if (TapIfShown("/UI/Dialogs/LevelComplete/Panel/ContinueButton")) {
        Frames(20);
        if (Settled()) break;
      }
      game_->pointer.BackKey();
      Frames(20);
    }
    if (!Settled()) {
      ++deferred_[Unsettled()];
      return false;
    }
    IPreferencesController* preferences = Context::Resolve<IPreferencesController>();
    if (preferences->CrystalsBalance() < kCrystalsFloor) AddCrystals(*preferences, 500);
    Context::Resolve<ILevelsHelper>()->PlayLevel(id, false);
    ++switches_;
    return true;
  }
  bool TapIfShown(const char* path) {
    engine::SceneObject* button = game_->engine.GetScene().Find(path);
    if (!button || !button->ActiveInHierarchy()) return false;
    const auto at = engine::Probes::ScreenPointOf(*button);
    if (!at) return false;
    Frame([&] { game_->pointer.Tap(*at); });
    return true;
  }
  bool Settled() const { return Unsettled().empty(); }
  // What keeps a level from being started now; empty when nothing does.
  std::string Unsettled() const {
    DialogsController* dialogs = DialogsController::Default();
    auto* helper = game_->engine.GetScene().FindObjectOfType<LevelsHelper>();
    IPopupsController* popups = Context::Resolve<IPopupsController>();
    if (!dialogs) return "no dialogs";
    if (!dialogs->TopDialogName().empty()) return "dialog " + dialogs->TopDialogName();
    if (dialogs->Busy()) return "dialogs busy";
    if (helper && helper->Starting()) return "a level start";
    if (popups && popups->ShowingPopup()) return "a close-up";
    return "";
  }

  int Uniform(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }
  float Real(float from, float to) { return std::uniform_real_distribution<float>(from, to)(random_); }

  // Where a touch lands: two times in five at an object that takes touches (a button, a room
  // object), a little off its middle; else anywhere on the screen.
  engine::Vec2 Point() {
    const float w = static_cast<float>(game_->engine.ScreenWidth()),
                h = static_cast<float>(game_->engine.ScreenHeight());
    if (Uniform(0, 4) < 2) {
      const std::vector<engine::Vec2> targets = Targets(w, h);
      if (!targets.empty()) {
        const engine::Vec2 at = targets[Uniform(0, static_cast<int>(targets.size()) - 1)];
        return {std::clamp(at.x + Real(-12, 12), 0.0f, w - 1), std::clamp(at.y + Real(-12, 12), 0.0f, h - 1)};
      }
    }
    return {Real(0, w - 1), Real(0, h - 1)};
  }
  std::vector<engine::Vec2> Targets(float w, float h) const {
    std::vector<engine::Vec2> out;
    // A full-screen ad takes every touch until its close button is pressed.
    const engine::AdsSdk& ads = game_->rig.ads;
    if (ads.FullScreenAdShowing()) {
      const engine::Rect close = ads.CloseButtonRect();
      if (ads.CloseButtonVisible()) out.push_back({close.x + close.width / 2, close.y + close.height / 2});
      return out;
    }
    engine::SceneObject* root = game_->engine.GetScene().Root();
    auto add = [&](const engine::Component* c) {
      const auto at = engine::Probes::ScreenPointOf(*c->Owner());
      if (at && at->x >= 0 && at->y >= 0 && at->x < w && at->y < h) out.push_back(*at);
    };
    for (auto* c : root->GetComponentsInChildren<engine::IPointerClickHandler>())
      add(dynamic_cast<engine::Component*>(c));
    for (auto* c : root->GetComponentsInChildren<engine::IPointerDownHandler>())
      add(dynamic_cast<engine::Component*>(c));
    for (auto* c : root->GetComponentsInChildren<engine::IBeginDragHandler>()) add(dynamic_cast<engine::Component*>(c));
    for (auto* c : root->GetComponentsInChildren<engine::Collider2D>()) add(c);
    return out;
  }

  void RandomTouch() {
    Testing::PointerDriver& pointer = game_->pointer;
    const int kind = Uniform(0, 99);
    if (kind < 6) {
      ++kinds_[lastKind_ = "back keys"];
      Frame([&] { pointer.BackKey(); });
      Frames(Uniform(2, 12));
      return;
    }
    const engine::Vec2 from = lastPoint_ = Point();
    Frame([&] { pointer.Press(from); });
    if (kind < 60) {
      ++kinds_[lastKind_ = "taps"];
    } else if (kind < 88) {
      ++kinds_[lastKind_ = "drags"];
      const engine::Vec2 to = Uniform(0, 1) ? Point() : from + engine::Vec2{Real(-200, 200), Real(-200, 200)};
      const int steps = Uniform(2, 10);
      for (int i = 1; i <= steps; ++i)
        Frame([&] { pointer.MoveTo(from + (to - from) * (static_cast<float>(i) / steps)); });
    } else {
      ++kinds_[lastKind_ = "long presses"];
      Frames(Uniform(15, 30));
    }
    Frame([&] { pointer.Release(); });
    Frames(Uniform(0, 6));
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame([this] { game_->pointer.Frame(); });
  }
  // One frame with its checks: an escaping exception stops the run, the clock must move, and a
  // level start or the transition cover must not stay for a minute.
  template <class F>
  void Frame(F&& run) {
    if (stopped_) return;
    engine::Engine& engine = game_->engine;
    const float before = engine.Clock().time;
    watchdog_.FrameStarts();
    try {
      run();
      if (backgroundDue_) {
        backgroundDue_ = false;
        ++backgrounded_;
        engine.NotifyFocus(false);
        engine.NotifyPause(true);
        engine.NotifyPause(false);
        engine.NotifyFocus(true);
      }
      if (settings_.drawEvery > 0 && engine.Clock().frameCount % settings_.drawEvery == 0)
        game_->renderer->DrawFrame(engine.GetScene());
    } catch (const std::exception& e) {
      Crash(e.what());
    } catch (...) {
      Crash("unknown exception");
    }
    watchdog_.FrameEnds();
    ++frames_;
    CheckProgress(before);
  }
  void Crash(const std::string& what) {
    ++crashes_;
    stopped_ = true;
    std::fprintf(stderr, "nolvex_soak: CRASH at touch %ld (level %d, seed %llu): an exception escaped a frame: %s\n",
                 touch_, CurrentLevel(), static_cast<unsigned long long>(settings_.seed), what.c_str());
  }
  void CheckProgress(float before) {
    engine::Engine& engine = game_->engine;
    stalledClock_ = engine.Clock().time > before ? 0 : stalledClock_ + 1;
    if (stalledClock_ == kStalledClockFrames)
      Hang("game time has stood still for " + std::to_string(stalledClock_) + " frames");
    const int level = CurrentLevel();
    if (level >= 0 && LevelRunning()) {
      ++framesIn_[level];
      covered_[level] = true;
    }
    auto* helper = engine.GetScene().FindObjectOfType<LevelsHelper>();
    engine::SceneObject* cover = engine.GetScene().Find("/UI/HoverGates");
    const bool waiting = (helper && helper->Starting()) || (cover && cover->ActiveInHierarchy());
    waitingFor_ = waiting ? waitingFor_ + kStep : 0;
    if (!waiting) waitReported_ = false;
    if (waitingFor_ >= kStallGameSeconds && !waitReported_) {
      waitReported_ = true;
      Hang(std::string(helper && helper->Starting() ? "a level start" : "the transition cover") +
           " has stayed for a minute of game time");
    }
  }
  void Trace() const {
    auto* screens = game_->engine.GetScene().FindObjectOfType<ScreensController>();
    engine::SceneObject* cover = game_->engine.GetScene().Find("/UI/HoverGates");
    const std::string unsettled = Unsettled();
    std::fprintf(
        stderr, "touch %ld: %s at (%.0f, %.0f), frame %lld: level %d%s, screen %s, cover %s, %s\n", touch_,
        lastKind_.c_str(), lastPoint_.x, lastPoint_.y, static_cast<long long>(game_->engine.Clock().frameCount),
        CurrentLevel(), LevelRunning() ? " running" : "", screens ? screens->CurrentScreenName().c_str() : "none",
        cover && cover->ActiveInHierarchy() ? "shown" : "off", unsettled.empty() ? "nothing open" : unsettled.c_str());
  }

  void Hang(const std::string& what) {
    ++hangs_;
    auto* screens = game_->engine.GetScene().FindObjectOfType<ScreensController>();
    const std::string unsettled = Unsettled();
    std::fprintf(stderr, "nolvex_soak: HANG at touch %ld (level %d, seed %llu): %s (screen %s, %s)\n", touch_,
                 CurrentLevel(), static_cast<unsigned long long>(settings_.seed), what.c_str(),
                 screens ? screens->CurrentScreenName().c_str() : "none",
                 unsettled.empty() ? "nothing open" : unsettled.c_str());
  }

  void Progress() const {
    std::printf(
        "nolvex_soak seed %llu: %ld touches, %ld frames, %zu levels covered, %d crashes, %d hangs, %d error lines\n",
        static_cast<unsigned long long>(settings_.seed), touch_, frames_, covered_.size(), crashes_, hangs_, errors_);
    std::fflush(stdout);
  }

  int Summary(double seconds) {
    std::printf("nolvex_soak seed %llu: %ld touches (", static_cast<unsigned long long>(settings_.seed), touch_);
    bool first = true;
    for (const auto& [kind, count] : kinds_) {
      std::printf("%s%ld %s", first ? "" : ", ", count, kind.c_str());
      first = false;
    }
    std::printf("), %ld frames in %.0f s\n", frames_, seconds);
    std::printf("  levels covered: %zu of %d (frames played in each:", covered_.size(), levelCount_);
    for (const auto& [level, count] : framesIn_) std::printf(" %d:%ld", level, count);
    std::printf("), level starts %d, restarts after a quit %d, sent to the background %d, addresses opened %d\n",
                switches_, restarts_, backgrounded_, opened_);
    std::printf("  crashes %d, hangs %d, error lines %d (exceptions caught in callbacks %d), warning lines %d\n",
                crashes_, hangs_, errors_, caught_, warningLines_);
    for (const auto& [what, count] : deferred_) std::printf("  level switch put off x%d: %s\n", count, what.c_str());
    for (const std::string& line : reported_) std::printf("  error: %s\n", line.c_str());
    for (const auto& [text, count] : warnings_) std::printf("  warning x%d: %s\n", count, text.c_str());
    const bool clean = crashes_ == 0 && hangs_ == 0 && errors_ == 0 && static_cast<int>(covered_.size()) == levelCount_;
    std::printf("  %s\n", clean ? "clean" : "FAULTS FOUND");
    return clean ? 0 : 1;
  }

  Settings settings_;
  std::mt19937_64 random_;
  std::filesystem::path data_;
  long touch_ = 0;
  Watchdog watchdog_;
  std::unique_ptr<Game> game_;
  int sink_ = 0;
  int levelCount_ = 0;
  long frames_ = 0;
  int switches_ = 0, restarts_ = 0, backgrounded_ = 0, opened_ = 0;
  int crashes_ = 0, hangs_ = 0, errors_ = 0, caught_ = 0, warningLines_ = 0;
  bool stopped_ = false, backgroundDue_ = false, waitReported_ = false;
  int stalledClock_ = 0;
  float waitingFor_ = 0;
  std::map<std::string, long> kinds_;
  std::string lastKind_;
  engine::Vec2 lastPoint_;
  std::map<int, long> framesIn_;
  std::map<int, bool> covered_;
  std::map<std::string, int> warnings_;
  std::map<std::string, int> deferred_;  // level switches put off, by what was in the way
  std::vector<std::string> reported_;
};

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ParseSettings(argc, argv, settings)) {
    std::fprintf(stderr,
                 "usage: nolvex_soak [--seed N] [--touches N] [--switch-every N] [--hang-seconds S] [--draw-every N] "
                 "[--trace-from N]\n");
    return 2;
  }
  Soak soak(settings);
  return soak.Run();
}

#pragma once
// Stand-ins for the game's services, registered in place of the real ones, and view transitions
// that a test holds or lets run. Each records what it is asked; `note`, when set, also hears every
// entry, for a test that keeps one trace across services (and prefixes the entries as it likes).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/action.h"
#include "core/audio.h"
#include "core/context.h"
#include "core/events.h"
#include "core/hints.h"
#include "core/interface.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "core/tasks.h"
#include "core/translations.h"
#include "core/type_names.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/time.h"
#include "level_framework/popup.h"
#include "level_framework/view.h"
#include "level_framework/view_actions.h"

namespace BriskoGames::NolvexProject::Testing {

using NoteCallback = std::function<void(const std::string& entry)>;

// A service in place of whatever the start-up table registered under T.
template <class T>
void Replace(T* service) {
  const auto& keys = Context::Instance()->RegisteredKeys();
  if (std::find(keys.begin(), keys.end(), FullTypeName<T>()) != keys.end()) Context::Remove<T>();
  Context::Set<T>(service);
}

inline engine::Routine Silence() {
  co_return;
}

// ---- the shell ----

// The shell's back-key layer stack: pops only its top, asks only its top.
class LayerStack final : public IInterfaceController {
 public:
  void RegisterPopup(IInterfacePopup* popup) override { layers.push_back(popup); }
  void RemovePopup(IInterfacePopup* popup) override {
    ++removes;
    if (!layers.empty() && layers.back() == popup) layers.pop_back();
  }
  void HidePopup(InterfaceTriggerType triggerType) override {
    triggers.push_back(triggerType);
    if (!layers.empty() && layers.back()->SupportTriggerType(triggerType)) layers.back()->HidePopup();
  }

  std::vector<IInterfacePopup*> layers;
  std::vector<InterfaceTriggerType> triggers;  // every one asked, taken or not
  int removes = 0;
};

// A layer that is not a dialog (a popup, a tutorial record, a talking character): closable by the
// triggers it is given, counting the requests.
class FakeLayer final : public IInterfacePopup {
 public:
  explicit FakeLayer(std::vector<InterfaceTriggerType> triggers) : _triggers(std::move(triggers)) {}

  void HidePopup() override {
    ++hides;
    if (onHide) onHide();
  }
  bool SupportTriggerType(InterfaceTriggerType triggerType) override {
    return std::find(_triggers.begin(), _triggers.end(), triggerType) != _triggers.end();
  }

  int hides = 0;
  std::function<void()> onHide;

 private:
  std::vector<InterfaceTriggerType> _triggers;
};

// Opens nothing: records the requests ("Shop", "Hint waiting") and the closes; busy and visible
// answer what the test sets.
class RecordingDialogs final : public IDialogsController {
 public:
  TaskPtr ShowDialog(const std::string& name, bool waitForOtherClose) override {
    shown.push_back(name + (waitForOtherClose ? " waiting" : ""));
    if (note) note(shown.back());
    return nullptr;
  }
  TaskPtr CloseDialog(const std::string& name) override {
    closed.push_back(name);
    return nullptr;
  }
  bool DialogOpened(const std::string&) override { return false; }
  bool Busy() const override { return busy; }
  bool AnyDialogVisible() const override { return visible; }

  std::vector<std::string> shown;
  std::vector<std::string> closed;
  bool busy = false;
  bool visible = false;
  NoteCallback note;
};

// ---- sound, camera, texts, preferences ----

// Remembers the names, the frame and the task of every play. Alone it plays nothing; with `real`
// set it stands in front of the real service and hands on every call.
class RecordingSounds final : public IAudioController {
 public:
  TaskPtr Play(std::string_view name) override {
    TaskPtr task = real ? real->Play(name) : AsyncTask::Create(Silence());
    plays.emplace_back(name);
    frames.push_back(engine::Time::FrameCount());
    tasks.push_back(task);
    if (note) note(plays.back());
    return task;
  }
  void Stop(std::string_view name) override {
    if (real) real->Stop(name);
  }
  void Stop(std::string_view name, bool fadeout) override {
    if (real) real->Stop(name, fadeout);
  }
  void ReleaseTask(const TaskPtr& task) override {
    if (real) real->ReleaseTask(task);
  }

  int Count(std::string_view name) const { return static_cast<int>(std::count(plays.begin(), plays.end(), name)); }
  // The task handed out for the first play of `name`.
  TaskPtr Task(std::string_view name) const {
    auto it = std::find(plays.begin(), plays.end(), name);
    return it == plays.end() ? nullptr : tasks[static_cast<std::size_t>(it - plays.begin())];
  }
  void Clear() {
    plays.clear();
    frames.clear();
    tasks.clear();
  }

  IAudioController* real = nullptr;
  std::vector<std::string> plays;
  std::vector<int64_t> frames;
  std::vector<TaskPtr> tasks;
  NoteCallback note;
};

// Records every call by name ("FadeOut", "MoveToShow") and the slides' targets; a slide ends at
// once, or while `hold` is set only at Release().
class RecordingCamera final : public ISceneCameraController {
 public:
  void Reset() override { Record("Reset"); }
  void FadeOut() override { Record("FadeOut"); }
  void FadeIn() override { Record("FadeIn"); }
  void LockInput() override { Record("LockInput"); }
  void UnlockInput() override { Record("UnlockInput"); }
  void CenterCameraPosition() override { Record("CenterCameraPosition"); }
  void AnimateCameraMoving(Action onComplete) override {
    Record("AnimateCameraMoving");
    if (onComplete) onComplete();
  }
  void MoveToShow(engine::Vec2 position, Action onComplete) override {
    Record("MoveToShow");
    moves.push_back(position);
    if (hold) {
      held.push_back(std::move(onComplete));
    } else if (onComplete) {
      onComplete();
    }
  }
  float BorderWidth() override { return borderWidth; }
  float OrthoSize() const override { return orthoSize; }
  float VisibleWidth() const override { return visibleWidth; }

  // Ends the held slides, in order.
  void Release() {
    auto pending = std::move(held);
    held.clear();
    for (auto& done : pending) {
      if (done) done();
    }
  }

  std::vector<std::string> calls;
  std::vector<engine::Vec2> moves;
  std::vector<Action> held;
  bool hold = false;
  // A 1:2 screen on the room's 6.4 units.
  float borderWidth = 1.2f;
  float orthoSize = 6.4f;
  float visibleWidth = 7.2f;
  NoteCallback note;

 private:
  void Record(const std::string& call) {
    calls.push_back(call);
    if (note) note(call);
  }
};

// English only; a key the test has not given a text answers `prefix` + key.
class FakeTranslations final : public ITranslationsController {
 public:
  engine::SystemLanguage Language() const override { return engine::SystemLanguage::English; }
  std::string GetTranslatedText(const std::string& key) const override {
    auto it = texts.find(key);
    return it == texts.end() ? prefix + key : it->second;
  }
  void ChangeLanguage(engine::SystemLanguage) override {}
  void ChangeLanguage() override {}
  void AddOnSwitchLanguageHandler(LanguageSwitchHandler) override {}
  void RemoveOnSwitchLanguageHandler(const LanguageSwitchHandler&) override {}

  std::map<std::string, std::string> texts;
  std::string prefix = "text of ";
};

// Every property a field. Unlike the stored service, nothing is saved and the balance has no floor
// at zero, so a charge below zero would show; setting the balance raises BalanceChanged as the
// stored service does.
class FakePreferences final : public IPreferencesController {
 public:
  bool SoundsEnabled() const override { return soundsEnabled; }
  void SetSoundsEnabled(bool value) override { soundsEnabled = value; }
  bool MusicEnabled() const override { return musicEnabled; }
  void SetMusicEnabled(bool value) override { musicEnabled = value; }
  bool TutorialEnabled() const override { return tutorialEnabled; }
  void SetTutorialEnabled(bool value) override { tutorialEnabled = value; }
  bool NotificationsEnabled() const override { return notificationsEnabled; }
  void SetNotificationsEnabled(bool value) override { notificationsEnabled = value; }
  bool UserRated() const override { return userRated; }
  void SetUserRated(bool value) override { userRated = value; }
  int RateNotificationLevel() const override { return rateNotificationLevel; }
  void SetRateNotificationLevel(int value) override { rateNotificationLevel = value; }
  int ConfirmedPrivacyVersion() const override { return confirmedPrivacyVersion; }
  void SetConfirmedPrivacyVersion(int value) override { confirmedPrivacyVersion = value; }
  int64_t PlayTime() const override { return playTime; }
  void IncreasePlayTime(int64_t time) override { playTime += time; }
  int CrystalsBalance() const override { return balance; }
  void SetCrystalsBalance(int value) override {
    const int old = balance;
    balance = value;
    balanceSets.push_back(value);
    Context::Resolve<IEventsController>()->TriggerEvent(Events::BalanceChanged, balance - old);
  }
  void IncreateRateRequestsCount() override { ++rateRequests; }

  bool soundsEnabled = true;
  bool musicEnabled = true;
  bool tutorialEnabled = true;
  bool notificationsEnabled = false;
  bool userRated = false;
  int rateNotificationLevel = 0;
  int confirmedPrivacyVersion = 0;
  int64_t playTime = 0;
  int balance = 0;
  std::vector<int> balanceSets;  // every value set, in order
  int rateRequests = 0;
};

// ---- rooms ----

// Levels 0 to count - 1, rooms but for `comics`, shown to the player as id + nameOffset. The
// states are the test's, every other level `unlisted`; remembers the levels asked about. The
// current level's path throws unless exactly one level is loaded, as the real service does.
class FakeLevels final : public ILevelsController {
 public:
  int Progress() override { return progress; }
  int CompletedLevelsCount() override { return 0; }
  int TotalLevelsCount() const override { return count; }
  int NextLevelId() const override { return currentId; }
  int ContinueLevelId() override { return currentId; }
  int CurrentLevelId() const override { return currentId; }
  std::string CurrentLevelPath() const override {
    if (loadedLevels != 1) throw std::runtime_error("Invalid count of loaded levels");
    return currentPath;
  }
  LevelType CurrentLevelType() const override { return LevelType::Level; }
  int64_t LevelPlayTime() const override { return 0; }
  TaskPtr LoadLevel(int) override { return nullptr; }
  TaskPtr UnloadLevel() override { return nullptr; }
  TaskPtr ReloadLevel() override { return nullptr; }
  void ActivateLevel() override {}
  void OpenNextLevel() override {}
  void ResolveCurrentLevel() override {}
  void ChangeLevelState(int levelId, LevelState state) override { states[levelId] = state; }
  LevelState GetLevelState(int levelId) override {
    asked.push_back(levelId);
    auto it = states.find(levelId);
    return it == states.end() ? unlisted : it->second;
  }
  LevelType GetLevelType(int id) const override { return comics.contains(id) ? LevelType::Comics : LevelType::Level; }
  int GetNameLevelId(int id) const override { return id + nameOffset; }
  bool LevelExist(int id) const override { return id >= 0 && id < count; }

  int count = 100;
  int progress = 0;
  int nameOffset = 0;
  int currentId = 0;
  std::string currentPath;
  int loadedLevels = 1;
  std::map<int, LevelState> states;
  LevelState unlisted = LevelState::CLOSED;
  std::set<int> comics;  // the rest are rooms
  std::vector<int> asked;
};

// A hint stage known only by its name.
class NamedStage final : public HintStage {
 public:
  explicit NamedStage(std::string name) { _name = std::move(name); }
  void Show() const override {}
};

// Records the stages completed; everything else does nothing.
class RecordingHints final : public IHintsController {
 public:
  void SetupScenario(const HintsScenario*) override {}
  void GetHint() override {}
  void CompleteStage(const std::string& name) override {
    completed.push_back(name);
    if (note) note(name);
  }
  void ResetStage(const std::string&) override {}
  void HighlightSceneObject(const std::string&) override {}
  void HighlightInventoryItem(const std::string&) override {}
  void PreparePopup(const std::string&, Action) override {}
  std::string BuildPath(const std::string& path) override { return path; }

  std::vector<std::string> completed;
  NoteCallback note;
};

// The real hint service behind a count of the stages the room completes.
class StageCounter final : public IHintsController {
 public:
  void SetupScenario(const HintsScenario* scenario) override { real->SetupScenario(scenario); }
  void GetHint() override { real->GetHint(); }
  void CompleteStage(const std::string& name) override {
    ++completed[name];
    real->CompleteStage(name);
  }
  void ResetStage(const std::string& name) override { real->ResetStage(name); }
  void HighlightSceneObject(const std::string& path) override { real->HighlightSceneObject(path); }
  void HighlightInventoryItem(const std::string& name) override { real->HighlightInventoryItem(name); }
  void PreparePopup(const std::string& path, Action onComplete) override {
    real->PreparePopup(path, std::move(onComplete));
  }
  std::string BuildPath(const std::string& path) override { return real->BuildPath(path); }

  IHintsController* real = nullptr;
  std::map<std::string, int> completed;
};

// Opens nothing: records the popups asked for by their objects' names; the open one is whichever
// the test sets.
class RecordingPopups final : public IPopupsController {
 public:
  Popup* ActivePopup() override { return active; }
  bool ShowingPopup() override { return active != nullptr; }
  TaskPtr ShowPopup(Popup* popup) override {
    shown.push_back(popup->Owner()->Name());
    if (note) note(shown.back());
    return AsyncTask::Create(Silence());
  }
  TaskPtr ClosePopup() override { return AsyncTask::Create(Silence()); }
  void Reset() override {}
  void TriggerShowHint() override {
    if (IHint* hint = active ? active->Hint() : nullptr) hint->ShowHint();
  }

  Popup* active = nullptr;
  std::vector<std::string> shown;
  NoteCallback note;
};

// ---- view transitions ----

// What the staged transitions did ("show Box", "show Box done", "hide Box at once"), and whether
// hides are held back until the test lets them go.
struct Stage {
  std::vector<std::string> log;
  bool holdHides = false;
};

inline Stage& TheStage() {
  static Stage stage;
  return stage;
}

class StagedAction final : public ViewAction {
 public:
  explicit StagedAction(std::string kind) : _kind(std::move(kind)) {}

  TaskPtr CreateTask(View* view) const override {
    return AsyncTask::Create(Run(_kind + " " + view->Owner()->Name(), _kind == "hide"));
  }
  void ExecuteInstantly(View* view) const override {
    TheStage().log.push_back(_kind + " " + view->Owner()->Name() + " at once");
  }

 private:
  static engine::Routine Run(std::string name, bool held) {
    TheStage().log.push_back(name);
    while (held && TheStage().holdHides) co_yield nullptr;
    TheStage().log.push_back(name + " done");
  }
  std::string _kind;
};

class StagedView final : public View {
 public:
  StagedView() {
    _showAction = std::make_shared<StagedAction>("show");
    _hideAction = std::make_shared<StagedAction>("hide");
  }
};

}  // namespace BriskoGames::NolvexProject::Testing

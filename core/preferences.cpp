/*
 * Holds the player's record in memory and writes it through the data processor whenever a setter
 * runs. The constructor resolves the processor and loads the record, correcting two values on the
 * way in; after that the setters change a field and call Save, which stores the record and then
 * tells the listeners. Crystal gains are computed by AddedBalance before they reach the setter,
 * and settings can also be reached by name through a table of member pointers.
 */
#include "core/preferences.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "core/config.h"
#include "core/context.h"
#include "core/events.h"

namespace BriskoGames::NolvexProject {
namespace {

// Read at the moment of use: Config may be changed at run time.
int RateFirstLevel() {
  Config* config = Context::Resolve<Config>();
  if (!config) throw std::runtime_error("Preferences: Config is registered empty");
  return config->RateFirstLevel();
}

}  // namespace

// These values differ from the member initialisers on purpose: a first run starts with sound,
// music, the tutorial and notifications on, whereas a key missing from stored text leaves its
// field false or zero.
void PreferencesData::SetupDefaults(const DataArgs&) {
  userRated = false;
  rateNotificationLevel = RateFirstLevel();
  rateRequestsCount = 0;
  soundsEnabled = true;
  musicEnabled = true;
  tutorialEnabled = true;
  diaryRecord01Read = false;
  diaryRecord02Read = false;
  diaryRecord03Read = false;
  diaryRecord04Read = false;
  notificationsEnabled = true;
  lastConfirmedPrivacyVersion = 0;
  playTime = 0;
  crystalsBalance = 3;
}

// The stored form: these names, in this order.
void PreferencesData::Fields(FieldVisitor& field) {
  // The strings are the stored keys. Renaming one makes existing saves lose that value, which then
  // reads as zero or false.
  field("userRated", userRated);
  field("rateNotificationLevel", rateNotificationLevel);
  field("rateRequestsCount", rateRequestsCount);
  field("soundsEnabled", soundsEnabled);
  field("musicEnabled", musicEnabled);
  field("tutorialEnabled", tutorialEnabled);
  field("diaryRecord01Read", diaryRecord01Read);
  field("diaryRecord02Read", diaryRecord02Read);
  field("diaryRecord03Read", diaryRecord03Read);
  field("diaryRecord04Read", diaryRecord04Read);
  field("notificationsEnabled", notificationsEnabled);
  field("lastConfirmedPrivacyVersion", lastConfirmedPrivacyVersion);
  field("playTime", playTime);
  field("crystalsBalance", crystalsBalance);
}

int AddedBalance(int balance, int amount) {
  // The sum is taken in 64 bits because two ints can overflow an int. 2147483647 + 1 becomes
  // 2147483648 and is clamped back to 2147483647; 3 + (-5) becomes -2 and is clamped to 0.
  const int64_t sum = static_cast<int64_t>(balance) + amount;
  return static_cast<int>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int>::max()));
}

void AddCrystals(IPreferencesController& preferences, int amount) {
  preferences.SetCrystalsBalance(AddedBalance(preferences.CrystalsBalance(), amount));
}

const BoolPreferenceProperty* FindBoolPreferenceProperty(std::string_view name) {
  using P = IPreferencesController;
  // Static storage keeps the entries alive for the whole run, so callers may hold on to the
  // returned pointer.
  static constexpr BoolPreferenceProperty kProperties[] = {
      {"SoundsEnabled", &P::SoundsEnabled, &P::SetSoundsEnabled},
      {"MusicEnabled", &P::MusicEnabled, &P::SetMusicEnabled},
      {"TutorialEnabled", &P::TutorialEnabled, &P::SetTutorialEnabled},
      {"NotificationsEnabled", &P::NotificationsEnabled, &P::SetNotificationsEnabled},
      {"UserRated", &P::UserRated, &P::SetUserRated},
  };
  for (const BoolPreferenceProperty& property : kProperties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

PreferencesController* PreferencesController::_default = nullptr;

PreferencesController::PreferencesController() {
  _default = this;
  _dataProcessor = Context::Resolve<IDataProcessor>();
  if (!_dataProcessor) throw std::runtime_error("Preferences: IDataProcessor is registered empty");
  Load();
}

PreferencesController::~PreferencesController() {
  // A controller created later has already taken the pointer over, and destroying the older one
  // must not clear it.
  if (_default == this) _default = nullptr;
}

void PreferencesController::Load() {
  _data = _dataProcessor->Load<PreferencesData>(DATA_KEY);
  // Until the first rating dialog has been shown the offer level follows the current Config,
  // whatever was stored; it reaches the store with the next save.
  if (_data.rateRequestsCount == 0) _data.rateNotificationLevel = RateFirstLevel();
  // The same range as the setter's: a stored debt is not shown or spent from.
  _data.crystalsBalance = std::max(0, _data.crystalsBalance);
}

void PreferencesController::Save() {
  // Storing comes first, so the handlers run when the new values have already been handed to the
  // processor.
  _dataProcessor->Save(DATA_KEY, _data);
  GameEvents::OnPreferencesChanged.Invoke();
}

void PreferencesController::SetSoundsEnabled(bool value) {
  _data.soundsEnabled = value;
  Save();
}

void PreferencesController::SetMusicEnabled(bool value) {
  _data.musicEnabled = value;
  Save();
}

void PreferencesController::SetTutorialEnabled(bool value) {
  _data.tutorialEnabled = value;
  Save();
}

void PreferencesController::SetNotificationsEnabled(bool value) {
  _data.notificationsEnabled = value;
  Save();
}

void PreferencesController::SetUserRated(bool value) {
  _data.userRated = value;
  Save();
}

// The level set here survives a restart only if the request count is above zero by then; with a
// count of zero, Load puts the Config value back.
void PreferencesController::SetRateNotificationLevel(int value) {
  _data.rateNotificationLevel = value;
  Save();
}

void PreferencesController::SetConfirmedPrivacyVersion(int value) {
  _data.lastConfirmedPrivacyVersion = value;
  Save();
}

void PreferencesController::IncreasePlayTime(int64_t time) {
  _data.playTime += time;
  Save();
}

void PreferencesController::SetCrystalsBalance(int value) {
  // The old balance is read before the write because the event carries the real change, not the
  // requested one: from 3, a request for -2 stores 0 and sends -3.
  int old = _data.crystalsBalance;
  // A balance below zero would be a debt the player never agreed to.
  _data.crystalsBalance = std::max(0, value);
  Save();
  // The bus is optional here: without it the balance is still saved and only the event is left
  // out.
  if (IEventsController* events = Context::Resolve<IEventsController>()) {
    events->TriggerEvent(Events::BalanceChanged, _data.crystalsBalance - old);
  }
}

void PreferencesController::IncreateRateRequestsCount() {
  _data.rateRequestsCount += 1;
  Save();
}

}  // namespace BriskoGames::NolvexProject

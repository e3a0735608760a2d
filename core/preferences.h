#pragma once
// The player's settings, rating state, accepted privacy version, play time and crystal balance:
// one record, "Preferences", kept in memory for the whole run and written through on every change.
#include <cstdint>
#include <string_view>

#include "core/data.h"

namespace BriskoGames::NolvexProject {

class PreferencesData final : public IData {
 public:
  // The constructor sets nothing, so a key missing from stored text reads as zero or false.
  bool userRated = false;
  int32_t rateNotificationLevel = 0;
  int32_t rateRequestsCount = 0;
  bool soundsEnabled = false;
  bool musicEnabled = false;
  bool tutorialEnabled = false;
  bool diaryRecord01Read = false;  // the diary records keep their own read flags; these are only stored
  bool diaryRecord02Read = false;
  bool diaryRecord03Read = false;
  bool diaryRecord04Read = false;
  bool notificationsEnabled = false;
  int32_t lastConfirmedPrivacyVersion = 0;
  int64_t playTime = 0;  // seconds
  int32_t crystalsBalance = 0;

  // The first-run values; the offer level comes from Config.
  void SetupDefaults(const DataArgs& args) override;
  void Fields(FieldVisitor& field) override;
};

class IPreferencesController {
 public:
  virtual ~IPreferencesController() = default;

  // Every setter saves at once, also when the value does not change.
  virtual bool SoundsEnabled() const = 0;
  virtual void SetSoundsEnabled(bool value) = 0;
  virtual bool MusicEnabled() const = 0;
  virtual void SetMusicEnabled(bool value) = 0;
  virtual bool TutorialEnabled() const = 0;
  virtual void SetTutorialEnabled(bool value) = 0;
  virtual bool NotificationsEnabled() const = 0;
  virtual void SetNotificationsEnabled(bool value) = 0;
  virtual bool UserRated() const = 0;
  virtual void SetUserRated(bool value) = 0;
  virtual int RateNotificationLevel() const = 0;
  virtual void SetRateNotificationLevel(int value) = 0;
  virtual int ConfirmedPrivacyVersion() const = 0;
  virtual void SetConfirmedPrivacyVersion(int value) = 0;
  virtual int64_t PlayTime() const = 0;
  virtual void IncreasePlayTime(int64_t time) = 0;
  // Kept between 0 and the largest int, also when loaded. Setting it raises
  // Events::BalanceChanged with the new value minus the old, after the save.
  virtual int CrystalsBalance() const = 0;
  virtual void SetCrystalsBalance(int value) = 0;
  virtual void IncreateRateRequestsCount() = 0;
};

// The balance plus `amount` (either sign), held between 0 and the largest int instead of
// wrapping: every gain of crystals goes through here.
int AddedBalance(int balance, int amount);
// Sets the balance to AddedBalance(current, amount).
void AddCrystals(IPreferencesController& preferences, int amount);

// A boolean property of the preference service reached by its name: settings check boxes are
// bound to a property by name in scene data.
struct BoolPreferenceProperty {
  std::string_view name;
  bool (IPreferencesController::*get)() const;
  void (IPreferencesController::*set)(bool);  // the service's own setter, which stores and saves

  bool Get(const IPreferencesController& preferences) const { return (preferences.*get)(); }
  void Set(IPreferencesController& preferences, bool value) const { (preferences.*set)(value); }
};

// SoundsEnabled, MusicEnabled, TutorialEnabled, NotificationsEnabled or UserRated (exact case);
// null for any other name, the service's other properties included.
const BoolPreferenceProperty* FindBoolPreferenceProperty(std::string_view name);

class PreferencesController final : public IPreferencesController {
 public:
  static constexpr std::string_view DATA_KEY = "Preferences";

  // The last one created; the daily bonus and the analytics adapter use it directly.
  static PreferencesController* Default() { return _default; }

  // Resolves IDataProcessor and loads the record, which resolves Config.
  PreferencesController();
  ~PreferencesController() override;
  PreferencesController(const PreferencesController&) = delete;
  PreferencesController& operator=(const PreferencesController&) = delete;

  bool SoundsEnabled() const override { return _data.soundsEnabled; }
  void SetSoundsEnabled(bool value) override;
  bool MusicEnabled() const override { return _data.musicEnabled; }
  void SetMusicEnabled(bool value) override;
  bool TutorialEnabled() const override { return _data.tutorialEnabled; }
  void SetTutorialEnabled(bool value) override;
  bool NotificationsEnabled() const override { return _data.notificationsEnabled; }
  void SetNotificationsEnabled(bool value) override;
  bool UserRated() const override { return _data.userRated; }
  void SetUserRated(bool value) override;
  int RateNotificationLevel() const override { return _data.rateNotificationLevel; }
  void SetRateNotificationLevel(int value) override;
  int ConfirmedPrivacyVersion() const override { return _data.lastConfirmedPrivacyVersion; }
  void SetConfirmedPrivacyVersion(int value) override;
  int64_t PlayTime() const override { return _data.playTime; }
  void IncreasePlayTime(int64_t time) override;
  int CrystalsBalance() const override { return _data.crystalsBalance; }
  void SetCrystalsBalance(int value) override;
  void IncreateRateRequestsCount() override;

 private:
  void Load();
  // Stores the record, then runs GameEvents::OnPreferencesChanged.
  void Save();

  static PreferencesController* _default;
  IDataProcessor* _dataProcessor = nullptr;
  PreferencesData _data;
};

}  // namespace BriskoGames::NolvexProject

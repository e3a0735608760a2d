#pragma once
// The daily bonus: once per calendar day, at game start, the "Daily Bonus" dialog waits behind any
// open dialog; its continue button adds the crystals, stores today's date and schedules the
// daily-bonus reminder. The component sits on the dialog; the menu calls Initialize once, right
// after the game starts.
#include <string_view>

#include "core/daily_bonus.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/ui_text.h"
#include "engine/wall_clock.h"

namespace BriskoGames::NolvexProject {

// Outside the service registry: it reaches storage, preferences, the dialog stack and the
// reminders through their Default() instances.
class DailyBonusController final : public engine::Component {
 public:
  static constexpr std::string_view KeyLastBonusDate = "LastBonusDate";
  static constexpr std::string_view DialogName = "Daily Bonus";

  // Loads the stored date (today's on a first start, stored then) and offers the bonus when the
  // last one was on an earlier day. A stored date that does not exist is not rebuilt: it is logged
  // and the bonus is offered.
  void Initialize();
  // The dialog's continue button: credits the bonus once per offer, so a second tap while the
  // dialog closes adds nothing.
  void ButtonContinue();
  // Stores the year, month and day of the last bonus date.
  void SaveData();
  // Writes the bonus into the dialog and queues the dialog behind any visible one.
  void ShowDialog();

  const DailyBonusData& Data() const { return data; }
  engine::DateTime LastBonusDate() const { return lastBonusDate; }
  bool BonusOffered() const { return _bonusOffered; }

  engine::Handle<engine::UiText> textValue;  // shows bonusValue
  int bonusValue = 0;                        // crystals per bonus
  int debugDayAdd = 0;                       // days added in the development environment on Windows

 private:
  DailyBonusData data;
  engine::DateTime lastBonusDate;  // midnight of the last bonus's day once loaded
  bool _bonusOffered = false;      // from ShowDialog until the bonus is taken
};

// Makes "PushNotificationsController" and "DailyBonusController" (textValue, bonusValue,
// debugDayAdd; ButtonContinue) known to scene data. Safe to call again.
void RegisterReminderTypes();

}  // namespace BriskoGames::NolvexProject

/*
 * Decides at start-up whether a day has passed since the last credited bonus, and pays it when the
 * player confirms. Initialize rebuilds lastBonusDate from the stored year, month and day and may
 * call ShowDialog, which raises _bonusOffered. ButtonContinue lowers that flag, credits
 * bonusValue, then moves lastBonusDate to now and saves it. Until ShowDialog has run, the button
 * does nothing.
 */
#include "ui/daily_bonus_dialog.h"

#include <stdexcept>
#include <string>

#include "core/data.h"
#include "core/preferences.h"
#include "core/push_notifications.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/type_registry.h"
#include "ui/dialogs_controller.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::DateTime;

#ifdef _WIN32
constexpr bool kRunsOnWindows = true;
#else
constexpr bool kRunsOnWindows = false;
#endif

// Turns a missing service into an exception that names it, instead of a null dereference further
// on.
template <class T>
T& Require(T* instance, const char* what) {
  if (!instance) throw std::logic_error(std::string("DailyBonusController: no ") + what);
  return *instance;
}

}  // namespace

void DailyBonusController::Initialize() {
  // The debug days count only when both conditions hold; with debugDayAdd at 1, a second start on
  // the same day offers the bonus again.
  const int extraDays = engine::Application::IsDevEnvironment() && kRunsOnWindows ? debugDayAdd : 0;
  data = Require(PreferencesDataProcessor::Default(), "storage").Load<DailyBonusData>(KeyLastBonusDate);
  if (data.lastBonusYear >= 1) {
    // A hand-edited or damaged record may name a day that does not exist; start-up goes on.
    if (auto date = DateTime::TryFromParts(data.lastBonusYear, data.lastBonusMounth, data.lastBonusDay)) {
      lastBonusDate = *date;
      SaveData();
    } else {
      engine::Log::Warning("DailyBonusController: the stored date " + std::to_string(data.lastBonusYear) + "-" +
                           std::to_string(data.lastBonusMounth) + "-" + std::to_string(data.lastBonusDay) +
                           " does not exist; the bonus is offered");
    }
  }
  // Whole days, truncated toward zero: a clock set back to an earlier day gives nothing.
  const int64_t elapsedDays = engine::WallClock::Now().MillisecondsSince(lastBonusDate) / DateTime::kMillisecondsPerDay;
  // The loaded date is a midnight, so with a bonus stored for the 5th, 23:59 that day gives 0 and
  // 00:10 on the 6th gives 1.
  if (extraDays + elapsedDays >= 1) ShowDialog();
}

void DailyBonusController::ButtonContinue() {
  if (!_bonusOffered) return;
  _bonusOffered = false;
  IPreferencesController& preferences = Require(PreferencesController::Default(), "preferences");
  AddCrystals(preferences, bonusValue);
  // This carries the time of day, but SaveData keeps only the date, so the next start counts from
  // midnight.
  lastBonusDate = engine::WallClock::Now();
  SaveData();
  Require(DialogsController::Default(), "dialog stack").CloseDialog(std::string(DialogName));
  // Unlike the services reached through Require, reminders are optional: the bonus is already
  // credited and saved here.
  if (PushNotificationsController* reminders = PushNotificationsController::Default()) {
    if (BonusNotification* reminder = reminders->GetNotification<BonusNotification>()) reminder->ProcessSet();
  }
}

void DailyBonusController::SaveData() {
  data.lastBonusYear = lastBonusDate.Year();
  data.lastBonusMounth = lastBonusDate.Month();
  data.lastBonusDay = lastBonusDate.Day();
  Require(PreferencesDataProcessor::Default(), "storage").Save(KeyLastBonusDate, data);
}

void DailyBonusController::ShowDialog() {
  if (engine::UiText* text = textValue.Get()) text->SetText(std::to_string(bonusValue));
  _bonusOffered = true;
  Require(DialogsController::Default(), "dialog stack").ShowDialog(std::string(DialogName), true);
}

void RegisterReminderTypes() {
  using engine::TypeRegistry;
  TypeRegistry::Component<PushNotificationsController>("PushNotificationsController");
  TypeRegistry::Component<DailyBonusController>("DailyBonusController")
      .Field("textValue", &DailyBonusController::textValue)
      .Field("bonusValue", &DailyBonusController::bonusValue)
      .Field("debugDayAdd", &DailyBonusController::debugDayAdd)
      .Method("ButtonContinue", &DailyBonusController::ButtonContinue);
}

}  // namespace BriskoGames::NolvexProject

/*
 * Schedules local reminders when the game is paused or quits, and cancels them when it comes back.
 * Start registers the Android channel and creates the two reminders, so it has to run before there
 * is anything to schedule. Pausing walks the list; a reminder passes itself to the controller
 * through Default(), and SetNotification asks it for its delay and message key, translates the
 * texts and sends the result. Reminders differ only in their message keys and in how they compute
 * the delay.
 */
#include "core/push_notifications.h"

#include <exception>

#include "core/context.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "engine/log.h"
#include "engine/notifications.h"
#include "engine/random.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::DateTime;
using engine::WallClock;

// Android's high importance and private lock-screen visibility.
constexpr int kChannelImportanceHigh = 4;
constexpr int kLockScreenPrivate = 0;

// Cuts the time of day off before adding, so the result falls on the full hour of the next
// calendar day: 15:40 on the 10th with hour 12 gives 12:00 on the 11th.
DateTime TomorrowAt(DateTime now, int hour) {
  return now.Date().AddDays(1).AddHours(hour);
}

template <std::size_t N>
std::vector<std::string> Keys(const std::array<std::string_view, N>& keys) {
  // The iterator pair selects the vector's range constructor, which builds an owned string from
  // each view.
  return {keys.begin(), keys.end()};
}

// Ends the pause and quit handlers quietly: a phone whose notification service fails still plays.
void LogSwallowed(const char* when) {
  try {
    // A bare throw raises the exception now being handled again, so that its type can be told
    // apart here. Call this function only from inside a catch block; with no exception in flight
    // the program terminates.
    throw;
  } catch (const std::exception& e) {
    engine::Log::Warning(std::string("PushNotificationsController: ") + when + ": " + e.what());
  } catch (...) {
    engine::Log::Warning(std::string("PushNotificationsController: ") + when + ": unknown error");
  }
}

}  // namespace

// ---- the reminders ----

void PushNotification::Initialize(int id) {
  ID = id;
}

void PushNotification::ProcessSet() {
  // Without a live controller the reminder is simply not scheduled.
  if (PushNotificationsController* controller = PushNotificationsController::Default()) {
    controller->SetNotification(*this);
  }
}

void PushNotification::ProcessCancel() {
  engine::Notifications::Cancel(ID);
}

std::string PushNotification::GetMessage() const {
  // An empty list gives an empty key, as there is no element to pick an index for.
  if (notifications.empty()) return {};
  return notifications[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(notifications.size())))];
}

int64_t PushNotification::GetDelay() const {
  return 0;
}

// The session start is fixed when the object is built, and GetDelay counts the day from that
// moment, not from the pause.
DefaultNotification::DefaultNotification() : _sessionStartTime(WallClock::Now()) {
  notifications = Keys(TranslationKeys::PushNotificationMessages);
}

int64_t DefaultNotification::GetDelay() const {
  const DateTime now = WallClock::Now();
  DateTime due = _sessionStartTime.AddDays(1);
  // Both limits are inclusive and only the hour is compared, so a time at any minute of the latest
  // hour is kept. A session begun at 18:00, if that hour is allowed, and paused at 20:00 leaves 22
  // hours, or 79,200,000 ms.
  if (due.Hour() < kReminderEarliestHour || due.Hour() > kReminderLatestHour) {
    due = TomorrowAt(now, kReminderFallbackHour);
  }
  // After more than a day of play the time has passed; a reminder is never due in the past.
  if (due <= now) due = TomorrowAt(now, kReminderFallbackHour);
  return due.MillisecondsSince(now);
}

BonusNotification::BonusNotification() {
  notifications = Keys(TranslationKeys::PushNotificationBonuses);
}

int64_t BonusNotification::GetDelay() const {
  const DateTime now = WallClock::Now();
  return TomorrowAt(now, kReminderFallbackHour).MillisecondsSince(now);
}

// ---- PushNotificationsController ----

engine::Handle<PushNotificationsController> PushNotificationsController::_default;

PushNotificationsController::PushNotificationsController() {
  _default = this;
}

PushNotificationsController* PushNotificationsController::Default() {
  return _default.Get();
}

void PushNotificationsController::Start() {
  engine::Notifications::Initialize();
  engine::NotificationChannel channel;
  channel.id = std::string(_defaultAndroidChannelId);
  channel.name = std::string(ChannelName);
  channel.description = std::string(ChannelDescription);
  channel.importance = kChannelImportanceHigh;
  channel.canShowBadge = false;
  channel.enableLights = false;
  channel.enableVibration = false;
  channel.canBypassDnd = false;
  channel.lockScreenVisibility = kLockScreenPrivate;
  engine::Notifications::RegisterChannel(channel);
  _translationsController = Context::Resolve<ITranslationsController>();
  // The reminders must be added before the lookup below, which uses its result straight away.
  AddNotification<DefaultNotification>();
  AddNotification<BonusNotification>();
  // The session starts now: a come-back reminder of the last one is out of date.
  GetNotification<DefaultNotification>()->ProcessCancel();
}

void PushNotificationsController::OnApplicationPause(bool paused) {
  // Exceptions end here and become a log warning, so a failed reminder does not reach the caller
  // of the pause event.
  try {
    if (paused) {
      ProcessSetNotifications();
    } else {
      ProcessCancelNotifications();
    }
  } catch (...) {
    LogSwallowed(paused ? "to the background" : "back to the foreground");
  }
}

void PushNotificationsController::OnApplicationQuit() {
  try {
    ProcessSetNotifications();
  } catch (...) {
    LogSwallowed("on quitting");
  }
}

void PushNotificationsController::SetNotification(PushNotification& pushNotification) {
  IPreferencesController* preferences = nullptr;
  ILevelsController* levels = nullptr;
  if (!Context::Resolve(preferences).NotificationsEnabled()) return;
  if (Context::Resolve(levels).Progress() >= 100) return;

  // A pause and a later quit can both schedule the same reminder, so the pending one with this id
  // is dropped first.
  pushNotification.ProcessCancel();
  const int64_t delay = pushNotification.GetDelay();
  const int64_t fireDelay = pushNotification.GetDelay();
  if (delay <= 0 || fireDelay <= 0) {
    engine::Log::Warning("Push Notification <" + std::string(pushNotification.TypeName()) +
                         "> not scheduled: its time has passed");
    return;
  }
  // The title is drawn independently of the message, so any title key can appear with any message
  // of the reminder.
  const std::string_view titleKey = _notificationAuthors[static_cast<std::size_t>(
      engine::Random::Range(0, static_cast<int>(_notificationAuthors.size())))];
  const std::string messageKey = pushNotification.GetMessage();

  const ITranslationsController& translations = Context::Resolve(_translationsController);
  const DateTime now = WallClock::Now();
  engine::LocalNotification notification;
  notification.id = pushNotification.ID;
  notification.channelId = std::string(_defaultAndroidChannelId);
  // Title and text are translated at scheduling time, and the notification carries the finished
  // strings.
  notification.title = translations.GetTranslatedText(std::string(titleKey));
  notification.text = translations.GetTranslatedText(messageKey);
  notification.color = engine::Color::White();
  // The relative delay turns back into a clock time: 3,600,000 ms counted from 14:00 gives 15:00.
  notification.fireTime = now.AddMilliseconds(fireDelay);
  engine::Notifications::Send(notification);
  engine::Log::Info("Push Notification <" + std::string(pushNotification.TypeName()) +
                    "> Will shown at: " + now.AddMilliseconds(delay).ToString());
}

void PushNotificationsController::ProcessSetNotifications() {
  for (const auto& notification : _notifications) notification->ProcessSet();
}

void PushNotificationsController::ProcessCancelNotifications() {
  // Cancelling does not look at the preferences or the progress, so a reminder set earlier is
  // withdrawn even if notifications have been turned off since.
  for (const auto& notification : _notifications) notification->ProcessCancel();
}

}  // namespace BriskoGames::NolvexProject

#pragma once
// Reminders the phone shows while the game is in the background: a come-back reminder about a
// day after the game was started and a daily-bonus reminder at 13:00 the next day. They are
// scheduled with the phone's local notifications when the game goes to the background or quits,
// and cancelled when it comes back. All times are the phone's local time (engine::WallClock).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/translations.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/wall_clock.h"

namespace BriskoGames::NolvexProject {

// One reminder. Its ID is its position in the controller's list and the id of its phone
// notification, so scheduling it again replaces the one scheduled before.
class PushNotification {
 public:
  virtual ~PushNotification() = default;

  virtual void Initialize(int id);
  // Schedules it through PushNotificationsController::Default().
  virtual void ProcessSet();
  virtual void ProcessCancel();
  // One of the message keys, drawn uniformly.
  virtual std::string GetMessage() const;
  // Milliseconds from now to the due time.
  virtual int64_t GetDelay() const;
  // The class name the log shows.
  virtual std::string_view TypeName() const { return "PushNotification"; }

  int ID = 0;
  std::vector<std::string> notifications;  // message translation keys

 protected:
  PushNotification() = default;
};

// Reminders are kept to waking hours: a due time before 9:00 or from 23:00 on moves to this hour
// of the next day.
inline constexpr int kReminderEarliestHour = 9;
inline constexpr int kReminderLatestHour = 22;
inline constexpr int kReminderFallbackHour = 13;

// About a day after the game was started.
class DefaultNotification final : public PushNotification {
 public:
  DefaultNotification();

  // A day after the start; outside waking hours, or once that time has passed (the game has run
  // for more than a day), 13:00 on the day after today.
  int64_t GetDelay() const override;
  std::string_view TypeName() const override { return "DefaultNotification"; }

  engine::DateTime SessionStartTime() const { return _sessionStartTime; }

 private:
  engine::DateTime _sessionStartTime;
};

// The daily bonus: always 13:00 on the next calendar day.
class BonusNotification final : public PushNotification {
 public:
  BonusNotification();

  int64_t GetDelay() const override;
  std::string_view TypeName() const override { return "BonusNotification"; }
};

// Owns the reminders. Outside the service registry: the reminders and the daily bonus reach it
// through Default().
class PushNotificationsController final : public engine::Component {
 public:
  static constexpr std::string_view ChannelName = "General channel";
  static constexpr std::string_view ChannelDescription = "Generic notifications";

  PushNotificationsController();

  // The last one created; null once it is gone.
  static PushNotificationsController* Default();
  static std::string_view ChannelId() { return _defaultAndroidChannelId; }

  // Sets up the phone's service and its channel, adds the come-back reminder (ID 0) and the
  // daily-bonus reminder (ID 1), and cancels a come-back reminder left from the last run.
  void Start() override;
  // To the background: every reminder is scheduled; back: every one is cancelled. Failures of
  // the phone's service are logged and play goes on.
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;

  // Schedules one reminder while reminders are switched on and rooms remain to be solved. One
  // whose due time has already passed is only cancelled.
  void SetNotification(PushNotification& pushNotification);

  template <class T>
  T* AddNotification() {
    auto notification = std::make_unique<T>();
    T* added = notification.get();
    added->Initialize(static_cast<int>(_notifications.size()));
    _notifications.push_back(std::move(notification));
    return added;
  }
  // The first reminder that is a T; null when there is none.
  template <class T>
  T* GetNotification() const {
    for (const auto& notification : _notifications) {
      if (auto* match = dynamic_cast<T*>(notification.get())) return match;
    }
    return nullptr;
  }

  void ProcessSetNotifications();
  void ProcessCancelNotifications();

 private:
  static constexpr std::string_view _defaultAndroidChannelId = "GeneralChannel";
  static engine::Handle<PushNotificationsController> _default;

  std::vector<std::unique_ptr<PushNotification>> _notifications;
  std::array<std::string_view, 3> _notificationAuthors = TranslationKeys::PushNotificationAuthors;
  ITranslationsController* _translationsController = nullptr;
};

}  // namespace BriskoGames::NolvexProject

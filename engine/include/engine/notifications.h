#pragma once
// The phone's local notifications: channels, notifications scheduled under an explicit id for a
// local fire time, and cancelling by id. Scheduling under an id that is already scheduled replaces
// that notification.
//
// The desktop stand-in shows nothing. It logs each notification with its fire time and keeps it
// in the running engine's key-value store under "LocalNotification.<id>", flushed at once, so a
// run leaves behind what a phone would still show later; a cancel removes the key:
//
//   LocalNotification.1 = {"id":1,"channel":"GeneralChannel","title":"Anna",
//                          "text":"Your daily crystals are waiting!","color":[1.0,1.0,1.0,1.0],
//                          "fireTime":"2024-06-16 13:00:00.000"}
//
// The service must be initialised and the channel registered before a send; otherwise the send
// throws, as a phone's service fails. Everything runs on the main thread and is deterministic.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"
#include "engine/wall_clock.h"

namespace engine {

struct NotificationChannel {
  std::string id;
  std::string name;
  std::string description;
  int importance = 3;  // 0 none, 1 min, 2 low, 3 default, 4 high
  bool canShowBadge = false;
  bool enableLights = false;
  bool enableVibration = false;
  bool canBypassDnd = false;
  int lockScreenVisibility = 0;           // -1 secret, 0 private, 1 public
  std::vector<int64_t> vibrationPattern;  // milliseconds off, on, off, ...; empty: none
};

struct LocalNotification {
  int id = 0;
  std::string channelId;
  std::string title;
  std::string text;
  Color color = Color::White();
  DateTime fireTime;  // local time
};

class Notifications {
 public:
  Notifications() = delete;

  static constexpr std::string_view kStoreKeyPrefix = "LocalNotification.";

  static void Initialize();
  static bool Initialized();
  // A channel with the same id is replaced.
  static void RegisterChannel(const NotificationChannel& channel);
  static std::optional<NotificationChannel> FindChannel(std::string_view id);

  // Throws std::logic_error before Initialize and std::invalid_argument for a channel that is not
  // registered; nothing is kept then.
  static void Send(const LocalNotification& notification);
  // Nothing happens for an id that is not scheduled.
  static void Cancel(int id);

  // What is scheduled in the running engine's store, by id.
  static std::vector<LocalNotification> Scheduled();
  static std::optional<LocalNotification> FindScheduled(int id);

  // Forgets the initialisation and the channels, as a new run starts (tests). The store keeps
  // what is scheduled.
  static void Reset();
};

}  // namespace engine

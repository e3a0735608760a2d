/*
 * Records local notifications as JSON entries in the current key-value store, one key per id.
 * Initialize and RegisterChannel must come before Send, which throws otherwise; cancelling and
 * listing need just the store. The flag and the channels live in process memory, so Reset forgets
 * them but leaves the stored entries in place.
 */
#include "engine/notifications.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/log.h"
#include "engine/storage.h"

namespace engine {
namespace {

struct Service {
  bool initialized = false;
  // The transparent comparator lets FindChannel search with a string_view without building a
  // string.
  std::map<std::string, NotificationChannel, std::less<>> channels;
};

Service& TheService() {
  static Service service;
  return service;
}

std::string KeyOf(int id) {
  return std::string(Notifications::kStoreKeyPrefix) + std::to_string(id);
}

// The fire time to the millisecond, so that what is read back is what was sent.
std::string TimeText(DateTime time) {
  // A dot, three digits and the terminator take five bytes. The zero padding matters: ParseTime
  // reads the digits as a whole number, so 7 ms must be ".007", and ".7" would not mean 700 ms.
  char ms[8];
  std::snprintf(ms, sizeof ms, ".%03d", time.Millisecond());
  return time.ToString() + ms;
}

std::optional<DateTime> ParseTime(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  char tail = 0;
  // Exactly seven conversions must succeed. Text after the milliseconds fills tail and makes
  // eight, while a time without milliseconds gives six; both are refused.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%d%c", &y, &mo, &d, &h, &mi, &s, &ms, &tail) != 7) {
    return std::nullopt;
  }
  return DateTime::TryFromParts(y, mo, d, h, mi, s, ms);
}

std::string ToJson(const LocalNotification& n) {
  nlohmann::ordered_json json = {{"id", n.id},
                                 {"channel", n.channelId},
                                 {"title", n.title},
                                 {"text", n.text},
                                 {"color", {n.color.r, n.color.g, n.color.b, n.color.a}},
                                 {"fireTime", TimeText(n.fireTime)}};
  return json.dump();
}

// A syntax error, missing key, wrong type, short colour array or unreadable time all end as
// nullopt, so one bad entry does not stop Scheduled from listing the others.
std::optional<LocalNotification> FromJson(const std::string& text) {
  try {
    const auto json = nlohmann::json::parse(text);
    LocalNotification n;
    n.id = json.at("id").get<int>();
    n.channelId = json.at("channel").get<std::string>();
    n.title = json.at("title").get<std::string>();
    n.text = json.at("text").get<std::string>();
    const auto& color = json.at("color");
    n.color = {color.at(0).get<float>(), color.at(1).get<float>(), color.at(2).get<float>(), color.at(3).get<float>()};
    const auto time = ParseTime(json.at("fireTime").get<std::string>());
    if (!time) return std::nullopt;
    n.fireTime = *time;
    return n;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

void Notifications::Initialize() {
  TheService().initialized = true;
}

bool Notifications::Initialized() {
  return TheService().initialized;
}

void Notifications::RegisterChannel(const NotificationChannel& channel) {
  // Registering an id again replaces its channel.
  TheService().channels[channel.id] = channel;
}

std::optional<NotificationChannel> Notifications::FindChannel(std::string_view id) {
  const auto& channels = TheService().channels;
  auto it = channels.find(id);
  if (it == channels.end()) return std::nullopt;
  return it->second;
}

// The key depends on the id alone, so sending an id again writes to the same entry. Both checks
// come before the store is touched, so a refused notification leaves nothing behind.
void Notifications::Send(const LocalNotification& notification) {
  const Service& service = TheService();
  if (!service.initialized) throw std::logic_error("Notifications: the service is not initialised");
  if (!service.channels.contains(notification.channelId)) {
    throw std::invalid_argument("Notifications: no channel \"" + notification.channelId + "\"");
  }
  KeyValueStore& store = Storage::Current();
  // Written with the store's next flush (at the latest when it closes): a committed write each
  // would cost the quit a disk sync per reminder.
  store.Set(KeyOf(notification.id), ToJson(notification));
  Log::Info("Notifications: #" + std::to_string(notification.id) + " on " + notification.channelId + " at " +
            notification.fireTime.ToString() + ": \"" + notification.title + "\" \"" + notification.text + "\"");
}

void Notifications::Cancel(int id) {
  KeyValueStore& store = Storage::Current();
  const std::string key = KeyOf(id);
  // Cancelling an unknown id does nothing and logs nothing.
  if (!store.Has(key)) return;
  store.Delete(key);
  Log::Info("Notifications: #" + std::to_string(id) + " cancelled");
}

std::vector<LocalNotification> Notifications::Scheduled() {
  std::vector<LocalNotification> out;
  const KeyValueStore& store = Storage::Current();
  for (const std::string& key : store.Keys()) {
    if (!key.starts_with(kStoreKeyPrefix)) continue;
    if (auto n = FromJson(store.GetString(key))) {
      out.push_back(std::move(*n));
    } else {
      Log::Warning("Notifications: unreadable entry \"" + key + "\" skipped");
    }
  }
  // Sorted by number, since as text the key ending in 10 would come before the one ending in 2.
  std::sort(out.begin(), out.end(), [](const LocalNotification& a, const LocalNotification& b) { return a.id < b.id; });
  return out;
}

// Nullopt covers both a missing and an unreadable entry; unlike Scheduled, this logs no warning.
std::optional<LocalNotification> Notifications::FindScheduled(int id) {
  const auto text = Storage::Current().Get(KeyOf(id));
  if (!text) return std::nullopt;
  return FromJson(*text);
}

void Notifications::Reset() {
  TheService() = Service{};
}

}  // namespace engine

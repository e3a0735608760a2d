/*
 * Turns game events into JSON objects and records them in one journal shared by the whole process.
 * The public methods build an object that names its service and event, and Send appends its text
 * to the in-memory list, then writes it to analytics.jsonl if an engine with a data directory is
 * current. One mutex guards the list and both flags.
 */
#include "engine/analytics.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

struct Journal {
  std::mutex mutex;
  std::vector<std::string> sent;
  // Only stored and reported: Send doesn't look at it, so events are recorded before InitializeSdk
  // too, and Clear leaves it set.
  bool sdkInitialized = false;
  bool writeFailed = false;
};

Journal& TheJournal() {
  static Journal journal;
  return journal;
}

void Send(nlohmann::ordered_json event) {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  // Kept before the engine is looked up, so Sent() also returns events raised with no engine or no
  // data directory.
  journal.sent.push_back(event.dump());
  Engine* engine = Engine::Current();
  if (!engine || engine->Options().dataDir.empty()) return;
  nlohmann::ordered_json line = {{"frame", engine->Clock().frameCount}};
  // ordered_json keeps insertion order, so the frame comes first, as in
  // {"frame":120,"service":"standard","event":"level_start","level":3}.
  for (const auto& [key, value] : event.items()) line[key] = value;
  std::ofstream out(engine->Options().dataDir / "analytics.jsonl", std::ios::app);
  out << line.dump() << "\n";
  if (!out && !journal.writeFailed) {
    journal.writeFailed = true;  // once: analytics never gets in the way of play
    Log::Warning("Analytics: cannot write to " + (engine->Options().dataDir / "analytics.jsonl").string());
  }
}

nlohmann::ordered_json Standard(const char* event) {
  return {{"service", "standard"}, {"event", event}};
}

}  // namespace

void Analytics::LevelStart(int levelIndex) {
  auto e = Standard("level_start");
  e["level"] = levelIndex;
  Send(e);
}

void Analytics::LevelQuit(int levelIndex) {
  auto e = Standard("level_quit");
  e["level"] = levelIndex;
  Send(e);
}

void Analytics::LevelSkip(int levelIndex) {
  auto e = Standard("level_skip");
  e["level"] = levelIndex;
  Send(e);
}

void Analytics::ItemSpent(const std::string& currencyType, const std::string& context, int amount,
                          const std::string& itemId) {
  auto e = Standard("item_spent");
  e["currency_type"] = currencyType;
  e["context"] = context;
  e["amount"] = amount;
  e["item_id"] = itemId;
  Send(e);
}

void Analytics::StoreOpened(const std::string& storeType) {
  auto e = Standard("store_opened");
  e["store_type"] = storeType;
  Send(e);
}

void Analytics::AdStart(bool rewarded, int network) {
  auto e = Standard("ad_start");
  e["rewarded"] = rewarded;
  e["network"] = network;
  Send(e);
}

void Analytics::AdComplete(bool rewarded, int network) {
  auto e = Standard("ad_complete");
  e["rewarded"] = rewarded;
  e["network"] = network;
  Send(e);
}

void Analytics::InitializeSdk() {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  journal.sdkInitialized = true;
}

bool Analytics::SdkInitialized() {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  return journal.sdkInitialized;
}

void Analytics::ProgressionEvent(ProgressionStatus status, const std::string& name) {
  // Indexed by the enum's value, so the order here must match ProgressionStatus.
  static constexpr const char* kStatus[] = {"Start", "Complete", "Fail"};
  Send({{"service", "sdk"}, {"event", "progression"}, {"status", kStatus[static_cast<int>(status)]}, {"name", name}});
}

void Analytics::ResourceEvent(ResourceFlow flow, const std::string& currency, float amount, const std::string& itemType,
                              const std::string& itemId) {
  // A flow other than Sink is written as Source.
  Send({{"service", "sdk"},
        {"event", "resource"},
        {"flow", flow == ResourceFlow::Sink ? "Sink" : "Source"},
        {"currency", currency},
        {"amount", amount},
        {"item_type", itemType},
        {"item_id", itemId}});
}

std::vector<std::string> Analytics::Sent() {
  Journal& journal = TheJournal();
  // The copy is made under the lock, so the caller can walk it while new events arrive.
  std::lock_guard lock(journal.mutex);
  return journal.sent;
}

void Analytics::Clear() {
  Journal& journal = TheJournal();
  std::lock_guard lock(journal.mutex);
  journal.sent.clear();
  // Lets the next failed write warn again; lines already in the file stay there.
  journal.writeFailed = false;
}

}  // namespace engine

#pragma once
// Stand-ins for a phone's two analytics services: the engine's standard events (level start,
// quit and skip, an item spent, the store opened, a rewarded ad started and completed) and an
// analytics SDK that takes progression and resource events.
//
// Both write one JSON object per line to "analytics.jsonl" in the player's data folder
// (PersistentDataPath), with the frame it was sent in:
//   {"frame":120,"service":"standard","event":"level_start","level":3}
//   {"frame":400,"service":"sdk","event":"progression","status":"Complete","name":"Level_3"}
// With no data folder (tests without one) events are only kept in memory. Tests read what was
// sent with Sent() and forget it with Clear(). Events are fire-and-forget: a write that fails is
// logged once and the game goes on.
#include <string>
#include <vector>

namespace engine {

class Analytics {
 public:
  Analytics() = delete;

  // ---- Standard events ----
  static void LevelStart(int levelIndex);
  static void LevelQuit(int levelIndex);
  static void LevelSkip(int levelIndex);
  // currencyType: "soft" or "premium"; context: where it was spent ("Popup", "Scene").
  static void ItemSpent(const std::string& currencyType, const std::string& context, int amount,
                        const std::string& itemId);
  // storeType: "soft" or "premium".
  static void StoreOpened(const std::string& storeType);
  // network: the ads network's number in the standard list.
  static void AdStart(bool rewarded, int network);
  static void AdComplete(bool rewarded, int network);

  // ---- The SDK ----
  enum class ProgressionStatus { Start, Complete, Fail };
  enum class ResourceFlow { Source, Sink };
  static void InitializeSdk();
  static bool SdkInitialized();
  static void ProgressionEvent(ProgressionStatus status, const std::string& name);
  static void ResourceEvent(ResourceFlow flow, const std::string& currency, float amount, const std::string& itemType,
                            const std::string& itemId);

  // Every event sent since the start or the last Clear, as its JSON text (without the frame).
  static std::vector<std::string> Sent();
  static void Clear();
};

}  // namespace engine

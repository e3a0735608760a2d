#pragma once
// Read-outs of the running game for scripted sessions and tools. The engine does not know the
// game's screens, dialogs or records, so the game registers small named functions here and a
// script reads them by name.
//
// Three registries:
//   values    "screen", "dialog", "record" ...: a text, or nothing (no dialog open, no record);
//             the argument is free for the probe to use (the key of a record);
//   locators  where an object is on screen, for taps and drags by object path; a UI layer adds
//             one for its rectangles; the main camera's projection of the object's world
//             position is tried last;
//   texts     the visible text of an object; a UI layer adds one for its text elements; a
//             TextRenderer on the object is read last.
// Registering a name again replaces it. A registrant that goes away unregisters itself.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/math.h"

namespace engine {

class SceneObject;

class Probes {
 public:
  using Value = std::function<std::optional<std::string>(std::string_view argument)>;
  using Locator = std::function<std::optional<Vec2>(const SceneObject& object)>;
  using TextReader = std::function<std::optional<std::string>(const SceneObject& object)>;

  static void Register(std::string name, Value probe);
  static void Unregister(std::string_view name);
  static bool Has(std::string_view name);
  // A copy of the probe (empty when none has the name), safe to call while probes change.
  static Value Find(std::string_view name);

  // Locators and text readers are asked in the order they were registered; the first answer wins.
  static void RegisterLocator(std::string name, Locator locator);
  static void UnregisterLocator(std::string_view name);
  // The object's point in screen pixels (origin bottom-left, y up); nothing when no locator
  // can place it (no main camera).
  static std::optional<Vec2> ScreenPointOf(const SceneObject& object);

  static void RegisterTextReader(std::string name, TextReader reader);
  static void UnregisterTextReader(std::string_view name);
  static std::optional<std::string> TextOf(const SceneObject& object);

  // Forgets everything registered (tests).
  static void Clear();
};

}  // namespace engine

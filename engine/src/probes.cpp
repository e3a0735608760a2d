/*
 * Keeps three name-keyed lists of callbacks: value probes, locators that give an object's screen
 * point, and readers that give its text. Probes are looked up by name, while locators and readers
 * are asked in list order until one answers. When none does, the main camera's projection or the
 * object's text renderer supplies the result, which may still be empty.
 */
#include "engine/probes.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/renderers.h"

namespace engine {
namespace {

template <class Fn>
using Registry = std::vector<std::pair<std::string, Fn>>;

// Replaces an existing entry in place, so names stay unique and order is kept. With A and B
// registered, registering A again still leaves it asked before B.
template <class Fn>
void Put(Registry<Fn>& registry, std::string name, Fn fn) {
  for (auto& [n, f] : registry) {
    if (n == name) {
      f = std::move(fn);
      return;
    }
  }
  registry.emplace_back(std::move(name), std::move(fn));
}

template <class Fn>
void Drop(Registry<Fn>& registry, std::string_view name) {
  // Removing a name that isn't there changes nothing.
  std::erase_if(registry, [name](const auto& entry) { return entry.first == name; });
}

Registry<Probes::Value>& Values() {
  static Registry<Probes::Value> values;
  return values;
}
Registry<Probes::Locator>& Locators() {
  static Registry<Probes::Locator> locators;
  return locators;
}
Registry<Probes::TextReader>& TextReaders() {
  static Registry<Probes::TextReader> readers;
  return readers;
}

std::optional<Vec2> CameraPoint(const SceneObject& object) {
  Camera* camera = Camera::Main();
  if (!camera) return std::nullopt;
  return camera->WorldToScreenPoint(object.Position());
}

std::optional<std::string> RendererText(const SceneObject& object) {
  auto* text = object.GetComponent<TextRenderer>();
  if (!text) return std::nullopt;
  return text->Text();
}

}  // namespace

void Probes::Register(std::string name, Value probe) {
  Put(Values(), std::move(name), std::move(probe));
}
void Probes::Unregister(std::string_view name) {
  Drop(Values(), name);
}
bool Probes::Has(std::string_view name) {
  // A name registered with an empty callable counts as absent, just like an unknown one.
  return static_cast<bool>(Find(name));
}

Probes::Value Probes::Find(std::string_view name) {
  for (const auto& [n, f] : Values()) {
    // Returns a copy, so the caller can still use the probe after it is unregistered.
    if (n == name) return f;
  }
  return {};
}

void Probes::RegisterLocator(std::string name, Locator locator) {
  Put(Locators(), std::move(name), std::move(locator));
}
void Probes::UnregisterLocator(std::string_view name) {
  Drop(Locators(), name);
}

std::optional<Vec2> Probes::ScreenPointOf(const SceneObject& object) {
  // A locator may register or unregister others; ask a copy.
  auto locators = Locators();
  for (const auto& [name, locate] : locators) {
    if (auto point = locate(object)) return point;
  }
  return CameraPoint(object);
}

void Probes::RegisterTextReader(std::string name, TextReader reader) {
  Put(TextReaders(), std::move(name), std::move(reader));
}
void Probes::UnregisterTextReader(std::string_view name) {
  Drop(TextReaders(), name);
}

std::optional<std::string> Probes::TextOf(const SceneObject& object) {
  // Copied for the same reason as the locators: a reader may change the list while it is being
  // walked.
  auto readers = TextReaders();
  for (const auto& [name, read] : readers) {
    // The test is for a present value, so an empty string counts as an answer and ends the search.
    if (auto text = read(object)) return text;
  }
  return RendererText(object);
}

void Probes::Clear() {
  Values().clear();
  Locators().clear();
  TextReaders().clear();
}

}  // namespace engine

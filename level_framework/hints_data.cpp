// The hint stage kinds and the scenario files.
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/context.h"
#include "core/inventory.h"
#include "core/popups.h"
#include "engine/assets.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "level_framework/hints.h"

namespace BriskoGames::NolvexProject {
namespace {

// Turns JSON hint scenarios into stage objects that highlight scene objects and inventory items or
// trigger a scene object's own hint. LoadFile reads the text and Parse checks the outer list, then
// ReadStage checks each entry against the kKinds table and builds the matching stage. LoadStage
// takes a "path#name" reference to one stage of a scenario. Once built, a stage acts through
// services looked up at each call, so the hint service must be registered before a stage is shown;
// without it the lookup throws.
IHintsController& Hints() {
  IHintsController* hints = Context::Resolve<IHintsController>();
  if (!hints) throw std::runtime_error("No hint service registered");
  return *hints;
}

engine::SceneObject* FindObject(const std::string& path) {
  engine::Engine* engine = engine::Engine::Current();
  return engine ? engine->GetScene().Find(path) : nullptr;
}

// With no inventory service registered, the item counts as not held. InventoryController matches
// by the start of the name, so "Key" is also met by a held "Key_2".
bool Holds(const std::string& itemName) {
  IInventoryController* inventory = Context::Resolve<IInventoryController>();
  return inventory && inventory->HasItem(itemName);
}

// Every key a kind may have, and the ones it must have.
struct StageKind {
  std::string_view type;
  // Both lists point at arrays that live as long as kKinds, because aggregate initialization
  // extends their lifetime. Giving StageKind a constructor would lose that and leave the lists
  // dangling.
  std::initializer_list<std::string_view> required;
  std::initializer_list<std::string_view> optional;
};

constexpr std::string_view kRequiredPopup = "requiredPopupPath";

// A new kind needs a row here, a branch at the end of ReadStage and its name in the two error
// texts there.
const StageKind kKinds[] = {
    {"TapHintStage", {"path"}, {kRequiredPopup}},
    {"MoveHintStage", {"pathFrom", "pathTo"}, {kRequiredPopup}},
    {"UseHintStage", {"path", "itemName"}, {kRequiredPopup}},
    {"PopupHintStage", {"itemName"}, {}},
    {"TriggerHintStage", {"path"}, {}},
};

const StageKind* FindKind(std::string_view type) {
  for (const StageKind& kind : kKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

bool Lists(std::initializer_list<std::string_view> keys, std::string_view key) {
  for (std::string_view k : keys) {
    if (k == key) return true;
  }
  return false;
}

// Messages name the file, then the stage by index and, once known, by name.
class StageReader {
 public:
  // The file name is held by reference, so the string passed in must outlive the reader.
  StageReader(const std::string& file, std::size_t index)
      : _file(file), _where("stages[" + std::to_string(index) + "]") {}

  [[noreturn]] void Fail(const std::string& detail) const {
    throw std::runtime_error(_file + ": " + _where + ": " + detail);
  }
  // Call it once per stage, since it appends: "stages[2]" becomes "stages[2] "door"" in every
  // later message.
  void Named(const std::string& name) { _where += " \"" + name + "\""; }

  // A missing key and a null both come back as empty text; a value of another type, such as 5,
  // throws. Callers that need a value must test for empty themselves.
  std::string Text(const nlohmann::json& stage, std::string_view key) const {
    auto it = stage.find(key);
    if (it == stage.end() || it->is_null()) return {};
    if (!it->is_string()) Fail("\"" + std::string(key) + "\" is not a string");
    return it->get<std::string>();
  }

 private:
  const std::string& _file;
  std::string _where;
};

std::shared_ptr<HintStage> ReadStage(const std::string& file, std::size_t index, const nlohmann::json& stage) {
  StageReader reader(file, index);
  if (!stage.is_object()) reader.Fail("expected an object");
  auto type = stage.find("type");
  if (type == stage.end() || !type->is_string()) {
    reader.Fail("no \"type\": TapHintStage, MoveHintStage, UseHintStage, PopupHintStage or TriggerHintStage");
  }
  const StageKind* kind = FindKind(type->get<std::string>());
  if (!kind) {
    reader.Fail("unknown type \"" + type->get<std::string>() +
                "\": expected TapHintStage, MoveHintStage, UseHintStage, PopupHintStage or TriggerHintStage");
  }
  // A null name passes this test but reads as empty text, so the check below still refuses it.
  if (!stage.contains("name")) reader.Fail("no \"name\"");
  std::string name = reader.Text(stage, "name");
  if (name.empty()) reader.Fail("an empty \"name\"");
  reader.Named(name);

  // Refusing unknown keys exposes misspellings: "requiredPopup" in a TapHintStage would otherwise
  // be dropped without a word. A key valid for another kind fails too, such as "path" in a
  // PopupHintStage.
  for (const auto& [key, value] : stage.items()) {
    if (key == "type" || key == "name" || Lists(kind->required, key) || Lists(kind->optional, key)) continue;
    reader.Fail("unknown key \"" + key + "\" for a " + std::string(kind->type));
  }
  // Absent, null and "" all fail here, so the constructors below get non-empty text for each
  // required key.
  for (std::string_view key : kind->required) {
    if (reader.Text(stage, key).empty()) {
      reader.Fail("a " + std::string(kind->type) + " needs \"" + std::string(key) + "\"");
    }
  }
  // Optional keys are still checked to be text.
  for (std::string_view key : kind->optional) reader.Text(stage, key);

  auto text = [&](std::string_view key) { return reader.Text(stage, key); };
  if (kind->type == "TapHintStage") {
    return std::make_shared<TapHintStage>(std::move(name), text("path"), text(kRequiredPopup));
  }
  if (kind->type == "MoveHintStage") {
    return std::make_shared<MoveHintStage>(std::move(name), text("pathFrom"), text("pathTo"), text(kRequiredPopup));
  }
  if (kind->type == "UseHintStage") {
    return std::make_shared<UseHintStage>(std::move(name), text("path"), text("itemName"), text(kRequiredPopup));
  }
  if (kind->type == "PopupHintStage") return std::make_shared<PopupHintStage>(std::move(name), text("itemName"));
  // Reached by elimination: FindKind has already refused types outside the table, so only
  // TriggerHintStage is left.
  return std::make_shared<TriggerHintStage>(std::move(name), text("path"));
}

}  // namespace

// ---- stages ----

TapHintStage::TapHintStage(std::string name, std::string path, std::string requiredPopupPath)
    : _path(std::move(path)), _requiredPopupPath(std::move(requiredPopupPath)) {
  _name = std::move(name);
}

void TapHintStage::Show() const {
  // The callback owns a copy of the path and looks the service up again, so it doesn't depend on
  // this stage still existing when it runs. The full path is also built only then.
  Hints().PreparePopup(_requiredPopupPath, [path = _path] {
    IHintsController& hints = Hints();
    hints.HighlightSceneObject(hints.BuildPath(path));
  });
}

MoveHintStage::MoveHintStage(std::string name, std::string pathFrom, std::string pathTo, std::string requiredPopupPath)
    : _pathFrom(std::move(pathFrom)), _pathTo(std::move(pathTo)), _requiredPopupPath(std::move(requiredPopupPath)) {
  _name = std::move(name);
}

void MoveHintStage::Show() const {
  Hints().PreparePopup(_requiredPopupPath, [from = _pathFrom, to = _pathTo] {
    IHintsController& hints = Hints();
    hints.HighlightSceneObject(hints.BuildPath(from));
    hints.HighlightSceneObject(hints.BuildPath(to));
  });
}

UseHintStage::UseHintStage(std::string name, std::string path, std::string itemName, std::string requiredPopupPath)
    : _path(std::move(path)), _itemName(std::move(itemName)), _requiredPopupPath(std::move(requiredPopupPath)) {
  _name = std::move(name);
}

void UseHintStage::Show() const {
  Hints().PreparePopup(_requiredPopupPath, [path = _path, item = _itemName] {
    IHintsController& hints = Hints();
    hints.HighlightSceneObject(hints.BuildPath(path));
    hints.HighlightInventoryItem(item);
  });
}

bool UseHintStage::CanShow() const {
  return Holds(_itemName);
}

PopupHintStage::PopupHintStage(std::string name, std::string itemName) : _itemName(std::move(itemName)) {
  _name = std::move(name);
}

void PopupHintStage::Show() const {
  // The mark goes on the inventory bar, so no popup has to be prepared first.
  Hints().HighlightInventoryItem(_itemName);
}

bool PopupHintStage::CanShow() const {
  return Holds(_itemName);
}

TriggerHintStage::TriggerHintStage(std::string name, std::string path) : _path(std::move(path)) {
  _name = std::move(name);
}

// Null covers three cases: no running engine, no object at the path, or an object without an IHint
// component.
IHint* TriggerHintStage::FindHint() const {
  const std::string path = Hints().BuildPath(_path);
  engine::SceneObject* object = FindObject(path);
  return object ? object->GetComponent<IHint>() : nullptr;
}

// Logs the path as the scenario gives it, not the built one. When no hint is found, the log line
// is the only effect.
void TriggerHintStage::Show() const {
  IHint* hint = FindHint();
  engine::Log::Info("TriggerHintStage " + _name + ": " + (hint ? "IHint" : "no IHint") + " on " + _path);
  if (hint) hint->ShowHint();
}

// Searches the scene on each call, so the answer changes as the object comes and goes.
bool TriggerHintStage::CanShow() const {
  return FindHint() != nullptr;
}

// ---- scenario ----

HintsScenario::HintsScenario(std::vector<std::shared_ptr<HintStage>> stages) : _stages(std::move(stages)) {
  // Parse tests the same limit earlier to name the file in its error; this one covers scenarios
  // built directly in code.
  if (_stages.size() > kMaxStages) {
    throw std::invalid_argument("a hint scenario holds at most " + std::to_string(kMaxStages) + " stages");
  }
  // FindStage dereferences each stage without a test and relies on this check.
  for (const auto& stage : _stages) {
    if (!stage) throw std::invalid_argument("a hint scenario can't hold an empty stage");
  }
}

// Names are not checked for duplicates, so of two stages with the same name the first in the list
// is returned.
std::shared_ptr<HintStage> HintsScenario::FindStage(std::string_view name) const {
  for (const auto& stage : _stages) {
    if (stage->Name() == name) return stage;
  }
  return nullptr;
}

std::shared_ptr<HintsScenario> HintsScenario::Parse(const std::string& file, std::string_view text) {
  using json = nlohmann::json;
  json data;
  try {
    data = json::parse(text.begin(), text.end(), nullptr, true, true);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(file + ": " + e.what());
  }
  if (!data.is_object()) throw std::runtime_error(file + ": expected an object with a \"stages\" list");
  for (const auto& [key, value] : data.items()) {
    if (key != "stages") throw std::runtime_error(file + ": unknown key \"" + key + "\"");
  }
  auto list = data.find("stages");
  if (list == data.end() || !list->is_array()) throw std::runtime_error(file + ": no \"stages\" list");
  if (list->size() > kMaxStages) {
    throw std::runtime_error(file + ": " + std::to_string(list->size()) + " stages, more than the " +
                             std::to_string(kMaxStages) + " a scenario can hold");
  }
  std::vector<std::shared_ptr<HintStage>> stages;
  stages.reserve(list->size());
  // One bad stage throws out of the loop, so a scenario is never built from part of its list. An
  // empty list is accepted.
  for (std::size_t i = 0; i < list->size(); ++i) stages.push_back(ReadStage(file, i, (*list)[i]));
  return std::make_shared<HintsScenario>(std::move(stages));
}

std::shared_ptr<HintsScenario> HintsScenario::LoadFile(const std::string& assetPath) {
  const std::string file = engine::Assets::Resolve(assetPath).string();
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file + ": cannot read the hint scenario");
  std::stringstream text;
  // An empty file gives empty text, which Parse then reports as a JSON error under this file name.
  text << in.rdbuf();
  return Parse(file, text.str());
}

std::shared_ptr<HintStage> HintsScenario::LoadStage(const std::string& reference) {
  // Splits at the last '#': "a#b.json#door" gives the path "a#b.json" and the name "door". A path
  // may therefore contain '#', but a stage name used in a reference may not.
  const auto hash = reference.rfind('#');
  if (hash == std::string::npos) {
    throw std::runtime_error(reference + ": a hint stage is named in its scenario file: \"" + reference +
                             "#<stage name>\"");
  }
  const std::string path = reference.substr(0, hash);
  const std::string name = reference.substr(hash + 1);
  if (name.empty()) throw std::runtime_error(reference + ": no stage name after \"#\"");
  // Through the asset cache, so the stage is the one the scenario itself holds.
  auto scenario = engine::Assets::Load<HintsScenario>(path);
  auto stage = scenario->FindStage(name);
  if (!stage) {
    throw std::runtime_error(engine::Assets::Resolve(path).string() + ": no stage \"" + name + "\" in the scenario");
  }
  // The caller shares ownership, so the stage stays alive even if the scenario is released.
  return stage;
}

}  // namespace BriskoGames::NolvexProject

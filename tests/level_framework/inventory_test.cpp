// Items and the inventory on a small scene built from text: a bar of three cells on an overlay
// canvas, a room with a panned camera, items and drop targets, and the services around them as
// recorders. Taps and drags go through the real event system, so drops land where a finger would.
#include "level_framework/inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/custom_event.h"
#include "core/events.h"
#include "core/register_types.h"
#include "core/type_names.h"
#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/call_list.h"
#include "engine/camera.h"
#include "engine/event_system.h"
#include "engine/event_system_settings.h"
#include "engine/physics.h"
#include "engine/renderers.h"
#include "engine/scene_data.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/hints.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/popup.h"
#include "level_framework/view.h"
#include "level_framework/view_actions.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject {
namespace {

using engine::Vec2;
using engine::Vec3;

// Frame length in seconds. Forty frames make 0.8 s, longer than the half second the key's 600 unit
// flight takes, so Frames(40) is used throughout to mean that the icons have landed.
constexpr float kStep = 0.02f;

// Everything the services and scene lists were asked, in order.
std::vector<std::string>* gTrace = nullptr;
// Drops the text when no scene is alive, so a callback that fires outside a scene's lifetime
// neither crashes nor leaks an entry into the next test's trace.
void Note(std::string what) {
  if (gTrace) gTrace->push_back(std::move(what));
}

// Scene text can call Write by name through the registry. That makes the running of a scene list
// visible in the same trace as the handlers and services, so their relative order can be compared.
class InventoryTestProbe final : public engine::Component {
 public:
  void Write(const std::string& text) { Note(text); }
};

// A close-up's transition that ends at its first step.
class QuickAction final : public ViewAction {
 public:
  TaskPtr CreateTask(View*) const override { return AsyncTask::Create(Done()); }
  void ExecuteInstantly(View*) const override {}

 private:
  static engine::Routine Done() { co_return; }
};

// Sets both transitions up in the constructor, so a Popup on the same object can be shown and
// hidden without any animation data in the scene text.
class CloseUpTestView final : public View {
 public:
  CloseUpTestView() {
    _showAction = std::make_shared<QuickAction>();
    _hideAction = std::make_shared<QuickAction>();
  }
};

class RecordingDescription final : public IEntityDescriptionDialogController {
 public:
  void SetText(const std::string& text) override { Note("text " + text); }
  void SetPicture(std::shared_ptr<engine::Sprite> sprite) override { Note(sprite ? "picture" : "no picture"); }
};

using Testing::Replace;

// One cell, centred X canvas units from the bar's middle: an invisible touch area, the info mark
// in its corner and the icon inside the drag target.
std::string Cell(int n, int x) {
  // The references in the cell's own components and the _cells list of the bar both use this form
  // of path, which leaves out the UI root. Renaming an object in the hierarchy means changing both
  // places.
  const std::string path = "Inventory/Row/Cell" + std::to_string(n);
  // The icon and the info mark have raycastTarget off, so a finger on them reaches the touch area
  // behind. The icon is given no size here, because it takes the size of the sprite when an item
  // enters the cell.
  return R"({"name": "Cell)" + std::to_string(n) + R"(",
     "components": [{"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0], "sizeDelta": [100, 100],
                     "anchoredPosition": [)" +
         std::to_string(x) + R"(, 60]},
                    {"type": "InventoryCell", "_infoIcon": ")" +
         path + R"(/Info", "_entityIcon": ")" + path + R"(/Drag/Icon",
                     "_inventoryController": "Inventory", "_dragTarget": ")" +
         path + R"(/Drag"}],
     "children": [
       {"name": "Info", "components": [{"type": "RectTransform", "sizeDelta": [24, 24], "anchoredPosition": [36, 36]},
                                       {"type": "UiImage", "enabled": false, "raycastTarget": false}]},
       {"name": "Drag", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}],
        "children": [{"name": "Icon", "components": [{"type": "RectTransform"},
                                                     {"type": "UiImage", "enabled": false, "raycastTarget": false}]}]}]})";
}

// The 540 x 960 screen is the canvas (scale 1). The bar is 500 wide, 10 above the bottom; its
// row is offset by (5, 3), so the cells' centres are at (125 | 275 | 425, 73) on screen.
std::string InventoryText() {
  // With anchors across the whole width and a sizeDelta of -40, the bar is 540 - 40 = 500 wide and
  // its left edge is at 20. The first cell's centre is then 20 + 250 + 5 - 150 = 125 across and 10
  // + 3 + 60 = 73 up. CellCentre repeats the result, so the two must change together.
  return R"({"objects": [
  {"name": "UI", "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "Inventory",
      "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                      "sizeDelta": [-40, 120], "anchoredPosition": [0, 10]},
                     {"type": "InventoryController",
                      "_cells": ["Inventory/Row/Cell1", "Inventory/Row/Cell2", "Inventory/Row/Cell3"]}],
      "children": [
        {"name": "Header", "components": [{"type": "RectTransform", "sizeDelta": [200, 30], "anchoredPosition": [0, 50]},
                                          {"type": "UiText", "raycastTarget": false},
                                          {"type": "InventoryHeaderLabel"}]},
        {"name": "Row", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                        "sizeDelta": [0, 0], "anchoredPosition": [5, 3]}],
         "children": [)" +
         Cell(1, -150) + ", " + Cell(2, 0) + ", " + Cell(3, 150) + R"(]}]}]}]})";
}

// The camera is panned one unit right and shows 100 pixels a unit: world (x, y) is on screen at
// (270 + 100 (x - 1), 480 + 100 y). The key's flight into the first cell is 600 canvas units. A
// close-up's camera draws layer 9 alone, unpanned: its (x, y) is on screen at (270 + 100 x, ...).
constexpr std::string_view kRoom = R"({"objects": [
  {"name": "Room", "children": [
    {"name": "Camera", "tag": "MainCamera", "position": [1, 0, -10],
     "components": [{"type": "Camera", "orthographicSize": 4.8, "cullingMask": 4294966783},
                    {"type": "PhysicsRaycaster2D"}]},
    {"name": "CloseUpCamera", "position": [0, 0, -50],
     "components": [{"type": "Camera", "orthographicSize": 4.8, "depth": 2, "clearMode": "Nothing",
                     "cullingMask": 512}]},
    {"name": "Lockbox", "layer": 9, "position": [0.5, -3],
     "components": [{"type": "BoxCollider2D", "size": [0.8, 0.8]}, {"type": "Actor"},
                    {"type": "EntityReceiver", "entities": ["KeyGold"]}]},
    {"name": "Log", "components": [{"type": "InventoryTestProbe"}]},
    {"name": "KeyGold", "position": [-0.45, 1.93],
     "components": [{"type": "BoxCollider2D", "size": [0.6, 0.6]}, {"type": "Actor"}, {"type": "TapHandler"},
                    {"type": "SpriteRenderer", "sprite": "inventory/key.json"}, {"type": "SpriteView"},
                    {"type": "Entity", "_descriptionTranslationKey": "KeyDescription", "_hintStage": {"name": "TakeKey"},
                     "customEventOnPickUp": [{"target": "Log", "component": "InventoryTestProbe", "call": "Write",
                                              "arg": "key list"}]}]},
    {"name": "Gem", "position": [0.5, -1],
     "components": [{"type": "BoxCollider2D", "size": [0.6, 0.6]}, {"type": "Actor"}, {"type": "TapHandler"},
                    {"type": "Entity", "_inventoryIconSprite": "inventory/gem.json", "_popup": "GemPopup"}]},
    {"name": "Coin", "position": [2.5, -2],
     "components": [{"type": "BoxCollider2D", "size": [0.6, 0.6]}, {"type": "Actor"}, {"type": "TapHandler"},
                    {"type": "SpriteRenderer", "sprite": "inventory/coin.json"}, {"type": "SpriteView"},
                    {"type": "Entity", "removeOnUse": true}]},
    {"name": "Apple", "position": [-1, -2],
     "components": [{"type": "BoxCollider2D", "size": [0.6, 0.6]}, {"type": "Actor"}, {"type": "TapHandler"},
                    {"type": "Entity"}]},
    {"name": "Shell", "position": [3, -3],
     "components": [{"type": "BoxCollider2D", "size": [0.6, 0.6]}, {"type": "Actor"}, {"type": "TapHandler"},
                    {"type": "Entity", "picpUpOnClick": false}]},
    {"name": "GemPopup", "components": [{"type": "CloseUpTestView"}, {"type": "Popup"}]},
    {"name": "Door", "position": [2, 3],
     "components": [{"type": "BoxCollider2D", "size": [1, 1]}, {"type": "Actor"},
                    {"type": "EntityReceiver", "entities": ["KeyGold", "Coin"],
                     "onEntityUsed": [{"target": "Log", "component": "InventoryTestProbe", "call": "Write",
                                       "arg": "door list"}]}]},
    {"name": "Chest", "position": [2, 0],
     "components": [{"type": "BoxCollider2D", "size": [1, 1]}, {"type": "Actor"},
                    {"type": "EntityReceiver", "entities": ["Gem", "KeyGold"]}]},
    {"name": "Crate", "position": [2.5, 0],
     "components": [{"type": "BoxCollider2D", "size": [1, 1]}, {"type": "Actor"},
                    {"type": "EntityReceiver", "entities": ["Gem", "KeyGold"]}]},
    {"name": "Safe", "position": [0, 3],
     "components": [{"type": "BoxCollider2D", "size": [1, 1], "enabled": false}, {"type": "Actor"},
                    {"type": "EntityReceiver", "entities": ["KeyGold"]}]},
    {"name": "ShutBox", "active": false, "position": [-2, 3],
     "components": [{"type": "BoxCollider2D", "size": [1, 1]}, {"type": "Actor"},
                    {"type": "EntityReceiver", "entities": ["Gem"]}]},
    {"name": "Shelf", "position": [-1, 3.5],
     "components": [{"type": "BoxCollider2D", "size": [1, 1]}, {"type": "Actor"},
                    {"type": "EntityReceiver", "entities": ["Gem"]}]},
    {"name": "Push", "components": [{"type": "CustomEvent", "monoEvent": [
      {"target": "/UI/Inventory", "component": "InventoryController", "call": "PickupEntity", "arg": "Shell"}]}]},
    {"name": "Take", "components": [{"type": "CustomEvent", "monoEvent": [
      {"target": "/UI/Inventory", "component": "InventoryController", "call": "RemoveEntity", "arg": "Shell"}]}]},
    {"name": "Award", "components": [{"type": "CustomEvent", "monoEvent": [
      {"target": "Apple", "component": "Entity", "call": "Pickup"},
      {"target": "Apple", "component": "Entity", "call": "InvokeOnPickup"}]}]}]}]})";

// Gives an item's hint stage an asset and no name, as scene data does through the stage loader.
void SetStageAsset(Entity* item, const std::string& name) {
  // Reaches the serialized field through the registry by its text name. The address comes back
  // untyped and the cast is unchecked, so the field must stay registered as "_hintStage" and keep
  // the type Entity::HintStage.
  auto type = engine::TypeRegistry::FindComponentType("Entity");
  auto* stage = static_cast<Entity::HintStage*>(type->FindField("_hintStage")->address(type->Self(*item)));
  // The name has to be empty for the test to show that the stage asset's own name is the one
  // reported.
  stage->name.clear();
  stage->hintStage = std::make_shared<Testing::NamedStage>(name);
}

// Where the room camera draws a world point.
Vec2 Screen(float x, float y) {
  // For example the door at (2, 3) is drawn at (270 + 100, 480 + 300) = (370, 780).
  return {270 + 100 * (x - 1), 480 + 100 * y};
}
// Where the close-up's camera draws one.
Vec2 CloseUpScreen(float x, float y) {
  // The lockbox at (0.5, -3) is drawn at (320, 180) here, while Screen gives (220, 180) for the
  // same world point. Its collider is 80 pixels wide, so a drop at one of the two points can't hit
  // it through the other camera.
  return {270 + 100 * x, 480 + 100 * y};
}

// One complete game around the bar and a room, built anew for each case. The constructor installs
// the recorders, builds the bar, then the room, and runs one frame, so a test starts with its
// components started and an empty trace. The fakes are members and outlive the scene in core,
// because members are destroyed in reverse order of declaration.
struct InventoryScene {
  explicit InventoryScene(const std::string& barText = InventoryText(), std::string_view roomText = kRoom,
                          int screenWidth = 540, int screenHeight = 960)
      : core(kStep) {
    // Comes before the build, since the canvas and the camera mapping that the coordinates in this
    // document rely on follow from the screen size.
    core.engine.SetScreenSize(screenWidth, screenHeight);
    gTrace = &trace;
    sounds.note = [](const std::string& name) { Note("sound " + name); };
    hints.note = [](const std::string& stage) { Note("stage " + stage); };
    popups.note = [](const std::string& popup) { Note("popup " + popup); };
    dialogs.note = [](const std::string& request) { Note("dialog " + request); };
    // The prefix is cleared so that the expected strings in the tests are exactly these texts,
    // with {0} filled in by the room number.
    translations.texts = {{"KeyDescription", "A rusty key"}, {"GameLevelId", "Room {0}"}};
    translations.prefix.clear();
    levels.nameOffset = 1;  // rooms are numbered for the player one above their index
    // The services are in place before any scene object exists, so components that look one up
    // while waking find the recorder.
    Replace<IAudioController>(&sounds);
    Replace<IHintsController>(&hints);
    Replace<IPopupsController>(&popups);
    Replace<IDialogsController>(&dialogs);
    Replace<IEntityDescriptionDialogController>(&description);
    Replace<ITranslationsController>(&translations);
    Replace<ILevelsController>(&levels);
    // The bar lives in the main scene before any room: targets register with it as they wake.
    auto bar = engine::SceneData::ParseTemplate("tests/inventory_bar.json", barText);
    engine::SceneData::Build(*bar, core.engine.GetScene().Root());
    inventory = Get<InventoryController>("/UI/Inventory");
    // The controller is itself a scene component, so it can be registered as a service only after
    // the bar is built, yet must be before the room is.
    Replace<IInventoryController>(inventory);
    auto room = engine::SceneData::ParseTemplate("tests/inventory_room.json", roomText);
    engine::SceneData::Build(*room, core.engine.GetScene().Root());
    engine::SceneObject* roomObject = Find("/Room");
    // The true argument takes in inactive objects as well, which the closed box needs: a search of
    // active ones alone would leave it without a recording handler.
    for (Entity* item : roomObject->GetComponentsInChildren<Entity>(true)) {
      // The name is copied into the handler, which runs when the flight ends and not when the item
      // is picked. "landed" in a trace therefore marks the end of a flight, or a direct
      // InvokeOnPickup.
      item->OnPickup([n = item->Owner()->Name()] { Note("landed " + n); });
    }
    for (EntityReceiver* target : roomObject->GetComponentsInChildren<EntityReceiver>(true)) {
      // Added before a test can add its own handler to a target.
      target->OnEntityUsed([n = target->Owner()->Name()](Entity* e) { Note(n + " used " + e->Owner()->Name()); });
    }
    // Lets the new components start; whatever that writes is then cleared, so a trace holds just
    // what the test caused.
    Frame();
    trace.clear();
  }
  // Runs before the members are destroyed, so anything noted during the teardown is dropped and
  // the global pointer doesn't outlive the trace it points to.
  ~InventoryScene() { gTrace = nullptr; }

  engine::SceneObject* Find(const std::string& path) { return Testing::FindOrThrow(core.engine.GetScene(), path); }
  template <class T>
  T* Get(const std::string& path) {
    return Testing::GetOrThrow<T>(core.engine.GetScene(), path);
  }
  Entity* Item(const std::string& name) { return Get<Entity>("/Room/" + name); }
  EntityReceiver* Receiver(const std::string& name) { return Get<EntityReceiver>("/Room/" + name); }
  InventoryCell* CellAt(int n) { return Get<InventoryCell>("/UI/Inventory/Row/Cell" + std::to_string(n)); }
  // Screen points of the cells: (125, 73), (275, 73) and (425, 73) for n = 1, 2 and 3. Numbering
  // starts at 1, as in the object names.
  static Vec2 CellCentre(int n) { return {125 + 150.0f * static_cast<float>(n - 1), 73}; }
  engine::RectTransform* DragTarget(int n) {
    return Get<engine::RectTransform>("/UI/Inventory/Row/Cell" + std::to_string(n) + "/Drag");
  }
  // The objects' names in the cells, "-" for an empty one.
  std::vector<std::string> Cells() {
    std::vector<std::string> out;
    for (int n = 1; n <= 3; ++n) {
      Entity* e = CellAt(n)->Entity();
      out.push_back(e ? e->Owner()->Name() : "-");
    }
    return out;
  }
  // Compares whole entries, so "landed Gem" does not count one for a longer name.
  int Count(const std::string& what) const { return static_cast<int>(std::count(trace.begin(), trace.end(), what)); }

  void Frame() { pointer.Frame(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Tap(Vec2 p) { pointer.Tap(p); }
  // Drags cell n's icon and lets go at a screen point.
  void Drop(int n, Vec2 at) {
    // The first move of 40 is past the drag threshold of 10 that SetUp fixes, yet still inside the
    // cell, whose half height is 50. The drag thus starts on the cell before the pointer travels
    // to the target, and the release is taken as a drop, not a tap.
    const Vec2 from = CellCentre(n);
    pointer.Press(from);
    pointer.MoveTo(from + Vec2{0, 40});
    pointer.MoveTo(at);
    pointer.Release();
  }
  // Picks items by code and lets their icons land.
  void Hold(std::initializer_list<const char*> names) {
    // Calls Pickup directly, so neither touch nor the cameras play a part. The cells fill in the
    // order of the names, which lets a test know that the second name is in cell 2. The trace is
    // cleared at the end, so the sounds and landings of this preparation don't show.
    for (const char* name : names) Item(name)->Pickup();
    Frames(40);
    trace.clear();
  }

  // Declared first and therefore destroyed last, after the objects whose callbacks write to it.
  std::vector<std::string> trace;
  Testing::RecordingSounds sounds;
  Testing::RecordingHints hints;
  Testing::RecordingPopups popups;
  Testing::RecordingDialogs dialogs;
  RecordingDescription description;
  Testing::FakeTranslations translations;
  Testing::FakeLevels levels;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  // The physics, interface, event and pointer members below are constructed with this engine, so
  // core has to stay declared above them.
  CoreTests::CoreScene core;
  engine::PhysicsWorld2D physics{core.engine};
  engine::UiSystem ui{core.engine};
  engine::EventSystem events{core.engine};
  Testing::PointerDriver pointer{core.engine};
  // Owned by the scene. It is null until the constructor has built the bar.
  InventoryController* inventory = nullptr;
};

class InventoryTest : public ::testing::Test {
 protected:
  // Scene text names components and methods as strings, so each type must be in the registry
  // before a template is built. Base<View>() tells the registry that the test view is a View, and
  // Method makes Write callable from scene lists.
  static void SetUpTestSuite() {
    RegisterCoreTypes();
    engine::RegisterUiTypes();
    engine::RegisterPhysicsTypes();
    RegisterViewTypes();
    RegisterInventoryTypes();
    engine::TypeRegistry::Component<Popup>("Popup");
    engine::TypeRegistry::Component<CloseUpTestView>("CloseUpTestView").Base<View>();
    engine::TypeRegistry::Component<InventoryTestProbe>("InventoryTestProbe")
        .Method("Write", &InventoryTestProbe::Write);
  }
  void SetUp() override {
    engine::Assets::SetRoot(NOLVEX_TEST_DATA);
    // Fixes the distance at which a press turns into a drag, so Drop's 40 pixel first move counts
    // whatever the default is.
    engine::EventSystemSettings::SetDragThreshold(10);
  }
  // The asset root, the settings and both caches are global. Clearing the caches along with the
  // root keeps a later test with another root, such as the game bar's, from being given assets
  // loaded here.
  void TearDown() override {
    engine::EventSystemSettings::Reset();
    engine::Assets::SetRoot({});
    engine::Assets::ClearCache();
    engine::SceneData::ClearCache();
  }
};

// ---- picking up ----

TEST_F(InventoryTest, ATapPicksAnItemUpInOrderAndCompletesItsStage) {
  // The expected traces hold no "landed" entry, because a tap ends long before the icon's flight
  // does.
  struct Case {
    const char* item;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"KeyGold", {"sound ItemPickup", "begin", "key list", "stage TakeKey"}},
      // No stage name: the stage asset's own name.
      {"Gem", {"sound ItemPickup", "begin", "stage GemStage"}},
      {"Coin", {"sound ItemPickup", "begin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    InventoryScene s;
    Entity* item = s.Item(c.item);
    // Of the three items the gem alone has a popup, so this picks it out. The key keeps its stage
    // name and the coin has no stage.
    if (item->Popup()) SetStageAsset(item, "GemStage");
    // Checks the state in the middle of a pick-up: when the begin handler runs, the object is
    // already hidden but Picked still returns false. Code that listens here may rely on both, so
    // swapping those steps would show as "begin too late".
    item->OnPickupBegin([item] { Note(item->Picked() || item->Owner()->ActiveSelf() ? "begin too late" : "begin"); });
    s.Tap(Screen(item->Position().x, item->Position().y));
    EXPECT_EQ(s.trace, c.trace);
    EXPECT_TRUE(item->Picked());
    EXPECT_FALSE(item->Owner()->ActiveSelf());
    EXPECT_EQ(s.Cells(), (std::vector<std::string>{c.item, "-", "-"}));
  }
}

TEST_F(InventoryTest, AnItemThatIsNotPickedOnClickIgnoresTaps) {
  InventoryScene s;
  s.Tap(Screen(3, -3));
  EXPECT_TRUE(s.trace.empty());
  EXPECT_TRUE(s.Item("Shell")->Owner()->ActiveSelf());
  EXPECT_FALSE(s.Item("Shell")->Picked());
}

TEST_F(InventoryTest, WithEveryCellFullATapLeavesTheItemAndPlaysNothing) {
  InventoryScene s;
  // Fills all three cells, so the apple, which a tap would otherwise pick up, has nowhere to go.
  s.Hold({"KeyGold", "Gem", "Coin"});
  Entity* apple = s.Item("Apple");
  apple->OnPickupBegin([] { Note("begin"); });
  s.Tap(Screen(-1, -2));
  // Waits as long as a flight would take, so a landing that comes late would be caught too.
  s.Frames(40);
  EXPECT_TRUE(s.trace.empty());
  EXPECT_TRUE(apple->Owner()->ActiveSelf());
  EXPECT_FALSE(apple->Picked());
  // A direct push is refused in the same way: it returns false and leaves the items already held
  // in their cells.
  EXPECT_FALSE(s.inventory->PickupEntity(apple));
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"KeyGold", "Gem", "Coin"}));
}

// A target's use awards an item held out of reach (untouchable, object hidden), as a room does by
// code, with every cell full. Consumed, the used item's cell takes the award, whose flight starts
// over it; kept, the award waits in the scene until a tap finds a free cell.
TEST_F(InventoryTest, AnItemAwardedByATargetsUseIntoAFullBarIsNeverLost) {
  struct Case {
    const char* used;
    std::vector<std::string> cells;  // right after the drop
  };
  // The door takes both items, but the coin has removeOnUse set and the key does not. The coin
  // frees the third cell for the shell; the key keeps the first, so the bar stays full.
  for (const Case& c : {Case{"Coin", {"KeyGold", "Gem", "Shell"}}, Case{"KeyGold", {"KeyGold", "Gem", "Coin"}}}) {
    SCOPED_TRACE(c.used);
    InventoryScene s;
    Entity* shell = s.Item("Shell");  // not picked on a tap of its own
    shell->Actor()->SetTouchable(false);
    shell->Owner()->SetActive(false);
    // Pickup runs inside the target's use, while the drop is still being handled. It has to
    // succeed even though the cell it will get belongs to the item being used.
    s.Receiver("Door")->OnEntityUsed([shell](Entity*) { shell->Pickup(); });
    s.Hold({"KeyGold", "Gem", "Coin"});
    // Hold put the key in cell 1 and the coin in cell 3.
    const int usedCell = c.used == std::string("Coin") ? 3 : 1;
    // Taken before the drop as the reference for the start of the flight: the shell at (3, -3) is
    // drawn at (470, 180).
    const Vec2 drawn = engine::Camera::Main()->WorldToScreenPoint(shell->Position());
    s.Drop(usedCell, Screen(2, 3));
    EXPECT_EQ(s.Cells(), c.cells);
    // Whether the used item left the bar decides which half of the checks applies, and it must
    // agree with whether the award was picked.
    const bool consumed = !s.inventory->HasItem(c.used);
    EXPECT_EQ(shell->Picked(), consumed);
    if (consumed) {
      // One frame of flight has gone by since the drop.
      const engine::Vec3 icon = s.CellAt(usedCell)->EntityIcon()->Owner()->Position();
      // PUSH_SPEED counts hundreds of canvas units a second, so the limit is the distance flown in
      // a single step. An icon that began at the dropped coin's place instead would be much
      // farther off.
      EXPECT_LE((Vec2{icon.x, icon.y} - drawn).Length(), 100 * InventoryCell::PUSH_SPEED * kStep + 1e-2f);
      s.Frames(40);
      EXPECT_EQ(s.Count("landed Shell"), 1);
      continue;
    }
    // The item waiting in the scene has been made visible and touchable again, although the test
    // had switched off both. Without that the player could never reach it.
    EXPECT_TRUE(shell->Owner()->ActiveSelf());
    EXPECT_TRUE(shell->Actor()->Touchable());
    EXPECT_EQ(s.Count("sound ItemPickup"), 0);
    s.Tap(Screen(3, -3));  // still full: it stays
    s.Frames(2);
    EXPECT_FALSE(shell->Picked());
    // Frees the middle cell. The next tap then picks the shell up although its own pick-up on
    // click is off, and it lands in cell 2.
    s.inventory->RemoveEntity(s.Item("Gem"));
    s.Tap(Screen(3, -3));
    s.Frames(40);
    EXPECT_TRUE(shell->Picked());
    EXPECT_EQ(s.Cells(), (std::vector<std::string>{"KeyGold", "Shell", "Coin"}));
    EXPECT_EQ(s.Count("landed Shell"), 1);
  }
}

TEST_F(InventoryTest, TheFirstFreeCellInListOrderIsFilledEvenIfALaterOneFreedFirst) {
  InventoryScene s;
  s.Hold({"KeyGold", "Gem", "Coin"});
  // The third cell is freed before the first, so a list of free cells kept in the order of release
  // would hand out the third one next. The apple must go to the first.
  s.inventory->RemoveEntity(s.Item("Coin"));
  s.inventory->RemoveEntity(s.Item("KeyGold"));
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"-", "Gem", "-"}));
  s.Item("Apple")->Pickup();
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"Apple", "Gem", "-"}));
  s.inventory->PickupEntity(s.Item("Shell"));
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"Apple", "Gem", "Shell"}));
}

TEST_F(InventoryTest, AHeldItemIsNeverPushedIntoASecondCell) {
  InventoryScene s;
  s.Hold({"KeyGold"});
  Entity* key = s.Item("KeyGold");
  // Returns true for an item that is already held, so the result means that the item is in the
  // bar, not that this call put it there.
  EXPECT_TRUE(s.inventory->PickupEntity(key));
  s.Get<CustomEvent>("/Room/Push")->InvokeEvent();  // Shell, by the scene list
  s.Frames(40);
  s.trace.clear();
  s.Get<CustomEvent>("/Room/Push")->InvokeEvent();  // again
  EXPECT_TRUE(s.inventory->PickupEntity(key));
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"KeyGold", "Shell", "-"}));
  // A repeated push must not start the flight over either, since its end would call the landing
  // handler a second time.
  for (int n : {1, 2}) EXPECT_FALSE(s.CellAt(n)->Flight().IsActive()) << n;
  s.Frames(40);
  EXPECT_TRUE(s.trace.empty());  // no second landing
  // Used with removeOnUse, the one cell empties and nothing of the key is left behind.
  key->SetRemoveOnUse(true);
  // A second copy of the key in another cell would survive this use, and HasItem would still find
  // it.
  key->Use();
  EXPECT_FALSE(s.inventory->HasItem("KeyGold"));
}

TEST_F(InventoryTest, PickingAnItemThatIsAlreadyPickedDoesNothing) {
  InventoryScene s;
  Entity* key = s.Item("KeyGold");
  key->OnPickupBegin([] { Note("begin"); });
  s.Hold({"KeyGold"});
  // The hold has already cleared its own "begin" from the trace, so any entry now comes from this
  // second call.
  key->Pickup();
  EXPECT_TRUE(s.trace.empty());
  // Taken out of the bar it is still picked: only a Reset brings it back into play.
  s.inventory->RemoveEntity(key);
  key->Pickup();
  EXPECT_TRUE(s.trace.empty());
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"-", "-", "-"}));
  key->Reset();
  key->Pickup();
  // After a Reset the whole sequence runs again, including the scene list and the stage. No frame
  // has passed, so there is no landing yet.
  EXPECT_EQ(s.trace, (std::vector<std::string>{"sound ItemPickup", "begin", "key list", "stage TakeKey"}));
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"KeyGold", "-", "-"}));
}

TEST_F(InventoryTest, SceneListsPushAndRemoveItemsAndCallTheItemOperations) {
  InventoryScene s;
  Entity* shell = s.Item("Shell");
  s.Get<CustomEvent>("/Room/Push")->InvokeEvent();
  // A direct push is only the flight and, on landing, the handler.
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"Shell", "-", "-"}));
  // PickupEntity alone leaves the item's object and its Picked flag as they were and plays no
  // sound. Those belong to Entity::Pickup.
  EXPECT_TRUE(shell->Owner()->ActiveSelf());
  EXPECT_FALSE(shell->Picked());
  s.Frames(40);
  EXPECT_EQ(s.trace, std::vector<std::string>{"landed Shell"});
  s.Get<CustomEvent>("/Room/Take")->InvokeEvent();
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"-", "-", "-"}));
  // Removal hides the object even though the push had left it visible.
  EXPECT_FALSE(shell->Owner()->ActiveSelf());

  s.trace.clear();
  s.Get<CustomEvent>("/Room/Award")->InvokeEvent();
  // InvokeOnPickup runs the landing handler at once, so "landed Apple" appears with no frame gone
  // by and the icon still in the air.
  EXPECT_EQ(s.trace, (std::vector<std::string>{"sound ItemPickup", "landed Apple"}));
  EXPECT_TRUE(s.Item("Apple")->Picked());

  // Scene lists find these operations by their text names, so renaming one in the registry would
  // break rooms without a compile error.
  for (const char* op : {"Pickup", "Use", "Reset", "InvokeOnPickup"}) {
    EXPECT_NE(engine::TypeRegistry::FindComponentType("Entity")->FindMethod(op), nullptr) << op;
  }
}

TEST_F(InventoryTest, TheIconFliesFromOverTheItemAndLandsAtPushSpeed) {
  InventoryScene s;
  Entity* key = s.Item("KeyGold");
  // Read before the pick-up: the key is drawn at (125, 673), straight above the first cell's
  // centre at (125, 73). That gives the distance of 600.
  const Vec2 drawn = engine::Camera::Main()->WorldToScreenPoint(key->Position());
  key->Pickup();
  InventoryCell* cell = s.CellAt(1);
  engine::UiImage* icon = cell->EntityIcon();
  EXPECT_TRUE(icon->Enabled());
  EXPECT_NEAR(icon->Owner()->Position().x, drawn.x, 1e-3f);
  EXPECT_NEAR(icon->Owner()->Position().y, drawn.y, 1e-3f);
  // The icon is moved within its cell, so its anchored position is the way still to go: 600 at the
  // start and zero on landing.
  EXPECT_NEAR(icon->Rectangle()->AnchoredPosition().Length(), 600, 1e-2f);
  EXPECT_NEAR(cell->Flight().Duration(), 600.0f / 100 / InventoryCell::PUSH_SPEED, 1e-4f);
  EXPECT_FALSE(cell->InfoIcon()->Enabled());  // the key has no close-up

  int frames = 0;
  // The limit of 100 frames, two seconds, turns a landing that never comes into a failed check
  // instead of an endless loop.
  while (s.Count("landed KeyGold") == 0 && frames < 100) {
    s.Frame();
    ++frames;
  }
  // A landing is noticed only at the end of a frame, so the measured time may be off by one step.
  EXPECT_NEAR(frames * kStep, 0.5f, kStep + 1e-4f);
  EXPECT_EQ(s.Count("landed KeyGold"), 1);
  EXPECT_NEAR(icon->Rectangle()->AnchoredPosition().Length(), 0, 1e-3f);
}

TEST_F(InventoryTest, TheInfoMarkShowsWhenTheFlightStartsAndTheHandlerRunsWhenItEnds) {
  InventoryScene s;
  s.Item("Gem")->Pickup();
  InventoryCell* cell = s.CellAt(1);
  // Checked before any frame runs: the gem has a close-up, so the mark is there from the start and
  // does not wait for the landing.
  EXPECT_TRUE(cell->InfoIcon()->Enabled());
  EXPECT_TRUE(cell->Flight().IsActive());
  EXPECT_EQ(s.Count("landed Gem"), 0);
  s.Frames(40);
  EXPECT_FALSE(cell->Flight().IsActive());
  EXPECT_EQ(s.Count("landed Gem"), 1);
  EXPECT_TRUE(cell->InfoIcon()->Enabled());
}

TEST_F(InventoryTest, SettingTheIconOfAHeldItemChangesItsCellAtOnce) {
  InventoryScene s;
  s.Hold({"KeyGold"});
  engine::UiImage* icon = s.CellAt(1)->EntityIcon();
  auto keySprite = s.Get<SpriteView>("/Room/KeyGold")->Sprite();
  EXPECT_EQ(icon->GetSprite(), keySprite);  // no icon sprite: the item's own
  // The icon takes its size from its sprite, 40 x 20 for the key and 30 x 30 for the gem, so a
  // change of sprite has to set the size again too.
  EXPECT_EQ(icon->Rectangle()->SizeDelta(), (Vec2{40, 20}));
  auto gem = engine::Assets::Load<engine::Sprite>("inventory/gem.json");
  s.Item("KeyGold")->SetInventoryIcon(gem);
  EXPECT_EQ(icon->GetSprite(), gem);
  EXPECT_EQ(icon->Rectangle()->SizeDelta(), (Vec2{30, 30}));
}

// ---- dragging onto targets ----

TEST_F(InventoryTest, ADroppedIconGoesToTheFirstTargetThatTakesIt) {
  struct Case {
    const char* what;
    const char* item;
    int cell;
    Vec2 at;
    const char* taker;  // "" for none
  };
  // The door covers heights 2.5 to 3.5. A drop at 2.1 is taken because 2.1 + 0.65 = 2.75 lies
  // inside, while 1.7 + 0.65 = 2.35 does not reach it. A drop at 3 counts by its own point, as
  // 3.65 is already above. Chest and crate cover 1.5 to 2.5 and 2 to 3 across, so 2.25 is in both
  // and 2.8 in the crate alone.
  const Case cases[] = {
      {"on the door", "KeyGold", 1, Screen(2, 3), "Door"},
      {"just below the door: taken 0.65 higher", "KeyGold", 1, Screen(2, 2.1f), "Door"},
      {"too far below the door", "KeyGold", 1, Screen(2, 1.7f), ""},
      {"on the safe, whose collider is off", "KeyGold", 1, Screen(0, 3), ""},
      {"on the shelf, which does not list the key", "KeyGold", 1, Screen(-1, 3.5f), ""},
      {"where chest and crate overlap: the one enabled first", "Gem", 2, Screen(2.25f, 0), "Chest"},
      {"on the crate alone", "Gem", 2, Screen(2.8f, 0), "Crate"},
      {"an empty cell", "KeyGold", 3, Screen(2, 3), ""},
      {"into the close-up, through its own camera", "KeyGold", 1, CloseUpScreen(0.5f, -3), "Lockbox"},
      {"where the panned room camera would show the close-up's target", "KeyGold", 1, Screen(0.5f, -3), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InventoryScene s;
    s.Hold({"KeyGold", "Gem"});
    s.Drop(c.cell, c.at);
    std::vector<std::string> used;
    // Keeps just the entries of the targets' handlers; a drop on the door also writes its scene
    // list's entry. Comparing the whole result shows that exactly one target took the item.
    std::copy_if(s.trace.begin(), s.trace.end(), std::back_inserter(used),
                 [](const std::string& t) { return t.find(" used ") != std::string::npos; });
    if (*c.taker) {
      EXPECT_EQ(used, std::vector<std::string>{std::string(c.taker) + " used " + c.item});
    } else {
      EXPECT_TRUE(used.empty());
    }
    // Taken or not, the icon is back in its cell and the item stays.
    EXPECT_EQ(s.DragTarget(c.cell)->AnchoredPosition(), (Vec2{0, 0}));
    EXPECT_EQ(s.Cells(), (std::vector<std::string>{"KeyGold", "Gem", "-"}));
  }
}

TEST_F(InventoryTest, ATargetThatTakesAnItemUsesItThenRunsItsHandlerListSoundAndStage) {
  InventoryScene s;
  EntityReceiver* door = s.Receiver("Door");
  // The clip has no samples, since the recorder notes its name alone.
  door->soundOnUse = std::make_shared<engine::AudioClip>("DoorUnlock", std::vector<float>{});
  door->completeHintOnUse = std::make_shared<Testing::NamedStage>("OpenDoor");
  s.Hold({"KeyGold"});
  s.Item("KeyGold")->OnPickupBegin([] {});
  // Calls the target directly with a world point inside its collider, so the order below does not
  // depend on the drag or the cameras.
  EXPECT_TRUE(door->UseEntity(s.Item("KeyGold"), {2, 3}));
  EXPECT_EQ(s.trace,
            (std::vector<std::string>{"Door used KeyGold", "door list", "sound DoorUnlock", "stage OpenDoor"}));
  // A null item is refused with false, not dereferenced.
  EXPECT_FALSE(door->UseEntity(nullptr, {2, 3}));
}

TEST_F(InventoryTest, AnAcceptedItemStaysInItsCellUnlessItIsRemovedOnUse) {
  struct Case {
    const char* item;
    bool stays;
  };
  for (const Case& c : {Case{"KeyGold", true}, Case{"Coin", false}}) {
    SCOPED_TRACE(c.item);
    InventoryScene s;
    s.Hold({c.item});
    s.Drop(1, Screen(2, 3));
    EXPECT_EQ(s.Count(std::string("Door used ") + c.item), 1);
    EXPECT_EQ(s.inventory->HasItem(c.item), c.stays);
    EXPECT_EQ(s.CellAt(1)->EntityIcon()->Enabled(), c.stays);
    // Being used up does not bring an item back: its object stays hidden and it still counts as
    // picked.
    EXPECT_FALSE(s.Item(c.item)->Owner()->ActiveSelf());
    EXPECT_TRUE(s.Item(c.item)->Picked());
  }
}

TEST_F(InventoryTest, TargetsAreOfferedItemsWhileEnabledInTheOrderTheyWereEnabled) {
  InventoryScene s;
  // The room has seven targets, but the closed box is inactive and has not registered. The safe
  // does count: its collider is off, yet the target itself is enabled.
  EXPECT_EQ(s.inventory->ReceiverCount(), 6u);
  s.Hold({"KeyGold", "Gem"});
  EntityReceiver* door = s.Receiver("Door");
  // Disabling takes the target out of the list at once, so the same drop finds nothing until it is
  // enabled again.
  door->SetEnabled(false);
  EXPECT_EQ(s.inventory->ReceiverCount(), 5u);
  s.Drop(1, Screen(2, 3));
  EXPECT_EQ(s.Count("Door used KeyGold"), 0);
  door->SetEnabled(true);
  s.Drop(1, Screen(2, 3));
  EXPECT_EQ(s.Count("Door used KeyGold"), 1);

  // The chest enabled again now comes after the crate.
  EntityReceiver* chest = s.Receiver("Chest");
  // Switching it off and on puts the chest at the end of the list. At 2.25 across both colliders
  // are hit, so the crate now wins where the chest did before.
  chest->SetEnabled(false);
  chest->SetEnabled(true);
  EXPECT_EQ(s.inventory->ReceiverCount(), 6u);
  s.Drop(2, Screen(2.25f, 0));
  EXPECT_EQ(s.Count("Crate used Gem"), 1);
  EXPECT_EQ(s.Count("Chest used Gem"), 0);
  // Registering twice keeps one entry.
  s.inventory->RegisterEntityReceiver(chest);
  EXPECT_EQ(s.inventory->ReceiverCount(), 6u);
}

// A room makes the targets of a close-up it has not opened yet untouchable at its start.
TEST_F(InventoryTest, ATargetThatHasNotWokenYetStillGivesItsActor) {
  InventoryScene s;
  EntityReceiver* box = s.Receiver("ShutBox");
  ASSERT_FALSE(box->Owner()->ActiveInHierarchy());
  // The actor has to be found on demand, because a target on an inactive object has not had its
  // chance to look it up while waking.
  ASSERT_NE(box->Actor(), nullptr);
  EXPECT_EQ(box->Actor(), box->GetComponent<Actor>());
  box->Actor()->SetTouchable(false);
  box->Owner()->SetActive(true);
  s.Frame();
  EXPECT_EQ(box->Actor(), box->GetComponent<Actor>());
  // Waking must not put the actor back to its default, or a room's setting from before the
  // close-up opened would be lost.
  EXPECT_FALSE(box->Actor()->Touchable());
}

// ---- taps on cells ----

TEST_F(InventoryTest, ATapOnACellOpensTheCloseUpOrTheDescription) {
  struct Case {
    const char* what;
    const char* item;  // "" for an empty cell
    bool locked = false;
    bool visible = false;
    bool busy = false;
    bool dragged = false;
    std::vector<std::string> trace;
  };
  // The gem has a popup and the key a description, so the item alone decides which one opens. The
  // two have different conditions: a drag or a running transition stops the popup, while a visible
  // or moving dialog stops the description.
  const Case cases[] = {
      {"a close-up", "Gem", false, false, false, false, {"popup GemPopup"}},
      {"a close-up in transition", "Gem", true, false, false, false, {}},
      {"a close-up after a drag", "Gem", false, false, false, true, {}},
      // A dialog in front does not keep a close-up from opening.
      {"a close-up under a dialog", "Gem", false, true, false, false, {"popup GemPopup"}},
      {"a description",
       "KeyGold",
       false,
       false,
       false,
       false,
       {"text A rusty key", "picture", "dialog EntityDescription"}},
      {"a description after a drag",
       "KeyGold",
       false,
       false,
       false,
       true,
       {"text A rusty key", "picture", "dialog EntityDescription"}},
      {"a description while a dialog shows", "KeyGold", false, true, false, false, {}},
      {"a description while a dialog moves", "KeyGold", false, false, true, false, {}},
      {"an empty cell", "", false, false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InventoryScene s;
    if (*c.item) s.Hold({c.item});
    Popup* popup = s.Get<Popup>("/Room/GemPopup");
    // Show locks the popup for its transition. The check that follows makes sure that the case
    // really starts in that state.
    if (c.locked) popup->Show();
    ASSERT_EQ(popup->Locked(), c.locked);
    s.dialogs.visible = c.visible;
    s.dialogs.busy = c.busy;
    // Removes what Show and the set-up wrote, leaving just the effect of the tap.
    s.trace.clear();
    if (c.dragged) {
      s.Drop(1, InventoryScene::CellCentre(1));  // out and back: the release is over the cell
    } else {
      s.Tap(InventoryScene::CellCentre(1));
    }
    EXPECT_EQ(s.trace, c.trace);
  }
}

// ---- finding items ----

TEST_F(InventoryTest, HasItemMatchesTheBeginningOfAHeldItemsName) {
  struct Case {
    const char* name;
    bool held;
  };
  // The match is by prefix and respects case: "Key" finds KeyGold, but "key" and "Gold" do not,
  // and neither does the longer "KeyGoldX". An empty name is a prefix of whatever is held.
  const Case cases[] = {{"KeyGold", true}, {"Key", true},   {"", true},     {"KeyGoldX", false},
                        {"key", false},    {"Gold", false}, {"Gem", false}, {"Coin", false}};
  InventoryScene s;
  // With an empty bar even the empty name finds nothing, so it can serve as the question whether
  // anything is held.
  EXPECT_FALSE(s.inventory->HasItem(""));  // nothing held yet
  s.Hold({"KeyGold"});
  for (const Case& c : cases) EXPECT_EQ(s.inventory->HasItem(c.name), c.held) << '"' << c.name << '"';
}

TEST_F(InventoryTest, ItemPositionAddsTheAnchoredPositionsUpToTheCanvas) {
  InventoryScene s;
  s.Hold({"KeyGold", "Gem", "Apple"});
  // Cell + row (5, 3) + bar (0, 10), then half the bar's 500 across and 65 up.
  struct Case {
    const char* name;
    Vec2 at;
  };
  // For the key: -150 + 5 + 0 + 250 = 105 across and 60 + 3 + 10 + 65 = 138 up. The cell is drawn
  // at 125, 20 farther right, because the gap left of the bar comes from its anchors and not from
  // an anchored position. An empty name gives the first held item, and one that is not held gives
  // (0, 0).
  const Case cases[] = {
      {"Key", {105, 138}}, {"Gem", {255, 138}}, {"Apple", {405, 138}}, {"", {105, 138}}, {"Coin", {0, 0}}};
  for (const Case& c : cases) {
    const Vec2 at = s.inventory->ItemPosition(c.name);
    EXPECT_NEAR(at.x, c.at.x, 1e-3f) << c.name;
    EXPECT_NEAR(at.y, c.at.y, 1e-3f) << c.name;
  }
}

// ---- resets ----

TEST_F(InventoryTest, AnItemResetComesBackIntoTheSceneAndStaysInTheBar) {
  InventoryScene s;
  s.Hold({"KeyGold"});
  Entity* key = s.Item("KeyGold");
  // Reset acts on the item alone and doesn't tell the bar, so afterwards the object is in the
  // scene and its icon still in the cell.
  key->Reset();
  EXPECT_TRUE(key->Owner()->ActiveSelf());
  EXPECT_FALSE(key->Picked());
  EXPECT_TRUE(s.inventory->HasItem("KeyGold"));
}

TEST_F(InventoryTest, AnInventoryResetEmptiesEveryCellAndForgetsTheTargets) {
  InventoryScene s;
  s.Hold({"KeyGold", "Gem"});
  s.inventory->Reset();
  EXPECT_EQ(s.Cells(), (std::vector<std::string>{"-", "-", "-"}));
  // Dropping the targets as well means that those of the old room are no longer offered items.
  EXPECT_EQ(s.inventory->ReceiverCount(), 0u);
  for (int n : {1, 2}) {
    EXPECT_FALSE(s.CellAt(n)->EntityIcon()->Enabled()) << n;
    EXPECT_FALSE(s.CellAt(n)->InfoIcon()->Enabled()) << n;
  }
  // Emptying the bar does not return the items to the scene; that takes a Reset of each item.
  EXPECT_FALSE(s.Item("KeyGold")->Owner()->ActiveSelf());
  // The point is on the door, but with no target registered there is nothing to offer the key to.
  EXPECT_FALSE(s.inventory->UseEntity(s.Item("KeyGold"), {2, 3}));
  // A target enabled again after the reset is offered items again.
  s.Receiver("Door")->SetEnabled(false);
  s.Receiver("Door")->SetEnabled(true);
  // The key is in no cell any more, yet the target takes it: UseEntity works with the item it is
  // given and does not ask whether it is held.
  EXPECT_TRUE(s.inventory->UseEntity(s.Item("KeyGold"), {2, 3}));
}

TEST_F(InventoryTest, ShowAndHideSwitchTheBarsObject) {
  InventoryScene s;
  s.inventory->Hide();
  EXPECT_FALSE(s.Find("/UI/Inventory")->ActiveSelf());
  s.inventory->Show();
  EXPECT_TRUE(s.Find("/UI/Inventory")->ActiveSelf());
}

// ---- header ----

TEST_F(InventoryTest, TheHeaderShowsTheRoomNumberWhenALevelIsReady) {
  InventoryScene s;
  engine::UiText* header = s.Get<engine::UiText>("/UI/Inventory/Header");
  // The event carries the level's index, and the level service names it one higher: 11 becomes 12.
  Context::Resolve<IEventsController>()->TriggerEvent(Events::LevelReady, 11);
  EXPECT_EQ(header->Text(), "Room 12");
}

TEST_F(InventoryTest, AHeaderThatStartsAfterTheLevelIsReadyStillShowsItsRoomNumber) {
  // As the game screen's header does when the menu plays the first level: the screen, hidden
  // until then, starts only after the level's event.
  InventoryScene s;
  engine::Scene& scene = s.core.engine.GetScene();
  engine::SceneObject* late = scene.CreateObject("LateHeader", s.Find("/UI/Inventory"));
  // Made inactive before the components are added, so none of them can start, or hear the event,
  // too early.
  late->SetActive(false);
  late->AddComponent<engine::RectTransform>();
  auto* label = late->AddComponent<engine::UiText>();
  late->AddComponent<InventoryHeaderLabel>();
  // The label misses the event below, so it must ask the level service for the current room when
  // it starts. Index 4 gives room 5.
  s.levels.currentId = 4;
  Context::Resolve<IEventsController>()->TriggerEvent(Events::LevelReady, 4);
  late->SetActive(true);
  // A component starts in a frame after its object becomes active, so the text is not there before
  // this.
  s.Frame();
  EXPECT_EQ(label->Text(), "Room 5");
}

// ---- the game's bar ----

// The game screen's canvas at its 720 x 1280 reference, holding the bar's asset.
constexpr std::string_view kGameCanvas = R"({"objects": [
  {"name": "UI",
   "components": [{"type": "Canvas"},
                  {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [720, 1280],
                   "screenMatchMode": "Expand"},
                  {"type": "GraphicRaycaster"}],
   "children": [{"template": "ui/inventory.json"},
                {"name": "Hints", "components": [{"type": "HintsController"}]}]}]})";

// Holds a camera alone; the test creates its items itself. Half a height of 6.4 units on a screen
// of 1280 pixels again gives 100 pixels a unit.
constexpr std::string_view kBareRoom = R"({"objects": [
  {"name": "Room", "children": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera", "orthographicSize": 6.4}]}]}]})";

// The game bar carries the hint button, a widget of the interface shell, which this layer's tests
// do not link: a do-nothing stand-in takes its name, since only the bar's layout is tested here.
class StandInButton final : public engine::Component {
 public:
  // Gives the button's "_events" list in the asset a field to load into.
  engine::CallList events;
};

// Runs the same InventoryScene with the game's own bar asset in place of the small one, to check
// that its paths, cells and layout fit what the controller expects.
class InventoryBarTest : public InventoryTest {
 protected:
  // A static function of the same name hides the base's, so the shared types have to be registered
  // by an explicit call.
  static void SetUpTestSuite() {
    InventoryTest::SetUpTestSuite();
    RegisterHintTypes();  // the button calls the hint service
    // The registry outlives a single suite, so a type already known under this name is left alone.
    if (!engine::TypeRegistry::FindComponentType("InterfaceButton")) {
      engine::TypeRegistry::Component<StandInButton>("InterfaceButton").Field("_events", &StandInButton::events);
    }
  }
  void SetUp() override {
    InventoryTest::SetUp();
    // Must follow the base's SetUp, which points the root at the test data. The inherited TearDown
    // clears it again.
    engine::Assets::SetRoot(NOLVEX_ASSET_DIR);
  }
};

// The bar stands on the strip the banner ad takes during play.
constexpr float kBannerStrip = 120;

TEST_F(InventoryBarTest, TheGameBarFillsEightCellsInOneRowFromTheLeft) {
  // The screen has exactly the reference size, so the scaler's factor is 1 and canvas units are
  // pixels, as the numbers below assume.
  InventoryScene s(std::string(kGameCanvas), kBareRoom, 720, 1280);
  engine::SceneObject* room = s.Find("/Room");
  const auto bar = s.Get<engine::RectTransform>("/UI/Inventory/Bar")->WorldCorners();
  // Starts at the bar's left edge, so the first cell is checked against the bar and each later one
  // against the cell before it.
  float previousRight = bar[0].x;
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    engine::SceneObject* item = s.core.engine.GetScene().CreateObject("Item" + std::to_string(n), room);
    // A bare Entity without an actor, sprite or icon is accepted, so those parts are optional for
    // a push.
    ASSERT_TRUE(s.inventory->PickupEntity(item->AddComponent<Entity>()));
    // Cell names have two digits, such as Cell01, unlike those of the test bar.
    const std::string path = std::string("/UI/Inventory/Cells/Cell") + (n < 10 ? "0" : "") + std::to_string(n);
    InventoryCell* cell = s.Get<InventoryCell>(path);
    EXPECT_EQ(cell->Entity()->Owner(), item);
    EXPECT_EQ(cell->EntityIcon(), s.Get<engine::UiImage>(path + "/DragTarget/Icon"));
    EXPECT_EQ(cell->InfoIcon(), s.Get<engine::UiImage>(path + "/InfoIcon"));
    EXPECT_FALSE(cell->InfoIcon()->Enabled());
    // Inside the bar, right of the cell before (touching it), all at one height.
    const auto corners = cell->Rectangle()->WorldCorners();
    EXPECT_GE(corners[0].x, previousRight - 1e-3f);
    EXPECT_LE(corners[2].x, bar[2].x);
    EXPECT_GE(corners[0].y, bar[0].y);
    EXPECT_LE(corners[2].y, bar[2].y);
    // The bottom edge is at 120 + 72 - 44 = 148, which keeps the cell clear of the banner's strip.
    EXPECT_NEAR(corners[0].y, kBannerStrip + 72 - 44, 1e-3f);
    previousRight = corners[2].x;
    // A hint points 65 units over the cell's centre.
    const Vec2 at = s.inventory->ItemPosition(item->Name());
    EXPECT_NEAR(at.x, (corners[0].x + corners[2].x) / 2, 1e-3f);
    EXPECT_NEAR(at.y, (corners[0].y + corners[2].y) / 2 + 65, 1e-3f);
  }
  // The ninth item finds no free cell, which shows that the bar has exactly eight.
  EXPECT_FALSE(s.inventory->PickupEntity(room->AddComponent<Entity>()));

  Context::Resolve<IEventsController>()->TriggerEvent(Events::LevelReady, 0);
  EXPECT_EQ(s.Get<engine::UiText>("/UI/Inventory/Header")->Text(), "Room 1");
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

#pragma once
// Items a room lets the player pick up, and the scene targets that accept them from the
// inventory (inventory.h holds the bar itself).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/action.h"
#include "core/hints.h"
#include "core/inventory.h"
#include "core/translations.h"
#include "engine/call_list.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"

namespace engine {
class AudioClip;
class Sprite;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class Actor;
class Popup;
class SpriteView;
class TapHandler;

// On an item's object, beside its Actor and TapHandler (added when missing); a SpriteView is
// optional and gives the inventory icon when no icon sprite is set.
class Entity : public engine::Component {
 public:
  // The hint stage a pickup completes: by name, or by the stage asset when no name is given.
  struct HintStage {
    std::string name;
    std::shared_ptr<NolvexProject::HintStage> hintStage;

    // The inspector hides the asset while a name is set.
    bool HideField() const { return !name.empty(); }
  };

  void Awake() override;
  void Start() override;

  // Into the first free cell. With every cell full the item stays in the scene, shown, touchable
  // and picked up by a tap once a cell is free: a room that awards it by code (freed by another
  // item's use) never loses it. An item already picked is left alone.
  void Pickup();
  // A target accepted the item.
  virtual void Use();
  // Back into the scene; the inventory is not touched.
  void Reset();
  void InvokeOnPickup();
  // Run when the icon lands in its cell / at once by Pickup. An empty handler runs nothing.
  void OnPickup(Action handler);
  void OnPickupBegin(Action handler);

  bool Picked() const { return _picked; }
  void SetPicked(bool picked) { _picked = picked; }
  bool RemoveOnUse() const { return removeOnUse; }
  void SetRemoveOnUse(bool value) { removeOnUse = value; }
  // The translated description.
  std::string Description();
  // The icon sprite, else the SpriteView's sprite, else none.
  std::shared_ptr<engine::Sprite> InventoryIcon() const;
  // Shown by the item's cell at once.
  void SetInventoryIcon(std::shared_ptr<engine::Sprite> sprite);
  NolvexProject::Popup* Popup() const;
  NolvexProject::Actor* Actor() const;
  // The stage a pickup completes (its name, or the stage asset's).
  const HintStage& PickupStage() const { return _hintStage; }
  ITranslationsController* TranslationsController();
  engine::Vec3 Position() const;

  engine::CallList customEventOnPickUp;
  bool picpUpOnClick = true;  // the spelling scene data uses
  bool removeOnUse = false;

 private:
  friend void RegisterInventoryTypes();

  IInventoryController* Inventory();
  TapHandler* Tap();
  void LeavePickable();

  ITranslationsController* _translationsController = nullptr;
  IInventoryController* _inventoryController = nullptr;
  mutable engine::Handle<NolvexProject::Actor> _actor;
  engine::Handle<SpriteView> _view;
  engine::Handle<TapHandler> _tapHandler;
  std::string _descriptionTranslationKey;
  engine::Handle<NolvexProject::Popup> _popup;
  std::shared_ptr<engine::Sprite> _inventoryIconSprite;
  Action _onPickupHandler = [] {};
  Action _onPickupBeginHandler = [] {};
  HintStage _hintStage;
  bool _picked = false;
};

// On a scene target whose Actor's collider is the drop area. Offered items while enabled.
class EntityReceiver final : public engine::Component {
 public:
  using UseHandler = std::function<void(Entity*)>;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Accepts a listed item dropped on the touchable collider: the item is used, then the handler,
  // the scene list, the sound and the hint stage run.
  bool UseEntity(Entity* entity, engine::Vec2 position);
  // Replaces the use handler; an empty one runs nothing.
  void OnEntityUsed(UseHandler handler);
  // Also before the receiver has woken (a target inside a close-up not opened yet).
  NolvexProject::Actor* Actor() const;

  std::shared_ptr<engine::AudioClip> soundOnUse;
  std::shared_ptr<NolvexProject::HintStage> completeHintOnUse;
  engine::CallList onEntityUsed;
  std::vector<engine::Handle<Entity>> entities;

 private:
  IInventoryController* _inventoryController = nullptr;
  mutable engine::Handle<NolvexProject::Actor> _actor;
  UseHandler _onEntityUseHandler = [](Entity*) {};
};

}  // namespace BriskoGames::NolvexProject

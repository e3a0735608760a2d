/*
 * Registers the inventory types: the items, the receivers that take them, and the bar with its
 * cells and header label. The fields are bound by name, and the listed methods can be called by
 * name.
 */
#include "engine/audio.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"
#include "level_framework/entity.h"
#include "level_framework/inventory.h"
#include "level_framework/popup.h"

namespace BriskoGames::NolvexProject {

void RegisterInventoryTypes() {
  // A plain struct rather than a component: it pairs a name with a hint stage and is registered
  // under its nested name, "Entity.HintStage".
  engine::TypeRegistry::Struct<Entity::HintStage>("Entity.HintStage")
      .Field("name", &Entity::HintStage::name)
      .Field("hintStage", &Entity::HintStage::hintStage);
  // The keys repeat the member names as spelled, "picpUpOnClick" among them; renaming a key
  // without the data that uses it would break the binding.
  engine::TypeRegistry::Component<Entity>("Entity")
      .Field("customEventOnPickUp", &Entity::customEventOnPickUp)
      .Field("picpUpOnClick", &Entity::picpUpOnClick)
      .Field("_descriptionTranslationKey", &Entity::_descriptionTranslationKey)
      .Field("removeOnUse", &Entity::removeOnUse)
      .Field("_popup", &Entity::_popup)
      .Field("_inventoryIconSprite", &Entity::_inventoryIconSprite)
      .Field("_hintStage", &Entity::_hintStage)
      .Method("Pickup", &Entity::Pickup)
      .Method("Use", &Entity::Use)
      .Method("Reset", &Entity::Reset)
      .Method("InvokeOnPickup", &Entity::InvokeOnPickup);
  engine::TypeRegistry::Component<EntityReceiver>("EntityReceiver")
      .Field("soundOnUse", &EntityReceiver::soundOnUse)
      .Field("completeHintOnUse", &EntityReceiver::completeHintOnUse)
      .Field("onEntityUsed", &EntityReceiver::onEntityUsed)
      .Field("entities", &EntityReceiver::entities);
  // Scene lists push an item straight into the bar, or take it out.
  engine::TypeRegistry::Component<InventoryController>("InventoryController")
      .Field("_cells", &InventoryController::_cells)
      .Method("PickupEntity", [](InventoryController& inventory, Entity* entity) { inventory.PickupEntity(entity); })
      .Method("RemoveEntity", [](InventoryController& inventory, Entity* entity) { inventory.RemoveEntity(entity); });
  // The key "raycastTarget" differs from its member, raycastTarget_, which ends in an underscore.
  // The data uses the form without it.
  engine::TypeRegistry::Component<InventoryCell>("InventoryCell")
      .Field("raycastTarget", &InventoryCell::raycastTarget_)
      .Field("_infoIcon", &InventoryCell::_infoIcon)
      .Field("_entityIcon", &InventoryCell::_entityIcon)
      .Field("_inventoryController", &InventoryCell::_inventoryController)
      .Field("_dragTarget", &InventoryCell::_dragTarget);
  // Registered by name alone, with no fields or methods chained.
  engine::TypeRegistry::Component<InventoryHeaderLabel>("InventoryHeaderLabel");
}

}  // namespace BriskoGames::NolvexProject

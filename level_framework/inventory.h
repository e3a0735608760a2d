#pragma once
// The inventory bar of the game screen: cells that picked items fly into, from which the player
// drags them onto scene targets or taps them for a close-up or a description; and the bar's
// room-number label.
#include <any>
#include <string>
#include <vector>

#include "core/dialog_services.h"
#include "core/events.h"
#include "core/inventory.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/screens.h"
#include "core/translations.h"
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "engine/type_registry.h"
#include "engine/ui_graphic.h"
#include "level_framework/entity.h"

namespace engine {
class Camera;
class RectTransform;
class UiImage;
class UiText;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class InventoryCell;

// On "/UI/Screens/Game/Inventory".
class InventoryController final : public engine::Component, public IInventoryController {
 public:
  void Refresh() override;
  void RegisterEntityReceiver(EntityReceiver* receiver) override;
  void RemoveEntityReceiver(EntityReceiver* receiver) override;
  void RemoveEntity(Entity* entity) override;
  // An item already held stays where it is: true, and no second flight.
  bool PickupEntity(Entity* entity) override;
  void Reset() override;
  void Show() override;
  void Hide() override;
  bool HasItem(const std::string& name) override;
  engine::Vec2 ItemPosition(const std::string& name) override;

  // Offers a dropped item to the receivers in the order they were enabled; the first that
  // accepts it ends the search.
  bool UseEntity(Entity* entity, engine::Vec2 position);
  // The same for an item let go at a point of the screen: each receiver sees that point through
  // the camera that draws it (a close-up's own camera, which does not pan with the room), first
  // where the finger is, then where the icon above it shows.
  bool UseEntityAtScreen(Entity* entity, engine::Vec2 screen, engine::Vec2 iconOffset);

  std::size_t ReceiverCount() const { return _receivers.size(); }

 private:
  friend void RegisterInventoryTypes();

  InventoryCell* CellOf(const std::string& name) const;

  std::vector<engine::Handle<EntityReceiver>> _receivers;
  std::vector<engine::Handle<InventoryCell>> _cells;  // filled in this order
};

// One slot of the bar: an invisible graphic that takes the pointer, with the held item's icon
// in a drag target above it. No end-drag: it comes after the release and would pull the icon
// back out of the cell it has just returned to.
class InventoryCell final : public engine::Graphic,
                            public engine::IPointerDownHandler,
                            public engine::IPointerUpHandler,
                            public engine::IPointerClickHandler,
                            public engine::IDragHandler {
 public:
  // Hundreds of canvas units per second.
  static constexpr float PUSH_SPEED = 12;
  // A drop just below a target is tried again this much higher, where the finger hid the icon.
  static constexpr engine::Vec3 ICON_DELTA_POSITION{0, 0.65f, 0};

  void Start() override;

  // The icon flies from over the item into the cell; the item's pickup handler runs on landing.
  void PushEntity(Entity* entity);
  // Empties the cell and takes the item out of the scene for good.
  void Clean();
  // The icon follows the item's current inventory icon.
  void RefreshIcon();

  NolvexProject::Entity* Entity() const { return _entity.Get(); }
  engine::UiImage* EntityIcon() const { return _entityIcon.Get(); }
  engine::UiImage* InfoIcon() const { return _infoIcon.Get(); }
  // The flight in progress; inactive once landed.
  const engine::Tween& Flight() const { return _flight; }

  void OnPointerDown(const engine::PointerEventData& data) override;
  void OnPointerUp(const engine::PointerEventData& data) override;
  void OnPointerClick(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;

 protected:
  void UpdateGeometry() override {}

 private:
  friend void RegisterInventoryTypes();

  IPopupsController* _popupsController = nullptr;
  IEntityDescriptionDialogController* _entityDescriptionDialogController = nullptr;
  IDialogsController* _dialogsController = nullptr;
  engine::Vec3 _defaultPosition;
  engine::Handle<engine::RectTransform> _transform;
  engine::Handle<engine::UiImage> _infoIcon;
  engine::Handle<engine::UiImage> _entityIcon;
  engine::Handle<NolvexProject::Entity> _entity;
  bool _dragged = false;
  engine::Handle<InventoryController> _inventoryController;
  engine::Handle<engine::RectTransform> _dragTarget;
  engine::Handle<engine::Camera> _camera;
  engine::Tween _flight;
};

// The room number over the bar, written when a level is ready.
class InventoryHeaderLabel final : public engine::Component {
 public:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void OnLevelReady(const std::any& index);

  ILevelsController* _levelsController = nullptr;
  IEventsController* _eventsController = nullptr;
  ITranslationsController* _translationsController = nullptr;
  engine::Handle<engine::UiText> _label;
};

// Makes the items, targets, the inventory, its cells and label known to scene data, with the
// call-list operations Entity.Pickup / Use / Reset / InvokeOnPickup and
// InventoryController.PickupEntity / RemoveEntity (an Entity argument). Calling again is harmless.
void RegisterInventoryTypes();

}  // namespace BriskoGames::NolvexProject

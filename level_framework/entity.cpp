/*
 * Carries an item from the scene into the inventory and on to a target that accepts it. A tap, or
 * room code, starts the pickup: the inventory is asked first, and only its consent hides the
 * actor, runs the begin handlers and completes the hint stage. The other pickup handler runs
 * separately, through InvokeOnPickup. A target registers with the inventory while enabled and
 * answers an offered item with true or false, running its effects only for true.
 */
#include "level_framework/entity.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/audio.h"
#include "core/context.h"
#include "engine/audio.h"
#include "engine/object.h"
#include "engine/sprite.h"
#include "level_framework/actor.h"
#include "level_framework/popup.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

namespace {

void PlaySound(std::string_view name) {
  // Tools and tests run without the sound service.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

void CompleteStage(const std::string& name) {
  if (IHintsController* hints = Context::Resolve<IHintsController>()) hints->CompleteStage(name);
}

}  // namespace

// ---- Entity ----

void Entity::Awake() {
  _actor = RequireActor(*this);
  _view = GetComponent<SpriteView>();
  _tapHandler = Tap();
}

void Entity::Start() {
  _translationsController = Context::Resolve<ITranslationsController>();
  _inventoryController = Context::Resolve<IInventoryController>();
  engine::Handle<Entity> self(this);
  // The callback holds a handle instead of this, so a tap that comes after the entity is gone does
  // nothing. The flag is read at each tap, which lets LeavePickable switch tapping on after the
  // callback was set.
  Tap()->OnClick([self](TapHandler*) {
    Entity* entity = self.Get();
    if (entity && entity->picpUpOnClick) entity->Pickup();
  });
}

TapHandler* Entity::Tap() {
  if (!_tapHandler) {
    _tapHandler = GetComponent<TapHandler>();
    if (!_tapHandler) _tapHandler = Owner()->AddComponent<TapHandler>();
  }
  return _tapHandler.Get();
}

IInventoryController* Entity::Inventory() {
  // A null result is not final: the next call asks again, which covers an item awarded before
  // Start.
  if (!_inventoryController) _inventoryController = Context::Resolve<IInventoryController>();
  return _inventoryController;
}

void Entity::Pickup() {
  // A second pickup would replay the sound, the handlers and the scene list.
  if (_picked) return;
  IInventoryController* inventory = Inventory();
  if (!inventory) return;
  // Asked before anything visible changes, so a refusal needs no undoing: no sound has played, no
  // handler has run, and a later tap can try again.
  if (!inventory->PickupEntity(this)) {
    LeavePickable();
    return;
  }
  Owner()->SetActive(true);
  PlaySound("ItemPickup");
  Actor()->Hide();
  Action begin = _onPickupBeginHandler;
  begin();
  customEventOnPickUp.Invoke();
  _picked = true;
  // The name wins over the asset: with the name "OpenBox" and an asset named "TakeKey", only
  // "OpenBox" is completed.
  if (!_hintStage.name.empty()) {
    CompleteStage(_hintStage.name);
  } else if (_hintStage.hintStage) {
    CompleteStage(_hintStage.hintStage->Name());
  }
}

void Entity::LeavePickable() {
  // No sound and no handlers: nothing was picked. An item awarded from where the player could
  // not reach it (held in a window, inside a box) would otherwise be out of play for good.
  Owner()->SetActive(true);
  Actor()->SetTouchable(true);
  // Turned on even for an item set up to ignore taps, and it stays on: the next tap runs Pickup
  // again from the beginning.
  picpUpOnClick = true;
}

void Entity::Use() {
  // An item without the flag stays in the inventory, so it can be used on further targets.
  if (!removeOnUse) return;
  if (IInventoryController* inventory = Inventory()) inventory->RemoveEntity(this);
}

void Entity::Reset() {
  Actor()->Show();
  _picked = false;
}

void Entity::InvokeOnPickup() {
  // A copy: the handler may replace itself.
  Action handler = _onPickupHandler;
  handler();
}

void Entity::OnPickup(Action handler) {
  // An empty handler becomes a callable that does nothing, so InvokeOnPickup can run the slot
  // without testing it.
  _onPickupHandler = handler ? std::move(handler) : Action([] {});
}

void Entity::OnPickupBegin(Action handler) {
  _onPickupBeginHandler = handler ? std::move(handler) : Action([] {});
}

std::string Entity::Description() {
  ITranslationsController* translations = TranslationsController();
  return translations ? translations->GetTranslatedText(_descriptionTranslationKey) : _descriptionTranslationKey;
}

ITranslationsController* Entity::TranslationsController() {
  if (!_translationsController) _translationsController = Context::Resolve<ITranslationsController>();
  return _translationsController;
}

std::shared_ptr<engine::Sprite> Entity::InventoryIcon() const {
  if (_inventoryIconSprite) return _inventoryIconSprite;
  SpriteView* view = _view.Get();
  // Before Awake has filled _view, the component is looked up for this call only; a const method
  // can't store it there.
  if (!view) view = GetComponent<SpriteView>();
  return view ? view->Sprite() : nullptr;
}

void Entity::SetInventoryIcon(std::shared_ptr<engine::Sprite> sprite) {
  _inventoryIconSprite = std::move(sprite);
  if (IInventoryController* inventory = Inventory()) inventory->Refresh();
}

NolvexProject::Popup* Entity::Popup() const {
  return _popup.Get();
}

NolvexProject::Actor* Entity::Actor() const {
  // An item whose object has never been active has not woken yet when a room awards it.
  if (!_actor) _actor = GetComponent<NolvexProject::Actor>();
  if (!_actor) _actor = Owner()->AddComponent<NolvexProject::Actor>();
  return _actor.Get();
}

engine::Vec3 Entity::Position() const {
  return Owner()->Position();
}

// ---- EntityReceiver ----

void EntityReceiver::Awake() {
  _actor = RequireActor(*this);
}

NolvexProject::Actor* EntityReceiver::Actor() const {
  if (!_actor) _actor = GetComponent<NolvexProject::Actor>();
  if (!_actor) _actor = Owner()->AddComponent<NolvexProject::Actor>();
  return _actor.Get();
}

void EntityReceiver::OnEnable() {
  _inventoryController = Context::Resolve<IInventoryController>();
  if (_inventoryController) _inventoryController->RegisterEntityReceiver(this);
}

void EntityReceiver::OnDisable() {
  // Uses the pointer stored by OnEnable, not a fresh lookup, so the removal goes to the service
  // that was given the registration.
  if (_inventoryController) _inventoryController->RemoveEntityReceiver(this);
}

bool EntityReceiver::UseEntity(Entity* entity, engine::Vec2 position) {
  if (!entity) return false;
  // A listed item that is gone yields null and can't match, because a null entity was refused
  // above.
  const bool listed = std::any_of(entities.begin(), entities.end(),
                                  [entity](const engine::Handle<Entity>& e) { return e.Get() == entity; });
  if (!listed) return false;
  // Reads the stored handle without looking for or adding an actor, so an item offered before
  // Awake or Actor() has filled it is refused.
  NolvexProject::Actor* actor = _actor.Get();
  if (!actor || !actor->Touchable() || !actor->OverlapPoint(position)) return false;

  // Comes first, so the handler and the scene list run after the item's own use step, which asks
  // the inventory to remove a remove-on-use item.
  entity->Use();
  UseHandler handler = _onEntityUseHandler;
  handler(entity);
  onEntityUsed.Invoke();
  if (soundOnUse) PlaySound(soundOnUse->Name());
  if (completeHintOnUse) CompleteStage(completeHintOnUse->Name());
  return true;
}

void EntityReceiver::OnEntityUsed(UseHandler handler) {
  _onEntityUseHandler = handler ? std::move(handler) : UseHandler([](Entity*) {});
}

}  // namespace BriskoGames::NolvexProject

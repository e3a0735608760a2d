#include "level_framework/inventory.h"

#include <algorithm>
#include <utility>

#include "core/context.h"
#include "engine/camera.h"
#include "engine/ease.h"
#include "engine/engine.h"
#include "engine/object.h"
#include "engine/ui_canvas.h"
#include "engine/ui_image.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/popup.h"

namespace BriskoGames::NolvexProject {

namespace {

// Over the cell a hint points at, in canvas units.
constexpr float kItemMarkHeight = 65;

// Ordinal prefix test: a name shorter than the prefix never matches.
bool BeginsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool NameBegins(const Entity* entity, const std::string& name) {
  return entity && BeginsWith(entity->Owner()->Name(), name);
}

// The interface does not pan with the room: it sees a room point as the room camera at rest
// would, at the camera's scale from the screen's centre, in the overlay canvas's world (screen
// pixels). A point shifted by the camera's pan therefore lands where the room draws it.
engine::Vec2 RoomToCanvas(engine::Vec2 point, const engine::Camera* camera) {
  if (!camera) return point;
  const engine::Engine* engine = engine::Engine::Current();
  const float width = engine ? static_cast<float>(engine->ScreenWidth()) : 0;
  const float height = engine ? static_cast<float>(engine->ScreenHeight()) : 0;
  const float scale = camera->PixelsPerUnit();
  return {width / 2 + point.x * scale, height / 2 + point.y * scale};
}

}  // namespace

// ---- InventoryController ----

void InventoryController::Refresh() {
  for (const auto& handle : _cells) {
    if (InventoryCell* cell = handle.Get(); cell && cell->Entity()) cell->RefreshIcon();
  }
}

void InventoryController::RegisterEntityReceiver(EntityReceiver* receiver) {
  if (!receiver) return;
  const engine::Handle<EntityReceiver> handle(receiver);
  if (std::find(_receivers.begin(), _receivers.end(), handle) == _receivers.end()) _receivers.push_back(handle);
}

void InventoryController::RemoveEntityReceiver(EntityReceiver* receiver) {
  std::erase(_receivers, engine::Handle<EntityReceiver>(receiver));
}

void InventoryController::RemoveEntity(Entity* entity) {
  if (!entity) return;
  for (const auto& handle : _cells) {
    if (InventoryCell* cell = handle.Get(); cell && cell->Entity() == entity) cell->Clean();
  }
}

bool InventoryController::PickupEntity(Entity* entity) {
  if (!entity) return false;
  // One item, one cell: a second push would leave a copy behind when the item is used.
  for (const auto& handle : _cells) {
    if (InventoryCell* cell = handle.Get(); cell && cell->Entity() == entity) return true;
  }
  for (const auto& handle : _cells) {
    InventoryCell* cell = handle.Get();
    if (cell && !cell->Entity()) {
      cell->PushEntity(entity);
      return true;
    }
  }
  return false;
}

void InventoryController::Reset() {
  for (const auto& handle : _cells) {
    if (InventoryCell* cell = handle.Get()) cell->Clean();
  }
  _receivers.clear();
}

void InventoryController::Show() {
  Owner()->SetActive(true);
}

void InventoryController::Hide() {
  Owner()->SetActive(false);
}

InventoryCell* InventoryController::CellOf(const std::string& name) const {
  for (const auto& handle : _cells) {
    if (InventoryCell* cell = handle.Get(); cell && NameBegins(cell->Entity(), name)) return cell;
  }
  return nullptr;
}

bool InventoryController::HasItem(const std::string& name) {
  return CellOf(name) != nullptr;
}

engine::Vec2 InventoryController::ItemPosition(const std::string& name) {
  InventoryCell* cell = CellOf(name);
  if (!cell) return {};
  engine::Vec2 sum;
  for (engine::SceneObject* o = cell->Owner(); o && !o->GetComponent<engine::Canvas>(); o = o->Parent()) {
    if (auto* rect = o->GetComponent<engine::RectTransform>()) sum += rect->AnchoredPosition();
  }
  auto* own = GetComponent<engine::RectTransform>();
  const float halfWidth = own ? own->GetRect().width / 2 : 0;
  return {sum.x + halfWidth, sum.y + kItemMarkHeight};
}

bool InventoryController::UseEntity(Entity* entity, engine::Vec2 position) {
  // A receiver's use may enable or disable others.
  const std::vector<engine::Handle<EntityReceiver>> receivers = _receivers;
  for (const auto& handle : receivers) {
    if (EntityReceiver* receiver = handle.Get(); receiver && receiver->UseEntity(entity, position)) return true;
  }
  return false;
}

namespace {

// The last camera drawn whose mask holds the object's layer.
const engine::Camera* CameraDrawing(const engine::SceneObject& object) {
  const std::vector<engine::Camera*> cameras = engine::Camera::AllCameras(object.GetScene());
  for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
    if ((*it)->CullingMask() & (1u << object.Layer())) return *it;
  }
  return nullptr;
}

}  // namespace

bool InventoryController::UseEntityAtScreen(Entity* entity, engine::Vec2 screen, engine::Vec2 iconOffset) {
  for (const engine::Vec2 offset : {engine::Vec2{}, iconOffset}) {
    const std::vector<engine::Handle<EntityReceiver>> receivers = _receivers;
    for (const auto& handle : receivers) {
      EntityReceiver* receiver = handle.Get();
      if (!receiver) continue;
      const engine::Camera* camera = CameraDrawing(*receiver->Owner());
      if (!camera) continue;
      const engine::Vec2 at = camera->ScreenToWorldPoint(screen).xy() + offset;
      if (receiver->UseEntity(entity, at)) return true;
    }
  }
  return false;
}

// ---- InventoryCell ----

void InventoryCell::Start() {
  _popupsController = Context::Resolve<IPopupsController>();
  _entityDescriptionDialogController = Context::Resolve<IEntityDescriptionDialogController>();
  _dialogsController = Context::Resolve<IDialogsController>();
  _transform = GetRectTransform();
  _camera = engine::Camera::Main();
}

void InventoryCell::PushEntity(NolvexProject::Entity* entity) {
  // An earlier flight into this cell lands at once, so its item still hears its landing.
  if (_flight.IsActive()) _flight.Complete();
  _entity = entity;
  engine::UiImage* icon = _entityIcon.Get();
  if (!icon) return;
  icon->SetSprite(entity->InventoryIcon());
  icon->SetNativeSize();
  icon->SetEnabled(true);

  engine::RectTransform* rect = icon->Rectangle();
  rect->WorldCorners();  // the bar's rectangles up to date before placing by world position
  const engine::Vec3 item = entity->Position();
  const engine::Camera* camera = _camera.Get();
  const float cameraX = camera ? camera->Owner()->Position().x : 0;
  const engine::Vec2 start = RoomToCanvas({item.x - cameraX, item.y}, camera);
  icon->Owner()->SetPosition({start.x, start.y, icon->Owner()->Position().z});

  const float duration = rect->AnchoredPosition().Length() / 100 / PUSH_SPEED;
  engine::Handle<engine::RectTransform> target(rect);
  engine::Handle<NolvexProject::Entity> landed(entity);
  _flight = engine::Tweens::To(
                [target] {
                  engine::RectTransform* r = target.Get();
                  return r ? r->AnchoredPosition() : engine::Vec2{};
                },
                [target](engine::Vec2 p) {
                  if (engine::RectTransform* r = target.Get()) r->SetAnchoredPosition(p);
                },
                engine::Vec2{0, 0}, duration)
                .SetEase(engine::Ease::Linear)
                .SetTarget(rect)
                .OnComplete([landed] {
                  if (NolvexProject::Entity* e = landed.Get()) e->InvokeOnPickup();
                });

  if (entity->Popup()) {
    if (engine::UiImage* info = _infoIcon.Get()) info->SetEnabled(true);
  }
}

void InventoryCell::Clean() {
  if (NolvexProject::Entity* entity = _entity.Get()) entity->Owner()->SetActive(false);
  _entity.Reset();
  if (engine::UiImage* icon = _entityIcon.Get()) icon->SetEnabled(false);
  if (engine::UiImage* info = _infoIcon.Get()) info->SetEnabled(false);
}

void InventoryCell::RefreshIcon() {
  NolvexProject::Entity* entity = _entity.Get();
  engine::UiImage* icon = _entityIcon.Get();
  if (!entity || !icon) return;
  icon->SetSprite(entity->InventoryIcon());
  icon->SetNativeSize();
}

void InventoryCell::OnPointerDown(const engine::PointerEventData&) {
  _dragged = false;
  if (engine::RectTransform* target = _dragTarget.Get()) _defaultPosition = target->AnchoredPosition();
}

void InventoryCell::OnDrag(const engine::PointerEventData& data) {
  engine::RectTransform* own = _transform ? _transform.Get() : GetRectTransform();
  engine::Vec2 local;
  if (engine::RectTransform* target = _dragTarget.Get(); target && own->ScreenPointToLocalPoint(data.position, local)) {
    target->SetAnchoredPosition(local);
  }
  _dragged = true;
}

void InventoryCell::OnPointerUp(const engine::PointerEventData& data) {
  // The icon is home before the item is offered: a target that consumes it may award another
  // item into this very cell, whose flight must start over that item, not off by the drag.
  if (engine::RectTransform* target = _dragTarget.Get()) target->SetAnchoredPosition(_defaultPosition.xy());
  InventoryController* inventory = _inventoryController.Get();
  if (_dragged && inventory) inventory->UseEntityAtScreen(_entity.Get(), data.position, ICON_DELTA_POSITION.xy());
}

void InventoryCell::OnPointerClick(const engine::PointerEventData&) {
  NolvexProject::Entity* entity = _entity.Get();
  if (!entity) return;
  if (NolvexProject::Popup* popup = entity->Popup()) {
    if (_dragged || popup->Locked()) return;
    if (_popupsController) _popupsController->ShowPopup(popup);
    return;
  }
  if (!_dialogsController || _dialogsController->Busy() || _dialogsController->AnyDialogVisible()) return;
  if (_entityDescriptionDialogController) {
    _entityDescriptionDialogController->SetText(entity->Description());
    _entityDescriptionDialogController->SetPicture(entity->InventoryIcon());
  }
  _dialogsController->ShowDialog("EntityDescription", false);
}

// ---- InventoryHeaderLabel ----

void InventoryHeaderLabel::Awake() {
  _label = GetComponent<engine::UiText>();
}

void InventoryHeaderLabel::Start() {
  _eventsController = Context::Resolve<IEventsController>();
  if (_eventsController) {
    _eventsController->RegisterHandler(Events::LevelReady, EventHandler::Of(this, &InventoryHeaderLabel::OnLevelReady));
  }
  _translationsController = Context::Resolve<ITranslationsController>();
  _levelsController = Context::Resolve<ILevelsController>();
  // The game screen, and this label with it, first starts when the first level is ready: that
  // level's event has gone by then.
  if (_levelsController && _levelsController->CurrentLevelId() >= 0) OnLevelReady(_levelsController->CurrentLevelId());
}

void InventoryHeaderLabel::OnDestroy() {
  // The bus outlives the label when the screen is rebuilt.
  if (_eventsController) {
    _eventsController->RemoveHandler(Events::LevelReady, EventHandler::Of(this, &InventoryHeaderLabel::OnLevelReady));
  }
}

void InventoryHeaderLabel::OnLevelReady(const std::any& index) {
  engine::UiText* label = _label.Get();
  if (!label || !_translationsController || !_levelsController) return;
  const int room = _levelsController->GetNameLevelId(std::any_cast<int>(index));
  label->SetText(FormatTranslatedText(*_translationsController, std::string(TranslationKeys::GameLevelId), room));
}

}  // namespace BriskoGames::NolvexProject

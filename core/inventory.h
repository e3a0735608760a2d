#pragma once
// The inventory's service interface.
#include <string>

#include "engine/math.h"

namespace BriskoGames::NolvexProject {

class Entity;
class EntityReceiver;

class IInventoryController {
 public:
  virtual ~IInventoryController() = default;
  virtual void Refresh() = 0;
  virtual void RegisterEntityReceiver(EntityReceiver* receiver) = 0;
  virtual void RemoveEntityReceiver(EntityReceiver* receiver) = 0;
  virtual void RemoveEntity(Entity* entity) = 0;
  // False when every cell is full.
  virtual bool PickupEntity(Entity* entity) = 0;
  virtual void Reset() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // An item whose object name begins with `name` is held.
  virtual bool HasItem(const std::string& name) = 0;
  // Canvas position over the cell of that item; (0, 0) when none holds it.
  virtual engine::Vec2 ItemPosition(const std::string& name) = 0;
};

}  // namespace BriskoGames::NolvexProject

/*
 * Maps an index-and-generation id to a registered object, and to null once that object is
 * unregistered, by raising the slot's generation at each release.
 */
#include "engine/handle.h"

#include <vector>

namespace engine {
namespace {

struct Slot {
  Tracked* thing = nullptr;
  uint32_t generation = 1;
};

struct Table {
  std::vector<Slot> slots{Slot{}};  // slot 0 stays empty so index 0 never names anything
  std::vector<uint32_t> free;
  std::size_t live = 0;
};

Table& GetTable() {
  static Table table;
  return table;
}

}  // namespace

ObjectId HandleTable::Register(Tracked* thing) {
  Table& t = GetTable();
  uint32_t index;
  // Freed slots are reused, last freed first. Their generation was raised on release, so ids of
  // the former occupant no longer match.
  if (!t.free.empty()) {
    index = t.free.back();
    t.free.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back({});
  }
  t.slots[index].thing = thing;
  ++t.live;
  return {index, t.slots[index].generation};
}

void HandleTable::Unregister(ObjectId id) {
  Table& t = GetTable();
  if (id.index == 0 || id.index >= t.slots.size()) return;
  Slot& s = t.slots[id.index];
  // A stale or repeated id stops here; otherwise one slot could enter the free list twice.
  if (s.generation != id.generation) return;
  s.thing = nullptr;
  // Generation 0 is reserved for "null", so wrap past it.
  if (++s.generation == 0) s.generation = 1;
  t.free.push_back(id.index);
  --t.live;
}

Tracked* HandleTable::Lookup(ObjectId id) {
  Table& t = GetTable();
  if (id.index == 0 || id.index >= t.slots.size()) return nullptr;
  const Slot& s = t.slots[id.index];
  return s.generation == id.generation ? s.thing : nullptr;
}

std::size_t HandleTable::LiveCount() {
  return GetTable().live;
}

}  // namespace engine

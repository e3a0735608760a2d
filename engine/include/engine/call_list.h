#pragma once
// A list of calls set in scene data: each entry names a target, one of its operations and the
// argument fixed for it. Scene data, rather than code, decides what a solved board or a button
// press does. A field of this type binds like any other (see scene_data.h for the form):
//
//   "onSolved": [ { "target": "Door/Lock", "component": "Lock", "call": "Open" },
//                 { "target": ".", "call": "SetActive", "arg": false } ]
//
// Everything an entry names is checked when the file is read: the component type, the
// operation in that type's table (type_registry.h), the argument's kind; the target itself is
// found when the load is built. A bad entry is a SceneDataError naming the entry
// ("CustomEvent.monoEvent[1].call").
//
// A call that throws is logged with where the entry was written, and the list goes on: one
// faulty call never keeps the calls after it from running, nor stalls a list that is run entry
// by entry.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/type_registry.h"

namespace engine {

class CallList {
 public:
  class Entry {
   public:
    // The target's component type; null for an operation of the scene object itself.
    const TypeInfo* ComponentType() const { return type_.get(); }
    const MethodInfo& Method() const { return *method_; }
    // Null before the load is built and once the target is destroyed.
    Tracked* Target() const { return target_.Get(); }
    // Where the entry was written: "scenes/room.json: object Room: field CustomEvent.monoEvent[1]".
    const std::string& Location() const { return location_; }
    // "Lock.Open on /Room/Door/Lock", for messages.
    std::string Describe() const;

   private:
    friend class CallList;
    friend void detail::ReadCallList(CallList*, const nlohmann::json&, ValueReader&);
    Handle<Tracked> target_;
    std::shared_ptr<const TypeInfo> type_;
    std::shared_ptr<const MethodInfo> method_;
    std::shared_ptr<void> arg_;  // shared by copies; never changed after the load
    std::string location_;
    std::string targetText_;  // as written, for messages before the target is bound
  };

  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  const Entry& operator[](std::size_t index) const { return entries_.at(index); }

  // Calls every entry in order.
  void Invoke() const;
  // Calls one entry. False when the call threw or its target is gone (both logged); throws
  // std::out_of_range for an index past the end.
  bool Invoke(std::size_t index) const;

 private:
  friend void detail::ReadCallList(CallList*, const nlohmann::json&, ValueReader&);
  std::vector<Entry> entries_;
};

}  // namespace engine

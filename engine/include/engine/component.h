#pragma once
// Components: behaviour attached to scene objects.
//
// Lifecycle, in the order the scene runs it:
//   Awake      once, when the object is first active in the hierarchy (for a loaded or
//              instantiated template: after the whole template is built and its fields bound,
//              inside the load or Instantiate call, in execution order across the template);
//   OnEnable   right after Awake, and whenever the component becomes enabled and active again;
//   Start      once, at the beginning of the next update phase, before the first Update;
//   Update / LateUpdate / FixedUpdate, while active and enabled, in execution order;
//   OnDisable  when the component or its object stops being enabled and active;
//   OnDestroy  at the end of the frame in which it (or its object) was destroyed.
// A lower execution order runs earlier; ties keep creation order. A type sets its order with
//   static constexpr int kExecutionOrder = -1000;
// Per-frame callbacks are opt-in: only types that override Update, LateUpdate or FixedUpdate are
// put on those lists, so overrides must be public.
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/handle.h"
#include "engine/routine.h"

namespace engine {

class SceneObject;
class Scene;

enum CallbackBits : uint32_t {
  kCallUpdate = 1u << 0,
  kCallLateUpdate = 1u << 1,
  kCallFixedUpdate = 1u << 2,
};

struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

class Component : public Tracked {
 public:
  ~Component() override = default;

  SceneObject* Owner() const { return owner_; }
  Scene& GetScene() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and its object active in the hierarchy.
  bool IsActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Frame routines belong to this component: the first step runs inside the call; the routine
  // then resumes once a frame (or after a WaitForSeconds of scaled time), runs yielded nested
  // routines to their end first, and stops when the object is deactivated or destroyed. None
  // starts while the object is inactive (an empty handle is returned and a warning logged).
  RoutineHandle StartRoutine(Routine routine);
  RoutineHandle StartRoutine(EnumeratorPtr routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

  int ExecutionOrder() const { return executionOrder_; }
  // A small number for the component's own class, the same for every component of it: the
  // key of the lookups by type (object.h).
  uint32_t ClassId() const { return classId_; }
  bool Awoken() const { return awoken_; }
  bool Started() const { return started_; }

 protected:
  Component() = default;

 private:
  friend class SceneObject;
  friend class Scene;

  SceneObject* owner_ = nullptr;
  uint64_t sequence_ = 0;  // creation order, breaks execution-order ties
  int executionOrder_ = 0;
  uint32_t callbacks_ = 0;
  uint32_t classId_ = 0;  // 0 until attached
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not since
  bool started_ = false;
  bool destroyQueued_ = false;
};

template <class T>
constexpr int ExecutionOrderOf() {
  if constexpr (requires { T::kExecutionOrder; }) {
    return T::kExecutionOrder;
  } else {
    return 0;
  }
}

// Which per-frame callbacks a type overrides (an inherited member keeps Component's type).
template <class T>
constexpr uint32_t CallbacksOf() {
  uint32_t bits = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) bits |= kCallUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) bits |= kCallLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) bits |= kCallFixedUpdate;
  return bits;
}

}  // namespace engine

#pragma once
// Scene objects: a named node in the hierarchy with a transform and components.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

namespace detail {

// The class id of a component's own class (its most derived type), numbered on first sight.
uint32_t ClassIdOf(const std::type_info& type);

// A component as a T, for component lookups. The dynamic_cast behind it compares type names
// when the types differ, so it runs once per class and T; after that a table by class id says
// whether the class is a T and how far its T part lies from its Component part (fixed for a
// class).
template <class T>
T* ComponentAs(Component* c) {
  if constexpr (std::is_base_of_v<T, Component>) {
    return c;
  } else {
    constexpr std::ptrdiff_t kUnknown = PTRDIFF_MIN, kNotA = PTRDIFF_MIN + 1;
    static std::vector<std::ptrdiff_t> offsets;  // by class id; the scene is used on one thread
    const uint32_t id = c->ClassId();
    if (id == 0) return dynamic_cast<T*>(c);
    if (id >= offsets.size()) offsets.resize(id + 1, kUnknown);
    std::ptrdiff_t& offset = offsets[id];
    if (offset == kUnknown) {
      T* t = dynamic_cast<T*>(c);
      offset = t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNotA;
      return t;
    }
    return offset == kNotA ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
  }
}

}  // namespace detail

class SceneObject final : public Tracked {
 public:
  ~SceneObject() override;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  Scene& GetScene() const { return *scene_; }

  // Hierarchy. The scene's root object has no parent and an empty name.
  SceneObject* Parent() const { return parent_; }
  std::size_t ChildCount() const { return children_.size(); }
  SceneObject* Child(std::size_t index) const;
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  bool IsChildOf(const SceneObject* ancestor) const;  // true for itself too
  // Moves the object under another parent (null: the scene root), keeping its world position,
  // rotation and scale unless told otherwise.
  void SetParent(SceneObject* parent, bool keepWorld = true);
  // A path relative to this object: "Door/Lock". Empty segments are skipped. Null when missing.
  SceneObject* Find(std::string_view relativePath) const;
  // The absolute path: "/UI/Screens/Game".
  std::string Path() const;

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);

  // Transform. Rotation is Euler degrees; the plane rotation is z, counterclockwise positive.
  // A 180 degree turn about x or y mirrors the object, which is how the drawing treats it.
  Vec3 LocalPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 p) {
    if (p == localPosition_) return;
    localPosition_ = p;
    ++moves_;
  }
  Vec3 LocalEulerAngles() const { return localEuler_; }
  void SetLocalEulerAngles(Vec3 e) {
    if (e == localEuler_) return;
    localEuler_ = e;
    ++moves_;
  }
  Vec3 LocalScale() const { return localScale_; }
  void SetLocalScale(Vec3 s) {
    if (s == localScale_) return;
    localScale_ = s;
    ++moves_;
  }
  Vec3 Position() const;
  void SetPosition(Vec3 world);
  float Rotation() const;  // world z rotation in degrees
  void SetRotation(float worldDegrees);
  Vec3 LossyScale() const;
  Vec2 Up() const;     // world direction of the local y axis
  Vec2 Right() const;  // world direction of the local x axis
  void RotateZ(float degrees) {
    localEuler_.z += degrees;
    ++moves_;
  }
  Affine2 LocalMatrix() const;
  Affine2 LocalToWorld() const;
  Affine2 WorldToLocal() const { return LocalToWorld().Inverse(); }
  Vec2 TransformPoint(Vec2 local) const { return LocalToWorld().Apply(local); }
  Vec2 InverseTransformPoint(Vec2 world) const { return WorldToLocal().Apply(world); }

  // Components.
  template <class T>
  T* AddComponent();
  // The first component that is a T (exact class, base class or interface).
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // Depth-first in child order, this object first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  std::size_t ComponentCount() const { return components_.size(); }
  Component* ComponentAt(std::size_t index) const { return components_[index].get(); }

  bool DestroyQueued() const { return destroyQueued_; }

  // Counters that only grow, for caches of what is worked out from the scene: Moves() when any
  // object of any scene moved, turned, scaled, was switched on or off, or anything that Shapes()
  // counts happened; Shapes() when the hierarchy changed (a new parent, a component added, a
  // destroy, a built template) or an interface rectangle changed its size. Unchanged counters
  // mean the cached answer still holds.
  static uint64_t Moves() { return moves_; }
  static uint64_t Shapes() { return shapes_; }
  static void ShapeChanged() {
    ++shapes_;
    ++moves_;
  }
  static void Moved() { ++moves_; }

 private:
  friend class Scene;
  friend class Component;
  SceneObject(Scene* scene, std::string name);
  Component* Attach(std::unique_ptr<Component> component, int executionOrder, uint32_t callbacks);

  Scene* scene_;
  std::string name_;
  std::string tag_;
  int layer_ = 0;
  SceneObject* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_;
  Vec3 localEuler_;
  Vec3 localScale_{1, 1, 1};
  bool activeSelf_ = true;
  bool destroyQueued_ = false;
  static inline uint64_t moves_ = 1;
  static inline uint64_t shapes_ = 1;
};

template <class T>
T* SceneObject::AddComponent() {
  static_assert(std::is_base_of_v<Component, T>, "components derive from engine::Component");
  return static_cast<T*>(Attach(std::make_unique<T>(), ExecutionOrderOf<T>(), CallbacksOf<T>()));
}

template <class T>
T* SceneObject::GetComponent() const {
  for (const auto& c : components_) {
    if (c->destroyQueued_) continue;
    if (auto* t = detail::ComponentAs<T>(c.get())) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_) {
    if (c->destroyQueued_) continue;
    if (auto* t = detail::ComponentAs<T>(c.get())) out.push_back(t);
  }
  return out;
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !ActiveInHierarchy()) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (const auto& child : children_) {
    if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !ActiveInHierarchy()) return out;
  for (auto* t : GetComponents<T>()) out.push_back(t);
  for (const auto& child : children_) {
    for (auto* t : child->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
  }
  return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (auto* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return owner_ ? owner_->GetComponent<T>() : nullptr;
}

}  // namespace engine

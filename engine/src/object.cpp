/*
 * Implements the scene tree: parents own their children and components, and point back up through
 * raw pointers. Objects store local transforms, and world values are worked out on demand by
 * walking up the parents. The matrix walk leaves out the root's own transform for everything below
 * it. Reparenting and switching objects on or off tell the scene when activity in the hierarchy
 * changes.
 */
#include "engine/object.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

#include "engine/scene.h"

namespace engine {

SceneObject::SceneObject(Scene* scene, std::string name) : scene_(scene), name_(std::move(name)) {}

SceneObject::~SceneObject() {
  // Children and components go first so that nothing outlives its owner's id.
  children_.clear();
  components_.clear();
}

SceneObject* SceneObject::Child(std::size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

int SceneObject::SiblingIndex() const {
  if (!parent_) return 0;
  const auto& siblings = parent_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int>(i);
  }
  return 0;
}

void SceneObject::SetSiblingIndex(int index) {
  if (!parent_) return;
  ShapeChanged();
  auto& siblings = parent_->children_;
  int from = SiblingIndex();
  // Out-of-range indices go to the nearest end: among four siblings, -1 becomes 0 and 9 becomes 3.
  int to = std::clamp(index, 0, static_cast<int>(siblings.size()) - 1);
  if (from == to) return;
  auto self = std::move(siblings[from]);
  siblings.erase(siblings.begin() + from);
  // The index is the final place, counted after removal: moving A from 0 to 2 in A B C D leaves B
  // C D, then gives B C A D.
  siblings.insert(siblings.begin() + to, std::move(self));
}

// An object counts as its own child here, which SetParent relies on to refuse making an object its
// own parent.
bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (o == ancestor) return true;
  }
  return false;
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
  if (!parent) parent = scene_->Root();
  if (!parent_ || parent == parent_) return;  // the root itself never moves
  if (parent->IsChildOf(this)) throw std::logic_error("can't parent an object under its own descendant: " + Path());
  ShapeChanged();

  // These must be read before the move, because they depend on the old chain of parents.
  Affine2 world = LocalToWorld();
  float worldZ = Position().z;
  bool wasActive = ActiveInHierarchy();

  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& p) { return p.get() == this; });
  // Ownership is taken out of the list before the erase; erasing the filled pointer would destroy
  // this object in the middle of its own method.
  std::unique_ptr<SceneObject> self = std::move(*it);
  siblings.erase(it);
  parent_ = parent;
  parent->children_.push_back(std::move(self));

  if (keepWorld) {
    // Splits the matrix back into turn and scale. With a = 0, b = 2, c = -3, d = 0 the lengths
    // give scales 2 and 3, and atan2(2, 0) gives 90 degrees. A negative determinant means a
    // mirror, which is kept as a negative y scale.
    Affine2 local = parent->WorldToLocal() * world;
    float sx = std::sqrt(local.a * local.a + local.b * local.b);
    float sy = std::sqrt(local.c * local.c + local.d * local.d);
    float det = local.a * local.d - local.b * local.c;
    if (det < 0) sy = -sy;
    localPosition_ = {local.tx, local.ty, worldZ - parent->Position().z};
    // The x and y turns are cleared because their cosines are already part of the measured scales;
    // keeping them would apply them twice.
    localEuler_ = {0, 0, std::atan2(local.b, local.a) * kRad2Deg};
    localScale_ = {sx, sy, localScale_.z};
  }

  bool nowActive = ActiveInHierarchy();
  // Moving between two active parents, or two inactive ones, leaves the activity as it was and
  // sends no notice.
  if (wasActive != nowActive) {
    if (nowActive) {
      scene_->OnHierarchyActivated(this);
    } else {
      scene_->OnHierarchyDeactivated(this);
    }
  }
}

// Follows child names from this object. Empty segments are skipped, so "/a//b" equals "a/b", and
// an empty path returns the object itself. At each level the first matching child not queued for
// destruction is taken, without going back to try a later one of the same name.
SceneObject* SceneObject::Find(std::string_view path) const {
  const SceneObject* current = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (segment.empty()) continue;
    const SceneObject* next = nullptr;
    for (const auto& child : current->children_) {
      if (child->name_ == segment && !child->destroyQueued_) {
        next = child.get();
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<SceneObject*>(current);
}

std::string SceneObject::Path() const {
  if (!parent_) return "/";
  std::string path;
  for (const SceneObject* o = this; o->parent_; o = o->parent_) path = "/" + o->name_ + path;
  return path;
}

bool SceneObject::ActiveInHierarchy() const {
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (!o->activeSelf_) return false;
  }
  return true;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  ++moves_;
  bool parentActive = !parent_ || parent_->ActiveInHierarchy();
  activeSelf_ = active;
  if (!parentActive) return;  // nothing changes below an inactive parent
  if (active) {
    scene_->OnHierarchyActivated(this);
  } else {
    scene_->OnHierarchyDeactivated(this);
  }
}

// A y turn of 180 degrees has cosine -1, so an x scale of 2 becomes -2.
Affine2 SceneObject::LocalMatrix() const {
  // A turn about x or y shows as a mirror (scale by its cosine) in the plane.
  float sx = localScale_.x * std::cos(localEuler_.y * kDeg2Rad);
  float sy = localScale_.y * std::cos(localEuler_.x * kDeg2Rad);
  return Affine2::Trs(localPosition_.xy(), localEuler_.z, {sx, sy});
}

Affine2 SceneObject::LocalToWorld() const {
  Affine2 m = LocalMatrix();
  // Ancestors multiply from the left, so a point passes through the nearest parent first.
  for (const SceneObject* o = parent_; o && o->parent_; o = o->parent_) m = o->LocalMatrix() * m;
  return m;
}

Vec3 SceneObject::Position() const {
  Affine2 m = LocalToWorld();
  float z = 0;
  // Depth is a plain sum of offsets, untouched by the parents' turns and scales.
  for (const SceneObject* o = this; o; o = o->parent_) z += o->localPosition_.z;
  return {m.tx, m.ty, z};
}

void SceneObject::SetPosition(Vec3 world) {
  Vec2 local = world.xy();
  float parentZ = 0;
  // Directly under the root, local and world coordinates in the plane are the same, so no inverse
  // is needed.
  if (parent_ && parent_->parent_) {
    local = parent_->WorldToLocal().Apply(world.xy());
    parentZ = parent_->Position().z;
  }
  localPosition_ = {local.x, local.y, world.z - parentZ};
  ++moves_;
}

float SceneObject::Rotation() const {
  return NormalizeAngle(LocalToWorld().RotationDegrees());
}

void SceneObject::SetRotation(float worldDegrees) {
  // Turn by the difference, so a mirrored object (whose read-back angle includes the mirror's
  // half turn) lands on the asked angle; a mirrored parent turns its children the other way.
  Affine2 parent = (parent_ && parent_->parent_) ? parent_->LocalToWorld() : Affine2{};
  Affine2 local = LocalMatrix();
  bool parentMirrored = parent.a * parent.d - parent.b * parent.c < 0;
  bool selfMirrored = local.a * local.d - local.b * local.c < 0;
  ++moves_;
  if (!parentMirrored && !selfMirrored) {
    // The plain case stays exact: rooms compare angles they set.
    localEuler_.z = worldDegrees - ((parent_ && parent_->parent_) ? parent_->Rotation() : 0.0f);
    return;
  }
  // If the angle reads 30 and 90 is asked for, the local turn grows by 60, or shrinks by 60 under
  // a mirrored parent.
  localEuler_.z += (parentMirrored ? -1.0f : 1.0f) * NormalizeAngle(worldDegrees - Rotation());
}

// Multiplies the stored scales axis by axis and ignores turns, so it can differ from what the full
// matrix does.
Vec3 SceneObject::LossyScale() const {
  Vec3 s = localScale_;
  for (const SceneObject* o = parent_; o && o->parent_; o = o->parent_) {
    s = {s.x * o->localScale_.x, s.y * o->localScale_.y, s.z * o->localScale_.z};
  }
  return s;
}

Vec2 SceneObject::Up() const {
  Vec2 v = LocalToWorld().ApplyVector({0, 1});
  float len = v.Length();
  // A zero scale collapses the vector, so the unturned axis is returned instead of dividing by
  // zero.
  return len > 0 ? v / len : Vec2{0, 1};
}

Vec2 SceneObject::Right() const {
  Vec2 v = LocalToWorld().ApplyVector({1, 0});
  float len = v.Length();
  return len > 0 ? v / len : Vec2{1, 0};
}

uint32_t detail::ClassIdOf(const std::type_info& type) {
  static std::unordered_map<std::type_index, uint32_t> ids;
  // Ids start at 1 and follow the order in which types are first asked for, so they can differ
  // between runs and should not be saved.
  return ids.try_emplace(std::type_index(type), static_cast<uint32_t>(ids.size() + 1)).first->second;
}

Component* SceneObject::Attach(std::unique_ptr<Component> component, int executionOrder, uint32_t callbacks) {
  Component* c = component.get();
  // Asks for the type of the object, not of the pointer, so the id belongs to the derived class.
  // The fields are filled in before the scene hears of the component.
  c->classId_ = detail::ClassIdOf(typeid(*c));
  c->owner_ = this;
  c->executionOrder_ = executionOrder;
  c->callbacks_ = callbacks;
  components_.push_back(std::move(component));
  scene_->OnComponentAttached(c);
  return c;
}

}  // namespace engine

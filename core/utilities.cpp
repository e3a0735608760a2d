/*
 * Implements stateless geometry, index and path helpers along with three small scene components.
 * The loader creates its copy once in Awake, and Show and Hide then only toggle it. The clock hand
 * prepares its turn in Start and applies it in each Update, while the drag threshold is set once
 * on waking.
 */
#include "core/utilities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/event_system_settings.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/scene_data.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

namespace {
constexpr float kTwoPi = 6.2831855f;
}

MathHelper::Matrix2x2 MathHelper::Matrix2x2::Inverse() const {
  float determinant = _m00 * _m11 - _m01 * _m10;
  return {_m11 / determinant, -_m01 / determinant, -_m10 / determinant, _m00 / determinant};
}

float MathHelper::Angle(engine::Vec2 p) {
  float angle = std::atan2(p.y, p.x);
  // Subtracting whole turns also lifts negative angles: for (0, -1), -pi/2 is -0.25 turns, floor
  // gives -1, and the result is 3*pi/2.
  float wrapped = angle - std::floor(angle / kTwoPi) * kTwoPi;
  // A tiny negative angle rounds up to a whole turn, which is 0 again.
  return wrapped >= kTwoPi || wrapped < 0 ? 0.0f : wrapped;
}

bool MathHelper::Approximately(float a, float b) {
  // The comparison is strict and the relative bound is 0 for two zeros, so the second bound is
  // what makes them equal.
  return std::fabs(b - a) <
         std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::denorm_min() * 8);
}

engine::Vec2 MathHelper::ProjectPoint(engine::Vec2 p, engine::Vec2 p0, engine::Vec2 p1) {
  const float minX = std::min(p0.x, p1.x), maxX = std::max(p0.x, p1.x);
  // A level segment has slope 0, which the division below cannot take. This also covers p0 equal
  // to p1, where the clamp returns that point.
  if (Approximately(p0.y, p1.y)) return {engine::Clamp(p.x, minX, maxX), p0.y};
  const float minY = std::min(p0.y, p1.y), maxY = std::max(p0.y, p1.y);
  // The perpendicular through p meets the line through p0 and p1 at the projection. A vertical
  // segment gives a huge but finite slope, which still solves.
  float slope = std::tan(std::atan2(p1.y - p0.y, p1.x - p0.x));
  // The first row is the perpendicular, the second the segment's line. For p (2, 0) and the
  // segment (0, 0) to (2, 2): x + y = 2 and -2x + 2y = 0, giving (1, 1).
  Matrix2x2 system(1 / slope, 1, p0.y - p1.y, p1.x - p0.x);
  engine::Vec2 right{p.y + p.x / slope, p0.y * p1.x - p0.x * p1.y};
  engine::Vec2 solution = system.Inverse() * right;
  // A projection beyond an end is clamped to that end.
  return {engine::Clamp(solution.x, minX, maxX), engine::Clamp(solution.y, minY, maxY)};
}

int Extensions::CircleInc(int value, int length, int increment) {
  if (length <= 0) throw std::invalid_argument("CircleInc needs a positive length");
  // A double holds the sum of two ints exactly, so large values do not overflow.
  double sum = static_cast<double>(value) + static_cast<double>(increment);
  double wrapped = std::fmod(sum, static_cast<double>(length));
  // fmod keeps the sign of the sum: for 0, length 4 and increment -6 it gives -2, which becomes 2.
  if (wrapped < 0) wrapped += length;
  return static_cast<int>(std::nearbyint(wrapped));
}

std::string Extensions::GetPath(const engine::SceneObject* current) {
  if (!current) throw std::invalid_argument("GetPath of no object");
  const engine::SceneObject* parent = current->Parent();
  // Top-level objects hang under the scene's nameless root, which is no part of a path.
  if (!parent || !parent->Parent()) return "/" + current->Name();
  return GetPath(parent) + "/" + current->Name();
}

void PrefabLoader::Awake() {
  if (_prefab.empty()) {
    engine::Log::Warning("PrefabLoader on " + Owner()->Path() + " has no template");
    return;
  }
  auto data = engine::SceneData::LoadTemplate(_prefab);
  engine::SceneObject* instance = engine::SceneData::Instantiate(*data, Owner());
  _instance = instance;
  // Set either way, so the flag decides the starting state, not the template.
  instance->SetActive(!_hideAfterInitialize);
}

void PrefabLoader::Show() {
  if (engine::SceneObject* instance = _instance.Get()) instance->SetActive(true);
}

void PrefabLoader::Hide() {
  if (engine::SceneObject* instance = _instance.Get()) instance->SetActive(false);
}

void RegisterUtilityTypes() {
  engine::TypeRegistry::Component<PrefabLoader>("PrefabLoader")
      .Field("_prefab", &PrefabLoader::_prefab)
      .Field("_hideAfterInitialize", &PrefabLoader::_hideAfterInitialize);
  engine::TypeRegistry::Component<ClockArrow>("ClockArrow").Field("_speed", &ClockArrow::_speed);
  // Its design values are fixed, not scene data.
  engine::TypeRegistry::Component<DragTresholdAdoptator>("DragTresholdAdoptator");
}

}  // namespace BriskoGames::NolvexProject

void ClockArrow::Start() {
  // Computed once, so changing _speed later does not alter the turn.
  _rotationQuaternion = engine::Vec3(0, 0, _speed);
}

void ClockArrow::Update() {
  Owner()->SetLocalEulerAngles(Owner()->LocalEulerAngles() + _rotationQuaternion);
}

int DragTresholdAdoptator::ThresholdFor(float dpi, float designDpi, int designTreshold) {
  // At 420 dpi the defaults give 420 / 300 * 15 = 21.
  return static_cast<int>(std::nearbyint(dpi / designDpi * static_cast<float>(designTreshold)));
}

void DragTresholdAdoptator::Awake() {
  engine::EventSystemSettings::SetDragThreshold(ThresholdFor(engine::Screen::Dpi(), _designDpi, _designTreshold));
}

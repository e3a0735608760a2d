#include "level_framework/power_route.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/scene.h"
#include "level_framework/power_view.h"

namespace BriskoGames::NolvexProject {
namespace {

void ReadRoutePoints(void* out, const nlohmann::json& j, engine::ValueReader& r) {
  std::vector<engine::Vec2> points;
  engine::ValueTypeOf<std::vector<engine::Vec2>>().read(&points, j, r);
  if (points.size() < 2) {
    r.Fail("a power route needs two points or more, got " + std::to_string(points.size()));
  }
  for (std::size_t i = 1; i < points.size(); ++i) {
    if ((points[i] - points[i - 1]).Length() < 1e-4f) {
      r.Fail("point " + std::to_string(i) + " of the power route is the point before it: a segment needs a length");
    }
  }
  if (out) static_cast<PowerRoutePoints*>(out)->points = std::move(points);
}

engine::SpriteRenderer* AddSprite(engine::SceneObject& object, std::shared_ptr<engine::Sprite> sprite,
                                  engine::SpriteDrawMode mode, engine::Vec2 size, int32_t order) {
  auto* renderer = object.AddComponent<engine::SpriteRenderer>();
  renderer->SetSprite(std::move(sprite));
  renderer->SetDrawMode(mode);
  if (mode != engine::SpriteDrawMode::Simple) renderer->SetSize(size);
  renderer->SetSortingOrder(order);
  return renderer;
}

}  // namespace

void PowerRoute::Describe(engine::TypeBuilder<PowerRoute>& type) {
  type.Field("_points", &PowerRoute::_points)
      .Field("_energySprite", &PowerRoute::_energySprite)
      .Field("_cableSprite", &PowerRoute::_cableSprite)
      .Field("_jointSprite", &PowerRoute::_jointSprite)
      .Field("_energyWidth", &PowerRoute::_energyWidth)
      .Field("_cableWidth", &PowerRoute::_cableWidth)
      .Field("_sortingOrder", &PowerRoute::_sortingOrder)
      .Field("_atEnd", &PowerRoute::_atEnd);
}

float PowerRoute::Length() const {
  float sum = 0;
  for (std::size_t i = 1; i < Points().size(); ++i) sum += (Points()[i] - Points()[i - 1]).Length();
  return sum;
}

void PowerRoute::Awake() {
  PowerView* view = GetComponent<PowerView>();
  if (!view) {
    engine::Log::Error("PowerRoute on " + Owner()->Path() + " has no PowerView beside it; nothing is built");
  } else if (Points().size() < 2) {
    // Only a route left out of the scene data gets here: one written there is checked on load.
    engine::Log::Error("PowerRoute on " + Owner()->Path() + " has no route; the line has no segments");
  } else if (!view->Parts().empty()) {
    engine::Log::Error("PowerView on " + Owner()->Path() + " lists its own parts beside a route; the route is kept");
    Build(*view);
  } else {
    Build(*view);
  }
}

void PowerRoute::Build(PowerView& view) {
  engine::Scene& scene = Owner()->GetScene();
  std::vector<engine::Handle<PowerPartView>> parts;
  const auto& points = Points();
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const engine::Vec2 from = points[i];
    const engine::Vec2 along = points[i + 1] - from;
    const float length = along.Length();
    engine::SceneObject* part = scene.CreateObject("Part" + std::to_string(i), Owner());
    part->SetLocalPosition(engine::Vec3(from));
    // The segment's up axis points along it.
    part->SetLocalEulerAngles({0, 0, std::atan2(-along.x, along.y) * engine::kRad2Deg});
    engine::SceneObject* cable = scene.CreateObject("Cable", part);
    AddSprite(*cable, _cableSprite, engine::SpriteDrawMode::Sliced, {_cableWidth, length}, _sortingOrder);
    AddSprite(*part, _energySprite, engine::SpriteDrawMode::Tiled, {_energyWidth, length}, _sortingOrder + 1);
    // Added last: it takes its length from the drawn size as it wakes.
    parts.emplace_back(part->AddComponent<PowerPartView>());
    if (i > 0) {
      engine::SceneObject* joint = scene.CreateObject("Joint" + std::to_string(i), Owner());
      joint->SetLocalPosition(engine::Vec3(from));
      AddSprite(*joint, _jointSprite, engine::SpriteDrawMode::Simple, {}, _sortingOrder + 2);
    }
  }
  for (const auto& handle : _atEnd) {
    engine::SceneObject* object = handle.Get();
    if (!object) continue;
    // In the line's space, whatever the end object's parent.
    const engine::Vec2 end = Owner()->TransformPoint(points.back());
    object->SetPosition({end.x, end.y, object->Position().z});
  }
  view.SetParts(std::move(parts));
}

}  // namespace BriskoGames::NolvexProject

template <>
const engine::ValueType& engine::ValueTypeOf<BriskoGames::NolvexProject::PowerRoutePoints>() {
  static const ValueType type{&BriskoGames::NolvexProject::ReadRoutePoints};
  return type;
}

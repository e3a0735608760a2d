/*
 * Turns a list of points into a drawn power line and hands its segments to the PowerView on the
 * same object. A loaded route goes through CheckRoute once its fields are bound. Awake then calls
 * Build, which creates the segments, cables and joints under the line, moves the end objects and
 * finishes with SetParts. That has to come before PowerView::Start, which sums the segment lengths
 * and may empty them for the first fill.
 */
#include "level_framework/power_route.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/renderers.h"
#include "engine/scene.h"
#include "level_framework/power_view.h"

namespace BriskoGames::NolvexProject {
namespace {

void CheckRoute(const PowerRoute& route, engine::LoadCheck& check) {
  const auto& points = route.Points();
  if (points.size() < 2) {
    check.Fail("_points", "a power route needs two points or more, got " + std::to_string(points.size()));
  }
  // Starts at 1 so that each point has one before it; an empty or one-point list skips the loop.
  // If the first two points are (2, 3) and (2, 3.00005), they are 0.00005 apart, under the limit
  // of 0.0001, and the message names point 1.
  for (std::size_t i = 1; i < points.size(); ++i) {
    if ((points[i] - points[i - 1]).Length() < 1e-4f) {
      check.Fail("_points", "point " + std::to_string(i) + " is the point before it: a segment needs a length");
    }
  }
  const PowerView* view = route.GetComponent<PowerView>();
  if (!view) check.Fail("_points", "a power route needs a PowerView beside it");
  if (!view->Parts().empty()) {
    check.Fail("_points", "the PowerView beside it lists parts of its own; the route builds them");
  }
}

engine::SpriteRenderer* AddSprite(engine::SceneObject& object, std::shared_ptr<engine::Sprite> sprite,
                                  engine::SpriteDrawMode mode, engine::Vec2 size, int32_t order) {
  auto* renderer = object.AddComponent<engine::SpriteRenderer>();
  renderer->SetSprite(std::move(sprite));
  renderer->SetDrawMode(mode);
  // The size is not applied in Simple mode, so joints can pass an empty one.
  if (mode != engine::SpriteDrawMode::Simple) renderer->SetSize(size);
  renderer->SetSortingOrder(order);
  return renderer;
}

}  // namespace

void PowerRoute::Describe(engine::TypeBuilder<PowerRoute>& type) {
  type.Required("_points", &PowerRoute::_points)
      .Field("_energySprite", &PowerRoute::_energySprite)
      .Field("_cableSprite", &PowerRoute::_cableSprite)
      .Field("_jointSprite", &PowerRoute::_jointSprite)
      .Field("_energyWidth", &PowerRoute::_energyWidth)
      .Field("_cableWidth", &PowerRoute::_cableWidth)
      .Field("_sortingOrder", &PowerRoute::_sortingOrder)
      .Field("_atEnd", &PowerRoute::_atEnd)
      .OnBound(&CheckRoute);
}

void PowerRoute::Awake() {
  // A route built by code rather than loaded is not checked; it builds what it can.
  if (PowerView* view = GetComponent<PowerView>(); view && Points().size() >= 2) {
    Build(*view);
  } else {
    engine::Log::Error("PowerRoute on " + Owner()->Path() + " has no route or no PowerView; nothing is built");
  }
}

void PowerRoute::Build(PowerView& view) {
  engine::Scene& scene = Owner()->GetScene();
  std::vector<engine::Handle<PowerPartView>> parts;
  const auto& points = Points();
  // One pass per pair of neighbours: three points give Part0, Part1 and Joint1.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const engine::Vec2 from = points[i];
    // From (0, 0) to (3, 0) this is (3, 0): the length is 3 and the angle below is atan2(-3, 0),
    // or -90 degrees, which turns up (0, 1) onto (1, 0).
    const engine::Vec2 along = points[i + 1] - from;
    const float length = along.Length();
    engine::SceneObject* part = scene.CreateObject("Part" + std::to_string(i), Owner());
    part->SetLocalPosition(engine::Vec3(from));
    // The segment's up axis points along it.
    part->SetLocalEulerAngles({0, 0, std::atan2(-along.x, along.y) * engine::kRad2Deg});
    // A child of the segment, so it takes the same start and turn. Its renderer sits on its own
    // object because PowerPartView resizes the one beside it: the energy grows while the cable
    // stays at full length.
    engine::SceneObject* cable = scene.CreateObject("Cable", part);
    AddSprite(*cable, _cableSprite, engine::SpriteDrawMode::Sliced, {_cableWidth, length}, _sortingOrder);
    AddSprite(*part, _energySprite, engine::SpriteDrawMode::Tiled, {_energyWidth, length}, _sortingOrder + 1);
    // Added last: it takes its length from the drawn size as it wakes.
    parts.emplace_back(part->AddComponent<PowerPartView>());
    // The first point starts the line and the last never starts a segment, so neither gets a
    // joint.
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
    // Only x and y follow the route; the object keeps its own depth.
    object->SetPosition({end.x, end.y, object->Position().z});
  }
  view.SetParts(std::move(parts));
}

}  // namespace BriskoGames::NolvexProject

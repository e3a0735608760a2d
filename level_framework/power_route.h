#pragma once
// A power line laid out from a route: the points it runs through, in the line object's own
// space. The route is the one source of the line's shape. When the line wakes, the route builds
// one segment per pair of points ("Part0", "Part1", ...: a tiled energy sprite over a sliced
// "Cable", both as long as the segment, turned along it, their pivots on its first point), a
// joint on every inner point ("Joint1", ...), moves the end objects (the plug sparks) onto the
// last point, and hands the segments in order to the PowerView beside it. The line fills from
// the first point, so a route is written from the source to what it powers.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

class PowerView;

class PowerRoute final : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<PowerRoute>& type);

  void Awake() override;

  const std::vector<engine::Vec2>& Points() const { return _points; }

 private:
  void Build(PowerView& view);

  // Two points or more, none on the point before it (a segment needs a length), and the PowerView
  // lists no parts of its own; anything else fails the load with the file, the object and the field.
  std::vector<engine::Vec2> _points;
  std::shared_ptr<engine::Sprite> _energySprite;
  std::shared_ptr<engine::Sprite> _cableSprite;
  std::shared_ptr<engine::Sprite> _jointSprite;
  float _energyWidth = 0.25f;
  float _cableWidth = 0.36f;
  // The cables'; the energy draws one above them, the joints two.
  int32_t _sortingOrder = 10;
  // Placed on the route's last point.
  std::vector<engine::Handle<engine::SceneObject>> _atEnd;
};

}  // namespace BriskoGames::NolvexProject

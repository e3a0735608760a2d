#pragma once
// Small pieces shared by several parts of the game: plane geometry for the touch handlers,
// circular index arithmetic and scene paths, a random pick from an array, and three tiny scene
// components (a template loader, a turning clock hand, the drag threshold for the screen density).
#include <iterator>
#include <ranges>
#include <stdexcept>
#include <string>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/random.h"

namespace engine {
class SceneObject;
}

namespace BriskoGames::NolvexProject {

class MathHelper {
 public:
  MathHelper() = delete;

  // Row-major 2x2 matrix.
  class Matrix2x2 {
   public:
    Matrix2x2(float m00, float m01, float m10, float m11) : _m00(m00), _m01(m01), _m10(m10), _m11(m11) {}
    // The adjugate over the determinant m00*m11 - m01*m10 (not finite for a singular matrix).
    Matrix2x2 Inverse() const;
    engine::Vec2 operator*(engine::Vec2 v) const { return {_m00 * v.x + _m01 * v.y, _m10 * v.x + _m11 * v.y}; }
    float M00() const { return _m00; }
    float M01() const { return _m01; }
    float M10() const { return _m10; }
    float M11() const { return _m11; }

   private:
    float _m00, _m01, _m10, _m11;
  };

  // The direction of p in radians, in [0, 2*pi): (1, 0) is 0, (0, 1) pi/2, (0, -1) 3*pi/2.
  static float Angle(engine::Vec2 p);
  // The point of the segment p0-p1 nearest to p.
  static engine::Vec2 ProjectPoint(engine::Vec2 p, engine::Vec2 p0, engine::Vec2 p1);
  // Equal within float rounding: relative 1e-6, or a few of the smallest floats near zero.
  static bool Approximately(float a, float b);
};

class Extensions {
 public:
  Extensions() = delete;

  // (value + increment) wrapped into [0, length): CircleInc(3, 4, 1) = 0, CircleInc(0, 4, -1) = 3.
  // Throws std::invalid_argument for a length that is not positive.
  static int CircleInc(int value, int length, int increment);
  // "/" and the names from the top-level object down: "/Level/Room".
  static std::string GetPath(const engine::SceneObject* current);
};

class Functions {
 public:
  Functions() = delete;

  // An element at a uniformly random index of the seedable random source. Throws
  // std::invalid_argument for an empty array.
  template <std::ranges::random_access_range R>
  static std::ranges::range_value_t<const R> Random(const R& array) {
    auto count = std::ranges::size(array);
    if (count == 0) throw std::invalid_argument("Random of an empty array");
    int index = engine::Random::Range(0, static_cast<int>(count));
    return *std::next(std::ranges::begin(array), index);
  }
};

// Creates its template under its own object at wake-up; rooms show and hide the copy.
class PrefabLoader final : public engine::Component {
 public:
  void Awake() override;
  void Show();
  void Hide();

  engine::SceneObject* Instance() const { return _instance.Get(); }

 private:
  friend void RegisterUtilityTypes();

  std::string _prefab;  // template path under the asset folder
  bool _hideAfterInitialize = false;
  engine::Handle<engine::SceneObject> _instance;
};

// Makes PrefabLoader, ClockArrow and DragTresholdAdoptator known to scene data. Safe to call
// again.
void RegisterUtilityTypes();

}  // namespace BriskoGames::NolvexProject

// Turns its object by a fixed angle every frame, so its speed follows the frame rate.
class ClockArrow final : public engine::Component {
 public:
  void Start() override;
  void Update() override;

 private:
  friend void BriskoGames::NolvexProject::RegisterUtilityTypes();

  float _speed = 0;  // degrees per frame
  // The turn of one frame about z. Rotations here are Euler angles, so this is the turn itself
  // rather than a quaternion of it.
  engine::Vec3 _rotationQuaternion;
};

// Scales the pointer layer's drag threshold with the screen density, so a drag needs the same
// finger travel on every phone.
class DragTresholdAdoptator final : public engine::Component {
 public:
  void Awake() override;

  // dpi / 300 * 15, to the nearest integer, halves to even.
  static int ThresholdFor(float dpi, float designDpi = 300, int designTreshold = 15);

 private:
  const float _designDpi = 300;
  const int _designTreshold = 15;
};

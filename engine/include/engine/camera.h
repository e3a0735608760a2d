#pragma once
// Orthographic cameras. A camera looks down +z from its object's position; its view is
// 2 * OrthographicSize() world units high and Aspect() times that wide, centred on the object,
// turned with the object's world z rotation (scale is ignored).
//
// Screen points are window pixels with the origin at the bottom-left corner and y up, and the
// screen is the engine's ScreenWidth() x ScreenHeight().
#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

enum class CameraClear : uint8_t {
  SolidColor,  // fill the screen with the background colour first
  Nothing,     // draw over what the cameras before it drew (overlay cameras)
};

class Camera : public Component {
 public:
  float OrthographicSize() const { return size_; }
  void SetOrthographicSize(float size) { size_ = size; }
  Color BackgroundColor() const { return background_; }
  void SetBackgroundColor(Color c) { background_ = c; }
  CameraClear ClearMode() const { return clear_; }
  void SetClearMode(CameraClear mode) { clear_ = mode; }
  // Cameras draw in rising depth; ties keep hierarchy order.
  float Depth() const { return depth_; }
  void SetDepth(float depth) { depth_ = depth; }
  // One bit per SceneObject::Layer(); the camera draws objects whose bit is set.
  uint32_t CullingMask() const { return cullingMask_; }
  void SetCullingMask(uint32_t mask) { cullingMask_ = mask; }
  bool Sees(int layer) const { return layer >= 0 && layer < 32 && (cullingMask_ >> layer) & 1u; }

  float Aspect() const;
  // World units per screen pixel and back.
  float PixelsPerUnit() const;
  // The world rectangle in view (its bounding box when the camera is turned).
  Rect ViewBounds() const;

  Vec2 WorldToScreenPoint(Vec3 world) const;
  // The world point under a screen point, at the camera's own z.
  Vec3 ScreenToWorldPoint(Vec2 screen) const;
  // World (x, y) to screen points, as one matrix for drawing.
  Affine2 WorldToScreenMatrix() const;

  // The active and enabled camera on an object tagged "MainCamera", else the first active one in
  // hierarchy order; null when there is none.
  static Camera* Main();
  // Active and enabled cameras of the current engine's scene, in drawing order (by depth).
  static std::vector<Camera*> AllCameras();
  static std::vector<Camera*> AllCameras(const Scene& scene);

 private:
  Affine2 ViewToWorld() const;  // camera space (units, centred) to world
  static Vec2 ScreenSize();

  float size_ = 5;
  Color background_{0.1f, 0.1f, 0.12f, 1};
  CameraClear clear_ = CameraClear::SolidColor;
  float depth_ = 0;
  uint32_t cullingMask_ = 0xffffffffu;

  friend void RegisterRenderTypes();
};

}  // namespace engine

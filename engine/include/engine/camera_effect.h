#pragma once
// Full-screen image effects: a material drawn over what a camera has drawn, right after that
// camera's renderers and before any later camera or the UI overlays, so only that camera's
// picture is changed.
//
// The material (material.h) names the shader; Dim is the one for image effects.
#include <memory>
#include <utility>

#include "engine/component.h"
#include "engine/material.h"
#include "engine/type_registry.h"

namespace engine {

class Camera;
class Renderer;

// Put on a camera's object: the renderer passes that camera's picture through the material.
// Without a material, or while disabled, it does nothing.
class CameraEffect : public Component {
 public:
  static constexpr const char* kAmountProperty = "_EffectAmount";

  static void Describe(TypeBuilder<CameraEffect>& type);

  const std::shared_ptr<Material>& GetMaterial() const { return material_; }
  void SetMaterial(std::shared_ptr<Material> material) { material_ = std::move(material); }

  // Draws the effect over the whole target; Renderer::DrawFrame calls it after the camera.
  void Apply(Renderer& renderer, const Camera& camera) const;

 private:
  std::shared_ptr<Material> material_;
};

}  // namespace engine

#pragma once
// Full-screen image effects: a material drawn over what a camera has drawn, right after that
// camera's renderers and before any later camera or the UI overlays, so only that camera's
// picture is changed.
//
// Material asset files (Assets::Load<Material>, JSON, comments allowed):
//   { "name": "SceneDim", "shader": "Dim", "floats": { "_EffectAmount": 0 } }
// "name" defaults to the file's asset path; "floats" is optional.
//
// Shaders:
//   Dim   darkens the picture by "_EffectAmount": 0 leaves it unchanged, 1 turns it black
//         (every colour is multiplied by 1 - amount).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/component.h"
#include "engine/type_registry.h"

namespace engine {

class Camera;
class Renderer;

enum class MaterialShader : uint8_t { Dim };

class Material {
 public:
  explicit Material(std::string name = {}, MaterialShader shader = MaterialShader::Dim)
      : name_(std::move(name)), shader_(shader) {}

  const std::string& Name() const { return name_; }
  MaterialShader Shader() const { return shader_; }
  bool HasFloat(const std::string& property) const { return floats_.count(property) != 0; }
  // fallback for a property the material does not have.
  float GetFloat(const std::string& property, float fallback = 0) const;
  void SetFloat(const std::string& property, float value) { floats_[property] = value; }

  // Throws std::runtime_error naming the file when it cannot be read or is not a material.
  static std::shared_ptr<Material> LoadFile(const std::string& assetPath);

 private:
  std::string name_;
  MaterialShader shader_;
  std::map<std::string, float> floats_;
};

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

// The Material asset loader (the render types register it).
void RegisterMaterialLoader();

}  // namespace engine

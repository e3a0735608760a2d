#pragma once
// Materials: a shader and named float properties, shared by whatever draws with them (a camera's
// image effect, sprites) and set by name from code.
//
// Material asset files (Assets::Load<Material>, JSON, comments allowed):
//   { "name": "SceneDim", "shader": "Dim", "floats": { "_EffectAmount": 0 } }
// "name" defaults to the file's asset path; "floats" is optional.
//
// Shaders:
//   Dim   (a camera's image effect) darkens the picture by "_EffectAmount": 0 leaves it
//         unchanged, 1 turns it black (every colour is multiplied by 1 - amount).
//   Hole  (a sprite's) cuts a round hole of radius "_Radius" out of the sprite: the circle about
//         the middle of the sprite's texture rectangle, measured in that rectangle's 0..1 space
//         (an ellipse on a sprite that is not square); pixels inside are transparent. 0 or less
//         is no hole, 0.5 touches the edges' middles, about 0.71 takes the whole sprite.
// A shader on the wrong kind of drawing changes nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace engine {

struct Image;
class Sprite;

enum class MaterialShader : uint8_t { Dim, Hole };

class Material {
 public:
  static constexpr const char* kRadiusProperty = "_Radius";

  explicit Material(std::string name = {}, MaterialShader shader = MaterialShader::Dim)
      : name_(std::move(name)), shader_(shader) {}

  const std::string& Name() const { return name_; }
  MaterialShader Shader() const { return shader_; }
  bool HasFloat(const std::string& property) const { return floats_.count(property) != 0; }
  // fallback for a property the material does not have.
  float GetFloat(const std::string& property, float fallback = 0) const;
  void SetFloat(const std::string& property, float value);
  // Counts the changes of its properties, so a drawing made from them knows when to be redone.
  uint64_t Version() const { return version_; }

  // Throws std::runtime_error naming the file when it cannot be read or is not a material.
  static std::shared_ptr<Material> LoadFile(const std::string& assetPath);

 private:
  std::string name_;
  MaterialShader shader_;
  std::map<std::string, float> floats_;
  uint64_t version_ = 0;
};

// The sprite's image as the material's sprite shader draws it (the same size, only the pixels
// of the sprite's texture rectangle changed); null when the shader leaves the pixels as they are.
std::shared_ptr<const Image> ShadeSpriteImage(const Sprite& sprite, const Material& material);

// The Material asset loader (the render types register it).
void RegisterMaterialLoader();

}  // namespace engine

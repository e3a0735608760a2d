/*
 * Reads materials from JSON and applies them to sprite images on the CPU. LoadFile checks the
 * file, picks the shader and stores its floats; ShadeSpriteImage later reads the radius from those
 * floats and cuts a hole into a copy of the sprite's image. The source image is left unchanged,
 * and a null result means that no separate shaded image was made.
 */
#include "engine/material.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/assets.h"
#include "engine/math.h"
#include "engine/sprite.h"

namespace engine {
namespace {

[[noreturn]] void Bad(const std::filesystem::path& file, const std::string& detail) {
  throw std::runtime_error(file.string() + ": " + detail);
}

// The match is case-sensitive, so "dim" is refused. No return is needed at the end because Bad
// throws.
MaterialShader ShaderNamed(const std::filesystem::path& file, const std::string& name) {
  if (name == "Dim") return MaterialShader::Dim;
  if (name == "Hole") return MaterialShader::Hole;
  Bad(file, "unknown shader \"" + name + "\": expected Dim or Hole");
}

// Clears the alpha inside the circle of `radius` about the rectangle's middle, in the
// rectangle's 0..1 space; the rim is blended over one texel so the edge does not stair-step.
std::shared_ptr<const Image> CutHole(const Image& source, Rect rect, float radius) {
  // Written as a negated test so that a NaN radius is turned away along with zero and negative
  // ones.
  if (!(radius > 0) || rect.width <= 0 || rect.height <= 0) return nullptr;
  auto out = std::make_shared<Image>(source);
  // The rim is measured on the shorter side: a 100 by 50 rectangle gives 1 / 50 = 0.02.
  const float texel = 1.0f / std::min(rect.width, rect.height);
  const float reach = radius + texel;
  // Only the texels the circle (and its rim) can touch, clipped to the rectangle and the image.
  const int x0 = std::max(0, static_cast<int>(std::floor(rect.x + (0.5f - reach) * rect.width)));
  const int x1 = std::min(source.width, static_cast<int>(std::ceil(rect.x + (0.5f + reach) * rect.width)));
  const int y0 = std::max(0, static_cast<int>(std::floor(rect.y + (0.5f - reach) * rect.height)));
  const int y1 = std::min(source.height, static_cast<int>(std::ceil(rect.y + (0.5f + reach) * rect.height)));
  const int rx0 = std::max(x0, static_cast<int>(std::floor(rect.x)));
  const int rx1 = std::min(x1, static_cast<int>(std::ceil(rect.x + rect.width)));
  const int ry0 = std::max(y0, static_cast<int>(std::floor(rect.y)));
  const int ry1 = std::min(y1, static_cast<int>(std::ceil(rect.y + rect.height)));
  for (int y = ry0; y < ry1; ++y) {
    const float dv = (static_cast<float>(y) + 0.5f - rect.y) / rect.height - 0.5f;
    // Rows are stored in the opposite direction to y: in an image 64 high, y = 0 is stored row 63.
    // Each texel takes four bytes, with alpha last.
    uint8_t* row = &out->pixels[static_cast<std::size_t>(source.height - 1 - y) * source.width * 4];
    for (int x = rx0; x < rx1; ++x) {
      const float du = (static_cast<float>(x) + 0.5f - rect.x) / rect.width - 0.5f;
      // How much of the texel the hole takes: 1 well inside, 0 well outside.
      const float inside = Clamp((radius - std::sqrt(du * du + dv * dv)) / texel + 0.5f, 0, 1);
      if (inside <= 0) continue;
      uint8_t& alpha = row[x * 4 + 3];
      // On the circle itself inside is 0.5, so an alpha of 200 becomes 100. Scaling the old alpha
      // keeps transparent texels transparent.
      alpha = static_cast<uint8_t>(std::lround(alpha * (1 - inside)));
    }
  }
  return out;
}

}  // namespace

float Material::GetFloat(const std::string& property, float fallback) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? fallback : it->second;
}

void Material::SetFloat(const std::string& property, float value) {
  floats_[property] = value;
  // Counts calls, not differences: setting the same value again still raises the version.
  ++version_;
}

// Failures to open, parse or validate the file throw a runtime_error that starts with its path.
// The asset path serves as the name when the file gives none, and "floats" may be left out.
std::shared_ptr<Material> Material::LoadFile(const std::string& assetPath) {
  using json = nlohmann::json;
  const std::filesystem::path file = Assets::Resolve(assetPath);
  std::ifstream in(file);
  if (!in) Bad(file, "cannot read the material");
  json data;
  try {
    // The arguments after the stream mean no callback, throw on bad syntax, and accept comments in
    // the JSON.
    data = json::parse(in, nullptr, true, true);
  } catch (const json::parse_error& e) {
    Bad(file, e.what());
  }
  if (!data.is_object()) Bad(file, "a material is an object");
  auto shader = data.find("shader");
  if (shader == data.end() || !shader->is_string()) Bad(file, "no \"shader\" name");
  std::string name = assetPath;
  if (auto n = data.find("name"); n != data.end()) {
    if (!n->is_string()) Bad(file, "\"name\" is not a string");
    name = n->get<std::string>();
  }
  auto material = std::make_shared<Material>(std::move(name), ShaderNamed(file, shader->get<std::string>()));
  if (auto floats = data.find("floats"); floats != data.end()) {
    if (!floats->is_object()) Bad(file, "\"floats\" is not an object of numbers");
    for (const auto& [property, value] : floats->items()) {
      if (!value.is_number()) Bad(file, "float \"" + property + "\" is not a number");
      material->SetFloat(property, value.get<float>());
    }
  }
  return material;
}

// Returns null for a missing or empty image, for Dim, and for a hole whose radius or rectangle has
// no size, so callers must handle null.
std::shared_ptr<const Image> ShadeSpriteImage(const Sprite& sprite, const Material& material) {
  const std::shared_ptr<const Image>& image = sprite.GetImage();
  if (!image || image->width <= 0 || image->height <= 0) return nullptr;
  switch (material.Shader()) {
    case MaterialShader::Hole:
      return CutHole(*image, sprite.TextureRect(), material.GetFloat(Material::kRadiusProperty));
    case MaterialShader::Dim: break;
  }
  return nullptr;
}

void RegisterMaterialLoader() {
  Assets::RegisterLoader<Material>([](const std::string& path) { return Material::LoadFile(path); });
}

}  // namespace engine

#include "engine/camera_effect.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "engine/assets.h"
#include "engine/math.h"
#include "engine/renderer.h"

namespace engine {
namespace {

[[noreturn]] void Bad(const std::filesystem::path& file, const std::string& detail) {
  throw std::runtime_error(file.string() + ": " + detail);
}

MaterialShader ShaderNamed(const std::filesystem::path& file, const std::string& name) {
  if (name == "Dim") return MaterialShader::Dim;
  Bad(file, "unknown shader \"" + name + "\": expected Dim");
}

void DrawDim(Renderer& renderer, float amount) {
  amount = Clamp(amount, 0, 1);
  if (amount <= 0) return;  // unchanged: nothing to draw
  // Black at the amount's opacity over the picture multiplies every colour by 1 - amount.
  const float w = static_cast<float>(renderer.Width()), h = static_cast<float>(renderer.Height());
  const Color shade{0, 0, 0, amount};
  const Vertex quad[4] = {{{0, 0}, shade, {}}, {{w, 0}, shade, {}}, {{w, h}, shade, {}}, {{0, h}, shade, {}}};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  renderer.DrawMesh(nullptr, quad, indices);
}

}  // namespace

float Material::GetFloat(const std::string& property, float fallback) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? fallback : it->second;
}

std::shared_ptr<Material> Material::LoadFile(const std::string& assetPath) {
  using json = nlohmann::json;
  const std::filesystem::path file = Assets::Resolve(assetPath);
  std::ifstream in(file);
  if (!in) Bad(file, "cannot read the material");
  json data;
  try {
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

void CameraEffect::Describe(TypeBuilder<CameraEffect>& type) {
  type.Field("material", &CameraEffect::material_);
}

void CameraEffect::Apply(Renderer& renderer, const Camera& /*camera*/) const {
  if (!material_) return;
  switch (material_->Shader()) {
    case MaterialShader::Dim: DrawDim(renderer, material_->GetFloat(kAmountProperty)); break;
  }
}

void RegisterMaterialLoader() {
  Assets::RegisterLoader<Material>([](const std::string& path) { return Material::LoadFile(path); });
}

}  // namespace engine

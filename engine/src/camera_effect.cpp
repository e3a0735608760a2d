#include "engine/camera_effect.h"

#include "engine/math.h"
#include "engine/renderer.h"

namespace engine {
namespace {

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

void CameraEffect::Describe(TypeBuilder<CameraEffect>& type) {
  type.Field("material", &CameraEffect::material_);
}

void CameraEffect::Apply(Renderer& renderer, const Camera& /*camera*/) const {
  if (!material_) return;
  switch (material_->Shader()) {
    case MaterialShader::Dim: DrawDim(renderer, material_->GetFloat(kAmountProperty)); break;
    case MaterialShader::Hole: break;  // a sprite's shader
  }
}

}  // namespace engine

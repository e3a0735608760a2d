// Scene data names of the drawing components. Field names are those a scene file writes:
//   { "type": "SpriteRenderer", "sprite": "sprites/shell/door.json", "color": "#ffffff80",
//     "flipX": false, "drawMode": "Sliced", "size": [2, 1], "material": "materials/iris.json",
//     "sortingLayerName": "Default", "sortingOrder": 3 }
#include "engine/camera.h"
#include "engine/camera_effect.h"
#include "engine/renderers.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"

namespace engine {

// Each string is a key of the scene data, kept apart from the C++ name beside it:
// "backgroundColor" fills background_. A member can be renamed freely, while changing a string
// leaves existing scene files with a key that no longer matches.
void RegisterRenderTypes() {
  RegisterSpriteLoader();
  RegisterMaterialLoader();
  TypeRegistry::Enum<CameraClear>("CameraClear",
                                  {{"SolidColor", CameraClear::SolidColor}, {"Nothing", CameraClear::Nothing}});
  TypeRegistry::Enum<SpriteDrawMode>(
      "SpriteDrawMode",
      {{"Simple", SpriteDrawMode::Simple}, {"Sliced", SpriteDrawMode::Sliced}, {"Tiled", SpriteDrawMode::Tiled}});
  TypeRegistry::Enum<TextAlign>(
      "TextAlign", {{"Left", TextAlign::Left}, {"Center", TextAlign::Center}, {"Right", TextAlign::Right}});

  TypeRegistry::Component<Camera>("Camera")
      .Field("orthographicSize", &Camera::size_)
      .Field("backgroundColor", &Camera::background_)
      .Field("clearMode", &Camera::clear_)
      .Field("depth", &Camera::depth_)
      .Field("cullingMask", &Camera::cullingMask_);
  // Registered by name alone, with no fields of its own; Renderer::DrawFrame looks up components
  // of this type on the camera's object and runs the enabled ones after that camera's drawing.
  TypeRegistry::Component<CameraEffect>("CameraEffect");

  // The two sorting fields live in the RendererComponent base and are listed again for each
  // concrete renderer. "size" has an effect only when "drawMode" is not Simple.
  TypeRegistry::Component<SpriteRenderer>("SpriteRenderer")
      .Field("sprite", &SpriteRenderer::sprite_)
      .Field("color", &SpriteRenderer::color_)
      .Field("flipX", &SpriteRenderer::flipX_)
      .Field("flipY", &SpriteRenderer::flipY_)
      .Field("drawMode", &SpriteRenderer::drawMode_)
      .Field("size", &SpriteRenderer::size_)
      .Field("material", &SpriteRenderer::material_)
      .Field("sortingLayerName", &RendererComponent::sortingLayer_)
      .Field("sortingOrder", &RendererComponent::sortingOrder_);

  // "fontSize" is a line height in local units, not font points: TextRenderer::Draw scales it to
  // screen pixels before asking for glyphs.
  TypeRegistry::Component<TextRenderer>("TextRenderer")
      .Field("text", &TextRenderer::text_)
      .Field("fontSize", &TextRenderer::fontSize_)
      .Field("color", &TextRenderer::color_)
      .Field("bold", &TextRenderer::bold_)
      .Field("alignment", &TextRenderer::align_)
      .Field("sortingLayerName", &RendererComponent::sortingLayer_)
      .Field("sortingOrder", &RendererComponent::sortingOrder_);
}

}  // namespace engine

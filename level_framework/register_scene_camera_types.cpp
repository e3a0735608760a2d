#include "engine/renderers.h"
#include "engine/type_registry.h"
#include "level_framework/scene_camera_controller.h"

namespace BriskoGames::NolvexProject {

void RegisterSceneCameraTypes() {
  // Camera, CameraEffect and the Material loader, which the fields below need.
  engine::RegisterRenderTypes();
  engine::TypeRegistry::Component<SceneCameraController>("SceneCameraController")
      .Field("_effectMaterial", &SceneCameraController::_effectMaterial)
      .Field("_hintsCameraTransform", &SceneCameraController::_hintsCameraTransform)
      .Field("_hintsCamera", &SceneCameraController::_hintsCamera)
      .Field("_popupCamera", &SceneCameraController::_popupCamera);
}

}  // namespace BriskoGames::NolvexProject

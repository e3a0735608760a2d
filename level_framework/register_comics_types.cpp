/*
 * Describes the comics components to the type registry, so that their fields and methods can be
 * reached by name. Each Describe binds names to members, and RegisterComicsTypes registers the
 * component names after the types they build on.
 */
#include "core/translations.h"
#include "engine/animator.h"
#include "engine/type_registry.h"
#include "level_framework/comics.h"
#include "level_framework/level_controller.h"
#include "level_framework/levels_controller.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void ComicsFrame::Describe(engine::TypeBuilder<ComicsFrame>& type) {
  type.Field("_activatedTextColor", &ComicsFrame::_activatedTextColor)
      .Field("_deactivatedColor", &ComicsFrame::_deactivatedColor)
      .Field("_duration", &ComicsFrame::_duration)
      .Field("_sprites", &ComicsFrame::_sprites)
      .Field("_textMeshes", &ComicsFrame::_textMeshes);
}

// Base<View> brings in what View describes, so only the list of frames is added here.
void ComicsScene::Describe(engine::TypeBuilder<ComicsScene>& type) {
  type.Base<View>().Field("_frames", &ComicsScene::_frames);
}

// The level fields are added by passing this builder to LevelController::Describe, not through
// Base as ComicsScene does. Without that call the shared level fields would be lost to this type.
void ComicsController::Describe(engine::TypeBuilder<ComicsController>& type) {
  LevelController::Describe(type);
  type.Field("_scenes", &ComicsController::_scenes)
      .Field("_tapHandler", &ComicsController::_tapHandler)
      .Field("_nextLevelId", &ComicsController::_nextLevelId);
}

void Comics001Controller::Describe(engine::TypeBuilder<Comics001Controller>& type) {
  LevelController::Describe(type);
  type.Field("_animator", &Comics001Controller::_animator)
      .Field("_scene01TapHandler", &Comics001Controller::_scene01TapHandler)
      .Method("Complete", &Comics001Controller::Complete);
}

// ComicsTextMargin is registered by name alone here, with no fields or methods chained to it.
void RegisterComicsTypes() {
  // The pages are views; the scripts take the level fields, the intro its animator, and the
  // captions their translations.
  RegisterViewTypes();
  // Also brings in the touch, tutorial and hint types, which RegisterLevelTypes registers itself.
  RegisterLevelTypes();
  engine::RegisterAnimatorTypes();
  RegisterTranslationTypes();
  engine::TypeRegistry::Component<ComicsFrame>("ComicsFrame");
  engine::TypeRegistry::Component<ComicsScene>("ComicsScene");
  engine::TypeRegistry::Component<ComicsController>("ComicsController");
  engine::TypeRegistry::Component<Comics001Controller>("Comics001Controller");
  engine::TypeRegistry::Component<ComicsTextMargin>("ComicsTextMargin");
}

}  // namespace BriskoGames::NolvexProject

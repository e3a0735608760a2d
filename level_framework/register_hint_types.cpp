/*
 * Registers the hint components with their fields and methods, and the loaders that turn a path
 * into a hint asset. The particle and UI types come first, as the components refer to them.
 */
#include <string>

#include "engine/assets.h"
#include "engine/particles.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_image.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/hints.h"

namespace BriskoGames::NolvexProject {

void RegisterHintTypes() {
  // The particle systems, images and labels that the fields below point at.
  engine::RegisterParticleTypes();
  engine::RegisterUiTypes();
  // Both loaders go through HintsScenario: LoadFile gives a whole scenario, LoadStage a single
  // stage. The asset type asked for decides which one runs, so a field that names a stage needs
  // the second.
  engine::Assets::RegisterLoader<HintsScenario>([](const std::string& path) { return HintsScenario::LoadFile(path); });
  engine::Assets::RegisterLoader<HintStage>([](const std::string& path) { return HintsScenario::LoadStage(path); });

  engine::TypeRegistry::Component<ParticlesHighlight>("ParticlesHighlight")
      .Field("_particleSystem", &ParticlesHighlight::_particleSystem);
  // The strings are the lookup keys, odd spelling included: "_highlighPrefab" has to match the
  // data letter for letter, so correcting it here alone would break the match.
  engine::TypeRegistry::Component<HintsController>("HintsController")
      .Field("_highlighPrefab", &HintsController::_highlighPrefab)
      .Field("_sceneHighlightPrefab", &HintsController::_sceneHighlightPrefab)
      .Field("_sceneTransform", &HintsController::_sceneTransform)
      .Field("_balanceLabel", &HintsController::_balanceLabel)
      .Field("_addCrystalsEffect", &HintsController::_addCrystalsEffect)
      .Field("_removeCrystalsEffect", &HintsController::_removeCrystalsEffect)
      .Field("_reloadEffect", &HintsController::_reloadEffect)
      .Field("_buttonImage", &HintsController::_buttonImage)
      .Method("GetHint", &HintsController::GetHint)
      .Method("OnBalanceClick", &HintsController::OnBalanceClick)
      .Method("CompleteStage", &HintsController::CompleteStage)
      .Method("ResetStage", &HintsController::ResetStage);
}

}  // namespace BriskoGames::NolvexProject

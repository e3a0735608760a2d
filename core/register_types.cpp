/*
 * Registers the core components with the engine's type registry, three of them directly and the
 * others through one call per module.
 */
#include "core/register_types.h"

#include "core/ads_internal.h"
#include "core/audio.h"
#include "core/config.h"
#include "core/context.h"
#include "core/custom_event.h"
#include "core/tasks_controller.h"
#include "core/translations.h"
#include "core/utilities.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {

void RegisterCoreTypes() {
  // Scene data looks components up by these quoted names, so a renamed class has to keep its old
  // string.
  engine::TypeRegistry::Component<Context>("Context").Field("_privacyPolicyVersion", &Context::_privacyPolicyVersion);
  // Config's values are deliberately not scene data.
  engine::TypeRegistry::Component<Config>("Config");
  engine::TypeRegistry::Component<TasksController>("TasksController");
  RegisterAdsTypes();
  RegisterAudioTypes();
  RegisterCustomEventTypes();
  RegisterTranslationTypes();
  RegisterUtilityTypes();
}

}  // namespace BriskoGames::NolvexProject

/*
 * Builds the service table when the component wakes, and finds the registry again for the static
 * calls. Awake runs the start-up entries one by one; an entry looks up a scene component or
 * creates a plain object, and each ends in Store, which files the pointer under the key type. An
 * entry may resolve services stored earlier in the same pass, so their order matters. Static calls
 * go through one shared handle to the registry.
 */
#include "core/context.h"

#include <functional>

#include "core/ads_controller.h"
#include "core/audio.h"
#include "core/config.h"
#include "core/data.h"
#include "core/dialog_services.h"
#include "core/events.h"
#include "core/gates.h"
#include "core/hints.h"
#include "core/interface.h"
#include "core/inventory.h"
#include "core/levels.h"
#include "core/popups.h"
#include "core/preferences.h"
#include "core/scene_camera.h"
#include "core/screens.h"
#include "core/tasks_controller.h"
#include "core/translations.h"
#include "core/tutorial.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace BriskoGames::NolvexProject {

engine::Handle<Context> Context::_instance;

// Gives nullptr when no engine is current or the scene holds no registry. A found registry stays
// in the handle, so the scene is searched again only once that handle is missing.
Context* Context::Instance() {
  if (engine::IsMissing(_instance)) {
    engine::Engine* engine = engine::Engine::Current();
    if (!engine) return nullptr;
    _instance = engine->GetScene().FindObjectOfType<Context>();
  }
  return _instance.Get();
}

// For calls that cannot go on without a registry: its absence becomes std::logic_error here,
// whereas Resolve tests Instance itself and throws std::runtime_error.
Context& Context::Require() {
  Context* context = Instance();
  if (!context) throw std::logic_error("No Context in the loaded scene");
  return *context;
}

int Context::PrivacyPolicyVersion() {
  return Require()._privacyPolicyVersion;
}

void Context::Awake() {
  RegisterServices();
  engine::Application::SetTargetFrameRate(30);
  engine::Application::SetVSyncCount(1);
  engine::Application::SetSleepTimeout(engine::Application::kNeverSleep);
  engine::Analytics::InitializeSdk();
}

// A start-up object that is missing or lacks its component is a broken scene. It is logged with
// the path and the key and registers an empty entry, so start-up goes on with the other services
// and a later resolve of that key reads nullptr.
template <class Key, class Class>
void Context::RegisterComponent(std::string_view path) {
  Class* component = nullptr;
  if (engine::SceneObject* object = GetScene().Find(path)) {
    component = object->GetComponent<Class>();
    if (!component) {
      engine::Log::Error("Context: object \"" + std::string(path) + "\" has no " + FullTypeName<Class>() + " for " +
                         FullTypeName<Key>());
    }
  } else {
    engine::Log::Error("Context: no object \"" + std::string(path) + "\" for " + FullTypeName<Key>());
  }
  // Class* converts to Key* in this call, because Lookup casts the stored std::any back to exactly
  // Key*. The owner stays null: the registry does not keep scene components alive.
  Store<Key>(component, nullptr);
}

// The key doubles as the component type, so the object is searched by interface. One object can
// thus serve several keys, as "/LevelContainer" does for ILevelsController and ILevelsHelper.
template <class Key>
void Context::RegisterInterface(std::string_view path) {
  RegisterComponent<Key, Key>(path);
}

template <class Key>
void Context::RegisterNew(std::shared_ptr<Key> service) {
  // Read before the move: the order in which arguments of one call are evaluated is not fixed, and
  // a moved-from shared_ptr would give null.
  Key* object = service.get();
  Store<Key>(object, std::move(service));
}

void Context::RegisterServices() {
  // Registration order is table order. Config and the tasks controller come before the plain
  // objects because creating the preferences service resolves IDataProcessor and Config.
  const std::vector<std::function<void(Context&)>> startup = {
      [](Context& c) { c.RegisterComponent<Config, Config>("/RemoteSettings"); },
      [](Context& c) { c.RegisterComponent<ITasksController, TasksController>("/Tasks"); },
      [](Context& c) { c.RegisterNew<IDataProcessor>(std::make_shared<PreferencesDataProcessor>()); },
      [](Context& c) { c.RegisterNew<IPreferencesController>(std::make_shared<PreferencesController>()); },
      [](Context& c) { c.RegisterNew<IEventsController>(std::make_shared<DefaultEventsController>()); },
      [](Context& c) { c.RegisterInterface<ITranslationsController>("/Translations"); },
      [](Context& c) { c.RegisterComponent<IAudioController, AudioController>("/Audio"); },
      [](Context& c) { c.RegisterInterface<IPortalController>("/Portal"); },
      [](Context& c) { c.RegisterInterface<ILevelsController>("/LevelContainer"); },
      [](Context& c) { c.RegisterInterface<IScreensController>("/UI/Screens"); },
      [](Context& c) { c.RegisterInterface<IDialogsController>("/UI/Dialogs"); },
      [](Context& c) { c.RegisterInterface<IGatesController>("/UI/HoverGates"); },
      [](Context& c) { c.RegisterInterface<IInventoryController>("/UI/Screens/Game/Inventory"); },
      [](Context& c) { c.RegisterInterface<IPopupsController>("/UI/Screens/Game/Popups"); },
      [](Context& c) { c.RegisterInterface<ILevelsHelper>("/LevelContainer"); },
      [](Context& c) { c.RegisterInterface<ISceneCameraController>("/Cameras/SceneCamera"); },
      [](Context& c) { c.RegisterInterface<ICharactersController>("/UI/Screens/Game/Characters"); },
      [](Context& c) { c.RegisterInterface<IInformationDialogController>("/UI/Dialogs/Information"); },
      [](Context& c) { c.RegisterInterface<IEntityDescriptionDialogController>("/UI/Dialogs/EntityDescription"); },
      [](Context& c) { c.RegisterInterface<IDiaryDialogController>("/UI/Dialogs/Diary"); },
      [](Context& c) { c.RegisterInterface<ITutorialController>("/UI/Tutorials"); },
      [](Context& c) { c.RegisterInterface<IInterfaceController>("/UI"); },
      [](Context& c) { c.RegisterInterface<IHintsController>("/UI/Hints"); },
      [](Context& c) { c.RegisterNew<IAdsController>(CreateAdsController()); },
  };
  // The lambdas run only here, so a make_shared in the table happens when its turn comes, with the
  // entries above it already stored. Creating the objects while the table is being filled would
  // build the preferences service before the services it resolves. A key listed twice makes Store
  // throw, which ends the loop.
  for (const auto& entry : startup) entry(*this);
}

}  // namespace BriskoGames::NolvexProject

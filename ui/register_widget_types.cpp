/*
 * Binds the small interface widgets to their scene-data names, most of them by name alone.
 */
#include "engine/type_registry.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject {

void RegisterWidgetTypes() {
  engine::TypeRegistry::Component<InterfaceButton>("InterfaceButton");
  engine::TypeRegistry::Component<Checkbox>("Checkbox");
  // The one widget here with a field for the scene to fill in.
  engine::TypeRegistry::Component<UIExternalLink>("UIExternalLink").Field("urlAndroid", &UIExternalLink::urlAndroid);
  engine::TypeRegistry::Component<UILanguageButton>("UILanguageButton");
  engine::TypeRegistry::Component<UITouchable>("UITouchable");
  engine::TypeRegistry::Component<UISoundsSwitcher>("UISoundsSwitcher");
}

}  // namespace BriskoGames::NolvexProject

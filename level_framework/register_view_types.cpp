/*
 * Makes views, their show and hide actions, toggles, locks and the power line known to scene data.
 * The touch, render, particle and ease types are registered first, then the action types with a
 * file loader, then the components. Two nested structs list their fields here, while the
 * components are given by name alone.
 */
#include "engine/assets.h"
#include "engine/ease.h"
#include "engine/particles.h"
#include "engine/renderers.h"
#include "engine/type_registry.h"
#include "level_framework/lock.h"
#include "level_framework/power_route.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"
#include "level_framework/view_actions.h"
#include "level_framework/view_group.h"

namespace BriskoGames::NolvexProject {

void RegisterViewTypes() {
  // Actor first: the views need it and the power line is one.
  RegisterTouchTypes();
  // RegisterSceneCameraTypes calls this as well, so a program that uses both runs it twice.
  engine::RegisterRenderTypes();
  engine::RegisterParticleTypes();
  engine::RegisterEaseTypes();

  engine::TypeRegistry::Enum<PositionAction::Type>("PositionAction.Type",
                                                   {{"Undefined", PositionAction::Type::Undefined},
                                                    {"Show", PositionAction::Type::Show},
                                                    {"Hide", PositionAction::Type::Hide}});
  engine::TypeRegistry::Struct<FadeAction>("FadeAction");
  engine::TypeRegistry::Struct<PositionAction>("PositionAction");
  // A ViewAction is an asset of its own: it is asked for by path, and LoadFile turns that file
  // into the object.
  engine::Assets::RegisterLoader<ViewAction>([](const std::string& path) { return ViewAction::LoadFile(path); });

  engine::TypeRegistry::Component<View>("View");
  engine::TypeRegistry::Component<SpriteView>("SpriteView");
  engine::TypeRegistry::Component<ImageView>("ImageView");
  engine::TypeRegistry::Component<ViewGroup>("ViewGroup");
  // The registered name uses a dot for the nesting, and the field strings are keys that must keep
  // matching the scene data.
  engine::TypeRegistry::Struct<ViewToggle::Element>("ViewToggle.Element")
      .Field("view", &ViewToggle::Element::view)
      .Field("viewGroup", &ViewToggle::Element::viewGroup)
      .Field("customEvent", &ViewToggle::Element::customEvent)
      .Field("toggleInstantly", &ViewToggle::Element::toggleInstantly);
  engine::TypeRegistry::Component<ViewToggle>("ViewToggle");

  engine::TypeRegistry::Component<Lock>("Lock");
  engine::TypeRegistry::Component<PowerPartView>("PowerPartView");
  engine::TypeRegistry::Struct<PowerView::EffectEvent>("PowerView.EffectEvent")
      .Field("effect", &PowerView::EffectEvent::effect)
      .Field("progress", &PowerView::EffectEvent::progress)
      .Field("soundName", &PowerView::EffectEvent::soundName)
      .Field("executed", &PowerView::EffectEvent::executed);
  engine::TypeRegistry::Component<PowerView>("PowerView");
  engine::TypeRegistry::Component<PowerRoute>("PowerRoute");
}

}  // namespace BriskoGames::NolvexProject

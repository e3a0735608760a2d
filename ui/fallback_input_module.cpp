#include "ui/fallback_input_module.h"

#include <memory>

#include "engine/engine.h"
#include "engine/input.h"

namespace BriskoGames::NolvexProject {

FallbackPointerModule::FallbackPointerModule(engine::EventSystem& system, FallbackInputModule& owner)
    : PointerInputModule(system), owner_(&owner) {}

void FallbackPointerModule::Process() {
  FallbackInputModule* owner = owner_.Get();
  // A disabled module is never the active one, so nothing is processed until it is enabled again.
  if (!owner || !owner->IsActiveAndEnabled()) return;
  const engine::InputState& input = System().GetEngine().Input();
  if (!input.Focused() && !FallbackInputModule::ProcessesWithoutFocus()) return;
  owner->UpdateModule(input.MousePosition());
  // Read every frame: the scene may point the module at another camera at any time.
  System().SetFallbackObject(owner->_fallbackObject.Get());
  if (!ProcessTouches() && input.MousePresent()) ProcessMouse();
}

void FallbackPointerModule::ProcessMouse() {
  PointerInputModule::ProcessMouse();
  if (FallbackInputModule* owner = owner_.Get()) {
    const engine::PointerEventData* left = Pointer(engine::PointerEventData::kMouseLeft);
    owner->m_CurrentFocusedObject = left ? left->CurrentObject() : nullptr;
  }
}

void FallbackInputModule::Describe(engine::TypeBuilder<FallbackInputModule>& type) {
  type.Field("_fallbackObject", &FallbackInputModule::_fallbackObject)
      .Field("m_HorizontalAxis", &FallbackInputModule::m_HorizontalAxis)
      .Field("m_VerticalAxis", &FallbackInputModule::m_VerticalAxis)
      .Field("m_SubmitButton", &FallbackInputModule::m_SubmitButton)
      .Field("m_CancelButton", &FallbackInputModule::m_CancelButton)
      .Field("m_InputActionsPerSecond", &FallbackInputModule::m_InputActionsPerSecond)
      .Field("m_RepeatDelay", &FallbackInputModule::m_RepeatDelay)
      .Field("m_ForceModuleActive", &FallbackInputModule::m_ForceModuleActive);
}

bool FallbackInputModule::ProcessesWithoutFocus() {
  return engine::Application::IsMobilePlatform();
}

void FallbackInputModule::UpdateModule(engine::Vec2 mouse) {
  m_LastMousePosition = m_MousePosition;
  m_MousePosition = mouse;
}

void FallbackInputModule::OnEnable() {
  engine::EventSystem* system = engine::EventSystem::Current();
  if (!system) return;
  auto* installed = dynamic_cast<FallbackPointerModule*>(&system->InputModule());
  if (!installed || installed->Owner() != this) {
    system->SetInputModule(std::make_unique<FallbackPointerModule>(*system, *this));
  }
  system_ = system;
  // Activation: the pointer starts where the mouse is, so the first frame sees no movement.
  m_MousePosition = m_LastMousePosition = system->GetEngine().Input().MousePosition();
  system->SetFallbackObject(_fallbackObject.Get());
}

void FallbackInputModule::OnDisable() {
  // The pass stays installed (this may run inside one of its handlers) and idles while this is
  // disabled; only the fallback is withdrawn.
  engine::EventSystem* system = engine::EventSystem::Current();
  if (system && system == system_ && system->FallbackObject() == _fallbackObject.Get()) {
    system->SetFallbackObject(nullptr);
  }
  m_CurrentFocusedObject.Reset();
}

void RegisterFallbackInputTypes() {
  engine::TypeRegistry::Component<FallbackInputModule>("FallbackInputModule");
}

}  // namespace BriskoGames::NolvexProject

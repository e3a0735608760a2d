#pragma once
// The back-key layer stack: the closable layers (the dialog stack, the room's popups, a tutorial
// record, a talking character) in the order they were opened. Each release of the back key, and
// each tap that nothing else took, goes to the top layer. It also scales the interface canvas on
// its object for the 720 x 1280 portrait layout.
#include <vector>

#include "core/interface.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace BriskoGames::NolvexProject {

class InterfaceController final : public engine::Component, public IInterfaceController {
 public:
  static constexpr int kReferenceWidth = 720;
  static constexpr int kReferenceHeight = 1280;

  // Screen pixels per canvas unit for a screen of this size: screens wider than the reference
  // aspect fit its height, the others its width.
  static float ScaleFor(int screenWidth, int screenHeight);

  void Awake() override;
  void LateUpdate() override;

  // No check for duplicates: the dialog stack registers once per shown dialog.
  void RegisterPopup(IInterfacePopup* popup) override;
  void RemovePopup(IInterfacePopup* popup) override;
  void HidePopup(InterfaceTriggerType triggerType) override;

  // Bottom first.
  std::vector<IInterfacePopup*> Popups() const;

 private:
  struct Layer {
    IInterfacePopup* popup = nullptr;
    // Set when the layer is a scene component, so that a destroyed one is never called.
    engine::Handle<IInterfacePopup> handle;
  };

  std::vector<Layer> _popups;  // back = top
};

}  // namespace BriskoGames::NolvexProject

#pragma once
// The portal behind a room's door: hidden while a level loads, shown by the door sequence, and a
// press on it plays the next level. Nothing in the game makes it touchable; scene calls can.
#include "core/levels.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace BriskoGames::NolvexProject {

class Actor;
class TapHandler;

// On "/Portal", beside its TapHandler (whose Actor is the portal's).
class PortalController final : public engine::Component, public IPortalController {
 public:
  void Awake() override;
  void Start() override;

  // Activates the portal's object; touchability stays as it was.
  void Show() override;
  void Activate() override;
  // Hidden and untouchable.
  void Reset() override;

 private:
  void OnPress();
  Actor* PortalActor();

  ILevelsHelper* _levelsHelper = nullptr;
  ILevelsController* _levelsController = nullptr;
  engine::Handle<TapHandler> _handler;
};

}  // namespace BriskoGames::NolvexProject

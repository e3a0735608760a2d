#pragma once
// Room 7: a lever lowers and raises a small lift in a wall niche. The candle, lit with the
// matches, goes onto the lowered lift; raised again, its light shows the code scratched at the
// top of the niche. The keypad takes the code once its line has reached it, and sends the power
// on to the door's lock.
#include <array>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/type_registry.h"
#include "levels/room_kit/room_controller.h"

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class KeyboardController;
class PowerView;
class TapHandler;
class View;

class Level007Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr const char* kMatchesStage = "UseMatches";
  static constexpr const char* kLeverStage = "UseLever";
  static constexpr const char* kCandleStage = "UseCandle";
  static constexpr const char* kPasswordStage = "EnterPassword";
  static constexpr const char* kPickMatchesStage = "PickMatches";
  static constexpr const char* kPickCandleStage = "PickCandle";
  static constexpr float kPlatformTravel = 1;

  static void Describe(engine::TypeBuilder<Level007Controller>& type);

  void Start() override;
  void Activate() override;

  bool CandlePlaced() const { return _isCandlePlaced; }
  bool LeverOff() const { return _isLeverOff; }

 private:
  void InitialStateEnter();
  void CompleteStateEnter();

  void CandleLit();
  void LeverPressed();
  // The platform has stopped at the bottom (down) or at the top.
  void PlatformStopped(bool down);
  void CandleOnPlatform();
  void CodeEntered();

  engine::Handle<PowerView> _power00View;  // to the lever
  engine::Handle<PowerView> _power01View;  // to the keypad
  engine::Handle<PowerView> _power02View;  // from the keypad to the lock
  engine::Handle<KeyboardController> _keyboard;
  engine::Handle<Actor> _candleFireEffect;
  engine::Handle<Actor> _leverOn;
  engine::Handle<Actor> _leverOff;
  engine::Handle<Actor> _platformActor;
  engine::Handle<Actor> _candleOnPlatformActor;
  engine::Handle<Actor> _platformReceiverActor;
  engine::Handle<EntityReceiver> _candleReceiver;
  engine::Handle<EntityReceiver> _platformReceiver;
  engine::Handle<Entity> _candleEntity;
  engine::Handle<Entity> _matchesEntity;
  engine::Handle<TapHandler> _leverHandler;
  engine::Handle<View> _hintView;
  bool _isCandlePlaced = false;
  bool _isLeverOff = false;
  // The platform's local Y raised (x) and lowered (y).
  engine::Vec2 _platformPositions{-0.73f, -1.29f};
};

// Makes "Level007Controller" known to scene data.
void RegisterLevel007Types();

}  // namespace BriskoGames::NolvexProject

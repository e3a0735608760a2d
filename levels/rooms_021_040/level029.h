#pragma once
// Room 29: the keypad by the fuse box has power from the start, but its code is written on the
// note on the wall too small to read. The screwdriver frees the lens from the lamp on the wall,
// straight into the bar. The safe's door shows a grid of lamps; lit right, the safe opens on a
// loupe whose glass is broken. The lens mends the loupe where it lies, and the mended loupe,
// taken and held over the note, makes the code readable. The code sends the power to the lock.
#include <array>
#include <memory>

#include "engine/handle.h"
#include "engine/type_registry.h"
#include "levels/room_kit/board_button.h"
#include "levels/room_kit/room_controller.h"

namespace engine {
class Sprite;
}

namespace BriskoGames::NolvexProject {

class Actor;
class Entity;
class EntityReceiver;
class JapPuzzleController;
class KeyboardController;
class Popup;
class PowerView;
class TapHandler;
class View;

class Level029Controller final : public RoomController {
 public:
  enum class States { Initial, Complete };
  friend constexpr auto NamesOf(States) { return std::array{"Initial", "Complete"}; }

  static constexpr int kKeypadPlug = 0;
  static constexpr int kLockPlug = 1;
  static constexpr const char* kScrewStage = "UseScrew";
  static constexpr const char* kSafeStage = "OpenSafe";
  static constexpr const char* kLensStage = "UseLens";
  static constexpr const char* kLoupeStage = "UseLoupe";

  static void Describe(engine::TypeBuilder<Level029Controller>& type);

  void Start() override;
  void Activate() override;

  bool LoupeMended() const { return _loupeMended; }

 private:
  void InitialStateEnter();
  void LensUnscrewed();
  void SafeOpened();
  void LoupeMend();
  void NoteRead();

  engine::Handle<PowerView> _power00View;  // from the fuse box to the keypad
  engine::Handle<PowerView> _power01View;  // from the keypad to the lock
  engine::Handle<EntityReceiver> _lensReceiver;
  engine::Handle<Entity> _lensEntity;
  engine::Handle<TapHandler> _safeDoorHandler;
  engine::Handle<View> _safeDoorClosedView;
  engine::Handle<View> _safeDoorOpenedView;
  engine::Handle<Popup> _puzzlePopup;
  engine::Handle<JapPuzzleController> _puzzleController;
  engine::Handle<Actor> _loupeActor;
  engine::Handle<Entity> _loupeEntity;
  engine::Handle<EntityReceiver> _loupeGlassReceiver;
  engine::Handle<View> _glassBroken;
  engine::Handle<View> _glassNormal;
  std::shared_ptr<engine::Sprite> _loupeFixedSprite;
  engine::Handle<EntityReceiver> _noteReceiver;
  engine::Handle<View> _noteTextView;
  engine::Handle<KeyboardController> _keyboardController;
  BoardButton _safe;
  bool _loupeMended = false;
};

// Makes "Level029Controller" known to scene data.
void RegisterLevel029Types();

}  // namespace BriskoGames::NolvexProject

/*
 * Joins a picture that handles its own touches with a controller that runs the rest of the room.
 * Dragging tilts the picture; at the limit it falls, breaks and sends out the shard. The
 * controller holds no handle to the picture: the two meet only in the drop stage, which the
 * picture reports by name and the controller lists. From there the receivers lead on: the gloves
 * fetch the shard, the shard cuts the cord, the parted curtains switch the state, and the end
 * state powers two locks in turn before the door opens.
 */
#include "levels/rooms_001_020/level008.h"

#include <algorithm>

#include "core/utilities.h"
#include "engine/camera.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/lock.h"
#include "level_framework/power_view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr float kPunchAngle = 5;
constexpr float kPunchTime = 0.6f;
constexpr int kPunchVibrato = 3;
constexpr float kDropTime = 0.2f;
// Counted from the start of the fall: the wind comes in 0.1 seconds before the 0.6-second punch is
// over.
constexpr float kWindDelay = 0.5f;
constexpr float kGlassFlightTime = 0.3f;
constexpr engine::Vec3 kGlassRest{0.59f, -0.42f, -0.2f};

// The finger's world height. The raycast's hit point is no good once the finger has left the
// picture: over bare wall it reads 0, which a sideways pull would take for a pull far down.
float FingerY(const engine::PointerEventData& data) {
  // The event's own hit point serves only when there is no main camera.
  if (const engine::Camera* camera = engine::Camera::Main()) return camera->ScreenToWorldPoint(data.position).y;
  return data.WorldPosition().y;
}

}  // namespace

// ---- the picture ----

void Level008Picture::Describe(engine::TypeBuilder<Level008Picture>& type) {
  type.Base<View>()
      .Required("_brokenPictureActor", &Level008Picture::_brokenPictureActor)
      .Required("_glassActor", &Level008Picture::_glassActor);
}

void Level008Picture::OnPointerDown(const engine::PointerEventData& data) {
  // Each press sets a new zero for the pull; OnDrag measures from here, not from the last drag
  // event.
  _tapPosition = FingerY(data);
}

void Level008Picture::OnDrag(const engine::PointerEventData& data) {
  // Pressed at height 2.0, a finger at 1.95 gives 1 - 1.95 + 2.0 = 1.05 degrees, and at 1.9 it
  // gives 1.1, the fall. A finger above the press point, say at 2.3, would give 0.7 and is held at
  // 1. Moving back up before the fall takes the tilt back.
  const float angle = std::clamp(kRestAngle - FingerY(data) + _tapPosition, kRestAngle, kFallAngle);
  Actor()->SetRotation(angle);
  // A longer pull is clamped to exactly kFallAngle, so a fast drag that jumps past the limit still
  // triggers the fall. The tolerance covers rounding when the pull only just reaches it.
  if (MathHelper::Approximately(angle, kFallAngle)) Fall();
}

// Letting go leaves the tilt as it is. The next press sets a new zero, so its drag starts from
// kRestAngle again and needs the full 0.1.
void Level008Picture::OnPointerUp(const engine::PointerEventData&) {}

void Level008Picture::Fall() {
  RoomScript::PlaySound("WoodCreak");
  RoomScript::PlaySound("WindShort")->SetDelay(kWindDelay);
  // No more pointer events: the drag still under way must not start a second fall.
  SetEnabled(false);

  engine::SceneObject* picture = Owner();
  engine::Sequence fall = engine::Tweens::NewSequence();
  // The picture shakes for 0.6 seconds and then drops for 0.2, so Broken runs about 0.8 seconds
  // after the fall begins.
  fall.Append(engine::Tweens::PunchRotation(picture, {0, 0, kPunchAngle}, kPunchTime, kPunchVibrato, 1)
                  .SetEase(engine::Ease::InQuint))
      .Append(engine::Tweens::LocalMoveY(picture, 0, kDropTime));
  fall.OnComplete(Guard(this, [](Level008Picture& self) { self.Broken(); }));
  // Marked as the fall starts, before the picture has broken.
  RoomScript::CompleteStage(kDropStage);
}

void Level008Picture::Broken() {
  RoomScript::PlaySound("GlassBreak");
  Actor()->Hide();
  _brokenPictureActor->Show();
  NolvexProject::Actor* glass = _glassActor.Get();
  glass->Show();
  // The move and the turn share one duration, so the shard straightens just as it comes to rest.
  engine::Tweens::LocalMove(glass->Transform(), kGlassRest, kGlassFlightTime).SetEase(engine::Ease::OutQuad);
  engine::Tweens::LocalRotate(glass->Transform(), {0, 0, 0}, kGlassFlightTime, engine::RotateMode::Shortest)
      .SetEase(engine::Ease::OutQuad);
}

// ---- the room ----

void Level008Controller::Describe(engine::TypeBuilder<Level008Controller>& type) {
  // The picture's stage belongs in this list too, although the picture itself completes it.
  RoomController::Describe(type, {Level008Picture::kDropStage, kGlovesStage, kGlassStage});
  type.Required("_lock00", &Level008Controller::_lock00)
      .Required("_lock01", &Level008Controller::_lock01)
      .Required("_power00View", &Level008Controller::_power00View)
      .Required("_power01View", &Level008Controller::_power01View)
      .Required("_power02View", &Level008Controller::_power02View)
      .Required("_glassReceiver", &Level008Controller::_glassReceiver)
      .Required("_cordReceiver", &Level008Controller::_cordReceiver)
      .Required("_glassEntity", &Level008Controller::_glassEntity)
      .Required("_cordView", &Level008Controller::_cordView)
      .Required("_clothLeft", &Level008Controller::_clothLeft)
      .Required("_clothRight", &Level008Controller::_clothRight)
      .Required("_lockDustEffects", &Level008Controller::_lockDustEffects)
      .OnBound([](Level008Controller& room, engine::LoadCheck& check) {
        // One dust and one plug effect per lock, all there before the end needs them.
        const auto complete = [](const std::vector<engine::Handle<engine::ParticleSystem>>& effects) {
          // The size test must come first: with a single effect, begin() + 2 would point past the
          // end. Entries beyond the second are not looked at.
          return effects.size() >= 2 && std::all_of(effects.begin(), effects.begin() + 2,
                                                    [](const auto& effect) { return effect.Get() != nullptr; });
        };
        if (!complete(room._lockDustEffects))
          check.Fail("_lockDustEffects", "needs an effect for each of the two locks");
        if (!complete(room._powerPluggedEffects))
          check.Fail("_powerPluggedEffects", "needs an effect for each of the two locks' lines");
      });
}

void Level008Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::Complete, [this] { CompleteStateEnter(); });
}

void Level008Controller::Activate() {
  SwitchState(States::Initial);
}

void Level008Controller::InitialStateEnter() {
  // Nothing waits for this line, hence the empty callback; both receivers are hooked up at once.
  RoomScript::PlayLine(_power00View.Get(), [] {});
  _glassReceiver->OnEntityUsed(Guard(this, [](Level008Controller& room, Entity*) { room.GlovesUsed(); }));
  _cordReceiver->OnEntityUsed(Guard(this, [](Level008Controller& room, Entity*) { room.GlassUsed(); }));
}

void Level008Controller::GlovesUsed() {
  // The gloves leave the bar before this runs, so the shard always finds a free cell.
  _glassEntity->SetEnabled(true);
  // Picked up from code, so the player need not tap the shard after using the gloves.
  _glassEntity->Pickup();
  CompleteStage(kGlovesStage);
}

void Level008Controller::GlassUsed() {
  // Cut once: a second drop would replay the rip and the curtains.
  _cordReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("TextileRip");
  CompleteStage(kGlassStage);
  // The curtains wait until the cord has finished hiding.
  _cordView->Hide()->OnComplete(Guard(this, [](Level008Controller& room) { room.CordCut(); }))->Execute();
}

void Level008Controller::CordCut() {
  RoomScript::PlaySound("Textile");
  _cordView->Actor()->Hide();
  engine::Tweens::ScaleX(_clothLeft->Transform(), kClothOpenScale, kClothOpenTime).SetEase(engine::Ease::OutBack);
  // Both curtains take the same time, so the right one's completion stands for the pair.
  engine::Tweens::ScaleX(_clothRight->Transform(), kClothOpenScale, kClothOpenTime)
      .SetEase(engine::Ease::OutBack)
      .OnComplete(Guard(this, [](Level008Controller& room) { room.SwitchState(States::Complete); }));
}

void Level008Controller::CompleteStateEnter() {
  // With two locks to open, the ending is chained here by hand: first line, second line, second
  // lock, door.
  CompleteOnce([this] {
    RoomScript::PlayLine(_power01View.Get(), Guard(this, [](Level008Controller& room) { room.FirstLockPowered(); }));
  });
}

void Level008Controller::FirstLockPowered() {
  Plug(0);
  // Not waited for: the second line runs on its own time whatever the first lock does.
  RoomScript::OpenLock(_lockDustEffects[0].Get(), _lock00.Get(), [] {});
  // This runs when the first line is full, so the 0.8 seconds count from that moment, not from the
  // first lock opening.
  _power02View->Play()
      ->OnComplete(Guard(this, [](Level008Controller& room) { room.SecondLockPowered(); }))
      ->SetDelay(kSecondLineDelay)
      ->Execute();
}

void Level008Controller::SecondLockPowered() {
  Plug(1);
  // The door hangs on this lock's callback alone; the first lock's callback is empty.
  RoomScript::OpenLock(_lockDustEffects[1].Get(), _lock01.Get(),
                       Guard(this, [](Level008Controller& room) { room.OpenDoor(); }));
}

void RegisterLevel008Types() {
  engine::TypeRegistry::Component<Level008Picture>("Level008Picture");
  engine::TypeRegistry::Component<Level008Controller>("Level008Controller");
}

}  // namespace BriskoGames::NolvexProject

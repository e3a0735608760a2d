/*
 * Lets two windows steer a spider: each window keeps its own open flag, flipped by taps, and the
 * room reads both flags every frame instead of being told of a change. That update starts only
 * after the spider is wound; it moves the spider, keeps the two window hints in step and decides
 * whether the key can be touched. A separate chain runs from the power line to the keyhole, and
 * the two meet when the key is used there. Picking up the key freezes the window hints, while the
 * spider goes on following the windows.
 */
#include "levels/rooms_021_040/level028.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/animator.h"
#include "engine/object.h"
#include "engine/time.h"
#include "level_framework/actor.h"
#include "level_framework/entity.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr const char* kGearsLoop = "GearsLoop";
// Tolerance for standing at an end, in track units. It absorbs float rounding yet is far below one
// frame's walk, about 0.017 at 60 frames a second.
constexpr float kAtEnd = 1e-5f;

bool At(float x, float end) {
  return std::fabs(x - end) <= kAtEnd;
}

}  // namespace

// ---- the window ----

void Level028Window::Describe(engine::TypeBuilder<Level028Window>& type) {
  // The light is optional, and ShowState copes without it. The open flag is a field too, so scene
  // data can set how the window starts.
  type.Field("_effect", &Level028Window::_effect)
      .Required("_openedSprite", &Level028Window::_openedSprite)
      .Required("_closedSprite", &Level028Window::_closedSprite)
      .Field("_opened", &Level028Window::_opened);
}

// Gathers the neighbours only; Start, which runs later, insists on the TapHandler, while a missing
// SpriteView just leaves the picture unchanged.
void Level028Window::Awake() {
  _actor = GetComponent<NolvexProject::Actor>();
  _view = GetComponent<SpriteView>();
  _handler = GetComponent<TapHandler>();
}

void Level028Window::Start() {
  TapHandler* tap = _handler.Get();
  if (!tap) throw std::runtime_error("Level028Window on " + Owner()->Path() + " needs a TapHandler beside it");
  tap->OnDown(Guard(this, [](Level028Window& window, TapHandler*) { window.Turn(); }));
  // Brings picture and light in line with the starting flag, without the curtain sound that Turn
  // plays.
  ShowState();
}

void Level028Window::Turn() {
  RoomScript::PlaySound("Textile");
  _opened = !_opened;
  ShowState();
}

void Level028Window::ShowState() {
  if (SpriteView* view = _view.Get()) view->SetSprite(_opened ? _openedSprite : _closedSprite);
  engine::ParticleSystem* light = _effect.Get();
  if (!light) return;
  // Play is held back while the light already runs, so showing the open state again does not
  // restart it.
  if (_opened && !light->IsPlaying()) light->Play();
  if (!_opened) light->Stop();
}

// ---- the room ----

void Level028Controller::Describe(engine::TypeBuilder<Level028Controller>& type) {
  RoomController::Describe(
      type, {kPickFlowerKeyStage, kUseFlowerKeyStage, kOpenLeftStage, kCloseRightStage, kPickKeyStage, kUseKeyStage});
  type.Required("_power00View", &Level028Controller::_power00View)
      .Required("_power01View", &Level028Controller::_power01View)
      .Required("_triangleLock", &Level028Controller::_triangleLock)
      .Required("_keyholeView", &Level028Controller::_keyholeView)
      .Required("_spiderActor", &Level028Controller::_spiderActor)
      .Required("_spiderAnimator", &Level028Controller::_spiderAnimator)
      .Required("_spiderReceiver", &Level028Controller::_spiderReceiver)
      .Required("_spiderKeyView", &Level028Controller::_spiderKeyView)
      .Required("_windowLeft", &Level028Controller::_windowLeft)
      .Required("_windowRight", &Level028Controller::_windowRight)
      .Required("_flowerKeyEntity", &Level028Controller::_flowerKeyEntity)
      .Required("_keyEntity", &Level028Controller::_keyEntity);
}

// The speed is one unit a second, so dt is also the distance. The clamp keeps a long frame from
// overshooting: at 2.49 with only the right window open, a frame of 0.02 gives 2.51, cut to 2.5.
// Equal windows return x untouched.
float Level028Controller::Step(float x, float dt, bool leftOpen, bool rightOpen) {
  if (leftOpen == rightOpen) return x;
  const float target = leftOpen ? -kTrackEnd : kTrackEnd;
  if (At(x, target)) return x;
  return std::clamp(leftOpen ? x - dt : x + dt, -kTrackEnd, kTrackEnd);
}

void Level028Controller::Start() {
  _robotSoundTask.Start(kGearsLoop);
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddUpdateState(States::Sprider, [this] { SpriderStateUpdate(); });
  // The door opens from the key's step, with the room still following its spider.
  AddRoomState(States::Complete, [] {});
}

// The room's handlers are attached only when the dialog has ended; the windows attach their own
// taps in Start and do not wait for it.
void Level028Controller::Activate() {
  RoomScript::DialogIntro({{"Zemenes", RoomScript::DialogKey(8, 0)},
                           {"Bart", RoomScript::DialogKey(8, 1)},
                           {"Zemenes", RoomScript::DialogKey(8, 2)}},
                          RoomScript::IntroOptions{},
                          Guard(this, [](Level028Controller& room) { room.SwitchState(States::Initial); }));
}

void Level028Controller::InitialStateEnter() {
  _spiderReceiver->OnEntityUsed(Guard(this, [](Level028Controller& room, Entity*) { room.FlowerKeyUsed(); }));
  // The keyhole takes the key only after the line has arrived and the keyhole's picture is fully
  // shown. This does not depend on how far the spider has got.
  _triangleLock->Actor()->SetTouchable(false);
  // The spider keeps its key until it stands at the left end.
  _keyEntity->Actor()->SetTouchable(false);
  RoomScript::PlayLine(
      _power00View.Get(), Guard(this, [](Level028Controller& room) {
        room.Plug(0);
        room._keyholeView->Show()
            ->OnComplete(Guard(&room, [](Level028Controller& r) { r._triangleLock->Actor()->SetTouchable(true); }))
            ->Execute();
      }));
  _triangleLock->OnEntityUsed(Guard(this, [](Level028Controller& room, Entity*) { room.KeyUsed(); }));
  _flowerKeyEntity->OnPickupBegin(
      Guard(this, [](Level028Controller& room) { room.CompleteStage(kPickFlowerKeyStage); }));
  _keyEntity->OnPickupBegin(Guard(this, [](Level028Controller& room) { room.KeyPicked(); }));
}

void Level028Controller::FlowerKeyUsed() {
  // Wound once: a second key offered would wind it again and replay its start.
  _spiderReceiver->Actor()->SetTouchable(false);
  RoomScript::PlaySound("Clockword");
  _spiderKeyView->Show()
      ->OnComplete(Guard(this,
                         [](Level028Controller& room) {
                           // Set when the key's picture has been shown, not at the use itself.
                           // Until the state switches below, the windows' flags have no effect on
                           // the spider; whatever they say by then counts from its first update.
                           room._wound = true;
                           room._spiderAnimator->SetTrigger(kActivateTrigger);
                           room.SwitchState(States::Sprider);
                         }))
      ->Execute();
  CompleteStage(kUseFlowerKeyStage);
}

void Level028Controller::SpriderStateUpdate() {
  engine::SceneObject& spider = *_spiderActor->Transform();
  const engine::Vec3 at = spider.LocalPosition();
  const bool leftOpen = _windowLeft->Opened();
  const bool rightOpen = _windowRight->Opened();
  // Judged from the position before the step, so the frame that reaches the end still counts as
  // walking. From -2.49 with only the left window open, a frame of 0.02 lands on -2.5 with the key
  // still out of reach; the next frame finds the spider at rest and frees it.
  const bool walking = leftOpen != rightOpen && !At(at.x, leftOpen ? -kTrackEnd : kTrackEnd);
  const float x = Step(at.x, engine::Time::DeltaTime(), leftOpen, rightOpen);
  _spiderAnimator->SetBool(kWalkingBool, walking);
  if (walking) {
    // Sent anew in each walking frame; a standing spider sends the loop nothing.
    _robotSoundTask.SetSpeed(kWalkSound);
    // Drawn facing left; mirrored on its way right.
    spider.SetLocalScale({leftOpen ? 1.0f : -1.0f, 1, 1});
  }

  // Both hints are worked out again each frame, so closing the left window or opening the right
  // one takes its step back. The key's touch follows the same way: it is lost when the spider
  // walks off, but stays if both windows are made equal while it rests at the left end.
  if (!_keyFound) {
    if (leftOpen) {
      CompleteStage(kOpenLeftStage);
    } else {
      ResetStage(kOpenLeftStage);
    }
    if (!rightOpen) {
      CompleteStage(kCloseRightStage);
    } else {
      ResetStage(kCloseRightStage);
    }
    // Only at rest at the left end does the key come within reach.
    _keyEntity->Actor()->SetTouchable(!walking && At(x, -kTrackEnd));
  }

  spider.SetLocalPosition({x, at.y, at.z});
}

void Level028Controller::KeyPicked() {
  // Stops the update from resetting the window hints. They are then completed here because the key
  // can be taken with both windows open, when the right one's step stands reset.
  _keyFound = true;
  CompleteStage(kPickKeyStage);
  CompleteStage(kOpenLeftStage);
  CompleteStage(kCloseRightStage);
}

void Level028Controller::KeyUsed() {
  // The keyhole turns once: its end must not be asked for again while the lock's sound plays.
  _triangleLock->Actor()->SetTouchable(false);
  RoomScript::PlaySound("LockSmallOpen")->OnComplete(Guard(this, [](Level028Controller& room) {
    room.CompleteRoom(room._power01View.Get(), 1);
  }));
  // The hint is marked at once; the line to the door's lock waits for the sound to end.
  CompleteStage(kUseKeyStage);
}

void RegisterLevel028Types() {
  // The windows are components of their own on scene objects, so they need registering beside the
  // room's controller.
  engine::TypeRegistry::Component<Level028Window>("Level028Window");
  engine::TypeRegistry::Component<Level028Controller>("Level028Controller");
}

}  // namespace BriskoGames::NolvexProject

#include "levels/rooms_001_020/level014.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "core/tasks.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/actor.h"
#include "level_framework/keyboard.h"
#include "level_framework/popup.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void Level014Controller::Describe(engine::TypeBuilder<Level014Controller>& type) {
  RoomController::Describe(type, {kBellsStage, kPasswordStage});
  type.Required("_power00View", &Level014Controller::_power00View)
      .Required("_power01View", &Level014Controller::_power01View)
      .Required("_power02View", &Level014Controller::_power02View)
      .Required("_leaf01", &Level014Controller::_leaf01)
      .Required("_leaf02", &Level014Controller::_leaf02)
      .Required("_leaf03", &Level014Controller::_leaf03)
      .Required("_leaf04", &Level014Controller::_leaf04)
      .Required("_leaf05", &Level014Controller::_leaf05)
      .Required("_treeButton", &Level014Controller::_treeButton)
      .Required("_keyboard", &Level014Controller::_keyboard)
      .OnBound([](Level014Controller& room, engine::LoadCheck& check) {
        // The punch swings a leaf's parent: leaves sharing one would pile their swings up and
        // leave the branch turned.
        const std::pair<const char*, const SpriteView*> leaves[] = {{"_leaf01", room._leaf01.Get()},
                                                                    {"_leaf02", room._leaf02.Get()},
                                                                    {"_leaf03", room._leaf03.Get()},
                                                                    {"_leaf04", room._leaf04.Get()},
                                                                    {"_leaf05", room._leaf05.Get()}};
        for (const auto& [name, leaf] : leaves) {
          if (!leaf) return;  // the missing field has failed the load already
        }
        for (std::size_t i = 0; i < std::size(leaves); ++i) {
          for (std::size_t j = 0; j < i; ++j) {
            if (leaves[i].second->Owner()->Parent() == leaves[j].second->Owner()->Parent()) {
              check.Fail(leaves[i].first, "each leaf hangs on a branch of its own");
              return;
            }
          }
        }
      });
}

void Level014Controller::Start() {
  AddRoomState(States::Initial, [this] { InitialStateEnter(); });
  AddRoomState(States::CompleteLevel, [this] { CompleteRoom(_power02View.Get(), 2); });
}

void Level014Controller::Activate() {
  SwitchState(States::Initial);
}

void Level014Controller::InitialStateEnter() {
  _treeButton->Actor()->SetTouchable(false);
  _treeButton->OnDown(Guard(this, [](Level014Controller& room, TapHandler*) { room.TreeButtonPressed(); }));
  ArmKeypad(_power01View.Get(), 0, _keyboard.Get());
  _keyboard->OnSuccess(Guard(this, [](Level014Controller& room) { room.CodeEntered(); }));
  RoomScript::PlayLine(_power00View.Get(), Guard(this, [](Level014Controller& room) {
                         room.Plug(1);
                         if (!room._bellsRinging) room._treeButton->Actor()->SetTouchable(true);
                       }));
}

void Level014Controller::TreeButtonPressed() {
  // A second press in the frame of the first would start a second round over the first.
  if (_bellsRinging) return;
  _bellsRinging = true;
  _treeButton->Actor()->SetTouchable(false);
  // The press, not a click: the button takes no release once it has gone dead.
  CompleteStage(kBellsStage);
  RoomScript::PlaySound("MechanicalButton01")->OnComplete(Guard(this, [](Level014Controller& room) {
    room.RingBells();
  }));
}

void Level014Controller::RingBells() {
  // The ringing order, each bell's moment counted from the end of the button's sound.
  const std::pair<SpriteView*, float> bells[] = {
      {_leaf02.Get(), 0}, {_leaf05.Get(), 1.5f}, {_leaf01.Get(), 3}, {_leaf03.Get(), 4.5f}, {_leaf04.Get(), 6}};
  for (const auto& [leaf, delay] : bells) {
    engine::SceneObject* branch = leaf->Owner()->Parent();
    // A swing still under way ends at rest first, so the new one starts from the branch's place.
    engine::Tweens::Complete(branch);
    engine::Tweens::PunchRotation(branch, kBranchPunch, kBranchPunchDuration, kBranchPunchVibrato,
                                  kBranchPunchElasticity)
        .SetDelay(delay);
    const bool last = leaf == _leaf04.Get();
    leaf->Show()
        ->OnComplete(Guard(this, [view = engine::Handle<SpriteView>(leaf),
                                  last](Level014Controller& room) { room.HideLeaf(view.Get(), last); }))
        ->SetDelay(delay)
        ->OnBegin([] { RoomScript::PlaySound("Bell"); })
        ->Execute(TaskContext::Level);
  }
}

void Level014Controller::HideLeaf(SpriteView* leaf, bool last) {
  if (!leaf) return;
  TaskPtr hide = leaf->Hide();
  if (last) {
    hide->OnComplete(Guard(this, [](Level014Controller& room) {
      room._bellsRinging = false;
      room._treeButton->Actor()->SetTouchable(true);
    }));
  }
  hide->Execute(TaskContext::Level);
}

void Level014Controller::CodeEntered() {
  RoomScript::PlaySound("PuzzleSolved");
  // The keypad leaves its close-up open: closed, it lets the player see the door open.
  if (Popup* popup = _keyboard->GetComponent<Popup>()) popup->HidePopupAsync();
  SwitchState(States::CompleteLevel);
  CompleteStage(kPasswordStage);
}

void RegisterLevel014Types() {
  engine::TypeRegistry::Component<Level014Controller>("Level014Controller");
}

}  // namespace BriskoGames::NolvexProject

/*
 * Links a room's button, its light, a popup and the board inside it. Wire stores the parts and
 * leaves the button untouchable; Light, called directly or when a fed line arrives, opens it to
 * touches, and Press then shows the popup. The board reports back twice: Succeeded marks it solved
 * and shuts the button, and Late runs the room's continuation. These flags outlast a second Wire,
 * which is what keeps the continuation to a single run.
 */
#include "levels/room_kit/board_button.h"

#include <stdexcept>

#include "engine/object.h"
#include "level_framework/actor.h"
#include "level_framework/popup.h"
#include "level_framework/touch_handlers.h"
#include "level_framework/view.h"
#include "levels/room_kit/room_script.h"

namespace BriskoGames::NolvexProject {

void BoardButton::Wire(RoomController& room, Parts parts, std::function<bool()> complete, Action solved,
                       Options options) {
  // Both checks come before any member is assigned, so a throw leaves earlier wiring as it was.
  if (!parts.button || !parts.button->Actor()) {
    throw std::invalid_argument(room.Owner()->Path() + ": a board's button needs a TapHandler beside an Actor");
  }
  if (!parts.popup) throw std::invalid_argument(room.Owner()->Path() + ": a board's button needs its popup");
  _room = engine::Handle<RoomController>(&room);
  _button = engine::Handle<TapHandler>(parts.button);
  _popup = engine::Handle<Popup>(parts.popup);
  _light = engine::Handle<View>(parts.light);
  _complete = std::move(complete);
  _solved = std::move(solved);
  _options = options;

  SetTouchable(false);
  // The handlers capture this object by plain pointer, so it must stay at the same address for as
  // long as they can run.
  parts.button->OnDown(Guard(&room, [this](RoomController&, TapHandler*) { Press(); }));
  // Close handlers add up: a state entered again must not add a second one.
  if (!_closeHandlerAdded) {
    _closeHandlerAdded = true;
    parts.popup->OnClose(Guard(&room, [this](RoomController&) { PopupClosed(); }));
  }
}

void BoardButton::FeedFrom(PowerView* line, int effect, Action arrived) {
  RoomController* room = _room.Get();
  // The room handle is filled by Wire, so Set has to come before any line is fed.
  if (!room) throw std::logic_error("BoardButton::FeedFrom before Set");
  RoomScript::PlayLine(line, Guard(room, [this, effect, arrived = std::move(arrived)](RoomController& r) {
                         r.Plug(effect);
                         Light();
                         if (arrived) arrived();
                       }));
}

void BoardButton::Light() {
  RoomController* room = _room.Get();
  if (!room) return;
  View* light = _light.Get();
  if (light && _options.touchableOnceLit) {
    // Live is asked when the light has finished, not when it starts, so a board solved in between
    // keeps its button shut.
    light->Show()->OnComplete(Guard(room, [this](RoomController&) { SetTouchable(Live()); }))->Execute();
    return;
  }
  if (light) light->Show()->Execute();
  SetTouchable(Live());
}

void BoardButton::Press() {
  RoomController* room = _room.Get();
  // Touchability shuts a solved board's button; a press already under way in that frame ends here.
  if (!room || !Live()) return;
  // Set from a closeOpenFirst press until the close task completes, so further presses neither
  // complete the stage again nor queue a second popup.
  if (_opening) return;
  if (_options.buttonStage) room->CompleteStage(_options.buttonStage);
  if (!_options.silent) RoomScript::PlaySound("MechanicalButton");
  if (!_options.closeOpenFirst) {
    room->ShowPopup(_popup.Get());
    return;
  }
  _opening = true;
  room->ClosePopup()->OnComplete(Guard(room, [this](RoomController& r) {
    _opening = false;
    // Asked again because the board may have been solved while the other popup was closing.
    if (Live()) r.ShowPopup(_popup.Get());
  }));
}

void BoardButton::PopupClosed() {
  RoomController* room = _room.Get();
  // Asks the board itself rather than the solved flag; with no completion check the board counts
  // as unsolved and the stage is reopened.
  if (room && _options.buttonStage && !(_complete && _complete())) room->ResetStage(_options.buttonStage);
}

void BoardButton::Succeeded() {
  if (_boardSolved) return;
  _boardSolved = true;
  if (!_options.staysUsable) SetTouchable(false);
  RoomController* room = _room.Get();
  if (room && _options.boardStage) room->CompleteStage(_options.boardStage);
}

void BoardButton::Late() {
  if (_lateRun) return;
  // Set before the continuation is called, so a report arriving from inside it returns at once.
  _lateRun = true;
  // A board whose success was never reported to this step (set after the solve) counts as solved.
  Succeeded();
  if (_solved) _solved();
}

void BoardButton::SetTouchable(bool touchable) const {
  if (TapHandler* button = _button.Get()) {
    if (Actor* actor = button->Actor()) actor->SetTouchable(touchable);
  }
}

}  // namespace BriskoGames::NolvexProject

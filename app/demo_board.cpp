/*
 * Links the touch handlers under one scene object to visible reactions and shows the latest event
 * on a text label. Start looks the props up by name and component and passes over a handler it
 * does not find, so a partly filled board still works. The callbacks run later, when objects may
 * be gone, so they capture handles and check them before use. Two flags carry state between
 * callbacks: one lets the button sequence start once, the other mutes the lever until its first
 * drag.
 */
#include "app/demo_board.h"

#include <cmath>

#include "core/tasks.h"
#include "engine/object.h"
#include "engine/tween.h"
#include "level_framework/drag_path_handler.h"
#include "level_framework/lock.h"
#include "level_framework/power_view.h"
#include "level_framework/touch_handlers.h"

namespace BriskoGames::NolvexProject {
namespace {

// The "?" after the switch covers a value outside the listed enumerators.
const char* DirectionName(QuattuorDirection d) {
  switch (d) {
    case QuattuorDirection::Top: return "up";
    case QuattuorDirection::Right: return "right";
    case QuattuorDirection::Bottom: return "down";
    case QuattuorDirection::Left: return "left";
    case QuattuorDirection::Any: return "any way";
  }
  return "?";
}

}  // namespace

void DemoBoard::Describe(engine::TypeBuilder<DemoBoard>& type) {
  type.Field("_status", &DemoBoard::_status);
}

void DemoBoard::Say(const std::string& text) {
  if (auto* status = _status.Get()) status->SetText(text);
}

void DemoBoard::Start() {
  engine::SceneObject* board = Owner();
  engine::Handle<DemoBoard> self(this);

  // The button fills the power line, and the full line opens the lock.
  if (auto* button = board->Find("Button") ? board->Find("Button")->GetComponent<TapHandler>() : nullptr) {
    engine::SceneObject* lineObject = board->Find("PowerLine");
    engine::SceneObject* lockObject = board->Find("Lock");
    engine::Handle<PowerView> line(lineObject ? lineObject->GetComponentInChildren<PowerView>(true) : nullptr);
    engine::Handle<Lock> lock(lockObject ? lockObject->GetComponentInChildren<Lock>(true) : nullptr);
    button->OnClick([self, line, lock](TapHandler*) {
      DemoBoard* me = self.Get();
      if (!me || me->_opened || !line || !lock) return;
      // Set before the animation starts, so a tap while it plays stops at the check above. Nothing
      // resets it. If the line or the lock is missing, the flag stays false.
      me->_opened = true;
      me->Say("Button: power flows");
      line->Play()
          ->OnComplete([self, lock] {
            // Checked again because the lock may have gone while the line was playing.
            if (!lock) return;
            lock->Open()
                ->OnComplete([self] {
                  if (auto* m = self.Get()) m->Say("The lock is open");
                })
                ->Execute();
          })
          ->Execute();
    });
  }
  if (auto* crate = board->Find("Crate") ? board->Find("Crate")->GetComponent<DragHandler>() : nullptr) {
    crate->OnDragComplete([self](DragHandler*) {
      if (auto* me = self.Get()) me->Say("Crate: dropped");
    });
  }
  if (engine::SceneObject* tile = board->Find("Tile")) {
    if (auto* swipe = tile->GetComponent<SwipeHandler>()) {
      engine::Handle<engine::SceneObject> tileHandle(tile);
      swipe->OnSwipe([self, tileHandle](QuattuorDirection d) {
        engine::SceneObject* t = tileHandle.Get();
        DemoBoard* me = self.Get();
        if (!t || !me) return;
        // Right is the fallback branch, so Any also moves the tile right.
        engine::Vec3 step = d == QuattuorDirection::Top      ? engine::Vec3{0, 0.6f}
                            : d == QuattuorDirection::Bottom ? engine::Vec3{0, -0.6f}
                            : d == QuattuorDirection::Left   ? engine::Vec3{-0.6f, 0}
                                                             : engine::Vec3{0.6f, 0};
        // The kill comes before LocalPosition is read, so the new target starts from where the
        // kill leaves the tile: from x 1.2, a right swipe aims for 1.8.
        engine::Tweens::Kill(t, true);
        engine::Tweens::LocalMove(t, t->LocalPosition() + step, 0.25f);
        me->Say(std::string("Tile: swiped ") + DirectionName(d));
      });
    }
  }
  if (auto* dial = board->Find("Dial") ? board->Find("Dial")->GetComponent<RotateHandler>() : nullptr) {
    dial->OnRotationComplete([self](RotateHandler* r) {
      if (auto* me = self.Get()) {
        // Rounds to the nearest whole number, so 89.6 shows as 90.
        me->Say("Dial: " + std::to_string(static_cast<int>(std::lround(r->GetNormalizedAngle()))) + " degrees");
      }
    });
  }
  engine::SceneObject* lever = board->Find("Slot/Lever");
  if (auto* path = lever ? lever->GetComponent<DragPathHandler>() : nullptr) {
    // The lever reports its start node too; only what the finger does is worth a line.
    path->OnDragBegin([self](DragPathHandler*) {
      // Never cleared, so node changes after the finger lifts are reported too.
      if (auto* me = self.Get()) me->_leverTouched = true;
    });
    path->OnCurrentNodeChanged([self](DragPathHandler* h) {
      DemoBoard* me = self.Get();
      if (me && me->_leverTouched && h->CurrentNode()) me->Say("Lever: " + h->CurrentNode()->name);
    });
  }
  Say("Tap, drag, slide, swipe and turn");
}

void RegisterDemoTypes() {
  // RegisterGameTypes runs this before RunGame loads the scene, so the name is known by then.
  engine::TypeRegistry::Component<DemoBoard>("DemoBoard");
}

}  // namespace BriskoGames::NolvexProject

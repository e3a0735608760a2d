#pragma once
// A cloth pennant folded open by a finger: dragged the folding way, the cloth's scale X follows
// the finger (1 at the press, down to kFoldedScale); let go at kFoldScale or less it folds up for
// good, stays untouchable and reports it once; let go wider it springs back to full and can be
// dragged again. Room 6 has two, room 61 one. The pennant takes the press, drag and release
// itself on its own collider; the cloth is another actor (usually a child pivoted at the pole)
// so the collider keeps its size while the cloth folds.
#include "core/action.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

class Level006Pennant final : public View,
                              public engine::IPointerDownHandler,
                              public engine::IDragHandler,
                              public engine::IPointerUpHandler {
 public:
  // Let go at this scale X or less, the cloth folds.
  static constexpr float kFoldScale = 0.7f;
  // Room for the rounding of a finger's world x, so that a cloth let go at 0.7 folds.
  static constexpr float kFoldTolerance = 1e-4f;
  static constexpr float kFoldedScale = 0.2f;
  static constexpr float kFoldDuration = 0.2f;
  static constexpr float kSpringDuration = 0.1f;

  static void Describe(engine::TypeBuilder<Level006Pennant>& type);

  // Replaces the open handler; an empty one runs nothing.
  void OnOpen(Action handler);
  // Folded for good (the fold may still be closing).
  bool Opened() const { return _opened; }

 protected:
  void OnPointerDown(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;
  void OnPointerUp(const engine::PointerEventData& data) override;
  // A press cut short (the pennant deactivated while held) gives the collider back and lets the
  // cloth spring back, or the enlarged collider would cover the room and the pennant stay held.
  void OnDisable() override;

 private:
  // The world x of the finger: the main camera's view of the pointer, so a finger off the
  // pennant (over the interface, past the enlarged collider) still counts where it is.
  static float FingerX(const engine::PointerEventData& data);
  bool Holds(const engine::PointerEventData& data) const { return _held && data.pointerId == _pointerId; }
  // The cloth's scale X for a finger at world x `fingerX`.
  float ScaleFor(float fingerX) const;
  engine::SceneObject* Cloth() const;
  // Ends the hold: the collider's own size again.
  void Let();
  void Folded();

  engine::Handle<NolvexProject::Actor> _pennantActor;
  float _directionMultiplier = 1;
  float _tapPosition = 0;
  Action _onOpenHandler = [] {};
  // One finger at a time: a second press (another mouse button) while one holds the pennant is
  // ignored, so one fold runs one open handler.
  bool _held = false;
  int _pointerId = 0;
  bool _opened = false;
};

// Makes "Level006Pennant" known to scene data, after the view types. Safe to call again; every
// block of rooms that uses the pennant calls it.
void RegisterLevel006PennantTypes();

}  // namespace BriskoGames::NolvexProject

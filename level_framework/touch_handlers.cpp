/*
 * Turns pointer events and 2D contacts into callbacks and into movement of the object that carries
 * the component. In the swipe, drag and rotate handlers a press records a reference position or
 * angle, and later drag events are measured against it or take part of it over, so their drag code
 * relies on the press having come first. Single callback slots are filled through Checked and
 * called through a copy, while DragHandler invokes lists. Contacts take a separate path:
 * ColliderTransition resolves its receiver in Awake, then passes enters and exits along to it.
 */
#include "level_framework/touch_handlers.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/utilities.h"
#include "engine/camera.h"
#include "engine/object.h"
#include "engine/time.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr float kRadiansToDegrees = 57.29578f;
// A drag event whose target is this far from the rotation is a jump, not a turn.
constexpr float kMaxRotateStep = 60;

// Keeps empty functions out of the slots, which is why the event code calls them without a test.
// The throw comes before the caller's assignment, so a rejected handler leaves the slot untouched.
template <class F>
F Checked(F handler) {
  if (!handler) throw std::invalid_argument("Handler can't be null");
  return handler;
}

// [0, 360).
float Normalise(float a) {
  while (a < 0) a += 360;
  // A tiny negative angle can round to exactly 360 in the loop above; fmod turns that into 0 and
  // keeps the upper bound exclusive.
  return std::fmod(a, 360.0f);
}

// b - a wrapped into (-180, 180].
float DeltaAngle(float a, float b) {
  // From 350 to 10 the remainder is -340, which becomes 20; from 10 to 350 it is 340, which
  // becomes -20. The short way round wins in both cases.
  float d = std::fmod(b - a, 360.0f);
  if (d < 0) d += 360;
  if (d > 180) d -= 360;
  return d;
}

}  // namespace

// ---- TapHandler ----

void TapHandler::Describe(engine::TypeBuilder<TapHandler>& type) {
  // Scene data refers to members by these quoted names, so renaming a member must leave its string
  // alone.
  type.Field("customEventOnClick", &TapHandler::customEventOnClick).Method("CmdClick", &TapHandler::CmdClick);
}

void TapHandler::Awake() {
  _actor = RequireActor(*this);
}

void TapHandler::OnClick(Handler handler) {
  _onClickHandler = Checked(std::move(handler));
}
void TapHandler::OnUp(Handler handler) {
  _onUpHandler = Checked(std::move(handler));
}
void TapHandler::OnDown(Handler handler) {
  _onDownHandler = Checked(std::move(handler));
}
void TapHandler::OnBeginDrag(Handler handler) {
  _onBeginDragHandler = Checked(std::move(handler));
}
void TapHandler::OnEndDrag(Handler handler) {
  _onEndDragHandler = Checked(std::move(handler));
}
void TapHandler::OnDrag(Handler handler) {
  _onDragHandler = Checked(std::move(handler));
}

void TapHandler::CmdClick() {
  // Called through a local copy for the same reason as in Run: assigning to the slot during the
  // call would otherwise destroy the function being executed.
  Handler handler = _onClickHandler;
  handler(this);
}

// Slots are passed by copy: a callback may replace its own slot while it runs.
void TapHandler::Run(Handler slot, const engine::PointerEventData& data) {
  // Stored before the call, so that the callback already reads this event's point from
  // EventPosition.
  _eventPosition = data.WorldPosition();
  slot(this);
}

void TapHandler::OnPointerClick(const engine::PointerEventData& data) {
  Run(_onClickHandler, data);
  customEventOnClick.Invoke();
}
void TapHandler::OnPointerUp(const engine::PointerEventData& data) {
  Run(_onUpHandler, data);
}
void TapHandler::OnPointerDown(const engine::PointerEventData& data) {
  Run(_onDownHandler, data);
}
void TapHandler::OnBeginDrag(const engine::PointerEventData& data) {
  Run(_onBeginDragHandler, data);
}
void TapHandler::OnEndDrag(const engine::PointerEventData& data) {
  Run(_onEndDragHandler, data);
}
void TapHandler::OnDrag(const engine::PointerEventData& data) {
  Run(_onDragHandler, data);
}

// ---- DragHandler ----

void DragHandler::Awake() {
  _actor = RequireActor(*this);
}

engine::Vec3 DragHandler::Position() const {
  return Owner()->Position();
}

void DragHandler::OnPointerDown(const engine::PointerEventData&) {
  // OnDrag takes its z from here, so the object keeps the depth it had at the press whatever depth
  // the pointer hit has.
  _previousPosition = Owner()->Position();
  if (NolvexProject::Actor* actor = _actor.Get()) actor->ExpandColliderSize();
  _onDragBeginHandler.Invoke(this);
}

void DragHandler::OnDrag(const engine::PointerEventData& data) {
  engine::Vec3 hit = data.WorldPosition();
  // Moved before the callbacks run, so they see the new Position and may still override it.
  Owner()->SetPosition({hit.x, hit.y + DISTANCE_FROM_FINGER, _previousPosition.z});
  _onDrag.Invoke(this);
}

void DragHandler::OnPointerUp(const engine::PointerEventData&) {
  if (NolvexProject::Actor* actor = _actor.Get()) actor->ReduceColliderSize();
  _onDragCompleteHandler.Invoke(this);
}

// ---- SwipeHandler ----

void SwipeHandler::Describe(engine::TypeBuilder<SwipeHandler>& type) {
  type.Field("_distance", &SwipeHandler::_distance).Field("_direction", &SwipeHandler::_direction);
}

void SwipeHandler::Awake() {
  _actor = RequireActor(*this);
}

void SwipeHandler::OnSwipe(Handler handler) {
  _onSwipeHandler = Checked(std::move(handler));
}

void SwipeHandler::OnPointerDown(const engine::PointerEventData& data) {
  _swiping = true;
  // Travel is measured from this point and not from the previous drag event, so a slow swipe made
  // of many small moves still adds up to _distance.
  _tapPosition = data.WorldPosition().xy();
}

void SwipeHandler::OnPointerUp(const engine::PointerEventData&) {
  _swiping = false;
}

void SwipeHandler::OnDrag(const engine::PointerEventData& data) {
  if (!_swiping) return;
  engine::Vec2 p = data.WorldPosition().xy();
  engine::Vec2 travel = p - _tapPosition;
  if (travel.Length() < _distance) return;
  // One swipe per press, reported or not.
  _swiping = false;
  // Quarter turns from +x, to the nearest (halves to even, so the diagonals fall as they do):
  // 0 is Right, 1 Top, 2 Left, 3 Bottom.
  float quarters = std::nearbyint(MathHelper::Angle(travel) / CIRCLE_FOURTH);
  // Converts counterclockwise quarters from +x into the enum's clockwise order from Top: Right 0
  // gives 1, Top 1 gives 0, Left 2 gives -1 and Bottom 3 gives -2. The remainder of a negative int
  // is not positive in C++, so the next line adds 4 before the second modulo: -1 becomes 3 (Left),
  // -2 becomes 2 (Bottom). Reordering QuattuorDirection would break this.
  int found = static_cast<int>(1 - quarters);
  found = ((found % 4) + 4) % 4;
  auto swipe = static_cast<QuattuorDirection>(found);
  if (_direction != QuattuorDirection::Any && _direction != swipe) return;
  Handler handler = _onSwipeHandler;
  handler(swipe);
}

// ---- RotateHandler ----

void RotateHandler::Describe(engine::TypeBuilder<RotateHandler>& type) {
  type.Field("direction", &RotateHandler::direction)
      .Field("limitRotation", &RotateHandler::limitRotation)
      .Field("limitMin", &RotateHandler::limitMin)
      .Field("limitMax", &RotateHandler::limitMax)
      .Field("limitZeroAngle", &RotateHandler::limitZeroAngle);
}

// The Actor is added now when missing, but only taken at the start step.
void RotateHandler::Awake() {
  RequireActor(*this);
}

void RotateHandler::Start() {
  _actor = GetComponent<NolvexProject::Actor>();
  // Starts from the rotation the scene gave the object, so the first late step doesn't report that
  // as a turn.
  _currentAngle = CurrentRotation();
}

float RotateHandler::CurrentRotation() const {
  return Owner()->LocalEulerAngles().z;
}

float RotateHandler::GetNormalizedAngle() const {
  return Normalise(CurrentRotation());
}

void RotateHandler::OnRotate(Handler handler) {
  _onRotateHandler = Checked(std::move(handler));
}
void RotateHandler::OnRotationComplete(Handler handler) {
  _onRotationCompleteHandler = Checked(std::move(handler));
}
void RotateHandler::OnRotationBegin(Handler handler) {
  _onRotationBeginHandler = Checked(std::move(handler));
}
void RotateHandler::OnAngleChanged(AngleHandler handler) {
  _onAngleChanged = Checked(std::move(handler));
}

float RotateHandler::FingerAngle(const engine::PointerEventData& data) const {
  engine::Vec2 finger = data.WorldPosition().xy();
  if (const engine::Camera* camera = engine::Camera::Main()) finger = camera->ScreenToWorldPoint(data.position).xy();
  // Points from the finger to the object, half a turn away from the opposite vector. Only
  // differences between two such angles are used, so the constant offset cancels out.
  engine::Vec2 v = Owner()->Position().xy() - finger;
  return std::atan2(v.y, v.x) * kRadiansToDegrees;
}

float RotateHandler::ClampToLimits(float angle) const {
  // Shifting by 180 before and after the wrap gives a signed offset in [-180, 180), which can be
  // compared with the signed limits. With a zero angle of 90 and an angle of 300, Normalise(30) -
  // 180 is -150; limits of -45 and 45 clamp that to -45, and the result is 45.
  float offset = Normalise(angle - limitZeroAngle - 180) - 180;
  return Normalise(limitZeroAngle + engine::Clamp(offset, limitMin, limitMax));
}

void RotateHandler::OnPointerDown(const engine::PointerEventData& data) {
  _pointerDownAngle = FingerAngle(data);
  _startAngle = CurrentRotation();
  _previousAngle = _startAngle;
  if (NolvexProject::Actor* actor = _actor.Get()) actor->ExpandColliderSize();
}

void RotateHandler::OnBeginDrag(const engine::PointerEventData&) {
  Handler handler = _onRotationBeginHandler;
  handler(this);
}

// Works from the angles saved at the press instead of adding up steps, so errors don't accumulate.
// With the object at 0 and the press at 170, a finger now at -170 gives -340, normalised to 20:
// crossing the atan2 seam is an ordinary 20 degree turn.
void RotateHandler::OnDrag(const engine::PointerEventData& data) {
  // The object keeps the offset to the finger that it had at the press.
  float target = Normalise(FingerAngle(data) + _startAngle - _pointerDownAngle);
  float applied = limitRotation ? ClampToLimits(target) : target;
  // Both tests use the unclamped target, so a finger past a limit still counts as turning.
  float step = DeltaAngle(CurrentRotation(), target);
  float turn = DeltaAngle(_previousAngle, target);
  // Updated before the tests below can return, so the next event's turn is measured from the
  // latest finger position even when this one is refused.
  _previousAngle = target;
  // A one-way object moves only if the target lies the allowed way from its rotation and the
  // finger has not moved back since the last event. After turning back, the finger must pass the
  // object's angle again before it moves.
  if (direction == Direction::Clockwise && (step > 0 || turn > 0)) return;
  if (direction == Direction::Counterclockwise && (step < 0 || turn < 0)) return;
  if (std::fabs(step) >= kMaxRotateStep) return;
  engine::Vec3 euler = Owner()->LocalEulerAngles();
  Owner()->SetLocalEulerAngles({euler.x, euler.y, applied});
  Handler handler = _onRotateHandler;
  handler(this);
}

void RotateHandler::OnPointerUp(const engine::PointerEventData&) {
  // Runs at every release, while the begin callback needs a drag, so a press without a drag
  // completes without having begun.
  Handler handler = _onRotationCompleteHandler;
  handler(this);
  if (NolvexProject::Actor* actor = _actor.Get()) actor->ReduceColliderSize();
}

void RotateHandler::LateUpdate() {
  float rotation = CurrentRotation();
  float turned = DeltaAngle(_currentAngle, rotation);
  // Compares rotations between late steps, so turns made by other code are reported as well as
  // drags. The sign is dropped: 3 degrees either way in a 0.02 second frame gives 3 / (0.02 * 50)
  // = 3.
  if (turned != 0) {
    AngleHandler handler = _onAngleChanged;
    handler(this, std::fabs(turned) / (engine::Time::DeltaTime() * 50));
  }
  // Holds the value read before the callback, so a rotation made inside the callback is reported
  // in the next late step.
  _currentAngle = rotation;
}

// ---- ColliderTransition ----

void ColliderTransition::Describe(engine::TypeBuilder<ColliderTransition>& type) {
  type.Field("ignoreValidate", &ColliderTransition::ignoreValidate)
      .Field("transitionTo", &ColliderTransition::transitionTo)
      .Field("customEventOnEnter", &ColliderTransition::customEventOnEnter)
      .Method("OnEnter", &ColliderTransition::OnEnter);
}

void ColliderTransition::Awake() {
  // Called for its side effect of storing the receiver. Forwarding uses that stored handle, so a
  // later change of transitionTo has no effect on it until ValidateInput runs again, whereas
  // GetRoot follows transitionTo directly.
  ValidateInput(transitionTo.Get());
}

bool ColliderTransition::ValidateInput(engine::Component* component) {
  if (auto* receiver = dynamic_cast<IColliderTransitionReceiver2D*>(component)) {
    _transitionTo = receiver;
    return true;
  }
  return ignoreValidate;
}

engine::Component* ColliderTransition::GetRoot() const {
  engine::Component* link = transitionTo.Get();
  // A loop of links has no root; the bound keeps a looping chain from hanging the caller.
  for (int hops = 0; hops < 4096; ++hops) {
    auto* next = dynamic_cast<ColliderTransition*>(link);
    // A null link fails the cast too, so an open chain returns its null here.
    if (!next) return link;
    link = next->transitionTo.Get();
  }
  return nullptr;
}

void ColliderTransition::OnEnter() {
  customEventOnEnter.Invoke();
}

void ColliderTransition::ReceiveTriggerEnter(engine::Collider2D* other) {
  // The list fires before forwarding, so in a chain the outer link's events precede those of the
  // links behind it. Of the four contact kinds only a trigger enter fires it.
  customEventOnEnter.Invoke();
  if (IColliderTransitionReceiver2D* receiver = _transitionTo.Get()) receiver->ReceiveTriggerEnter(other);
}

void ColliderTransition::ReceiveTriggerExit(engine::Collider2D* other) {
  if (IColliderTransitionReceiver2D* receiver = _transitionTo.Get()) receiver->ReceiveTriggerExit(other);
}

void ColliderTransition::ReceiveCollisionEnter(const engine::Collision2D& collision) {
  if (IColliderTransitionReceiver2D* receiver = _transitionTo.Get()) receiver->ReceiveCollisionEnter(collision);
}

void ColliderTransition::ReceiveCollisionExit(const engine::Collision2D& collision) {
  if (IColliderTransitionReceiver2D* receiver = _transitionTo.Get()) receiver->ReceiveCollisionExit(collision);
}

}  // namespace BriskoGames::NolvexProject

#pragma once
// The touch handlers from which room interaction is built, and the forwarding of 2D contacts.
// Each handler needs an Actor on its object and adds one when the object has none. Pointer
// events reach them through the engine's event system; an object whose collider is disabled
// (Actor::Touchable false) gets none.
#include <functional>

#include "core/action.h"
#include "engine/call_list.h"
#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"

namespace BriskoGames::NolvexProject {

enum class QuattuorDirection { Top = 0, Right = 1, Bottom = 2, Left = 3, Any = 4 };

// Press, release, click and drag callbacks, one slot each. Takes presses, drags and clicks.
class TapHandler : public engine::Component,
                   public engine::IPointerClickHandler,
                   public engine::IPointerUpHandler,
                   public engine::IPointerDownHandler,
                   public engine::IBeginDragHandler,
                   public engine::IEndDragHandler,
                   public engine::IDragHandler {
 public:
  using Handler = std::function<void(TapHandler*)>;

  static void Describe(engine::TypeBuilder<TapHandler>& type);

  void Awake() override;

  NolvexProject::Actor* Actor() const { return _actor.Get(); }
  // The world point of the pointer's raycast hit at the last pointer event.
  engine::Vec3 EventPosition() const { return _eventPosition; }

  // Each replaces its slot; an empty callback throws std::invalid_argument "Handler can't be
  // null" and the slot keeps its callback.
  void OnClick(Handler handler);
  void OnUp(Handler handler);
  void OnDown(Handler handler);
  void OnBeginDrag(Handler handler);
  void OnEndDrag(Handler handler);
  void OnDrag(Handler handler);

  // The click callback alone: no scene list, EventPosition unchanged (auto-solvers press buttons
  // with it).
  void CmdClick();

  // Fired after the click callback.
  engine::CallList customEventOnClick;

 protected:
  void OnPointerClick(const engine::PointerEventData& data) override;
  void OnPointerUp(const engine::PointerEventData& data) override;
  void OnPointerDown(const engine::PointerEventData& data) override;
  void OnBeginDrag(const engine::PointerEventData& data) override;
  void OnEndDrag(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;

 private:
  void Run(Handler slot, const engine::PointerEventData& data);

  engine::Handle<NolvexProject::Actor> _actor;
  engine::Vec3 _eventPosition;
  // Every slot starts with a callback that does nothing, so it is always safe to call.
  Handler _onClickHandler = [](TapHandler*) {};
  Handler _onUpHandler = [](TapHandler*) {};
  Handler _onDownHandler = [](TapHandler*) {};
  Handler _onDragHandler = [](TapHandler*) {};
  Handler _onBeginDragHandler = [](TapHandler*) {};
  Handler _onEndDragHandler = [](TapHandler*) {};
};

// The object follows the finger, held DISTANCE_FROM_FINGER above it. Takes presses and drags.
class DragHandler : public engine::Component,
                    public engine::IPointerDownHandler,
                    public engine::IDragHandler,
                    public engine::IPointerUpHandler {
 public:
  using Handler = std::function<void(DragHandler*)>;

  // World units between the finger and the held object.
  static constexpr float DISTANCE_FROM_FINGER = 0.5f;

  void Awake() override;

  NolvexProject::Actor* Actor() const { return _actor.Get(); }
  engine::Vec3 Position() const;
  // The object's world position at the last press.
  engine::Vec3 PreviousPosition() const { return _previousPosition; }

  // Each adds to its list; every callback added runs, in order. An empty one adds nothing.
  void OnDragBegin(Handler handler) { _onDragBeginHandler.Add(std::move(handler)); }
  void OnDragComplete(Handler handler) { _onDragCompleteHandler.Add(std::move(handler)); }
  void OnDrag(Handler handler) { _onDrag.Add(std::move(handler)); }

 protected:
  void OnPointerDown(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;
  void OnPointerUp(const engine::PointerEventData& data) override;

 private:
  engine::Handle<NolvexProject::Actor> _actor;
  engine::Vec3 _previousPosition;
  HandlerChain<DragHandler*> _onDragCompleteHandler, _onDragBeginHandler, _onDrag;
};

// One four-way swipe per press, once the finger has travelled _distance. Takes presses and drags.
class SwipeHandler : public engine::Component,
                     public engine::IPointerDownHandler,
                     public engine::IPointerUpHandler,
                     public engine::IDragHandler {
 public:
  using Handler = std::function<void(QuattuorDirection)>;

  static constexpr float CIRCLE_FOURTH = 1.5707964f;

  static void Describe(engine::TypeBuilder<SwipeHandler>& type);

  void Awake() override;

  NolvexProject::Actor* Actor() const { return _actor.Get(); }
  // Replaces the slot; an empty callback throws "Handler can't be null".
  void OnSwipe(Handler handler);

 protected:
  void OnPointerDown(const engine::PointerEventData& data) override;
  void OnPointerUp(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;

 private:
  engine::Handle<NolvexProject::Actor> _actor;
  float _distance = 0.2f;
  QuattuorDirection _direction = QuattuorDirection::Top;  // the only direction reported, or Any
  engine::Vec2 _tapPosition;
  bool _swiping = false;  // armed from a press until the first long-enough drag or the release
  Handler _onSwipeHandler = [](QuattuorDirection) {};
};

// The object turns about its pivot with the finger, optionally one way only and within limits.
// Takes presses and drags. Angles are degrees, counterclockwise positive.
class RotateHandler : public engine::Component,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IDragHandler,
                      public engine::IBeginDragHandler {
 public:
  enum class Direction { Any = 0, Clockwise = 1, Counterclockwise = 2 };
  using Handler = std::function<void(RotateHandler*)>;
  using AngleHandler = std::function<void(RotateHandler*, float)>;

  static void Describe(engine::TypeBuilder<RotateHandler>& type);

  void Awake() override;
  void Start() override;
  void LateUpdate() override;

  // Empty until the start step.
  NolvexProject::Actor* Actor() const { return _actor.Get(); }
  // The local z rotation in [0, 360).
  float GetNormalizedAngle() const;

  // Each replaces its slot; an empty callback throws "Handler can't be null".
  void OnRotate(Handler handler);
  void OnRotationComplete(Handler handler);
  void OnRotationBegin(Handler handler);
  // Called after a frame in which the rotation changed, with the turn's speed: degrees per frame
  // time over 50.
  void OnAngleChanged(AngleHandler handler);

  Direction direction = Direction::Any;
  bool limitRotation = false;
  float limitMin = 0;  // signed offsets in degrees from limitZeroAngle
  float limitMax = 0;
  float limitZeroAngle = 0;

 protected:
  void OnPointerDown(const engine::PointerEventData& data) override;
  void OnPointerUp(const engine::PointerEventData& data) override;
  void OnDrag(const engine::PointerEventData& data) override;
  void OnBeginDrag(const engine::PointerEventData& data) override;

 private:
  float FingerAngle(const engine::PointerEventData& data) const;
  float ClampToLimits(float angle) const;
  float CurrentRotation() const;

  engine::Handle<NolvexProject::Actor> _actor;
  float _startAngle = 0;
  float _pointerDownAngle = 0;
  float _previousAngle = 0;  // the last target, for the direction test
  float _currentAngle = 0;   // the rotation seen by the last late step
  Handler _onRotationCompleteHandler = [](RotateHandler*) {};
  Handler _onRotateHandler = [](RotateHandler*) {};
  Handler _onRotationBeginHandler = [](RotateHandler*) {};
  AngleHandler _onAngleChanged = [](RotateHandler*, float) {};
};

// Receives the 2D contacts that a ColliderTransition forwards.
class IColliderTransitionReceiver2D {
 public:
  virtual ~IColliderTransitionReceiver2D() = default;
  virtual void ReceiveTriggerEnter(engine::Collider2D* other) = 0;
  virtual void ReceiveTriggerExit(engine::Collider2D* other) = 0;
  virtual void ReceiveCollisionEnter(const engine::Collision2D& collision) = 0;
  virtual void ReceiveCollisionExit(const engine::Collision2D& collision) = 0;
};

// Forwards the contacts of its object to a receiver; links can be chained, and every link fires
// its own enter list.
class ColliderTransition : public engine::Component,
                           public IColliderTransitionReceiver2D,
                           public engine::IContactListener2D {
 public:
  static void Describe(engine::TypeBuilder<ColliderTransition>& type);

  void Awake() override;

  // Stores the component as the receiver when it is one and returns true; otherwise returns
  // ignoreValidate.
  bool ValidateInput(engine::Component* component);
  // The first component along the transitionTo links that is not a ColliderTransition; null at
  // the end of an open chain (or on a chain that loops).
  engine::Component* GetRoot() const;
  // Fires customEventOnEnter alone.
  void OnEnter();

  void ReceiveTriggerEnter(engine::Collider2D* other) override;
  void ReceiveTriggerExit(engine::Collider2D* other) override;
  void ReceiveCollisionEnter(const engine::Collision2D& collision) override;
  void ReceiveCollisionExit(const engine::Collision2D& collision) override;

  void OnTriggerEnter2D(engine::Collider2D* other) override { ReceiveTriggerEnter(other); }
  void OnTriggerExit2D(engine::Collider2D* other) override { ReceiveTriggerExit(other); }
  void OnCollisionEnter2D(const engine::Collision2D& collision) override { ReceiveCollisionEnter(collision); }
  void OnCollisionExit2D(const engine::Collision2D& collision) override { ReceiveCollisionExit(collision); }

  bool ignoreValidate = false;  // no complaint about a transitionTo that is no receiver
  engine::Handle<engine::Component> transitionTo;
  engine::CallList customEventOnEnter;

 private:
  engine::Handle<IColliderTransitionReceiver2D> _transitionTo;
};

// Makes Actor, the touch handlers, ColliderTransition and their enums known to scene data. Safe to
// call again.
void RegisterTouchTypes();

}  // namespace BriskoGames::NolvexProject

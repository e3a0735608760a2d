#pragma once
// Pointer events to scene objects: what a finger or a mouse button does, turned into calls on the
// components under it.
//
// Each frame the input module (one per event system) reads the engine's InputState, asks the
// raycasters what lies under every pointer, front to back, and sends the events. A component takes
// an event by implementing its interface (IPointerDownHandler and the rest below); it gets the
// event only while it is enabled and its object active.
//
// Routing, with X the front object under the pointer:
//   - a press is sent up from X: it goes to the first object, X or one of its parents, that takes
//     presses; that object is the press target. When none does, the press target is the nearest
//     object at or above X that takes clicks (it gets no press event).
//   - the drags of that press go to the nearest object at or above X that takes drags, else to
//     the nearest one at or above the fallback object (the scene camera, which pans). The drag
//     target gets initialize-potential-drag at the press, begin-drag and the first drag once the
//     pointer is the drag threshold (EventSystemSettings, pixels) away from the press position,
//     then a drag each frame the pointer moves. When the press target is not the drag target,
//     the drag start gives the press target its release at once and rules out the click.
//   - the release goes to the press target, wherever the pointer is.
//   - at the release, C is the nearest object at or above X that takes clicks; when there is
//     none, C is the nearest one at or above the fallback object and the press target becomes the
//     fallback object. The press target is clicked when it is C and the press is still eligible
//     for a click: a click follows a drag only when the dragged object took the press.
//   - then the drag target gets end-drag when the press was dragging.
//   - enter and exit go to each object of the hovered object's parent chain as the pointer
//     crosses them; scroll (mouse wheel) is sent up from X.
// A collider that is disabled is not hit, so its object gets nothing (the physics raycaster).
//
// An exception thrown by a handler is logged and ends that handler only.
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class Engine;
class EventSystem;

// What a raycaster found under a screen point.
struct RaycastResult {
  Handle<SceneObject> object;
  Vec3 worldPosition;  // the pointer's world point on the hit object
  Vec2 screenPosition;
  float distance = 0;  // along the camera's view
  int sortingLayer = 0;
  int sortingOrder = 0;

  SceneObject* Object() const { return object.Get(); }
  explicit operator bool() const { return object.Get() != nullptr; }
};

enum class PointerButton : uint8_t { Left, Right, Middle };

// One pointer: a finger from its press to its release, or a mouse button for the module's life.
// Handlers receive it as the data of every event.
struct PointerEventData {
  // The mouse's left button is touch 0; the other buttons have ids of their own.
  static constexpr int kMouseLeft = 0;
  static constexpr int kMouseRight = -2;
  static constexpr int kMouseMiddle = -3;

  int pointerId = 0;
  PointerButton button = PointerButton::Left;
  Vec2 position;       // screen pixels, origin bottom-left, y up
  Vec2 delta;          // moved since the previous frame
  Vec2 pressPosition;  // where the press began
  Vec2 scrollDelta;
  RaycastResult currentRaycast;  // the front hit under the pointer this frame; empty over nothing
  RaycastResult pressRaycast;    // the front hit at the press
  Handle<SceneObject> pressTarget;
  Handle<SceneObject> lastPressTarget;
  Handle<SceneObject> rawPressObject;  // the object hit at the press, whether it took it or not
  Handle<SceneObject> dragTarget;
  Handle<SceneObject> hovered;
  std::vector<Handle<SceneObject>> hoveredChain;  // the hovered object and the parents entered
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;
  int clickCount = 0;
  double clickTime = 0;  // real time of the last press, seconds

  // The world point of the current raycast hit; (0, 0, 0) over nothing.
  Vec3 WorldPosition() const { return currentRaycast.worldPosition; }
  SceneObject* CurrentObject() const { return currentRaycast.Object(); }
  SceneObject* PressTarget() const { return pressTarget.Get(); }
  SceneObject* DragTarget() const { return dragTarget.Get(); }
  bool IsMoving() const { return delta.x != 0 || delta.y != 0; }
  // A new press target keeps the one before as the last press target.
  void SetPressTarget(SceneObject* target);
};

// ---- handlers ----

class IPointerEnterHandler {
 public:
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(const PointerEventData& data) = 0;
};

class IPointerExitHandler {
 public:
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(const PointerEventData& data) = 0;
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData& data) = 0;
};

class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData& data) = 0;
};

class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData& data) = 0;
};

class IInitializePotentialDragHandler {
 public:
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(const PointerEventData& data) = 0;
};

class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(const PointerEventData& data) = 0;
};

// An object "takes drags" when it carries one of these.
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(const PointerEventData& data) = 0;
};

class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(const PointerEventData& data) = 0;
};

class IScrollHandler {
 public:
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(const PointerEventData& data) = 0;
};

// Sending one event. An object "carries a handler" of H when an enabled component on it, its
// object active, implements H.
class PointerEvents {
 public:
  template <class H>
  using Event = void (H::*)(const PointerEventData&);

  template <class H>
  static bool Carries(const SceneObject* object);
  // The first object from `from` up through its parents that carries H; null when none.
  template <class H>
  static SceneObject* Nearest(SceneObject* from);
  // Every handler of H on the target itself; false when it carries none.
  template <class H>
  static bool Send(SceneObject* target, const PointerEventData& data, Event<H> event);
  // To the nearest object that carries H; returns that object, null when none took it.
  template <class H>
  static SceneObject* SendUp(SceneObject* from, const PointerEventData& data, Event<H> event) {
    SceneObject* taker = Nearest<H>(from);
    if (taker) Send<H>(taker, data, event);
    return taker;
  }

 private:
  static void Failed(const Component* handler, const std::exception_ptr& error);
};

// ---- raycasters ----

// Finds what lies under a screen point for the event system. The scene's PhysicsRaycaster2D
// components answer on their own; other kinds (the UI layer's graphic raycaster) register with
// EventSystem::AddRaycaster while they are enabled.
class IPointerRaycaster {
 public:
  static constexpr int kScenePriority = 0;

  virtual ~IPointerRaycaster() = default;
  // Higher priorities answer first, so an interface drawn over the room takes the pointer.
  virtual int RaycastPriority() const { return kScenePriority; }
  // Among equal priorities, the higher depth (the camera drawn later) answers first.
  virtual float RaycastDepth() const { return 0; }
  // Appends the hits under the point, front to back; nothing while switched off.
  virtual void Raycast(Vec2 screenPoint, std::vector<RaycastResult>& out) = 0;
};

// ---- input module ----

// Turns the engine's InputState into pointer events. Fingers come first; when no finger is down
// the mouse's three buttons are processed, the left one with hover and the wheel. The mouse's
// left button is reported as touch 0, so it follows the finger rules while it is down: its hover
// ends at its release and starts again on the next frame. Nothing is processed while the window
// lacks focus.
class PointerInputModule {
 public:
  explicit PointerInputModule(EventSystem& system) : system_(system) {}
  virtual ~PointerInputModule() = default;
  PointerInputModule(const PointerInputModule&) = delete;
  PointerInputModule& operator=(const PointerInputModule&) = delete;

  virtual void Process();

  // The record of a pointer; null for a finger that is not down.
  const PointerEventData* Pointer(int pointerId) const;

 protected:
  EventSystem& System() const { return system_; }
  // Fills currentRaycast from the event system's raycasters.
  void Raycast(PointerEventData& pointer);
  // Returns whether any finger was down this frame.
  virtual bool ProcessTouches();
  virtual void ProcessMouse();
  virtual void ProcessPress(PointerEventData& pointer, bool finger);
  virtual void ProcessRelease(PointerEventData& pointer, bool finger);
  void ProcessDrag(PointerEventData& pointer);
  // Exits what the pointer no longer hovers and enters what it now does.
  void HoverTo(PointerEventData& pointer, SceneObject* target);

 private:
  struct Entry {
    PointerEventData data;
    bool finger = false;  // a finger's record goes at its release; a mouse button's stays
    bool seen = false;
    bool created = true;
    bool onAd = false;  // pressed on an ad: the game hears nothing of it until its release
  };
  Entry& EntryFor(int pointerId, PointerButton button);

  EventSystem& system_;
  std::map<int, Entry> records_;  // nodes stay put while handlers hold the data
  std::vector<RaycastResult> hits_;
};

// ---- event system ----

// One per engine. It joins the engine's input phase at the start of the first frame it sees, so
// its pass runs after every input hook added before that frame (the window's event pump, scripted
// input, a test's injected input).
class EventSystem {
 public:
  explicit EventSystem(Engine& engine);
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // The event system of an engine, or of the current one; null when none was made.
  static EventSystem* Of(const Engine& engine);
  static EventSystem* Current();

  Engine& GetEngine() const { return engine_; }

  void AddRaycaster(IPointerRaycaster* raycaster);
  void RemoveRaycaster(IPointerRaycaster* raycaster);
  // Every hit under the point, front to back: the first raycaster's hits first (priority, then
  // depth), each raycaster's in its own order.
  void RaycastAll(Vec2 screenPoint, std::vector<RaycastResult>& out);

  // Takes the drags and clicks that nothing under the pointer takes; null for none.
  SceneObject* FallbackObject() const { return fallback_.Get(); }
  void SetFallbackObject(SceneObject* object) { fallback_ = object; }

  PointerInputModule& InputModule() const { return *module_; }
  // Null restores the standard module. Not from inside a handler: the running module would go.
  void SetInputModule(std::unique_ptr<PointerInputModule> module);

  // One pass of the input module; the input phase calls it every frame.
  void Process();

 private:
  void Join();

  Engine& engine_;
  std::unique_ptr<PointerInputModule> module_;
  std::vector<IPointerRaycaster*> raycasters_;
  Handle<SceneObject> fallback_;
  int joinHook_ = 0;
  int inputHook_ = 0;
};

// ---- templates ----

template <class H>
bool PointerEvents::Carries(const SceneObject* object) {
  if (!object || !object->ActiveInHierarchy()) return false;
  for (H* h : object->GetComponents<H>()) {
    if (auto* c = dynamic_cast<const Component*>(h); c && c->Enabled()) return true;
  }
  return false;
}

template <class H>
SceneObject* PointerEvents::Nearest(SceneObject* from) {
  for (SceneObject* o = from; o; o = o->Parent()) {
    if (Carries<H>(o)) return o;
  }
  return nullptr;
}

template <class H>
bool PointerEvents::Send(SceneObject* target, const PointerEventData& data, Event<H> event) {
  if (!target || !target->ActiveInHierarchy()) return false;
  // Handlers may add, remove or disable components; the ones present now get the event, each
  // while it is still enabled.
  std::vector<Handle<H>> handlers;
  for (H* h : target->GetComponents<H>()) handlers.emplace_back(h);
  bool sent = false;
  for (const Handle<H>& handle : handlers) {
    H* h = handle.Get();
    auto* c = dynamic_cast<Component*>(h);
    if (!c || !c->IsActiveAndEnabled()) continue;
    sent = true;
    try {
      (h->*event)(data);
    } catch (...) {
      Failed(c, std::current_exception());
    }
  }
  return sent;
}

}  // namespace engine

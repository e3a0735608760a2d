#include <algorithm>

#include "engine/ads_sdk.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/event_system_settings.h"
#include "engine/input.h"

namespace engine {
namespace {

// Two presses on the same target closer than this count as a double click.
constexpr double kMultiClickSeconds = 0.3;

bool Contains(const std::vector<Handle<SceneObject>>& chain, const Handle<SceneObject>& object) {
  return std::find(chain.begin(), chain.end(), object) != chain.end();
}

// An ad is drawn over the game and takes what lands on it, as a phone's ad view does.
bool UnderAd(Vec2 screenPoint) {
  const AdsSdk* ads = AdsSdk::Current();
  return ads && ads->TakesPoint(screenPoint);
}

}  // namespace

const PointerEventData* PointerInputModule::Pointer(int pointerId) const {
  auto it = records_.find(pointerId);
  return it == records_.end() ? nullptr : &it->second.data;
}

PointerInputModule::Entry& PointerInputModule::EntryFor(int pointerId, PointerButton button) {
  auto [it, inserted] = records_.try_emplace(pointerId);
  Entry& e = it->second;
  e.created = inserted;
  if (inserted) e.data.pointerId = pointerId;
  e.data.button = button;
  return e;
}

void PointerInputModule::Process() {
  const InputState& input = system_.GetEngine().Input();
  // A desktop window without focus hears nothing meant for the game; a press in progress simply
  // waits for the focus to return.
  if (!input.Focused()) return;
  if (!ProcessTouches() && input.MousePresent()) ProcessMouse();
}

void PointerInputModule::Raycast(PointerEventData& pointer) {
  hits_.clear();
  if (!UnderAd(pointer.position)) system_.RaycastAll(pointer.position, hits_);
  auto first = std::find_if(hits_.begin(), hits_.end(), [](const RaycastResult& r) { return bool(r); });
  pointer.currentRaycast = first == hits_.end() ? RaycastResult{} : *first;
  pointer.currentRaycast.screenPosition = pointer.position;
}

bool PointerInputModule::ProcessTouches() {
  const InputState& input = system_.GetEngine().Input();
  for (auto& [id, e] : records_) e.seen = false;
  const int count = input.TouchCount();
  for (int i = 0; i < count; ++i) {
    Touch touch = input.GetTouch(i);
    Entry& e = EntryFor(touch.fingerId, PointerButton::Left);
    // A finger first seen mid-touch (the focus came back, or the module was just made) starts
    // its press now.
    bool pressed = touch.phase == TouchPhase::Began || !e.finger;
    bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
    e.finger = true;
    e.seen = true;
    if (pressed) e.onAd = UnderAd(touch.position);
    if (e.onAd) {
      if (released) records_.erase(touch.fingerId);
      continue;
    }
    PointerEventData& p = e.data;
    p.delta = pressed ? Vec2{} : touch.position - p.position;
    p.position = touch.position;
    p.scrollDelta = {};
    // A finger held still sees what it saw.
    if (pressed || released || p.delta != Vec2{}) Raycast(p);
    if (pressed) ProcessPress(p, true);
    if (released) {
      ProcessRelease(p, true);
      records_.erase(touch.fingerId);
      continue;
    }
    HoverTo(p, p.CurrentObject());
    ProcessDrag(p);
  }
  // A finger that went away without an end (pressed and lifted within one frame) is released
  // where it was last seen.
  for (auto it = records_.begin(); it != records_.end();) {
    Entry& e = it->second;
    if (!e.finger || e.seen) {
      ++it;
      continue;
    }
    if (e.onAd) {
      it = records_.erase(it);
      continue;
    }
    e.data.delta = {};
    Raycast(e.data);
    ProcessRelease(e.data, true);
    it = records_.erase(it);
  }
  return count > 0;
}

void PointerInputModule::ProcessMouse() {
  const InputState& input = system_.GetEngine().Input();
  struct Button {
    int id;
    PointerButton button;
    int index;
  };
  static constexpr Button kButtons[] = {
      {PointerEventData::kMouseLeft, PointerButton::Left, 0},
      {PointerEventData::kMouseRight, PointerButton::Right, 1},
      {PointerEventData::kMouseMiddle, PointerButton::Middle, 2},
  };
  const Vec2 position = input.MousePosition();
  // A mouse that neither moves, scrolls nor changes a button sees what it saw.
  bool changed = input.MouseScrollDelta() != Vec2{};
  for (const Button& b : kButtons)
    changed = changed || input.GetMouseButtonDown(b.index) || input.GetMouseButtonUp(b.index);
  PointerEventData* left = nullptr;
  for (const Button& b : kButtons) {
    Entry& e = EntryFor(b.id, b.button);
    e.finger = false;
    PointerEventData& p = e.data;
    p.delta = e.created ? Vec2{} : position - p.position;
    p.position = position;
    p.scrollDelta = b.index == 0 ? input.MouseScrollDelta() : Vec2{};
    // One mouse, one point: the buttons share the left button's raycast.
    if (!left) {
      if (changed || e.created || p.delta != Vec2{}) Raycast(p);
      left = &p;
    } else {
      p.currentRaycast = left->currentRaycast;
    }
  }
  for (const Button& b : kButtons) {
    Entry& e = records_.at(b.id);
    PointerEventData& p = e.data;
    if (input.GetMouseButtonDown(b.index)) {
      e.onAd = UnderAd(position);
      if (!e.onAd) ProcessPress(p, false);
    }
    if (input.GetMouseButtonUp(b.index)) {
      if (!e.onAd) ProcessRelease(p, false);
      e.onAd = false;
    }
    if (b.index == 0) HoverTo(p, p.CurrentObject());
    if (!e.onAd) ProcessDrag(p);
  }
  if (Vec2::Dot(left->scrollDelta, left->scrollDelta) > 0) {
    PointerEvents::SendUp<IScrollHandler>(left->CurrentObject(), *left, &IScrollHandler::OnScroll);
  }
}

void PointerInputModule::ProcessPress(PointerEventData& p, bool finger) {
  SceneObject* over = p.CurrentObject();
  p.eligibleForClick = true;
  p.delta = {};
  p.dragging = false;
  p.useDragThreshold = true;
  p.pressPosition = p.position;
  p.pressRaycast = p.currentRaycast;
  if (finger) HoverTo(p, over);

  SceneObject* target = PointerEvents::SendUp<IPointerDownHandler>(over, p, &IPointerDownHandler::OnPointerDown);
  // An object that takes clicks but not presses still owns the press, so that it can be clicked.
  if (!target) target = PointerEvents::Nearest<IPointerClickHandler>(over);

  const double now = system_.GetEngine().Clock().realtimeSinceStartup;
  if (Handle<SceneObject>(target) == p.lastPressTarget) {
    p.clickCount = now - p.clickTime < kMultiClickSeconds ? p.clickCount + 1 : 1;
  } else {
    p.clickCount = 1;
  }
  p.SetPressTarget(target);
  p.rawPressObject = over;
  p.clickTime = now;

  SceneObject* drag = PointerEvents::Nearest<IDragHandler>(over);
  if (!drag) drag = PointerEvents::Nearest<IDragHandler>(system_.FallbackObject());
  p.dragTarget = drag;
  if (drag) {
    PointerEvents::Send<IInitializePotentialDragHandler>(drag, p,
                                                         &IInitializePotentialDragHandler::OnInitializePotentialDrag);
  }
}

void PointerInputModule::ProcessRelease(PointerEventData& p, bool finger) {
  SceneObject* over = p.CurrentObject();
  PointerEvents::Send<IPointerUpHandler>(p.PressTarget(), p, &IPointerUpHandler::OnPointerUp);

  SceneObject* clickable = PointerEvents::Nearest<IPointerClickHandler>(over);
  if (!clickable) {
    // Released over nothing that takes clicks: the fallback object is the one to click, and
    // only when it carries the click handler itself.
    SceneObject* fallback = system_.FallbackObject();
    clickable = PointerEvents::Nearest<IPointerClickHandler>(fallback);
    p.SetPressTarget(fallback);
  }
  if (p.eligibleForClick && p.pressTarget == Handle<SceneObject>(clickable)) {
    PointerEvents::Send<IPointerClickHandler>(p.PressTarget(), p, &IPointerClickHandler::OnPointerClick);
  }
  p.eligibleForClick = false;
  p.SetPressTarget(nullptr);
  p.rawPressObject.Reset();

  if (p.dragging && p.DragTarget()) {
    PointerEvents::Send<IEndDragHandler>(p.DragTarget(), p, &IEndDragHandler::OnEndDrag);
  }
  p.dragging = false;
  p.dragTarget.Reset();
  // A lifted finger hovers nothing; the mouse goes on hovering what is under it.
  if (finger) HoverTo(p, nullptr);
}

void PointerInputModule::ProcessDrag(PointerEventData& p) {
  if (!p.IsMoving() || !p.DragTarget()) return;
  if (!p.dragging) {
    const float threshold = static_cast<float>(EventSystemSettings::DragThreshold());
    Vec2 moved = p.position - p.pressPosition;
    if (p.useDragThreshold && Vec2::Dot(moved, moved) < threshold * threshold) return;
    PointerEvents::Send<IBeginDragHandler>(p.DragTarget(), p, &IBeginDragHandler::OnBeginDrag);
    p.dragging = true;
  }
  // A press target that does not take the drag is done with this press: it is released now and
  // will not be clicked.
  if (p.pressTarget != p.dragTarget) {
    PointerEvents::Send<IPointerUpHandler>(p.PressTarget(), p, &IPointerUpHandler::OnPointerUp);
    p.eligibleForClick = false;
    p.SetPressTarget(nullptr);
    p.rawPressObject.Reset();
  }
  PointerEvents::Send<IDragHandler>(p.DragTarget(), p, &IDragHandler::OnDrag);
}

void PointerInputModule::HoverTo(PointerEventData& p, SceneObject* target) {
  Handle<SceneObject> next(target);
  if (next == p.hovered) return;
  std::vector<Handle<SceneObject>> chain;
  for (SceneObject* o = target; o && o->Parent(); o = o->Parent()) chain.emplace_back(o);  // the root is no target
  std::vector<Handle<SceneObject>> old = std::move(p.hoveredChain);
  p.hoveredChain.clear();
  for (const auto& h : old) {
    if (!Contains(chain, h)) PointerEvents::Send<IPointerExitHandler>(h.Get(), p, &IPointerExitHandler::OnPointerExit);
  }
  p.hovered = next;
  p.hoveredChain = chain;
  for (const auto& h : chain) {
    if (!Contains(old, h)) PointerEvents::Send<IPointerEnterHandler>(h.Get(), p, &IPointerEnterHandler::OnPointerEnter);
  }
}

}  // namespace engine

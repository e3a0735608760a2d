/*
 * Ties the UI to the engine's frame and to the renderers. In the LateUpdate phase, Update fits the
 * root canvases to the screen and runs the queued rebuilds. Later, the overlay that Attach adds to
 * a renderer calls Draw, which sorts the canvases and draws their graphics and particles.
 * updatedFrame_ links the two, telling Draw whether a full update is still due. The constructor
 * also lets Probes find UI objects and read their text, and the destructor takes these
 * registrations back.
 */
#include "engine/ui.h"

#include <algorithm>
#include <exception>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/probes.h"
#include "engine/renderer.h"
#include "engine/ui_canvas.h"
#include "engine/ui_graphic.h"
#include "engine/ui_mask.h"
#include "engine/ui_raycaster.h"
#include "engine/ui_text.h"

namespace engine {
namespace {

std::vector<std::pair<Engine*, UiSystem*>>& Systems() {
  static std::vector<std::pair<Engine*, UiSystem*>> systems;
  return systems;
}

std::optional<Vec2> LocateUi(const SceneObject& object) {
  RectTransform* rt = object.GetComponent<RectTransform>();
  if (!rt || !object.ActiveInHierarchy() || !Canvas::Of(&object)) return std::nullopt;
  // Corners 0 and 2 are taken as opposite ones, so their average is the centre: (10, 20) and (50,
  // 40) give (30, 30).
  std::array<Vec3, 4> c = rt->WorldCorners();
  // Overlay canvases are drawn in screen pixels: the world point is the screen point.
  return Vec2{(c[0].x + c[2].x) * 0.5f, (c[0].y + c[2].y) * 0.5f};
}

// The object's own text wins over one found below it, so an object whose label is a child reports
// that label.
std::optional<std::string> ReadUiText(const SceneObject& object) {
  if (UiText* own = object.GetComponent<UiText>()) return own->Text();
  if (UiText* below = object.GetComponentInChildren<UiText>()) return below->Text();
  return std::nullopt;
}

void DrawParticles(Renderer& renderer, ParticleSystem& particles, float alpha) {
  std::optional<Rect> clip = MaskUtilities::ClipOnScreen(particles.Owner());
  if (clip) renderer.PushClipRect(*clip);
  try {
    particles.DrawInCanvas(renderer, alpha);
  } catch (...) {
    // The exception ends here so that the clip rectangle pushed above is popped again and doesn't
    // affect later drawing.
    Log::Exception("drawing " + Scene::Describe(&particles), std::current_exception());
  }
  if (clip) renderer.PopClipRect();
}

}  // namespace

UiSystem::UiSystem(Engine& engine) : engine_(engine), alive_(std::make_shared<UiSystem*>(this)) {
  Systems().emplace_back(&engine_, this);
  hook_ = engine_.AddHook(FramePhase::LateUpdate, [this] { Update(); });
  Probes::RegisterLocator("ui", LocateUi);
  Probes::RegisterTextReader("ui", ReadUiText);
}

UiSystem::~UiSystem() {
  // The hook captures this, so it has to be removed before the object goes.
  engine_.RemoveHook(hook_);
  Probes::UnregisterLocator("ui");
  Probes::UnregisterTextReader("ui");
  std::erase_if(Systems(), [this](const auto& e) { return e.second == this; });
  // Overlay passes left on renderers see the token expire and do nothing.
}

UiSystem* UiSystem::Current() {
  Engine* e = Engine::Current();
  for (auto& [engine, system] : Systems()) {
    if (engine == e) return system;
  }
  return nullptr;
}

void UiSystem::Attach(Renderer& renderer) {
  std::weak_ptr<UiSystem*> token = alive_;
  int id = renderer.AddOverlay([token](Renderer& r) {
    if (auto self = token.lock()) (*self)->Draw(r);
  });
  overlays_.emplace_back(&renderer, id);
}

// Removes each overlay this renderer was given, in case it was attached more than once.
void UiSystem::Detach(Renderer& renderer) {
  for (auto it = overlays_.begin(); it != overlays_.end();) {
    if (it->first == &renderer) {
      renderer.RemoveOverlay(it->second);
      it = overlays_.erase(it);
    } else {
      ++it;
    }
  }
}

void UiSystem::Update() {
  updatedFrame_ = engine_.Clock().frameCount;
  if (EventSystem* events = EventSystem::Of(engine_)) GraphicRaycaster::JoinAll(*events);
  const int w = engine_.ScreenWidth(), h = engine_.ScreenHeight();
  for (Canvas* canvas : Canvas::ActiveCanvases(engine_.GetScene())) {
    if (!canvas->IsRootCanvas()) continue;
    Scene::Guarded("fitting a canvas to the screen", [&] {
      // The scaler goes first because FitScreen divides the screen size by the scale factor. The
      // FitScreen call that follows serves canvases without an active scaler and returns early if
      // the size is already fitted.
      if (CanvasScaler* scaler = canvas->GetComponent<CanvasScaler>(); scaler && scaler->IsActiveAndEnabled()) {
        scaler->Apply(w, h);
      }
      canvas->FitScreen(w, h);
      canvas->GetRectTransform()->SyncTree();
    });
  }
  // Runs after the canvases are fitted, so the rebuilds work from the new sizes.
  CanvasUpdateRegistry::Instance().PerformUpdate();
}

void UiSystem::Draw(Renderer& renderer) {
  // Changes made after this frame's update (or a drawing between frames) are built now.
  if (updatedFrame_ != engine_.Clock().frameCount) {
    Update();
  } else {
    CanvasUpdateRegistry::Instance().PerformUpdate();
  }
  struct Batch {
    Canvas* canvas;
    int order;
  };
  // A nested canvas without its own sorting gets no batch here. With roots A (order 5), B (0) and
  // C (0) in hierarchy order, the drawing order is B, C, A, which leaves A on top.
  std::vector<Batch> batches;
  for (Canvas* canvas : Canvas::ActiveCanvases(engine_.GetScene())) {
    if (canvas->IsRootCanvas() || canvas->OverrideSorting())
      batches.push_back({canvas, canvas->EffectiveSortingOrder()});
  }
  // ActiveCanvases is in hierarchy order already; a stable sort keeps it among equal orders.
  std::stable_sort(batches.begin(), batches.end(), [](const Batch& a, const Batch& b) { return a.order < b.order; });
  drawn_ = 0;
  std::vector<GraphicDrawItem> items;
  for (const Batch& batch : batches) {
    CollectCanvasDrawItems(*batch.canvas, items);
    // Depth restarts for each batch and counts graphics, not particles. A graphic that throws
    // still uses up a depth but isn't counted in drawn_.
    int depth = 0;
    for (const GraphicDrawItem& item : items) {
      if (item.particles) {
        DrawParticles(renderer, *item.particles, item.alpha);
        continue;
      }
      item.graphic->SetDepth(depth++);
      try {
        item.graphic->Draw(renderer, item.alpha);
        ++drawn_;
      } catch (...) {
        Log::Exception("drawing " + Scene::Describe(item.graphic), std::current_exception());
      }
    }
  }
}

}  // namespace engine

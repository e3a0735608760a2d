/*
 * Keeps the mesh and material of UI elements up to date, masks them and draws them. Changes only
 * set dirty flags and register the graphic with CanvasUpdateRegistry; the PreRender phase of
 * Rebuild then refills the mesh and picks the material, both held by the canvas renderer, which
 * Draw reads later. Maskable graphics add a clip rectangle, culling and reference-counted stencil
 * materials from one shared list. The collecting functions at the end flatten a canvas hierarchy
 * into a list of items, each with the alpha gathered from the groups above it.
 */
#include "engine/ui_graphic.h"

#include <algorithm>
#include <tuple>

#include "engine/object.h"
#include "engine/particles.h"
#include "engine/renderer.h"
#include "engine/ui_layout.h"
#include "engine/ui_mask.h"

namespace engine {
namespace {

// An absent rectangle means no limit, so the other one passes through unchanged. Rectangles that
// don't meet give a size of zero, not a negative one: spans 0 to 10 and 20 to 30 give x0 = 20, x1
// = 10 and width 0, which clips everything.
std::optional<Rect> Intersect(std::optional<Rect> a, std::optional<Rect> b) {
  if (!a) return b;
  if (!b) return a;
  float x0 = std::max(a->x, b->x), y0 = std::max(a->y, b->y);
  float x1 = std::min(a->x + a->width, b->x + b->width), y1 = std::min(a->y + a->height, b->y + b->height);
  return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The result is the upright box around the four moved corners, so under rotation it is larger than
// the rectangle: a 10 by 10 square turned by 45 degrees gives about 14.1 by 14.1.
Rect Bounds(const Affine2& m, Rect r) {
  Vec2 c[4] = {m.Apply({r.x, r.y}), m.Apply({r.x, r.y + r.height}), m.Apply({r.x + r.width, r.y + r.height}),
               m.Apply({r.x + r.width, r.y})};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (const Vec2& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Base and state together are the key; the material is the copy handed out for them. The count is
// the number of Add calls not yet matched by a Remove.
struct StencilEntry {
  std::shared_ptr<UiMaterial> base;
  StencilState state;
  std::shared_ptr<UiMaterial> material;
  int count = 0;
};

std::vector<StencilEntry>& StencilEntries() {
  static std::vector<StencilEntry> entries;
  return entries;
}

}  // namespace

// ---- materials ----

float UiMaterial::GetFloat(const std::string& property, float fallback) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? fallback : it->second;
}

const std::shared_ptr<UiMaterial>& UiMaterial::Default() {
  static const std::shared_ptr<UiMaterial> material = std::make_shared<UiMaterial>("Default UI Material");
  return material;
}

// Equal requests share one material, so each call that returns an entry's material needs a
// matching Remove. When the base itself is returned, nothing is counted.
std::shared_ptr<UiMaterial> StencilMaterial::Add(const std::shared_ptr<UiMaterial>& base, int stencilId, StencilOp op,
                                                 StencilCompare compare, int colorWriteMask, int readMask,
                                                 int writeMask) {
  if (!base) return base;
  // Without a stencil reference there is nothing to test or write: the base is drawn as it is.
  if (stencilId <= 0 && colorWriteMask == 15) return base;
  StencilState state{stencilId, op, compare, readMask, writeMask, colorWriteMask};
  for (StencilEntry& e : StencilEntries()) {
    if (e.base == base && e.state == state) {
      ++e.count;
      return e.material;
    }
  }
  // The stencil state is set on a copy, which leaves the base usable by graphics outside the mask.
  auto material = std::make_shared<UiMaterial>(*base);
  material->SetStencil(state);
  StencilEntries().push_back({base, state, material, 1});
  return material;
}

// The search goes by the material that Add returned, not by its base. A material without an entry
// is ignored, so callers may pass back whatever they hold.
void StencilMaterial::Remove(const std::shared_ptr<UiMaterial>& material) {
  if (!material) return;
  auto& entries = StencilEntries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->material != material) continue;
    // Erasing makes the iterator invalid, so the loop must be left right after it. Holders of the
    // shared pointer keep the material alive.
    if (--it->count <= 0) entries.erase(it);
    return;
  }
}

// Entries go whatever their counts. Materials already handed out live on with their holders, and a
// later Remove for them finds nothing.
void StencilMaterial::ClearAll() {
  StencilEntries().clear();
}

std::size_t StencilMaterial::Count() {
  return StencilEntries().size();
}

// ---- mesh ----

void MeshBuilder::AddQuad(const UiVertex& v0, const UiVertex& v1, const UiVertex& v2, const UiVertex& v3) {
  // The start is read before the vertices go in, because the indices count from the first new one.
  // With 8 vertices present, the triangles are 8, 9, 10 and 10, 11, 8.
  int start = CurrentVertCount();
  vertices_.insert(vertices_.end(), {v0, v1, v2, v3});
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

// The corners run lower left, upper left, upper right, lower right. The image fill code relies on
// the same order.
void MeshBuilder::AddRect(Vec2 min, Vec2 max, Color color, Vec2 uvMin, Vec2 uvMax) {
  AddQuad({{min.x, min.y, 0}, color, {uvMin.x, uvMin.y}}, {{min.x, max.y, 0}, color, {uvMin.x, uvMax.y}},
          {{max.x, max.y, 0}, color, {uvMax.x, uvMax.y}}, {{max.x, min.y, 0}, color, {uvMax.x, uvMin.y}});
}

// ---- Graphic ----

void Graphic::SetColor(Color color) {
  if (color == color_) return;
  color_ = color;
  SetVerticesDirty();
}

std::shared_ptr<UiMaterial> Graphic::Material() const {
  return material_ ? material_ : DefaultMaterial();
}

void Graphic::SetMaterial(std::shared_ptr<UiMaterial> material) {
  if (material == material_) return;
  material_ = std::move(material);
  SetMaterialDirty();
}

// The modifiers form a chain: each receives what the previous one returned, so their order
// matters.
std::shared_ptr<UiMaterial> Graphic::MaterialForRendering() const {
  std::shared_ptr<UiMaterial> m = Material();
  for (IMaterialModifier* modifier : Owner()->GetComponents<IMaterialModifier>()) m = modifier->GetModifiedMaterial(m);
  return m;
}

Texture* Graphic::MainTexture(Renderer& /*renderer*/) const {
  return nullptr;
}

void Graphic::SetAllDirty() {
  SetLayoutDirty();
  SetVerticesDirty();
  SetMaterialDirty();
}

// A request from an inactive graphic is dropped, here and in the two methods below. Nothing is
// lost, since OnEnable marks everything dirty again.
void Graphic::SetLayoutDirty() {
  if (!IsActive()) return;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
  onDirtyLayout_.Invoke();
}

void Graphic::SetVerticesDirty() {
  if (!IsActive()) return;
  verticesDirty_ = true;
  CanvasUpdateRegistry::RegisterForGraphicRebuild(this);
  onDirtyVertices_.Invoke();
}

void Graphic::SetMaterialDirty() {
  if (!IsActive()) return;
  materialDirty_ = true;
  CanvasUpdateRegistry::RegisterForGraphicRebuild(this);
  onDirtyMaterial_.Invoke();
}

Rect Graphic::GetPixelAdjustedRect() const {
  return GetRectTransform()->GetRect();
}

// Climbs from the owner towards the root, and a single filter that refuses the point is enough to
// fail. The graphic's own rectangle isn't tested here.
bool Graphic::Raycast(Vec2 screen, const Camera* camera) const {
  if (!IsActiveAndEnabled()) return false;
  bool ignoreParentGroups = false;
  for (const SceneObject* o = Owner(); o; o = o->Parent()) {
    bool stop = false;
    for (std::size_t i = 0; i < o->ComponentCount(); ++i) {
      Component* c = o->ComponentAt(i);
      if (auto* canvas = dynamic_cast<Canvas*>(c); canvas && canvas->Enabled() && canvas->OverrideSorting())
        stop = true;
      auto* filter = dynamic_cast<ICanvasRaycastFilter*>(c);
      if (!filter) continue;
      if (auto* group = dynamic_cast<CanvasGroup*>(c)) {
        // The flag is tested before it is set, so the group that ignores its parents is still
        // asked itself. Groups above it are skipped, while filters of other kinds go on being
        // asked.
        if (!group->Enabled() || ignoreParentGroups) continue;
        if (group->IgnoreParentGroups()) ignoreParentGroups = true;
      }
      if (!filter->IsRaycastLocationValid(screen, camera)) return false;
    }
    // Leaving only after the inner loop lets the remaining filters on the canvas object have their
    // say, wherever the canvas stands among the components.
    if (stop) break;
  }
  return true;
}

// A culled graphic keeps its dirty flags and is left alone; OnCullingChanged registers it again
// once it becomes visible.
void Graphic::Rebuild(CanvasUpdate phase) {
  if (canvasRenderer_.Cull() || phase != CanvasUpdate::PreRender) return;
  if (verticesDirty_) {
    // Clearing the flag first keeps a new request made during the update; clearing it afterwards
    // would wipe that request out.
    verticesDirty_ = false;
    UpdateGeometry();
  }
  if (materialDirty_) {
    materialDirty_ = false;
    UpdateMaterial();
  }
}

// Does the same work at once, whatever the phase or the cull state. A registration that is still
// pending does no harm, because Rebuild then finds both flags clear.
void Graphic::RebuildNow() {
  if (verticesDirty_) {
    verticesDirty_ = false;
    UpdateGeometry();
  }
  if (materialDirty_) {
    materialDirty_ = false;
    UpdateMaterial();
  }
}

// The old mesh is cleared even when a negative size stops it from being refilled. It then stays
// empty and Draw has nothing to show.
void Graphic::UpdateGeometry() {
  MeshBuilder& mesh = canvasRenderer_.Mesh();
  mesh.Clear();
  Rect r = GetRectTransform()->GetRect();
  if (r.width >= 0 && r.height >= 0) OnPopulateMesh(mesh);
}

void Graphic::UpdateMaterial() {
  canvasRenderer_.SetMaterial(MaterialForRendering());
}

void Graphic::OnPopulateMesh(MeshBuilder& mesh) {
  Rect r = GetPixelAdjustedRect();
  mesh.AddRect({r.x, r.y}, {r.x + r.width, r.y + r.height}, color_, {0, 0}, {1, 1});
}

void Graphic::OnCullingChanged() {
  if (!canvasRenderer_.Cull() && (verticesDirty_ || materialDirty_))
    CanvasUpdateRegistry::RegisterForGraphicRebuild(this);
}

// No value means that drawing isn't clipped at all. The clip rectangle is kept in the root
// canvas's space, so it is carried into world space first; a rotated canvas gets the upright box
// around it.
std::optional<Rect> Graphic::ScreenClip() const {
  std::optional<Rect> clip;
  if (canvasRenderer_.HasRectClipping()) {
    Canvas* canvas = GetCanvas();
    Canvas* root = canvas ? canvas->RootCanvas() : nullptr;
    Affine2 m = root ? root->Owner()->LocalToWorld() : Affine2{};
    clip = Bounds(m, canvasRenderer_.ClipRect());
  }
  const auto& material = canvasRenderer_.Material();
  // A stencil test is carried out as a further clip rectangle, which can only narrow the one found
  // so far.
  if (material && material->Stencil().Tests()) clip = Intersect(clip, MaskUtilities::StencilClipOnScreen(Owner()));
  return clip;
}

void Graphic::DrawVertices(Renderer& renderer, Texture* texture, const std::vector<UiVertex>& vertices,
                           const std::vector<int>& indices, float alpha) const {
  if (vertices.empty() || indices.empty()) return;
  // The buffer keeps its capacity between calls to save allocations. All graphics share it, so two
  // threads must not draw at the same time.
  static std::vector<engine::Vertex> placed;
  placed.resize(vertices.size());
  Affine2 m = Owner()->LocalToWorld();
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const UiVertex& v = vertices[i];
    Color c = v.color;
    c.a *= alpha;
    // Mesh v counts from the bottom, while the renderer gets it from the top: 0.25 becomes 0.75.
    // Alpha is applied to a copy of the colour, so the stored mesh can be drawn again with another
    // alpha.
    placed[i] = engine::Vertex{m.Apply(v.position.xy()), c, {v.uv.x, 1.0f - v.uv.y}};
  }
  renderer.DrawMesh(texture, placed, indices);
}

void Graphic::Draw(Renderer& renderer, float alpha) {
  if (canvasRenderer_.Cull()) return;
  const auto& material = canvasRenderer_.Material();
  // With no colour channel to write, the graphic only serves as a mask shape and leaves nothing on
  // screen.
  if (material && material->Stencil().colorWriteMask == 0) return;
  const MeshBuilder& mesh = canvasRenderer_.Mesh();
  if (mesh.Vertices().empty()) return;
  std::optional<Rect> clip = ScreenClip();
  if (clip) renderer.PushClipRect(*clip);
  DrawVertices(renderer, MainTexture(renderer), mesh.Vertices(), mesh.Indices(), alpha);
  if (clip) renderer.PopClipRect();
}

void Graphic::OnEnable() {
  depth_ = -1;
  SetAllDirty();
}

// The renderer has been cleared, so the geometry must be built anew. The flag is set directly
// because SetVerticesDirty would either register the graphic again or, when inactive, do nothing.
// The layout request bypasses SetLayoutDirty for the same reason.
void Graphic::OnDisable() {
  CanvasUpdateRegistry::UnregisterForGraphicRebuild(this);
  canvasRenderer_.Clear();
  verticesDirty_ = true;
  depth_ = -1;
  LayoutRebuilder::MarkLayoutForRebuild(GetRectTransform());
}

// The registry was given a plain pointer to this graphic, so the entry has to go before the object
// does.
void Graphic::OnDestroy() {
  CanvasUpdateRegistry::UnregisterForRebuild(this);
}

void Graphic::OnRectTransformDimensionsChange() {
  if (!Owner()->ActiveInHierarchy()) return;
  SetVerticesDirty();
  // Layout sets sizes while it runs; asking it again from here would never settle.
  if (!CanvasUpdateRegistry::IsRebuildingLayout()) SetLayoutDirty();
}

void Graphic::OnTransformParentChanged() {
  SetAllDirty();
}

// ---- MaskableGraphic ----

void MaskableGraphic::SetMaskable(bool value) {
  if (value == maskable_) return;
  maskable_ = value;
  shouldRecalculateStencil_ = true;
  UpdateClipParent();
  SetMaterialDirty();
}

RectMask* MaskableGraphic::ParentMask() const {
  return parentMask_.Get();
}

// The stencil depth is cached until something sets the recalculation flag, as finding it means
// searching the hierarchy.
std::shared_ptr<UiMaterial> MaskableGraphic::GetModifiedMaterial(std::shared_ptr<UiMaterial> base) {
  std::shared_ptr<UiMaterial> toUse = base;
  if (shouldRecalculateStencil_) {
    stencilValue_ =
        maskable_ ? MaskUtilities::GetStencilDepth(Owner(), MaskUtilities::FindRootSortOverrideCanvas(Owner())) : 0;
    shouldRecalculateStencil_ = false;
  }
  // A mask on this object makes the stencil material itself.
  Mask* mask = GetComponent<Mask>();
  if (stencilValue_ > 0 && !(mask && mask->IsActive())) {
    // Each level of depth takes one low bit: depth 3 gives (1 << 3) - 1 = 7, and the Equal test
    // passes where all three bits are set. Keep and a write mask of 0 leave the stencil untouched.
    int bits = (1 << stencilValue_) - 1;
    // The new material is taken before the old one is released. If both are the same entry, its
    // count goes from 1 to 2 and back, instead of reaching 0 and forcing a new copy.
    auto maskMaterial = StencilMaterial::Add(toUse, bits, StencilOp::Keep, StencilCompare::Equal, 15, bits, 0);
    StencilMaterial::Remove(maskMaterial_);
    maskMaterial_ = maskMaterial;
    toUse = maskMaterial_;
  }
  return toUse;
}

// The corners are brought into the root canvas's space because Cull compares them with a clip
// rectangle given there. Without a canvas they stay in world space.
Rect MaskableGraphic::RootCanvasRect() const {
  std::array<Vec3, 4> corners = GetRectTransform()->WorldCorners();
  if (Canvas* canvas = GetCanvas()) {
    Affine2 m = canvas->RootCanvas()->Owner()->WorldToLocal();
    for (Vec3& c : corners) c = Vec3(m.Apply(c.xy()));
  }
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const Vec3& c : corners) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void MaskableGraphic::Cull(Rect clipRect, bool validRect) {
  UpdateCull(!validRect || !RectsOverlap(clipRect, RootCanvasRect()));
}

// The renderer's state must change before OnCullingChanged, which reads it to decide whether to
// register for a rebuild. Listeners hear only of real changes.
void MaskableGraphic::UpdateCull(bool cull) {
  if (GetCanvasRenderer().Cull() == cull) return;
  GetCanvasRenderer().SetCull(cull);
  onCullStateChanged_.Invoke(cull);
  OnCullingChanged();
}

void MaskableGraphic::SetClipRect(Rect clipRect, bool validRect) {
  if (validRect) {
    GetCanvasRenderer().EnableRectClipping(clipRect);
  } else {
    GetCanvasRenderer().DisableRectClipping();
  }
}

// Gives back this graphic's count and forgets the material, so that the next GetModifiedMaterial
// doesn't release it a second time.
void MaskableGraphic::RecalculateMasking() {
  StencilMaterial::Remove(maskMaterial_);
  maskMaterial_.reset();
  shouldRecalculateStencil_ = true;
  SetMaterialDirty();
}

void MaskableGraphic::UpdateClipParent() {
  RectMask* next = (maskable_ && IsActive()) ? MaskUtilities::GetRectMaskForClippable(*this) : nullptr;
  RectMask* previous = parentMask_.Get();
  // If the first comparison is false, next equals the non-null previous, so it can be
  // dereferenced. Culling is lifted because the mask being left won't update this graphic any
  // more.
  if (previous && (previous != next || !next->IsActive())) {
    previous->RemoveClippable(this);
    UpdateCull(false);
  }
  if (next && next->IsActive()) next->AddClippable(this);
  parentMask_ = next;
}

void MaskableGraphic::OnEnable() {
  Graphic::OnEnable();
  shouldRecalculateStencil_ = true;
  UpdateClipParent();
  SetMaterialDirty();
  if (GetComponent<Mask>()) MaskUtilities::NotifyStencilStateChanged(*this);
}

// Once IsActive is false, UpdateClipParent finds no mask to join and so takes the graphic out of
// its old one. The stencil material's count is given back too.
void MaskableGraphic::OnDisable() {
  Graphic::OnDisable();
  shouldRecalculateStencil_ = true;
  SetMaterialDirty();
  UpdateClipParent();
  StencilMaterial::Remove(maskMaterial_);
  maskMaterial_.reset();
  if (GetComponent<Mask>()) MaskUtilities::NotifyStencilStateChanged(*this);
}

// An inactive graphic can wait: OnEnable repeats these steps.
void MaskableGraphic::OnTransformParentChanged() {
  Graphic::OnTransformParentChanged();
  if (!IsActive()) return;
  shouldRecalculateStencil_ = true;
  UpdateClipParent();
  SetMaterialDirty();
}

void MaskableGraphic::OnCanvasHierarchyChanged() {
  if (!IsActive()) return;
  shouldRecalculateStencil_ = true;
  UpdateClipParent();
  SetMaterialDirty();
}

// ---- collecting ----

namespace {

// Goes depth first, with an object's own items ahead of its children's. Alpha is passed by value,
// so a group affects its own branch but not its siblings.
void Collect(const SceneObject* o, float alpha, bool nearestOnly, bool withParticles, bool isCanvasRoot,
             std::vector<GraphicDrawItem>& out) {
  if (!o->ActiveSelf()) return;
  if (!isCanvasRoot) {
    // A nested canvas that is collected on its own ends the branch here. The starting canvas is
    // exempt, or it would exclude itself.
    for (Canvas* c : o->GetComponents<Canvas>()) {
      if (c->Enabled() && (nearestOnly || c->OverrideSorting())) return;
    }
  }
  for (CanvasGroup* g : o->GetComponents<CanvasGroup>()) {
    // Under an alpha of 0.5, a group of 0.5 gives 0.25, or 0.5 if it ignores its parents.
    if (g->Enabled()) alpha = g->IgnoreParentGroups() ? g->Alpha() : alpha * g->Alpha();
  }
  for (Graphic* g : o->GetComponents<Graphic>()) {
    if (g->Enabled()) out.push_back({g, alpha});
  }
  if (withParticles) {
    for (ParticleSystem* p : o->GetComponents<ParticleSystem>()) {
      // Particle items carry a null graphic, so readers of a list with particles must check which
      // pointer is set.
      if (p->Enabled()) out.push_back({nullptr, alpha, p});
    }
  }
  for (std::size_t i = 0; i < o->ChildCount(); ++i) Collect(o->Child(i), alpha, nearestOnly, withParticles, false, out);
}

// The list is cleared before any test, so an inactive canvas gives an empty list and not the
// previous contents.
void CollectFrom(const Canvas& canvas, bool nearestOnly, bool withParticles, std::vector<GraphicDrawItem>& out) {
  out.clear();
  const SceneObject* o = canvas.Owner();
  if (!o || !o->ActiveInHierarchy()) return;
  float alpha = o->Parent() ? CanvasGroup::AlphaAt(o->Parent()) : 1.0f;
  // A group that ignores its parents starts afresh; AlphaAt above already stopped there.
  Collect(o, alpha, nearestOnly, withParticles, true, out);
}

}  // namespace

void CollectCanvasGraphics(const Canvas& canvas, bool nearestOnly, std::vector<GraphicDrawItem>& out) {
  CollectFrom(canvas, nearestOnly, false, out);
}

void CollectCanvasDrawItems(const Canvas& canvas, std::vector<GraphicDrawItem>& out) {
  CollectFrom(canvas, false, true, out);
}

}  // namespace engine

#pragma once
// The game's own interface image and its maskable graphic base, placed by scene data only.
//
// LightweightImage draws what the engine's UiImage draws (simple, sliced, tiled, filled as a strip
// from an edge or a sector swept around a corner, tinted by the colour, hits limited to opaque
// pixels), with the engine's own image geometry, and with less: a simple image is always one
// quad, there is no pixels-per-unit multiplier, and a new sprite just rebuilds everything.
// LightweightMaskableGraphic is clipped by the RectMask above it and masked by the stencil
// masks above it. Unlike the engine's MaskableGraphic it:
//   - tells the graphics below nothing when it is enabled with a Mask on its object (it does
//     when disabled);
//   - keeps its stencil material when asked to recalculate masking, until it makes the next;
//   - culls by the rectangle from its first to its third corner, not the corners' bounding box;
//   - rebuilds its vertices whenever its cull state changes.
//
// Scene data: "LightweightImage" with "color", "raycastTarget", "m_Maskable",
// "m_OnCullStateChanged": { "calls": [ call list ] }, "m_Sprite", "m_Type" (Simple, Sliced,
// Tiled, Filled), "m_PreserveAspect", "m_FillCenter", "m_FillMethod" (Horizontal, Vertical,
// Radial90, Radial180, Radial360), "m_FillAmount", "m_FillClockwise", "m_FillOrigin" and
// "m_AlphaHitTestMinimumThreshold"; the operation "SetNativeSize".
#include <array>
#include <cstdint>
#include <memory>

#include "engine/call_list.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"
#include "engine/ui_event.h"
#include "engine/ui_graphic.h"
#include "engine/ui_image_geometry.h"
#include "engine/ui_layout.h"
#include "engine/ui_mask.h"

namespace BriskoGames::UI {

// Raised with the new culled state. Scene entries run with their own fixed arguments (a call
// list cannot pass the state on); code listeners get the state.
struct CullStateChangedEvent {
  engine::CallList calls;
  engine::UiEvent<bool> listeners;

  void Invoke(bool culled) const;
};

class LightweightMaskableGraphic : public engine::Graphic,
                                   public engine::IClippable,
                                   public engine::IMaskable,
                                   public engine::IMaterialModifier {
 public:
  bool maskable() const { return m_Maskable; }
  void maskable(bool value);
  CullStateChangedEvent& onCullStateChanged() { return m_OnCullStateChanged; }
  void onCullStateChanged(const CullStateChangedEvent& value) { m_OnCullStateChanged = value; }
  int StencilValue() const { return m_StencilValue; }
  engine::RectMask* ParentMask() const { return m_ParentMask.Get(); }
  // The stencil material made for this graphic; null when it draws with its own material.
  const std::shared_ptr<engine::UiMaterial>& MaskMaterial() const { return m_MaskMaterial; }

  // IMaterialModifier
  std::shared_ptr<engine::UiMaterial> GetModifiedMaterial(std::shared_ptr<engine::UiMaterial> baseMaterial) override;
  // IClippable
  engine::SceneObject* ClippableObject() const override { return Owner(); }
  engine::RectTransform* ClippableRect() const override { return GetRectTransform(); }
  void Cull(engine::Rect clipRect, bool validRect) override;
  void SetClipRect(engine::Rect clipRect, bool validRect) override;
  virtual void ParentMaskStateChanged() {}
  void RecalculateClipping() override { UpdateClipParent(); }
  // IMaskable
  void RecalculateMasking() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnTransformParentChanged() override;
  void OnCanvasHierarchyChanged() override;

 protected:
  void UpdateClipParent();
  void UpdateCull(bool cull);
  // From the first to the third world corner, in the root canvas's space; may be inverted.
  engine::Rect RootCanvasRect();

  bool m_ShouldRecalculateStencil = true;
  std::shared_ptr<engine::UiMaterial> m_MaskMaterial;
  engine::Handle<engine::RectMask> m_ParentMask;
  bool m_Maskable = true;
  bool m_IncludeForMasking = false;
  CullStateChangedEvent m_OnCullStateChanged;
  bool m_ShouldRecalculate = true;
  int m_StencilValue = 0;
  std::array<engine::Vec3, 4> m_Corners{};
};

class LightweightImage : public LightweightMaskableGraphic,
                         public engine::ILayoutElement,
                         public engine::ICanvasRaycastFilter {
 public:
  enum class Type : uint8_t { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
  enum class FillMethod : uint8_t { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
  // The values of m_FillOrigin for the fill method of the same name.
  enum class OriginHorizontal { Left = 0, Right = 1 };
  enum class OriginVertical { Bottom = 0, Top = 1 };
  enum class Origin90 { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
  enum class Origin180 { Bottom = 0, Left = 1, Top = 2, Right = 3 };
  enum class Origin360 { Bottom = 0, Right = 1, Top = 2, Left = 3 };

  static void Describe(engine::TypeBuilder<LightweightImage>& type);

  const std::shared_ptr<engine::Sprite>& sprite() const { return m_Sprite; }
  void sprite(std::shared_ptr<engine::Sprite> value);
  // Reading gives the sprite drawn.
  const std::shared_ptr<engine::Sprite>& overrideSprite() const { return activeSprite(); }
  void overrideSprite(std::shared_ptr<engine::Sprite> value);
  const std::shared_ptr<engine::Sprite>& activeSprite() const { return m_OverrideSprite ? m_OverrideSprite : m_Sprite; }

  Type type() const { return m_Type; }
  void type(Type value);
  bool preserveAspect() const { return m_PreserveAspect; }
  void preserveAspect(bool value);
  bool fillCenter() const { return m_FillCenter; }
  void fillCenter(bool value);
  FillMethod fillMethod() const { return m_FillMethod; }
  // A new method starts again from origin 0.
  void fillMethod(FillMethod value);
  float fillAmount() const { return m_FillAmount; }
  void fillAmount(float value);  // kept in [0, 1]
  bool fillClockwise() const { return m_FillClockwise; }
  void fillClockwise(bool value);
  int fillOrigin() const { return m_FillOrigin; }
  void fillOrigin(int value);
  float alphaHitTestMinimumThreshold() const { return m_AlphaHitTestMinimumThreshold; }
  void alphaHitTestMinimumThreshold(float value) { m_AlphaHitTestMinimumThreshold = value; }
  float eventAlphaThreshold() const { return 1 - m_AlphaHitTestMinimumThreshold; }
  void eventAlphaThreshold(float value) { m_AlphaHitTestMinimumThreshold = 1 - value; }

  bool hasBorder() const;
  // Sprite pixels per canvas unit.
  float pixelsPerUnit() const;
  // The canvas's material for sprites whose alpha lives in a texture of its own.
  static const std::shared_ptr<engine::UiMaterial>& defaultETC1GraphicMaterial();

  // Own material, else the separate-alpha material when the sprite needs it, else the default.
  std::shared_ptr<engine::UiMaterial> Material() const override;
  engine::Texture* MainTexture(engine::Renderer& renderer) const override;
  // Anchors together, the size of the sprite at its pixels per unit.
  void SetNativeSize() override;

  void OnBeforeSerialize() {}
  // Brings the stored fill origin and amount back into their ranges.
  void OnAfterDeserialize();

  // ILayoutElement
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float MinWidth() const override { return 0; }
  float PreferredWidth() const override;
  float FlexibleWidth() const override { return -1; }
  float MinHeight() const override { return 0; }
  float PreferredHeight() const override;
  float FlexibleHeight() const override { return -1; }
  int LayoutPriority() const override { return 0; }

  // ICanvasRaycastFilter: with a threshold above 0 only pixels at least that opaque hit.
  bool IsRaycastLocationValid(engine::Vec2 screen, const engine::Camera* camera) const override;

  // Scene data binds the fields before the first wake-up: the checks of a load run here.
  void Awake() override { OnAfterDeserialize(); }

 protected:
  void UpdateMaterial() override;
  void OnPopulateMesh(engine::MeshBuilder& mesh) override;
  // Whether a border-less sprite's texture repeats by itself, so that tiling is one quad. The
  // engine never packs sprites and never repeats textures.
  virtual bool TilesByWrapping(const engine::Sprite& sprite) const;

 private:
  inline static std::shared_ptr<engine::UiMaterial> s_ETC1DefaultUI;
  std::shared_ptr<engine::Sprite> m_Sprite;
  std::shared_ptr<engine::Sprite> m_OverrideSprite;
  Type m_Type = Type::Simple;
  bool m_PreserveAspect = false;
  bool m_FillCenter = true;
  FillMethod m_FillMethod = FillMethod::Radial360;
  float m_FillAmount = 1;
  bool m_FillClockwise = true;
  int m_FillOrigin = 0;
  float m_AlphaHitTestMinimumThreshold = 0;
  // Scratch of the drawing: nine-slice corners, and the corners of each filled quad.
  inline static std::array<engine::Vec2, 4> s_VertScratch{};
  inline static std::array<engine::Vec2, 4> s_UVScratch{};
  inline static std::array<engine::Vec3, 4> s_Xy{};
  inline static std::array<engine::Vec3, 4> s_Uv{};
};

// Makes LightweightImage, its enums and CullStateChangedEvent known to scene data.
void RegisterLightweightImageTypes();

}  // namespace BriskoGames::UI

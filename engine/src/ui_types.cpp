// Scene data names of the interface components. A scene file writes, for example:
//   { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
//   { "type": "UiImage", "sprite": "sprites/ui/panel.json", "imageType": "Sliced" }
// (the image's drawing type is "imageType": "type" names the component).
#include "engine/renderers.h"
#include "engine/sprite.h"
#include "engine/type_registry.h"
#include "engine/ui.h"
#include "engine/ui_canvas.h"
#include "engine/ui_graphic.h"
#include "engine/ui_image.h"
#include "engine/ui_layout.h"
#include "engine/ui_mask.h"
#include "engine/ui_raycaster.h"
#include "engine/ui_scroll.h"
#include "engine/ui_text.h"

namespace engine {
// Each registration ties a quoted name to a C++ type, member or setter. The quoted names are the
// contract with existing scene files: a member or enumerator can be renamed freely as long as its
// string stays, while a changed string no longer matches the files that use the old one. The
// function returns nothing; its whole effect is what it leaves behind in the registry and the
// sprite loader.
void RegisterUiTypes() {
  // The builder comes in by reference, and auto& does not bind to a temporary. This is why the
  // image and text builders are first kept in named variables and only then passed here.
  auto graphicFields = [](auto& type) {
    // Both members belong to Graphic, the base that images and texts share. A pointer to a base
    // member converts to one of the derived class, so one lambda serves both types, and a field
    // added here appears in UiImage and UiText alike.
    type.Field("color", &Graphic::color_).Field("raycastTarget", &Graphic::raycastTarget_);
  };
  // The Window constructor makes this same call when it finds no loader for Sprite, so a program
  // that opens a window without registering the types can still load sprites.
  RegisterSpriteLoader();
  // Enumerators appear in data as text, not as numbers, so their order in the C++ enum can change
  // without touching a scene file.
  TypeRegistry::Enum<CanvasScaleMode>("CanvasScaleMode",
                                      {{"ConstantPixelSize", CanvasScaleMode::ConstantPixelSize},
                                       {"ScaleWithScreenSize", CanvasScaleMode::ScaleWithScreenSize}});
  // The value MatchWidthOrHeight and the CanvasScaler field matchWidthOrHeight differ only in
  // their first letter. The value picks a mode, while the field binds match_.
  TypeRegistry::Enum<ScreenMatchMode>("ScreenMatchMode", {{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
                                                          {"Expand", ScreenMatchMode::Expand},
                                                          {"Shrink", ScreenMatchMode::Shrink}});
  // In the example at the top, the text Sliced is matched here to UiImageType::Sliced, and the
  // imageType field then carries it into UiImage::type_.
  TypeRegistry::Enum<UiImageType>("UiImageType", {{"Simple", UiImageType::Simple},
                                                  {"Sliced", UiImageType::Sliced},
                                                  {"Tiled", UiImageType::Tiled},
                                                  {"Filled", UiImageType::Filled}});
  // A new enumerator needs its own line here, since the list is written by hand: one without a
  // name cannot be chosen from a scene file.
  TypeRegistry::Enum<FillMethod>("FillMethod", {{"Horizontal", FillMethod::Horizontal},
                                                {"Vertical", FillMethod::Vertical},
                                                {"Radial90", FillMethod::Radial90},
                                                {"Radial180", FillMethod::Radial180},
                                                {"Radial360", FillMethod::Radial360}});
  // Each name joins a row to a column, so MiddleLeft is the middle row at the left edge. All nine
  // pairs are listed.
  TypeRegistry::Enum<TextAnchor>("TextAnchor", {{"UpperLeft", TextAnchor::UpperLeft},
                                                {"UpperCenter", TextAnchor::UpperCenter},
                                                {"UpperRight", TextAnchor::UpperRight},
                                                {"MiddleLeft", TextAnchor::MiddleLeft},
                                                {"MiddleCenter", TextAnchor::MiddleCenter},
                                                {"MiddleRight", TextAnchor::MiddleRight},
                                                {"LowerLeft", TextAnchor::LowerLeft},
                                                {"LowerCenter", TextAnchor::LowerCenter},
                                                {"LowerRight", TextAnchor::LowerRight}});
  // Overflow is a name in VerticalWrapMode as well. The two do not clash, because each enum has
  // its own table, but the other name differs: Wrap here and Truncate there, so text that is valid
  // for one is not always valid for the other.
  TypeRegistry::Enum<HorizontalWrapMode>(
      "HorizontalWrapMode", {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}});
  TypeRegistry::Enum<VerticalWrapMode>(
      "VerticalWrapMode", {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}});
  TypeRegistry::Enum<FontStyle>("FontStyle", {{"Normal", FontStyle::Normal}, {"Bold", FontStyle::Bold}});
  TypeRegistry::Enum<FitMode>("FitMode", {{"Unconstrained", FitMode::Unconstrained},
                                          {"MinSize", FitMode::MinSize},
                                          {"PreferredSize", FitMode::PreferredSize}});
  TypeRegistry::Enum<ScrollbarDirection>("ScrollbarDirection", {{"LeftToRight", ScrollbarDirection::LeftToRight},
                                                                {"RightToLeft", ScrollbarDirection::RightToLeft},
                                                                {"BottomToTop", ScrollbarDirection::BottomToTop},
                                                                {"TopToBottom", ScrollbarDirection::TopToBottom}});
  TypeRegistry::Enum<ScrollMovementType>("ScrollMovementType", {{"Unrestricted", ScrollMovementType::Unrestricted},
                                                                {"Elastic", ScrollMovementType::Elastic},
                                                                {"Clamped", ScrollMovementType::Clamped}});
  TypeRegistry::Enum<ScrollbarVisibility>(
      "ScrollbarVisibility", {{"Permanent", ScrollbarVisibility::Permanent},
                              {"AutoHide", ScrollbarVisibility::AutoHide},
                              {"AutoHideAndExpandViewport", ScrollbarVisibility::AutoHideAndExpandViewport}});
  // A plain value with four named parts. It goes through Struct and not Component because it is no
  // component of a scene object, only the value of a field.
  TypeRegistry::Struct<RectOffset>("RectOffset")
      .Field("left", &RectOffset::left)
      .Field("right", &RectOffset::right)
      .Field("top", &RectOffset::top)
      .Field("bottom", &RectOffset::bottom);

  // A scene file need not give every field: the example at the top sets the anchors and sizeDelta
  // but neither pivot nor anchoredPosition.
  TypeRegistry::Component<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin_)
      .Field("anchorMax", &RectTransform::anchorMax_)
      .Field("pivot", &RectTransform::pivot_)
      .Field("anchoredPosition", &RectTransform::anchoredPosition_)
      .Field("sizeDelta", &RectTransform::sizeDelta_);

  TypeRegistry::Component<Canvas>("Canvas")
      .Field("sortingOrder", &Canvas::sortingOrder_)
      .Field("overrideSorting", &Canvas::overrideSorting_);

  // Three data names differ from their members: uiScaleMode is mode_, screenMatchMode is
  // matchMode_ and matchWidthOrHeight is match_. To trace a scene value into the code, start from
  // the string here.
  TypeRegistry::Component<CanvasScaler>("CanvasScaler")
      .Field("uiScaleMode", &CanvasScaler::mode_)
      .Field("scaleFactor", &CanvasScaler::scaleFactor_)
      .Field("referenceResolution", &CanvasScaler::referenceResolution_)
      .Field("screenMatchMode", &CanvasScaler::matchMode_)
      .Field("matchWidthOrHeight", &CanvasScaler::match_)
      .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit_);

  // Three of the values have a setter entry beside their field; ignoreParentGroups has the field
  // alone. A field entry points at the data member itself, so whatever a setter does beyond
  // storing the value is not part of it.
  TypeRegistry::Component<CanvasGroup>("CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha_)
      .Field("interactable", &CanvasGroup::interactable_)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts_)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups_)
      .Method("SetAlpha", &CanvasGroup::SetAlpha)
      .Method("SetInteractable", &CanvasGroup::SetInteractable)
      .Method("SetBlocksRaycasts", &CanvasGroup::SetBlocksRaycasts);

  // There is nothing to configure, but the registration is still needed: without it the type name
  // in a scene file would have no component to match.
  TypeRegistry::Component<GraphicRaycaster>("GraphicRaycaster");

  auto image = TypeRegistry::Component<UiImage>("UiImage");
  graphicFields(image);
  // maskable lives in MaskableGraphic and not in Graphic, so it stays out of graphicFields and is
  // listed again for UiText. Note that alphaHitTestMinimumThreshold binds the shorter
  // alphaHitThreshold_.
  image.Field("maskable", &MaskableGraphic::maskable_)
      .Field("sprite", &UiImage::sprite_)
      .Field("imageType", &UiImage::type_)
      .Field("preserveAspect", &UiImage::preserveAspect_)
      .Field("fillCenter", &UiImage::fillCenter_)
      .Field("fillMethod", &UiImage::fillMethod_)
      .Field("fillAmount", &UiImage::fillAmount_)
      .Field("fillClockwise", &UiImage::fillClockwise_)
      .Field("fillOrigin", &UiImage::fillOrigin_)
      .Field("alphaHitTestMinimumThreshold", &UiImage::alphaHitThreshold_)
      .Method("SetFillAmount", &UiImage::SetFillAmount)
      .Method("SetSprite", &UiImage::SetSprite)
      .Method("SetNativeSize", &UiImage::SetNativeSize);

  auto text = TypeRegistry::Component<UiText>("UiText");
  graphicFields(text);
  // The three resizeText names bind bestFit_, minSize_ and maxSize_. Only the string has a setter
  // entry; size, style and alignment are reachable by name as fields alone.
  text.Field("maskable", &MaskableGraphic::maskable_)
      .Field("text", &UiText::text_)
      .Field("fontSize", &UiText::fontSize_)
      .Field("fontStyle", &UiText::fontStyle_)
      .Field("lineSpacing", &UiText::lineSpacing_)
      .Field("alignment", &UiText::alignment_)
      .Field("horizontalOverflow", &UiText::horizontalOverflow_)
      .Field("verticalOverflow", &UiText::verticalOverflow_)
      .Field("resizeTextForBestFit", &UiText::bestFit_)
      .Field("resizeTextMinSize", &UiText::minSize_)
      .Field("resizeTextMaxSize", &UiText::maxSize_)
      .Method("SetText", &UiText::SetText);

  // With no fields, its presence on an object is all that scene data can say about it.
  TypeRegistry::Component<RectMask>("RectMask");
  TypeRegistry::Component<Mask>("Mask").Field("showMaskGraphic", &Mask::showMaskGraphic_);

  TypeRegistry::Component<LayoutElement>("LayoutElement")
      .Field("ignoreLayout", &LayoutElement::ignoreLayout_)
      .Field("minWidth", &LayoutElement::minWidth_)
      .Field("minHeight", &LayoutElement::minHeight_)
      .Field("preferredWidth", &LayoutElement::preferredWidth_)
      .Field("preferredHeight", &LayoutElement::preferredHeight_)
      .Field("flexibleWidth", &LayoutElement::flexibleWidth_)
      .Field("flexibleHeight", &LayoutElement::flexibleHeight_)
      .Field("layoutPriority", &LayoutElement::layoutPriority_);

  // This lambda takes the builder by value, unlike graphicFields, so the result of Component can
  // be passed straight in. The parameter ends with the call, so what Field records has to live in
  // the registry and not in the builder.
  auto group = [](auto type) {
    // The first two members come from LayoutGroup and the rest from
    // HorizontalOrVerticalLayoutGroup. A layout derived from LayoutGroup alone could not use this
    // lambda, since pointers to the other members would not convert to its type.
    type.Field("padding", &LayoutGroup::padding_)
        .Field("childAlignment", &LayoutGroup::childAlignment_)
        .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing_)
        .Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::forceExpandWidth_)
        .Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::forceExpandHeight_)
        .Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::controlWidth_)
        .Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::controlHeight_);
  };
  // Both directions share one list of names, so a scene object can change from a row to a column
  // by its type name alone, with its other settings kept.
  group(TypeRegistry::Component<HorizontalLayoutGroup>("HorizontalLayoutGroup"));
  group(TypeRegistry::Component<VerticalLayoutGroup>("VerticalLayoutGroup"));

  TypeRegistry::Component<ContentSizeFitter>("ContentSizeFitter")
      .Field("horizontalFit", &ContentSizeFitter::horizontalFit_)
      .Field("verticalFit", &ContentSizeFitter::verticalFit_);

  // value is the only setting here with a setter entry, so a call by name can move the scrollbar
  // but not alter its size, steps or direction.
  TypeRegistry::Component<Scrollbar>("Scrollbar")
      .Field("handleRect", &Scrollbar::handleRect_)
      .Field("direction", &Scrollbar::direction_)
      .Field("value", &Scrollbar::value_)
      .Field("size", &Scrollbar::size_)
      .Field("numberOfSteps", &Scrollbar::numberOfSteps_)
      .Field("interactable", &Scrollbar::interactable_)
      .Method("SetValue", &Scrollbar::SetValue);

  // Four names are shortened in the class: the scrollbar visibility and spacing fields bind
  // hVisibility_, vVisibility_, hSpacing_ and vSpacing_. The normalized positions are the reverse
  // case: they have setter entries but no field, so they can be set by a call and not given as
  // scene data.
  TypeRegistry::Component<ScrollRect>("ScrollRect")
      .Field("content", &ScrollRect::content_)
      .Field("horizontal", &ScrollRect::horizontal_)
      .Field("vertical", &ScrollRect::vertical_)
      .Field("movementType", &ScrollRect::movementType_)
      .Field("elasticity", &ScrollRect::elasticity_)
      .Field("inertia", &ScrollRect::inertia_)
      .Field("decelerationRate", &ScrollRect::decelerationRate_)
      .Field("scrollSensitivity", &ScrollRect::scrollSensitivity_)
      .Field("viewport", &ScrollRect::viewport_)
      .Field("horizontalScrollbar", &ScrollRect::horizontalScrollbar_)
      .Field("verticalScrollbar", &ScrollRect::verticalScrollbar_)
      .Field("horizontalScrollbarVisibility", &ScrollRect::hVisibility_)
      .Field("verticalScrollbarVisibility", &ScrollRect::vVisibility_)
      .Field("horizontalScrollbarSpacing", &ScrollRect::hSpacing_)
      .Field("verticalScrollbarSpacing", &ScrollRect::vSpacing_)
      .Method("SetHorizontalNormalizedPosition", &ScrollRect::SetHorizontalNormalizedPosition)
      .Method("SetVerticalNormalizedPosition", &ScrollRect::SetVerticalNormalizedPosition)
      .Method("StopMovement", &ScrollRect::StopMovement);
}

}  // namespace engine

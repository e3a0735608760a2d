#pragma once
// Interface text: a label laid out in its rectangle.
//
// The font size is the font's em size in canvas units; text is measured and drawn at that size
// in screen pixels (times the canvas scale, rounded to whole points), so it stays sharp at any
// scale. Lines break at newlines and, with horizontal wrapping, between words where a line
// would pass the rectangle's width (a word longer than the width is broken between
// characters). Lines are spaced by the font's line height times lineSpacing; with vertical
// truncation the lines that do not fit in the rectangle's height are dropped. The block is
// placed by the alignment: its lines left, centred or right, the block at the top, middle or
// bottom. Best fit picks the largest whole font size between the minimum and maximum at which
// the text fits the rectangle without cutting a word (the minimum when none does).
//
// Each line is drawn as one quad with the renderer's text image of that line, tinted by the
// colour. The font is DejaVu Sans (bold for FontStyle::Bold), as the renderer draws it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/localization.h"
#include "engine/ui_graphic.h"
#include "engine/ui_layout.h"

namespace engine {

enum class HorizontalWrapMode : uint8_t { Wrap, Overflow };
enum class VerticalWrapMode : uint8_t { Truncate, Overflow };
enum class FontStyle : uint8_t { Normal, Bold };

class UiText : public MaskableGraphic, public ILayoutElement, public ITextComponent {
 public:
  UiText();

  const std::string& Text() const override { return text_; }
  void SetText(std::string text) override;
  float FontSize() const { return fontSize_; }
  void SetFontSize(float size);
  FontStyle GetFontStyle() const { return fontStyle_; }
  void SetFontStyle(FontStyle style);
  float LineSpacing() const { return lineSpacing_; }
  void SetLineSpacing(float spacing);
  TextAnchor Alignment() const { return alignment_; }
  void SetAlignment(TextAnchor alignment);
  HorizontalWrapMode HorizontalOverflow() const { return horizontalOverflow_; }
  void SetHorizontalOverflow(HorizontalWrapMode mode);
  VerticalWrapMode VerticalOverflow() const { return verticalOverflow_; }
  void SetVerticalOverflow(VerticalWrapMode mode);
  bool ResizeTextForBestFit() const { return bestFit_; }
  void SetResizeTextForBestFit(bool value);
  int ResizeTextMinSize() const { return minSize_; }
  void SetResizeTextMinSize(int size);
  int ResizeTextMaxSize() const { return maxSize_; }
  void SetResizeTextMaxSize(int size);

  // One laid-out line in the rectangle's space: its lower-left corner and size.
  struct Line {
    std::string text;
    Vec2 position;
    Vec2 size;
  };
  // The lines of the last mesh build, and the font size it used (the best fit's choice).
  const std::vector<Line>& Lines() const { return lines_; }
  float AppliedFontSize() const { return appliedSize_; }
  // Lines laid out at a font size within a width (no limit when negative), without truncation.
  std::vector<Line> LayOut(float fontSize, float maxWidth) const;
  // How the text sits in a box of this size as the mesh build lays it out: the font size (the
  // best fit's choice), the lines kept (sizes only), and whether anything is cut: a line dropped
  // past the height or standing past it, a word broken between characters, or a line wider
  // than the box.
  struct Fitting {
    float fontSize = 0;
    std::vector<Line> lines;
    bool cut = false;
  };
  Fitting FitIn(Vec2 box) const;
  // Whether the font files could be opened (text measures as empty without them).
  static bool FontAvailable();

  // ILayoutElement: the widest line unbroken, and the height of the lines broken at the
  // rectangle's width.
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override {}
  float MinWidth() const override { return 0; }
  float PreferredWidth() const override;
  float FlexibleWidth() const override { return -1; }
  float MinHeight() const override { return 0; }
  float PreferredHeight() const override;
  float FlexibleHeight() const override { return -1; }
  int LayoutPriority() const override { return 0; }

  void Draw(Renderer& renderer, float alpha) override;

 protected:
  void OnPopulateMesh(MeshBuilder& mesh) override;

 private:
  friend void RegisterUiTypes();
  float CanvasScale() const;
  int PointsFor(float fontSize) const;
  float BlockHeight(const std::vector<Line>& lines, float fontSize) const;
  // cutWord tells whether a word had to be cut between characters.
  std::vector<Line> LayOut(float fontSize, float maxWidth, bool& cutWord) const;
  void Changed();

  std::string text_;
  float fontSize_ = 14;
  FontStyle fontStyle_ = FontStyle::Normal;
  float lineSpacing_ = 1;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow_ = VerticalWrapMode::Truncate;
  bool bestFit_ = false;
  int minSize_ = 10;
  int maxSize_ = 40;

  std::vector<Line> lines_;
  float appliedSize_ = 0;
  int appliedPoints_ = 0;
};

}  // namespace engine

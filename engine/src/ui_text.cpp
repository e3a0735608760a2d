/*
 * Turns a string into positioned lines and draws them as textured quads. Text is measured in whole
 * font points at screen scale and the results are divided by the canvas scale, so line sizes and
 * positions are in layout units. Setters only mark the element dirty; OnPopulateMesh then picks a
 * size, breaks and places the lines, and stores them with the point size used. Draw reads that
 * stored state, so it shows nothing until a mesh has been populated. The preferred sizes run the
 * same line breaking but ignore best fit.
 */
#include "engine/ui_text.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/renderer.h"

namespace engine {
namespace {

constexpr int kMaxPoints = 512;  // as large as the renderer draws text
constexpr int kMeasurePoints = 100;

// Fonts for measuring, opened from the files the renderer draws with, so that the lines broken
// here are the lines drawn.
class Fonts {
 public:
  static Fonts& Get() {
    static Fonts fonts;
    return fonts;
  }

  // Opens each face and size once and keeps it until exit, since the point size is fixed when a
  // font is opened. A failed open is not stored, so the next call tries again, but failed_ limits
  // the log to one message for both faces. Callers must handle null.
  TTF_Font* Font(bool bold, int points) {
    if (!ok_) return nullptr;
    auto key = std::make_pair(bold, points);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    const char* file = bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                            : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    TTF_Font* font = TTF_OpenFont(file, points);
    if (!font) {
      if (!failed_)
        Log::Error(std::string("interface text cannot be measured: cannot open ") + file + ": " + TTF_GetError());
      failed_ = true;
      return nullptr;
    }
    fonts_[key] = font;
    return font;
  }

  // The renderer's line height per point, measured the way it measures it.
  float LinePixelsPerPoint(bool bold) {
    float& ratio = lineRatio_[bold ? 1 : 0];
    // Zero means not measured yet. If the font cannot be opened the ratio stays zero and a later
    // call tries again. A line skip of 117 at 100 points would give 1.17 pixels per point.
    if (ratio == 0) {
      TTF_Font* f = Font(bold, kMeasurePoints);
      ratio = f ? static_cast<float>(std::max(1, TTF_FontLineSkip(f))) / kMeasurePoints : 0;
    }
    return ratio;
  }

  int LineSkip(bool bold, int points) {
    TTF_Font* f = Font(bold, points);
    return f ? TTF_FontLineSkip(f) : 0;
  }

  int Width(bool bold, int points, const std::string& text) {
    if (text.empty()) return 0;
    TTF_Font* f = Font(bold, points);
    int w = 0, h = 0;
    if (!f || TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return 0;
    return w;
  }

  bool Available() { return Font(false, 12) != nullptr; }

  ~Fonts() {
    // Fonts must be closed while the library is still running, so this comes before TTF_Quit.
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
    if (ok_) TTF_Quit();
  }

 private:
  Fonts() {
    ok_ = TTF_Init() == 0;
    if (!ok_) Log::Error(std::string("interface text is off: cannot start the font library: ") + TTF_GetError());
  }
  bool ok_ = false;
  bool failed_ = false;
  float lineRatio_[2] = {0, 0};
  std::map<std::pair<bool, int>, TTF_Font*> fonts_;
};

// Byte length of the UTF-8 sequence that starts with this byte.
std::size_t Utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xe) return 3;
  if ((c >> 3) == 0x1e) return 4;
  // A stray continuation or invalid byte counts as one, so a caller stepping through the text
  // still advances.
  return 1;
}

// Keeps empty parts: "a", two spaces, "b" gives "a", "" and "b", and an empty text gives one empty
// part. Blank lines and repeated spaces inside a line depend on this.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

UiText::UiText() {
  color_ = Color{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
}

bool UiText::FontAvailable() {
  return Fonts::Get().Available();
}

// For properties that affect the measured size, which need a new layout as well as a new mesh.
void UiText::Changed() {
  SetVerticesDirty();
  SetLayoutDirty();
}

void UiText::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Changed();
}

void UiText::SetFontSize(float size) {
  if (size == fontSize_) return;
  fontSize_ = size;
  Changed();
}

void UiText::SetFontStyle(FontStyle style) {
  if (style == fontStyle_) return;
  fontStyle_ = style;
  Changed();
}

void UiText::SetLineSpacing(float spacing) {
  if (spacing == lineSpacing_) return;
  lineSpacing_ = spacing;
  Changed();
}

void UiText::SetAlignment(TextAnchor alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  // Alignment moves lines without changing their breaks or sizes, so the layout stays valid.
  SetVerticesDirty();
}

void UiText::SetHorizontalOverflow(HorizontalWrapMode mode) {
  if (mode == horizontalOverflow_) return;
  horizontalOverflow_ = mode;
  Changed();
}

void UiText::SetVerticalOverflow(VerticalWrapMode mode) {
  if (mode == verticalOverflow_) return;
  verticalOverflow_ = mode;
  Changed();
}

void UiText::SetResizeTextForBestFit(bool value) {
  if (value == bestFit_) return;
  bestFit_ = value;
  Changed();
}

void UiText::SetResizeTextMinSize(int size) {
  if (size == minSize_) return;
  minSize_ = size;
  Changed();
}

void UiText::SetResizeTextMaxSize(int size) {
  if (size == maxSize_) return;
  maxSize_ = size;
  Changed();
}

float UiText::CanvasScale() const {
  Canvas* canvas = GetCanvas();
  return canvas ? canvas->ScaleFactor() : 1.0f;
}

// Font size in whole screen points: size 14 at scale 1.5 gives 21. Rounding happens here, so
// nearby sizes can share one point size and measure the same.
int UiText::PointsFor(float fontSize) const {
  return std::clamp(static_cast<int>(std::lround(fontSize * CanvasScale())), 1, kMaxPoints);
}

std::vector<UiText::Line> UiText::LayOut(float fontSize, float maxWidth) const {
  bool cut = false;
  return LayOut(fontSize, maxWidth, cut);
}

// Breaks the text into lines no wider than maxWidth, in layout units; a negative maxWidth breaks
// only at newlines. Sets cutWord when a single word had to be split. Positions are left at zero
// for OnPopulateMesh to fill in.
std::vector<UiText::Line> UiText::LayOut(float fontSize, float maxWidth, bool& cutWord) const {
  cutWord = false;
  std::vector<Line> lines;
  if (text_.empty()) return lines;
  Fonts& fonts = Fonts::Get();
  bool bold = fontStyle_ == FontStyle::Bold;
  int points = PointsFor(fontSize);
  float scale = CanvasScale();
  float lineHeight = fonts.LineSkip(bold, points) / scale;
  // The limit is in screen pixels, like the measured widths. The small margin keeps float rounding
  // from wrapping a line that fits exactly: 100 units at scale 1.5 become 150.01.
  float limit = maxWidth >= 0 ? maxWidth * scale + 0.01f : -1;
  auto width = [&](const std::string& s) { return fonts.Width(bold, points, s); };
  auto push = [&](std::string s) {
    float w = width(s) / scale;
    lines.push_back({std::move(s), {}, {w, lineHeight}});
  };
  // A word wider than the line is cut between characters, at least one per line.
  auto breakWord = [&](const std::string& word, std::string& current) {
    std::size_t i = 0;
    while (i < word.size()) {
      std::size_t n = Utf8Length(static_cast<unsigned char>(word[i]));
      std::string next = current + word.substr(i, n);
      if (!current.empty() && width(next) > limit) {
        push(current);
        current.clear();
        // The index has not moved, so the same character is tried again on the empty line, where
        // it is accepted whatever its width. Without that exception a very narrow box would loop
        // forever.
        continue;
      }
      current = std::move(next);
      i += n;
    }
  };
  for (const std::string& paragraph : Split(text_, '\n')) {
    if (limit < 0 || width(paragraph) <= limit) {
      push(paragraph);
      continue;
    }
    std::string current;
    for (const std::string& word : Split(paragraph, ' ')) {
      std::string candidate = current.empty() ? word : current + " " + word;
      if (width(candidate) <= limit) {
        current = std::move(candidate);
        continue;
      }
      if (!current.empty()) {
        push(current);
        current.clear();
      }
      if (width(word) <= limit) {
        current = word;
      } else {
        cutWord = true;
        // The tail of the split word stays in current, so the next word can still join it on the
        // same line.
        breakWord(word, current);
      }
    }
    push(current);
  }
  return lines;
}

// Spacing applies between lines but not after the last: three lines of 20 at spacing 1.5 take 2 *
// 30 + 20 = 80.
float UiText::BlockHeight(const std::vector<Line>& lines, float /*fontSize*/) const {
  if (lines.empty()) return 0;
  float line = lines.front().size.y;
  return (lines.size() - 1) * line * lineSpacing_ + line;
}

float UiText::PreferredWidth() const {
  float w = 0;
  for (const Line& l : LayOut(fontSize_, -1)) w = std::max(w, l.size.x);
  return w;
}

float UiText::PreferredHeight() const {
  // Wrapped height depends on the current rect width, so the width must be settled before this is
  // asked.
  float width = horizontalOverflow_ == HorizontalWrapMode::Wrap ? GetRectTransform()->Size().x : -1;
  return BlockHeight(LayOut(fontSize_, width), fontSize_);
}

// Chooses the font size and the lines for a box. The cut flag reports a split word, a line that is
// too wide or lines beyond the height, even when overflow is allowed and no line is removed.
UiText::Fitting UiText::FitIn(Vec2 box) const {
  const bool wrap = horizontalOverflow_ == HorizontalWrapMode::Wrap;
  const bool truncate = verticalOverflow_ == VerticalWrapMode::Truncate;
  auto wide = [&](const std::vector<Line>& lines) {
    return std::any_of(lines.begin(), lines.end(), [&](const Line& l) { return l.size.x > box.x + 0.01f; });
  };
  Fitting fit;
  fit.fontSize = fontSize_;
  if (bestFit_ && minSize_ <= maxSize_) {
    // The largest whole size at which every line fits the width and the block the height.
    auto fits = [&](int s) {
      bool cut = false;
      std::vector<Line> out = LayOut(static_cast<float>(s), wrap ? box.x : -1, cut);
      // A split word counts as not fitting, so best fit shrinks the text before it breaks words.
      return !cut && BlockHeight(out, static_cast<float>(s)) <= box.y + 0.01f && !wide(out);
    };
    // Binary search, relying on larger sizes not fitting once a smaller one fails. From 10 to 40
    // it tries 25, then 33 if that fits or 17 if not. When no size fits, best keeps the minimum.
    int lo = std::max(1, minSize_), hi = std::max(lo, maxSize_), best = lo;
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      if (fits(mid)) {
        best = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    fit.fontSize = static_cast<float>(best);
  }
  bool cutWord = false;
  fit.lines = LayOut(fit.fontSize, wrap ? box.x : -1, cutWord);
  fit.cut = cutWord || wide(fit.lines);
  if (fit.lines.empty()) return fit;
  const float lineHeight = fit.lines.front().size.y;
  const float step = lineHeight * lineSpacing_;
  // Counts the lines whose bottom edge is inside the box. With height 50, line height 20 and
  // spacing 1, two lines end at 40 and a third would end at 60, so keep is 2. It can be 0, which
  // leaves no lines when truncating.
  std::size_t keep = 0;
  while (keep < fit.lines.size() && keep * step + lineHeight <= box.y + 0.01f) ++keep;
  if (keep < fit.lines.size()) {
    fit.cut = true;
    if (truncate) fit.lines.resize(keep);
  }
  return fit;
}

void UiText::OnPopulateMesh(MeshBuilder& mesh) {
  // Cleared first so that the early return below leaves no old lines for Draw.
  lines_.clear();
  Rect r = GetPixelAdjustedRect();
  Fitting fit = FitIn({r.width, r.height});
  std::vector<Line> lines = std::move(fit.lines);
  const float size = fit.fontSize;
  appliedSize_ = size;
  appliedPoints_ = PointsFor(size);
  if (lines.empty()) return;
  float lineHeight = lines.front().size.y;
  float step = lineHeight * lineSpacing_;
  float block = BlockHeight(lines, size);
  int a = static_cast<int>(alignment_);
  // The anchors are numbered row by row, three to a row: 5 gives column 2, row 1, which is right
  // and middle.
  int column = a % 3, row = a / 3;
  // Y grows upward, so top is the upper edge of the block. For a box from 0 to 100 and a block of
  // 40, the middle row gives 70 and the text spans 70 down to 30.
  float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + block) * 0.5f : r.y + block;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Line& l = lines[i];
    float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - l.size.x) * 0.5f : r.x + r.width - l.size.x;
    // The position is the lower left corner of the line, hence the extra lineHeight below its top.
    l.position = {x, top - i * step - lineHeight};
    mesh.AddRect(l.position, l.position + l.size, color_, {0, 0}, {1, 1});
  }
  lines_ = std::move(lines);
}

void UiText::Draw(Renderer& renderer, float alpha) {
  const CanvasRenderer& cr = GetCanvasRenderer();
  if (cr.Cull() || lines_.empty()) return;
  const auto& material = cr.Material();
  if (material && material->Stencil().colorWriteMask == 0) return;
  std::optional<Rect> clip = ScreenClip();
  if (clip) renderer.PushClipRect(*clip);
  bool bold = fontStyle_ == FontStyle::Bold;
  // The renderer is asked for a height in pixels, so the points used for measuring are converted
  // with the ratio for the same face. Using another size here would make drawn widths differ from
  // the measured ones.
  float linePixels = appliedPoints_ * Fonts::Get().LinePixelsPerPoint(bold);
  float scale = CanvasScale();
  Affine2 m = Owner()->LocalToWorld();
  static const std::vector<int> kQuad{0, 1, 2, 2, 3, 0};
  std::vector<UiVertex> quad(4);
  for (const Line& l : lines_) {
    if (l.text.empty()) continue;
    TextImage image = renderer.Text(l.text, bold, linePixels, TextAlign::Left);
    if (!image.texture) continue;
    // The text image at its own pixel size, its corner on a whole screen pixel so that the
    // glyphs are not smeared between pixels.
    Vec2 size{image.width / scale, image.height / scale};
    // Aligns the top of the image with the top of the line, as their heights may differ. A line of
    // 20 with an image of 19 raises the image by 1.
    Vec2 p = l.position + Vec2{0, l.size.y - size.y};
    Vec2 corner = m.Apply(p);
    // A corner at (10.3, 20.6) gives a shift of (-0.3, 0.4). It is worked out after the transform
    // and brought back to local space, because the vertices are local. Doing this on each draw
    // keeps the text aligned when the object moves without a new mesh.
    Vec2 snap{std::round(corner.x) - corner.x, std::round(corner.y) - corner.y};
    Affine2 inverse = m.Inverse();
    Vec2 localSnap = inverse.ApplyVector(snap);
    p += localSnap;
    quad[0] = {Vec3(p), color_, {0, 0}};
    quad[1] = {Vec3(p + Vec2{0, size.y}), color_, {0, 1}};
    quad[2] = {Vec3(p + size), color_, {1, 1}};
    quad[3] = {Vec3(p + Vec2{size.x, 0}), color_, {1, 0}};
    DrawVertices(renderer, image.texture, quad, kQuad, alpha);
  }
  // Must match the push above, so the loop skips lines with continue and never returns early.
  if (clip) renderer.PopClipRect();
}

}  // namespace engine

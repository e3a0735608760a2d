// Interface text: line breaking, placement, truncation, best fit and the text reader.
#include "engine/ui_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/probes.h"
#include "engine/ui.h"

namespace engine {
namespace {

// Each test gets one label at font size 20 on a fresh canvas. No frames are run: the tests change
// the label and lay it out on demand through Lines() or RebuildNow().
class UiTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from here and keeps the test body from running, so the pointers below may
    // stay null.
    if (!UiText::FontAvailable()) GTEST_SKIP() << "no font to measure text with";
    CanvasUpdateRegistry::Instance().Clear();
    canvasObject_ = scene_.CreateObject("Canvas");
    canvas_ = canvasObject_->AddComponent<Canvas>();
    SceneObject* o = scene_.CreateObject("Label", canvasObject_);
    rect_ = o->AddComponent<RectTransform>();
    text_ = o->AddComponent<UiText>();
    text_->SetFontSize(20);
  }

  // The width of a string alone on a line.
  float Width(const std::string& s) {
    // A throwaway label with the same canvas and font size gives the width in canvas units at the
    // current scale, without touching the text under test.
    SceneObject* o = scene_.CreateObject("Measure", canvasObject_);
    auto* t = o->AddComponent<UiText>();
    t->SetFontSize(text_->FontSize());
    t->SetText(s);
    float w = t->PreferredWidth();
    scene_.Destroy(o);
    return w;
  }

  // Rebuilds first, so the result reflects setters called just before. Some tests call it only for
  // that and then read positions from text_->Lines().
  std::vector<std::string> Lines() {
    text_->RebuildNow();
    std::vector<std::string> out;
    for (const auto& l : text_->Lines()) out.push_back(l.text);
    return out;
  }

  // ui_ and scene_ are initialised from engine_, so it has to be declared before them.
  Engine engine_{EngineOptions{.headless = true, .fixedDeltaTime = 0.02f, .screenWidth = 720, .screenHeight = 1280}};
  UiSystem ui_{engine_};
  Scene& scene_ = engine_.GetScene();
  SceneObject* canvasObject_ = nullptr;
  Canvas* canvas_ = nullptr;
  RectTransform* rect_ = nullptr;
  UiText* text_ = nullptr;
};

TEST_F(UiTexts, LinesBreakBetweenWordsAtTheRectanglesWidth) {
  // The wider of the two expected lines plus one unit of slack: both fit despite rounding, and the
  // check below makes sure that a third word does not.
  float width = std::max(Width("alpha beta"), Width("gamma delta")) + 1;
  ASSERT_LT(width, Width("alpha beta gamma"));
  rect_->SetSizeDelta({width, 400});
  text_->SetText("alpha beta gamma delta");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"alpha beta", "gamma delta"}));
  for (const auto& l : text_->Lines()) EXPECT_LE(l.size.x, width);

  text_->SetText("one\n\ntwo");  // newlines always break, an empty line keeps its place
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "", "two"}));

  text_->SetText("abcdefghijklmnopqrstuvwxyz");  // too long for any line: cut between letters
  std::vector<std::string> lines = Lines();
  ASSERT_GT(lines.size(), 1u);
  // Joining the pieces shows that no letter is lost or doubled at a cut.
  std::string joined;
  for (const auto& l : lines) joined += l;
  EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyz");
  for (const auto& l : text_->Lines()) EXPECT_LE(l.size.x, width);

  text_->SetHorizontalOverflow(HorizontalWrapMode::Overflow);
  text_->SetText("alpha beta gamma delta");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"alpha beta gamma delta"}));
}

TEST_F(UiTexts, WordsOfSeveralBytesAreNotCutInsideALetter) {
  // Room for three letters, six bytes, so eight letters must be cut. The first cut inside a letter
  // would leave a line with an odd number of bytes.
  rect_->SetSizeDelta({Width("жжж") + 1, 400});
  text_->SetText("жжжжжжжж");
  for (const std::string& line : Lines()) {
    EXPECT_EQ(line.size() % 2, 0u) << line;  // each Cyrillic letter is two bytes
    EXPECT_FALSE(line.empty());
  }
}

TEST_F(UiTexts, TheAlignmentPlacesLinesAndBlock) {
  rect_->SetSizeDelta({300, 200});  // rectangle from (-150, -100) to (150, 100)
  text_->SetText("ab");
  float w = Width("ab");
  struct Case {
    TextAnchor anchor;
    float x;  // the line's left edge
    int row;  // 0 top, 1 middle, 2 bottom
  };
  const Case cases[] = {{TextAnchor::UpperLeft, -150, 0},
                        {TextAnchor::MiddleCenter, -w / 2, 1},
                        {TextAnchor::LowerRight, 150 - w, 2},
                        {TextAnchor::UpperRight, 150 - w, 0}};
  for (const Case& c : cases) {
    text_->SetAlignment(c.anchor);
    Lines();
    ASSERT_EQ(text_->Lines().size(), 1u);
    const auto& line = text_->Lines()[0];
    EXPECT_NEAR(line.position.x, c.x, 1e-3) << static_cast<int>(c.anchor);
    float top = line.position.y + line.size.y, bottom = line.position.y;
    float edge = c.row == 0 ? top : c.row == 1 ? top + bottom : bottom;
    EXPECT_NEAR(edge, c.row == 0 ? 100 : c.row == 1 ? 0 : -100, 1e-3);
  }
}

TEST_F(UiTexts, LinesThatDoNotFitAreDroppedUnlessTheTextOverflows) {
  text_->SetText("one\ntwo\nthree");
  Lines();
  float lineHeight = text_->Lines().at(0).size.y;
  // Two lines need 2 heights and three need 3, so 2.5 leaves out just the last.
  rect_->SetSizeDelta({300, lineHeight * 2.5f});
  EXPECT_EQ(Lines(), (std::vector<std::string>{"one", "two"}));
  text_->SetVerticalOverflow(VerticalWrapMode::Overflow);
  EXPECT_EQ(Lines().size(), 3u);
  text_->SetLineSpacing(2);
  Lines();
  const auto& lines = text_->Lines();
  EXPECT_NEAR(lines[0].position.y - lines[1].position.y, lineHeight * 2, 1e-3);
}

TEST_F(UiTexts, BestFitPicksTheLargestSizeThatFits) {
  text_->SetText("Continue");
  rect_->SetSizeDelta({Width("Continue") * 2.5f, 400});  // at size 20: room for about size 50 across
  text_->SetResizeTextForBestFit(true);
  text_->SetResizeTextMinSize(10);
  text_->SetResizeTextMaxSize(80);
  Lines();
  float best = text_->AppliedFontSize();
  // 20 times 2.5 is 50, the size that would just fill the width. Hinting keeps widths from growing
  // exactly in step with the size, so a little less is accepted too.
  EXPECT_GE(best, 45);
  EXPECT_LE(best, 50);
  EXPECT_EQ(text_->Lines().size(), 1u);
  EXPECT_LE(text_->Lines()[0].size.x, rect_->Size().x);
  rect_->SetSizeDelta({1, 1});  // nothing fits: the smallest size
  Lines();
  EXPECT_EQ(text_->AppliedFontSize(), 10);
}

TEST_F(UiTexts, TextIsMeasuredInScreenPixelsAtTheCanvasScale) {
  text_->SetText("Scale");
  float atOne = Width("Scale");
  // The measuring label hangs on the same canvas, so the second width is taken at scale 2.
  canvas_->SetScaleFactor(2);
  float atTwo = Width("Scale");
  EXPECT_NEAR(atTwo, atOne, atOne * 0.06f);  // the same in canvas units, give or take hinting
  rect_->SetSizeDelta({400, 100});
  Lines();
  EXPECT_NEAR(text_->Lines()[0].size.x, atTwo, 1e-3);
}

TEST_F(UiTexts, ChangesMarkLayoutAndVerticesAndTheReaderSeesThem) {
  ITextComponent* label = text_;
  label->SetText("Play");
  EXPECT_EQ(text_->Text(), "Play");
  EXPECT_TRUE(text_->VerticesDirty());
  // Clears the dirty mark, so the check after the next call shows that setting the same string
  // again does not bring it back.
  text_->RebuildNow();
  label->SetText("Play");
  EXPECT_FALSE(text_->VerticesDirty());
  EXPECT_GT(text_->PreferredWidth(), 0);
  EXPECT_GT(text_->PreferredHeight(), 0);

  // Scripted sessions read a label on its object, or on the object of a button around it.
  EXPECT_EQ(Probes::TextOf(*text_->Owner()).value_or(""), "Play");
  SceneObject* button = scene_.CreateObject("Button", canvasObject_);
  button->AddComponent<RectTransform>();
  text_->Owner()->SetParent(button);
  EXPECT_EQ(Probes::TextOf(*button).value_or(""), "Play");
  EXPECT_FALSE(Probes::TextOf(*canvasObject_->GetScene().CreateObject("Empty")).has_value());
}

}  // namespace
}  // namespace engine

// Every translated text of the main scene laid out in its own box, in every language and at a
// large and a small screen: no line may be cut, and a best-fit text may not shrink far below the
// size its neighbours have. The table is the scene's own data, so new texts are checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "core/context.h"
#include "core/translations.h"
#include "engine/engine.h"
#include "engine/localization.h"
#include "engine/object.h"
#include "engine/scene_data.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/characters.h"

namespace BriskoGames::NolvexProject {
namespace {

// A best-fit text keeps at least this share of its largest size, the size its neighbours (the
// other buttons of a dialog, the other titles) show when their texts are short: shrunk by more
// than a fifth a label reads as a footnote beside them. A longer text wraps, or its box grows.
constexpr float kLeastBestFitShare = 0.8f;

struct Screen {
  int width, height;
};

class TextFit : public ::testing::TestWithParam<Screen> {
 protected:
  TextFit()
      : engine_(engine::EngineOptions{.headless = true,
                                      .fixedDeltaTime = 1.0f / 60,
                                      .assetDir = NOLVEX_ASSET_DIR,
                                      .screenWidth = GetParam().width,
                                      .screenHeight = GetParam().height}) {
    RegisterGameTypes();
    engine::SceneData::LoadScene(engine_.GetScene(), "scenes/main.json");
    engine_.Frame();  // the canvas takes its scale
    translations_ = Context::Resolve<ITranslationsController>();
  }
  ~TextFit() override { engine::Localization::SetCurrentLanguage("English"); }

  // What is wrong with the text as it now sits in its box; empty when it fits.
  static std::string Fault(const engine::UiText& text) {
    const engine::Vec2 box = text.GetRectTransform()->Size();
    const engine::UiText::Fitting fit = text.FitIn(box);
    std::string fault;
    if (fit.cut) {
      fault += "cut in its " + std::to_string(box.x) + " x " + std::to_string(box.y) + " box, at " +
               std::to_string(fit.fontSize) + " keeping:";
      for (const auto& line : fit.lines) fault += " [" + line.text + "]";
    }
    if (text.ResizeTextForBestFit() && fit.fontSize < kLeastBestFitShare * text.ResizeTextMaxSize()) {
      fault += " shrinks to " + std::to_string(fit.fontSize) + " of " + std::to_string(text.ResizeTextMaxSize());
    }
    return fault;
  }

  engine::Engine engine_;
  ITranslationsController* translations_ = nullptr;
};

TEST_P(TextFit, EveryLabelFitsItsBoxInEveryLanguage) {
  ASSERT_TRUE(engine::UiText::FontAvailable());
  ASSERT_NE(translations_, nullptr);
  struct Label {
    std::string path, key;
    engine::UiText* text;
  };
  std::vector<Label> labels;
  for (MultilangLabel* label : engine_.GetScene().Root()->GetComponentsInChildren<MultilangLabel>(true)) {
    auto* text = label->GetComponent<engine::UiText>();
    if (text && !label->translationKey.empty()) labels.push_back({label->Owner()->Path(), label->translationKey, text});
  }
  ASSERT_GT(labels.size(), 40u) << "the scene's labels were not found";
  for (const std::string& language : engine::Localization::Languages(true)) {
    engine::Localization::SetCurrentLanguage(language);
    for (const Label& label : labels) {
      const std::string text = translations_->GetTranslatedText(label.key);
      label.text->SetText(text);
      const std::string fault = Fault(*label.text);
      EXPECT_TRUE(fault.empty()) << language << " " << label.path << " \"" << label.key << "\": " << text << ": "
                                 << fault;
    }
  }
}

TEST_P(TextFit, TheSpeechBubbleGrowsToHoldEveryDialogueLine) {
  auto* bubble = engine_.GetScene().Find("/UI/Screens/Game/Characters/Zemenes");
  ASSERT_NE(bubble, nullptr);
  auto* character = bubble->GetComponent<Character>();
  auto* text = bubble->Find("Text")->GetComponent<engine::UiText>();
  auto* box = bubble->GetComponent<engine::RectTransform>();
  const float canvasHeight = box->ParentSize().y;
  const float baseHeight = box->Size().y;
  for (const std::string& language : engine::Localization::Languages(true)) {
    engine::Localization::SetCurrentLanguage(language);
    float tallest = 0;
    for (const DialogueLines& dialogue : TranslationKeys::Dialogues) {
      for (int line = dialogue.first; line <= dialogue.last; ++line) {
        const std::string key = TranslationKeys::DialogLine(dialogue.room, line);
        const std::string words = translations_->GetTranslatedText(key);
        character->SetText(words);
        const std::string fault = Fault(*text);
        EXPECT_TRUE(fault.empty()) << language << " \"" << key << "\": " << words << ": " << fault;
        EXPECT_GE(box->Size().y, baseHeight);
        // Shown, its top edge sits this far below the top of the screen.
        EXPECT_LE(240 + box->Size().y, canvasHeight) << language << " \"" << key << "\" runs off the screen";
        tallest = std::max(tallest, box->Size().y);
      }
    }
    character->SetText("Hi!");
    EXPECT_EQ(box->Size().y, baseHeight) << "a short line brings the bubble back to its own height";
    RecordProperty(language + "TallestBubble", std::to_string(tallest));
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, TextFit, ::testing::Values(Screen{540, 960}, Screen{360, 640}),
                         [](const auto& param) {
                           return std::to_string(param.param.width) + "x" + std::to_string(param.param.height);
                         });

}  // namespace
}  // namespace BriskoGames::NolvexProject

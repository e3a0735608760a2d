#pragma once
// What the interface suites that build templates from assets/ui/ share: the types those
// templates are made of, and the check that every visible text is translated and fits.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/register_types.h"
#include "core/translations.h"
#include "engine/localization.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/view.h"
#include "ui/lightweight_image.h"
#include "ui/lightweight_scroll_rect.h"
#include "ui/shell_types.h"
#include "ui/widgets.h"

namespace BriskoGames::NolvexProject::Testing {

// A suite adds the types of its own controllers after these.
inline void RegisterInterfaceTemplateTypes() {
  RegisterCoreTypes();
  RegisterTranslationTypes();
  engine::RegisterUiTypes();
  RegisterViewTypes();
  RegisterShellTypes();
  RegisterWidgetTypes();
  RegisterLightweightScrollTypes();
  UI::RegisterLightweightImageTypes();
}

// Every text under root comes from a translation key (or, where `filledByCode` says so, from
// code), is not empty, and shows all its lines in its rectangle.
inline void ExpectReadableTexts(engine::SceneObject& root,
                                const std::function<bool(const std::string&)>& filledByCode) {
  int texts = 0;
  for (engine::UiText* text : root.GetComponentsInChildren<engine::UiText>()) {
    const std::string path = text->Owner()->Path();
    SCOPED_TRACE(path);
    ++texts;
    if (auto* label = text->Owner()->GetComponent<MultilangLabel>()) {
      EXPECT_TRUE(engine::Localization::HasTranslation(label->translationKey)) << label->translationKey;
      EXPECT_NE(text->Text(), label->translationKey);
    } else {
      EXPECT_TRUE(filledByCode(path)) << "a visible text without a translation key";
    }
    EXPECT_FALSE(text->Text().empty());
    const auto* rect = text->Owner()->GetComponent<engine::RectTransform>();
    const std::size_t wanted = text->LayOut(text->AppliedFontSize(), rect->GetRect().width).size();
    EXPECT_EQ(text->Lines().size(), wanted) << "lines cut off: \"" << text->Text() << "\"";
  }
  EXPECT_GT(texts, 1);
}

}  // namespace BriskoGames::NolvexProject::Testing

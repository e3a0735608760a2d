/*
 * Drives the small dialogs: their buttons close them by name through the dialog stack, and some
 * first change a setting, store a consent or start a level. The level list does the most work: at
 * Awake it creates its buttons from templates and gives them their level index, and later each
 * button reads its own level's state and dresses itself to match. The information and description
 * dialogs are filled from outside through SetInfo and SetText. The controllers resolve their
 * services in Start, so handlers are meant to run after it.
 */
#include "ui/small_dialogs.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/levels.h"
#include "core/preferences.h"
#include "core/screens.h"
#include "core/translations.h"
#include "core/type_names.h"
#include "engine/activity.h"
#include "engine/format.h"
#include "engine/scene.h"
#include "engine/scene_data.h"
#include "ui/link_settings.h"

namespace BriskoGames::NolvexProject {

// Shared by the settings and privacy dialogs, so both open the same address. The link settings are
// loaded on each call.
void OpenPrivacyPolicyPage() {
  // A refused or missing address is logged by the opener and the link settings.
  engine::Activity::OpenUrl(LinkSettings::Load().privacyPolicyUrl);
}

// ---- SettingsDialogController ----

void SettingsDialogController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
  _translationsController = Context::Resolve<ITranslationsController>();
}

void SettingsDialogController::OnClose() {
  // The same name the menu's OnSettings opens; the two have to change together.
  Context::Resolve(_dialogsController).CloseDialog("Settings");
}

void SettingsDialogController::OnSwitchLanguage() {
  // No text is refreshed here. The menu, for one, follows through the language handler it adds in
  // OnEnable.
  Context::Resolve(_translationsController).ChangeLanguage();
}

void SettingsDialogController::OnReadPrivacyPolicy() {
  OpenPrivacyPolicyPage();
}

// ---- PrivacyPolicyDialogController ----

void PrivacyPolicyDialogController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
  _preferencesController = Context::Resolve<IPreferencesController>();
}

void PrivacyPolicyDialogController::OnAgree() {
  // CheckPrivacyPolicyInstructions compares this stored number with the current version, so after
  // agreeing the dialog stays away until the version rises.
  Context::Resolve(_preferencesController).SetConfirmedPrivacyVersion(Context::PrivacyPolicyVersion());
  Context::Resolve(_dialogsController).CloseDialog("PrivacyPolicy");
}

void PrivacyPolicyDialogController::OnReadPrivacyPolicy() {
  OpenPrivacyPolicyPage();
}

// ---- LevelsDialogController ----

void LevelsDialogController::Awake() {
  // Built at Awake so that a button has its index before its own Start reads the level state with
  // it.
  BuildButtons();
}

void LevelsDialogController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
}

std::string LevelsDialogController::ButtonName(int levelId) {
  return engine::Format("Level{0:D3}", levelId);
}

// Makes one button per level index and then sizes the content to fit. A missing content area or
// level list throws before anything is built; a faulty template throws midway and leaves the
// buttons made so far.
void LevelsDialogController::BuildButtons() {
  engine::RectTransform* content = _content.Get();
  if (!content) throw std::runtime_error("LevelsDialogController on " + Owner()->Path() + " has no content");
  // Resolved here and not in Start, because this runs from Awake, before Start has had its turn.
  ILevelsController* levels = Context::Resolve<ILevelsController>();
  if (!levels) throw std::runtime_error("LevelsDialogController on " + Owner()->Path() + " finds no level list");
  // A column count of 0 or less from the scene becomes 1; otherwise the division and remainder
  // below would divide by zero.
  const int columns = std::max(1, _columns);
  const int count = levels->TotalLevelsCount();
  // Read once each: a hundred buttons share two templates.
  std::shared_ptr<const engine::Template> room, comic;
  // With no levels this stays 0, and the content is given no height, not even the padding.
  float height = 0;
  for (int id = 0; id < count; ++id) {
    const bool isComic = levels->GetLevelType(id) == LevelType::Comics;
    // A reference to one of the two pointers above, so the load below fills that one for later
    // buttons of the same kind. A kind that never occurs is never loaded.
    std::shared_ptr<const engine::Template>& data = isComic ? comic : room;
    if (!data) data = engine::SceneData::LoadTemplate(isComic ? _comicButtonTemplate : _levelButtonTemplate);
    engine::SceneObject* object = engine::SceneData::Instantiate(*data, content->Owner());
    object->SetName(ButtonName(id));
    LevelButton* button = object->GetComponent<LevelButton>();
    engine::RectTransform* rect = object->GetComponent<engine::RectTransform>();
    if (!button || !rect) {
      throw std::runtime_error("LevelsDialogController: " + data->Path() +
                               " has no LevelButton and RectTransform on its root");
    }
    button->SetLevelId(id);
    // Only rooms need a "Number" child with a text; a comic template may go without.
    if (!isComic) {
      engine::SceneObject* number = object->Find("Number");
      engine::ITextComponent* text = number ? number->GetComponent<engine::ITextComponent>() : nullptr;
      if (!text) throw std::runtime_error("LevelsDialogController: " + data->Path() + " has no Number text");
      text->SetText(std::to_string(levels->GetNameLevelId(id)));
    }
    // Rows of the columns from the top, left to right; the full rows centred in the content.
    const engine::Vec2 size = rect->SizeDelta();
    // With buttons 100 by 100, 4 columns, spacing 20 and padding 24, a row is 4*100 + 3*20 = 460
    // wide. Index 5 is column 1, row 1: x is -230 + 50 + 120 = -60 and y is -(24 + 50 + 120) =
    // -194.
    const float rowWidth = static_cast<float>(columns) * size.x + static_cast<float>(columns - 1) * _spacing;
    const int column = id % columns, row = id / columns;
    // Both anchors sit at the top middle of the content and the pivot in the button's centre, so
    // the position below is that centre measured from there, with down negative.
    rect->SetAnchorMin({0.5f, 1});
    rect->SetAnchorMax({0.5f, 1});
    rect->SetPivot({0.5f, 0.5f});
    rect->SetAnchoredPosition({-rowWidth / 2 + size.x / 2 + static_cast<float>(column) * (size.x + _spacing),
                               -(_padding + size.y / 2 + static_cast<float>(row) * (size.y + _spacing))});
    // Overwritten for each button, so the last one decides: 8 such buttons end in row 1, giving 24
    // + 200 + 20 + 24 = 268.
    height = _padding + static_cast<float>(row + 1) * size.y + static_cast<float>(row) * _spacing + _padding;
  }
  content->SetSizeDelta({content->SizeDelta().x, height});
}

void LevelsDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog("Levels");
}

// ---- LevelButton ----

void LevelButton::Awake() {
  _image = GetComponent<engine::UiImage>();
}

void LevelButton::Start() {
  _levelsController = Context::Resolve<ILevelsController>();
  _dialogsController = Context::Resolve<IDialogsController>();
  _levelsHelper = Context::Resolve<ILevelsHelper>();
  // Set after the services are resolved; from here on OnEnable may refresh too.
  _initialized = true;
  Refresh();
}

void LevelButton::OnEnable() {
  // An enable before Start is skipped, as the services are not resolved yet; Start does that first
  // refresh itself.
  if (_initialized) Refresh();
}

void LevelButton::Refresh() {
  engine::UiImage* image = _image.Get();
  // Starts from the open look and lets CLOSED override it below. A button that was closed at the
  // last refresh so gets its touches and picture back.
  if (image) {
    image->SetRaycastTarget(true);
    image->SetSprite(_activeSprite);
  }
  Actor* mark = _markActor.Get();
  switch (Context::Resolve(_levelsController).GetLevelState(_levelId)) {
    case LevelState::CLOSED:
      if (image) {
        image->SetSprite(_disabledSprite);
        image->SetRaycastTarget(false);
      }
      if (mark) mark->Hide();
      break;
    case LevelState::OPENED:
      if (mark) mark->Hide();
      break;
    case LevelState::RESOLVED:
      if (mark) mark->Show();
      break;
  }
}

// The level starts when the close task completes, not at the press.
void LevelButton::OnPlay() {
  engine::Handle<LevelButton> self(this);
  TaskPtr close = Context::Resolve(_dialogsController).CloseDialog("Levels");
  if (!close) return;  // not open: nothing was asked for
  close->OnComplete([self] {
    // The list may be gone with its scene by then.
    if (LevelButton* button = self.Get()) Context::Resolve(button->_levelsHelper).PlayLevel(button->_levelId, false);
  });
}

// ---- HelpDialogController ----

void HelpDialogController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
}

void HelpDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog("Help");
}

// ---- InformationDialogController ----

void InformationDialogController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
}

void InformationDialogController::SetInfo(const std::string& templatePath) {
  engine::SceneObject* content = _contentTransform.Get();
  if (!content) throw std::runtime_error("InformationDialogController on " + Owner()->Path() + " has no content area");
  // Read before anything goes, so that a broken template leaves the old content up.
  std::shared_ptr<const engine::Template> info = engine::SceneData::LoadTemplate(templatePath);
  // The children are listed first, so the walk by index does not depend on what Destroy does to
  // the child list.
  std::vector<engine::SceneObject*> old;
  for (std::size_t i = 0; i < content->ChildCount(); ++i) old.push_back(content->Child(i));
  for (engine::SceneObject* child : old) engine::Destroy(child);
  engine::SceneData::Instantiate(*info, content);
}

void InformationDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog("Information");
}

// ---- EntityDescriptionDialogController ----

void EntityDescriptionDialogController::Start() {
  _dialogsController = Context::Resolve<IDialogsController>();
}

void EntityDescriptionDialogController::SetText(const std::string& text) {
  engine::ITextComponent* description = _descriptionMesh.Get();
  // Throws where the menu would skip a missing text, since this dialog has nothing else to show.
  if (!description) {
    throw std::runtime_error("EntityDescriptionDialogController on " + Owner()->Path() + " has no description text");
  }
  description->SetText(text);
}

void EntityDescriptionDialogController::OnClose() {
  Context::Resolve(_dialogsController).CloseDialog("EntityDescription");
}

}  // namespace BriskoGames::NolvexProject

#pragma once
// The remaining dialogs of the dialog stack: settings, privacy policy, the level list with its
// buttons, help, the popup's information, an item's description, and the consent placeholder.
// Each controller sits on its dialog's object; its handlers are bound to buttons in scene data.
#include <memory>
#include <string>

#include "core/dialog_services.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/localization.h"
#include "engine/object.h"
#include "engine/sprite.h"
#include "engine/ui_image.h"
#include "engine/ui_rect_transform.h"
#include "level_framework/actor.h"

namespace BriskoGames::NolvexProject {

class IDialogsController;
class ILevelsController;
class ILevelsHelper;
class IPreferencesController;
class ITranslationsController;

// Opens the privacy-policy page (an address of the link settings) in the phone's browser.
void OpenPrivacyPolicyPage();

class SettingsDialogController final : public engine::Component {
 public:
  void Start() override;

  void OnClose();
  // The next enabled language of the translation table.
  void OnSwitchLanguage();
  void OnReadPrivacyPolicy();

 private:
  IDialogsController* _dialogsController = nullptr;
  ITranslationsController* _translationsController = nullptr;
};

// The dialog must be answered: the dialog stack keeps the back key from closing it.
class PrivacyPolicyDialogController final : public engine::Component {
 public:
  void Start() override;

  // Stores the current privacy-policy version as accepted, then closes the dialog.
  void OnAgree();
  void OnReadPrivacyPolicy();

 private:
  IDialogsController* _dialogsController = nullptr;
  IPreferencesController* _preferencesController = nullptr;
};

// The level list builds one button per entry of the main scene's level list at wake-up, so new
// rooms need no edit of the dialog. A room's button is the level button template with its room
// number on it, a comic's the comic button template. Each button is named "Level" and its level
// index in three digits ("Level004"), like the level's progress record, and sits right under
// the content, in rows of _columns from the top.
class LevelsDialogController final : public engine::Component {
 public:
  void Awake() override;
  void Start() override;

  void OnClose();

  // "Level004" for level index 4.
  static std::string ButtonName(int levelId);

 private:
  friend void RegisterDialogTypes();

  void BuildButtons();

  IDialogsController* _dialogsController = nullptr;
  engine::Handle<engine::RectTransform> _content;
  std::string _levelButtonTemplate;
  std::string _comicButtonTemplate;
  int _columns = 4;
  float _spacing = 20;
  float _padding = 24;  // above the first row and below the last
};

// One level of the level list. A closed level's button shows the disabled picture and takes no
// touch; an open one shows the active picture; a resolved one also shows its mark.
class LevelButton final : public engine::Component {
 public:
  void Awake() override;
  void Start() override;
  // After the start: the level's state is read again every time the list is shown.
  void OnEnable() override;

  // Closes the level list, then plays the level.
  void OnPlay();

  int LevelId() const { return _levelId; }
  // Before the button's start, by the list that builds it.
  void SetLevelId(int levelId) { _levelId = levelId; }

 private:
  friend void RegisterDialogTypes();

  void Refresh();

  ILevelsController* _levelsController = nullptr;
  IDialogsController* _dialogsController = nullptr;
  ILevelsHelper* _levelsHelper = nullptr;
  engine::Handle<engine::UiImage> _image;
  int _levelId = 0;
  engine::Handle<Actor> _markActor;
  std::shared_ptr<engine::Sprite> _disabledSprite;
  std::shared_ptr<engine::Sprite> _activeSprite;
  bool _initialized = false;
};

class HelpDialogController final : public engine::Component {
 public:
  void Start() override;

  void OnClose();

 private:
  IDialogsController* _dialogsController = nullptr;
};

// On "/UI/Dialogs/Information": shows the open popup's help.
class InformationDialogController final : public engine::Component, public IInformationDialogController {
 public:
  void Start() override;

  // The old content goes at the end of the frame; the template's one root is built under the
  // content area with its own local transform. A template that can't be read throws and leaves
  // the content as it was.
  void SetInfo(const std::string& templatePath) override;
  void OnClose();

 private:
  friend void RegisterDialogTypes();

  IDialogsController* _dialogsController = nullptr;
  engine::Handle<engine::SceneObject> _contentTransform;
};

// On "/UI/Dialogs/EntityDescription": shows an inventory item's description.
class EntityDescriptionDialogController final : public engine::Component, public IEntityDescriptionDialogController {
 public:
  void Start() override;

  void SetText(const std::string& text) override;
  void OnClose();

 private:
  friend void RegisterDialogTypes();

  IDialogsController* _dialogsController = nullptr;
  engine::Handle<engine::ITextComponent> _descriptionMesh;
};

class ConsentDialogController final : public engine::Component {};

}  // namespace BriskoGames::NolvexProject

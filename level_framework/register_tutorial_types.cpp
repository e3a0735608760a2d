/*
 * Ties the tutorial and character components to scene data: each string is a key that scene data
 * uses, and each member pointer says where its value goes.
 */
#include "engine/type_registry.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/characters.h"
#include "level_framework/tutorial.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

void RegisterTutorialTypes() {
  // Close goes in as a method, so scene data can refer to it by name besides setting the three
  // fields.
  engine::TypeRegistry::Component<TutorialRecord>("TutorialRecord")
      .Field("_uid", &TutorialRecord::_uid)
      .Field("_messageTranslationKey", &TutorialRecord::_messageTranslationKey)
      .Field("_textMesh", &TutorialRecord::_textMesh)
      .Method("Close", &TutorialRecord::Close);
  engine::TypeRegistry::Component<TutorialController>("TutorialController")
      .Field("_hoverView", &TutorialController::_hoverView)
      .Field("_containerTransform", &TutorialController::_containerTransform);
  engine::TypeRegistry::Component<Character>("Character").Field("_textMesh", &Character::_textMesh);
  engine::TypeRegistry::Component<CharactersController>("CharactersController")
      .Field("_characters", &CharactersController::_characters);
}

}  // namespace BriskoGames::NolvexProject

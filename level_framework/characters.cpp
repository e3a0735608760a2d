/*
 * Runs the speech bubbles. Talk takes the first listed bubble whose object bears the speaker's
 * name, then resets it, sets the text, adds the callback and shows it. Reset must come first,
 * since it clears the handlers and the lock left by the line before. Hide locks the bubble and
 * plays the transition, whose end runs the handlers.
 */
#include "level_framework/characters.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "core/audio.h"
#include "core/context.h"
#include "engine/object.h"
#include "engine/ui_rect_transform.h"
#include "engine/ui_text.h"
#include "level_framework/actor.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

namespace {

void PlaySound(std::string_view name) {
  // Tools and tests run without the sound service.
  if (IAudioController* audio = Context::Resolve<IAudioController>()) audio->Play(name);
}

}  // namespace

void Character::Awake() {
  _actor = RequireActor(*this);
  _view = GetComponent<View>();
}

void Character::Start() {
  _interfaceController = Context::Resolve<IInterfaceController>();
  if (!_showRequested) TheView().HideInstantly();
}

View& Character::TheView() {
  if (!_view) _view = GetComponent<View>();
  View* view = _view.Get();
  if (!view) throw std::runtime_error("Character " + Owner()->Name() + " has no view");
  return *view;
}

IInterfaceController& Character::Interface() {
  // A room may talk before Start has run, so the lookup is made here too.
  if (!_interfaceController) _interfaceController = Context::Resolve<IInterfaceController>();
  if (!_interfaceController) throw std::runtime_error("No interface controller registered");
  return *_interfaceController;
}

void Character::Reset() {
  TheView().HideInstantly();
  _onHideHandler.Clear();
  _locked = false;
  // A hide begun at generation 4 finds 5 when it completes and stays silent; otherwise it would
  // fire the handler of the line that replaced it.
  ++_generation;
}

void Character::SetText(const std::string& text) {
  engine::UiText* textMesh = _textMesh.Get();
  if (!textMesh) return;
  textMesh->SetText(text);
  // The bubble grows down from its top edge until every line fits, never below its own height.
  auto* bubble = GetComponent<engine::RectTransform>();
  const engine::RectTransform* box = textMesh->GetRectTransform();
  if (!bubble || !box) return;
  // Taken once, before the first resize; measured later, a bubble grown for a long line would
  // never shrink back.
  if (_baseHeight < 0) _baseHeight = bubble->SizeDelta().y;
  // The inset is the room around the text. With a base height and bubble of 100 and a text box of
  // 80 it is 20: text needing 130 gives 150, text needing 50 gives 70 and the base height of 100
  // wins.
  const float inset = bubble->Size().y - box->Size().y;
  const float height = std::max(_baseHeight, std::ceil(textMesh->PreferredHeight() + inset));
  bubble->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, height);
}

void Character::Show() {
  _showRequested = true;
  Interface().RegisterPopup(this);
  // The Level context: a level load drops the room's pending callbacks with the room.
  TheView().Show()->Execute();
  PlaySound("CharacterShow");
}

void Character::Hide() {
  // A second tap during the transition ends here, so the handlers are not run twice.
  if (_locked) return;
  _locked = true;
  engine::Handle<Character> self(this);
  const int generation = _generation;
  TheView()
      .Hide()
      ->OnComplete([self, generation] {
        Character* character = self.Get();
        if (character && character->_generation == generation) character->_onHideHandler.Invoke();
      })
      ->Execute();
  PlaySound("CharacterHide");
  // Removed as the transition starts, without waiting for its end.
  Interface().RemovePopup(this);
}

void Character::OnHide(Action handler) {
  _onHideHandler.Add(std::move(handler));
}

void CharactersController::Talk(const std::string& characterName, const std::string& text, Action callback) {
  Character* found = nullptr;
  for (const auto& handle : _characters) {
    Character* character = handle.Get();
    if (character && character->Owner()->Name() == characterName) {
      found = character;
      break;
    }
  }
  if (!found) throw std::runtime_error("Character not found");
  found->Reset();
  found->SetText(text);
  found->OnHide(std::move(callback));
  found->Show();
}

void CharactersController::Reset() {
  for (const auto& handle : _characters) {
    if (Character* character = handle.Get()) character->Reset();
  }
}

}  // namespace BriskoGames::NolvexProject

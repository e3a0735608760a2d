#pragma once
// Character speech: one speech bubble per speaker, shown with a line of text until a tap on the
// scene or the back key closes it; then the room script is called back and chains the next line.
#include <string>
#include <vector>

#include "core/action.h"
#include "core/interface.h"
#include "core/tutorial.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace engine {
class UiText;
}

namespace BriskoGames::NolvexProject {

class Actor;
class View;

// On a speaker's bubble, beside its View and Actor; the object's name is the speaker's name.
class Character final : public engine::Component, public IInterfacePopup {
 public:
  void Awake() override;
  void Start() override;

  // Hidden at once, unlocked, and every pending callback dropped.
  void Reset();
  // The bubble grows to hold every line of the text at its font size.
  void SetText(const std::string& text);
  void Show();
  // Only the first hide after a Reset counts.
  void Hide();
  // Runs once the hide transition has completed; handlers add up until the next Reset.
  void OnHide(Action handler);

  void HidePopup() override { Hide(); }
  bool SupportTriggerType(InterfaceTriggerType) override { return true; }

  bool Locked() const { return _locked; }

 private:
  friend void RegisterTutorialTypes();

  // A bubble whose object has never been active has not woken yet when a room talks to it.
  View& TheView();
  IInterfaceController& Interface();

  engine::Handle<engine::UiText> _textMesh;
  engine::Handle<Actor> _actor;
  engine::Handle<View> _view;
  bool _locked = false;
  IInterfaceController* _interfaceController = nullptr;
  HandlerChain<> _onHideHandler;
  int _generation = 0;          // raised by Reset: a hide begun before it calls nobody back
  bool _showRequested = false;  // a room talked before the first frame; Start must not hide it
  float _baseHeight = -1;       // the bubble's height in its data, taken at the first line
};

// On "/UI/Screens/Game/Characters".
class CharactersController final : public engine::Component, public ICharactersController {
 public:
  // Throws std::runtime_error "Character not found" when no listed bubble bears the name.
  void Talk(const std::string& characterName, const std::string& text, Action callback) override;
  void Reset() override;

 private:
  friend void RegisterTutorialTypes();

  std::vector<engine::Handle<Character>> _characters;
};

}  // namespace BriskoGames::NolvexProject

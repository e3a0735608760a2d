#pragma once
// A close-up panel of a room (a lock, a box, a puzzle board) shown over the dimmed room through
// the popup service. Needs a View and an Actor on its object.
#include <memory>
#include <string>

#include "core/action.h"
#include "core/hints.h"
#include "core/popups.h"
#include "core/tasks.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/type_registry.h"
#include "level_framework/actor.h"
#include "level_framework/view.h"

namespace BriskoGames::NolvexProject {

class Popup : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<Popup>& type);

  void Awake() override;
  // On screens narrower than 9:16 the popup is scaled to keep its size on the room.
  void Start() override;

  // The transitions; the popup service executes the tasks. Each throws std::logic_error
  // "Please provide transition controller" and changes nothing when the view lacks the action.
  TaskPtr Show();
  TaskPtr Hide();
  // Replaces the show handler; an empty one runs nothing.
  void OnShow(Action handler);
  // Adds a close handler; all run, in order, at the end of every hide.
  void OnClose(Action handler);
  // Open or close this popup through the service (self-solving puzzles, scene call lists).
  void ShowPopupAsync();
  void HidePopupAsync();

  // The IHint beside the popup, or null.
  IHint* Hint() const { return _hintController.Get(); }
  const std::string& InfoPrefab() const { return _infoPrefab; }
  const std::string& NameTranslationKey() const { return _nameTranslationKey; }
  void SetNameTranslationKey(std::string key) { _nameTranslationKey = std::move(key); }
  const std::shared_ptr<HintStage>& GetHintStage() const { return hintStage; }
  void SetHintStage(std::shared_ptr<HintStage> stage) { hintStage = std::move(stage); }
  bool Locked() const { return _locked; }
  bool Visible() const { return _visible; }
  NolvexProject::Actor* Actor() const;
  // Taken at wake-up; a popup that has never been active looks it up on first use.
  NolvexProject::View* View() const;

 private:
  NolvexProject::View& TheView() const;

  std::string _infoPrefab;  // help template shown in the "Information" dialog (asset path)
  std::string _nameTranslationKey;
  std::shared_ptr<HintStage> hintStage;  // completed on every show
  mutable engine::Handle<NolvexProject::Actor> _actor;
  mutable engine::Handle<NolvexProject::View> _view;
  Action _onShowHandler;
  HandlerChain<> _onCloseHandler;
  engine::Handle<IHint> _hintController;  // on this object, taken at wake-up
  bool _locked = false;
  bool _visible = false;
};

}  // namespace BriskoGames::NolvexProject

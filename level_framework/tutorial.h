#pragma once
// Tutorial records: the panels that explain a gesture in the first rooms. A level lists its
// record panels; the tutorial service takes them in when the level wakes and shows one by uid
// over a dim hover, with the scene camera locked and centred, until the player closes it.
// A record never covers a dialog: one asked for while a dialog shows waits until the dialogs have
// been gone for kDialogSettleSeconds, and a shown one steps aside while a dialog opens over it.
// The wait outlasts the transition cover's fade, so a dialog button that leaves the room takes
// the waiting record away with the room instead of flashing it over the cover.
#include <string>
#include <vector>

#include "core/action.h"
#include "core/interface.h"
#include "core/tutorial.h"
#include "engine/component.h"
#include "engine/handle.h"

namespace engine {
class RectTransform;
class SceneObject;
class UiText;
}  // namespace engine

namespace BriskoGames::NolvexProject {

class IDialogsController;
class ImageView;
class IPreferencesController;
class ISceneCameraController;

// On the root of a record panel. Scene data binds the panel's close button to Close.
class TutorialRecord final : public engine::Component {
 public:
  const std::string& Uid() const { return _uid; }

  void Start() override;

  // Writes the translated message into the text; false when the record has a text and the
  // message is empty, so there is nothing to show.
  bool FillText();
  void Close();

 private:
  friend void RegisterTutorialTypes();

  std::string _uid;
  std::string _messageTranslationKey;
  engine::Handle<engine::UiText> _textMesh;  // optional
  ITutorialController* _tutorialController = nullptr;
};

// On "/UI/Tutorials". While a record is shown it is a back-key layer that only the back key
// closes: a stray tap on the scene must not dismiss an explanation.
class TutorialController final : public engine::Component, public ITutorialController, public IInterfacePopup {
 public:
  static constexpr float kDialogSettleSeconds = 0.6f;

  void Awake() override;
  void Start() override;
  void Update() override;

  bool Active() override;
  void Reset() override;
  // The level's record panel itself moves under the container: the engine copies templates
  // from files only, and every level load builds the panels afresh anyway.
  void RegisterRecord(TutorialRecord* record) override;
  void ShowRecord(const std::string& uid) override;
  // An unknown uid shows nothing and runs the callback at once, so a room never waits on a
  // record that isn't there.
  void ShowRecord(const std::string& uid, Action callback) override;
  // With no shown record it only takes the tutorial's layer off the top.
  void CloseRecord() override;

  void HidePopup() override { CloseRecord(); }
  bool SupportTriggerType(InterfaceTriggerType triggerType) override {
    return triggerType == InterfaceTriggerType::Escape;
  }

  // For diagnostics and tests.
  const std::vector<engine::Handle<TutorialRecord>>& Records() const { return _records; }
  TutorialRecord* ActiveRecord() const { return _activeRecord.Get(); }
  // Asked for while a dialog is in front, or put aside by one; shown once the dialogs are gone.
  TutorialRecord* WaitingRecord() const { return _waitingRecord.Get(); }

 private:
  friend void RegisterTutorialTypes();

  ImageView& Hover() const;
  engine::SceneObject& Container() const;
  ISceneCameraController& Camera();
  IInterfaceController& Interface();
  bool DialogInFront() const;
  void Present(TutorialRecord* record);
  void StepAside(TutorialRecord* record);

  engine::Handle<ImageView> _hoverView;
  engine::Handle<engine::RectTransform> _containerTransform;
  std::vector<engine::Handle<TutorialRecord>> _records;
  engine::Handle<TutorialRecord> _activeRecord;  // cleared when it closes
  engine::Handle<TutorialRecord> _waitingRecord;
  float _noDialogSeconds = 0;  // unscaled time since a dialog was last in front
  ISceneCameraController* _sceneCameraController = nullptr;
  IPreferencesController* _preferencesController = nullptr;
  IInterfaceController* _interfaceController = nullptr;
  IDialogsController* _dialogsController = nullptr;  // optional: tools run without dialogs
  Action _callback;
};

// Makes "TutorialRecord" (fields "_uid", "_messageTranslationKey", "_textMesh"; operation
// "Close"), "TutorialController" ("_hoverView", "_containerTransform"), "Character"
// ("_textMesh") and "CharactersController" ("_characters") known to scene data. Call once at
// start-up, after the view types; calling again is harmless.
void RegisterTutorialTypes();

}  // namespace BriskoGames::NolvexProject

#pragma once
// A puzzle board's close-up stage: the popups' camera with its raycaster, the real popup service
// with its panel, and a room to build boards under; the services the popups talk to are
// recorders, and a finger plays through the real input path. The frame step 1/32 s is exact in
// binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio.h"
#include "core/context.h"
#include "core/core_scene.h"
#include "core/dialog_services.h"
#include "core/hints.h"
#include "core/interface.h"
#include "core/scene_camera.h"
#include "engine/camera.h"
#include "engine/event_system.h"
#include "engine/physics.h"
#include "engine/scene_data.h"
#include "level_framework/pointer_driver.h"
#include "level_framework/popup.h"
#include "level_framework/popups_controller.h"
#include "scene_lookup.h"
#include "service_fakes.h"

namespace BriskoGames::NolvexProject::Testing {

inline constexpr float kBoardStep = 1.0f / 32;

// The popups ask it for the help text of a close-up.
class NoInformation final : public IInformationDialogController {
 public:
  void SetInfo(const std::string&) override {}
};

// The popups' camera with its raycaster, the popup service with its panel, and a room.
inline constexpr std::string_view kBoardStage = R"({"objects": [
  {"name": "PopupCamera", "position": [0, 0, -50], "components": [
     {"type": "Camera", "orthographicSize": 6.4, "backgroundColor": "#15171d", "cullingMask": 512},
     {"type": "PhysicsRaycaster2D", "eventMask": 512}]},
  {"name": "Popups", "components": [{"type": "PopupsController", "_panel": "Popups/Panel"}],
   "children": [{"name": "Panel", "active": false, "components": [
     {"type": "View", "_showAction": "view_actions/panel_show.json",
      "_hideAction": "view_actions/panel_hide.json"}]}]},
  {"name": "Room"}]})";

struct BoardStage {
  BoardStage() : core(kBoardStep) {
    Replace<IAudioController>(&sounds);
    Replace<ISceneCameraController>(&camera);
    Replace<IDialogsController>(&dialogs);
    Replace<IInformationDialogController>(&information);
    Replace<IInterfaceController>(&layers);
    Replace<IHintsController>(&hints);
    engine::SceneData::Build(*engine::SceneData::ParseTemplate("tests/board_stage.json", kBoardStage),
                             core.engine.GetScene().Root());
    popups = GetOrThrow<PopupsController>(core.engine.GetScene(), "/Popups");
    Replace<IPopupsController>(popups);
    popupCamera = GetOrThrow<engine::Camera>(core.engine.GetScene(), "/PopupCamera");
    core.engine.Frame();
  }

  // Built under the room, inactive as a level's popups are.
  engine::SceneObject* Build(const std::string& text) {
    return engine::SceneData::Instantiate(*engine::SceneData::ParseTemplate("tests/board.json", text),
                                          FindOrThrow(core.engine.GetScene(), "/Room"));
  }
  // Through the service, as a room opens it, until it has finished showing.
  void Open(Popup& popup) {
    popups->ShowPopup(&popup);
    ASSERT_TRUE(RunUntil([&popup] { return popup.Visible() && !popup.Locked(); }));
  }
  engine::Vec2 ScreenOf(const engine::SceneObject& object) const {
    return popupCamera->WorldToScreenPoint(object.Position());
  }
  void Tap(const engine::SceneObject& object) { pointer.Tap(ScreenOf(object)); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) pointer.Frame();
  }
  bool RunUntil(const std::function<bool()>& condition, int limit = 400) {
    for (int i = 0; i < limit && !condition(); ++i) pointer.Frame();
    return condition();
  }
  int Plays(const std::string& sound) const {
    return static_cast<int>(std::count(sounds.plays.begin(), sounds.plays.end(), sound));
  }

  std::vector<std::string> trace;
  RecordingSounds sounds;
  RecordingCamera camera;
  RecordingDialogs dialogs;
  NoInformation information;
  LayerStack layers;
  RecordingHints hints;
  CoreTests::LogCapture log;  // the registry's start-up misses services this scene leaves out
  CoreTests::CoreScene core;
  engine::PhysicsWorld2D physics{core.engine};
  engine::EventSystem events{core.engine};
  PointerDriver pointer{core.engine};
  PopupsController* popups = nullptr;
  engine::Camera* popupCamera = nullptr;
};

}  // namespace BriskoGames::NolvexProject::Testing

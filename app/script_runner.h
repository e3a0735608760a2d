#pragma once
// Plays a scripted session against a running engine. Steps run in the frame loop's Input phase,
// after the platform's events, so injected input reaches this frame's update like real input:
//   tap         press in one frame, release in the next;
//   drag        press, move along evenly spaced points for N frames, release in the next frame;
//   back        Escape down in one frame, up in the next;
//   screenshot  taken after this frame is drawn;
//   enter level taps and drags its way from the menu into the level (level_entry.h);
// a step that injects input or takes a screenshot ends the frame's steps, so the next step sees
// what the game made of it. Waits, asserts and satisfied conditions go on to the next step in
// the same frame. The first failing step ends the session.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/level_entry.h"
#include "app/script.h"
#include "engine/engine.h"

namespace BriskoGames::NolvexProject {

struct ScriptRunnerSettings {
  // Quit the game (exit code 0) once the last step has passed.
  bool quitWhenDone = true;
  // Saves the frame just drawn; returns an error message, empty on success.
  std::function<std::string(const std::filesystem::path&)> screenshot;
};

class ScriptRunner {
 public:
  ScriptRunner(engine::Engine& engine, Script script, ScriptRunnerSettings settings = {});
  ~ScriptRunner();
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  bool Finished() const { return next_ >= script_.steps.size() && !failure_; }
  bool Failed() const { return failure_.has_value(); }
  // "script FILE step N (line L): reason", once a step has failed.
  const std::string& Failure() const { return *failure_; }
  // Fails the current step (the run ended before the script did).
  void Abandon(const std::string& reason);
  std::size_t CurrentStep() const { return next_; }

 private:
  enum class Progress { Next, NextFrame, Hold };

  void OnInput();
  void OnEndOfFrame();
  Progress Advance(const ScriptStep& step);
  void Fail(const std::string& reason);  // fails the current step
  void FailStep(std::size_t index, const std::string& reason);
  std::optional<engine::Vec2> Locate(const ScriptTarget& target, std::string& error) const;
  struct Evaluation {
    bool holds = false;
    bool error = false;  // cannot be evaluated at all: fails at once, also in a wait
    std::string actual;  // what was found instead
  };
  Evaluation Evaluate(const ScriptCondition& condition) const;
  // The object's component of a registered type name; knownType is false for a name no type has.
  static engine::Component* FindComponent(const engine::SceneObject& object, const std::string& typeName,
                                          bool& knownType);

  engine::Engine& engine_;
  Script script_;
  ScriptRunnerSettings settings_;
  int inputHook_ = 0;
  int endHook_ = 0;
  std::size_t next_ = 0;
  std::optional<std::string> failure_;
  // The current step's state.
  int frame_ = 0;  // frames since the step began
  float startTime_ = 0;
  float startUnscaled_ = 0;
  engine::Vec2 from_, to_;
  std::unique_ptr<LevelEntry> entry_;
  std::optional<std::filesystem::path> pendingScreenshot_;
  std::size_t screenshotStep_ = 0;
};

}  // namespace BriskoGames::NolvexProject

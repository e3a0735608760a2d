#pragma once
// The "enter level N" step of scripted sessions: from the game's start into level N as a player
// gets there. It agrees to the privacy dialog when it is due, taps the menu's levels button,
// drags the level list until the level's button is wholly in view, taps it, and waits until the
// level is loaded and activated. Each wait has the steps' default limit; a closed or missing
// button, or a level that never loads, fails the step with one line.
#include <deque>
#include <functional>
#include <string>

#include "engine/engine.h"

namespace BriskoGames::NolvexProject {

class LevelEntry {
 public:
  enum class Result { Hold, Done };

  LevelEntry(engine::Engine& engine, int levelId);

  // Once a frame in the input phase, from the step's first frame. On Hold the step goes on next
  // frame. A failure throws std::runtime_error with its reason.
  Result Advance();

 private:
  enum class Phase { Privacy, Menu, OpenList, Scroll, Loading };
  using Gesture = std::deque<std::function<void(engine::InputState&)>>;

  void Enter(Phase phase);
  bool TimedOut() const;
  [[noreturn]] void Fail(const std::string& reason) const;
  void Tap(const std::string& path);
  Result ScrollOrTap();
  std::string MenuState() const;

  engine::Engine& engine_;
  int levelId_;
  std::string button_;
  Phase phase_ = Phase::Privacy;
  bool started_ = false;
  float phaseStart_ = 0;
  int drags_ = 0;
  Gesture gesture_;  // what the finger does in the coming frames, one entry a frame
};

}  // namespace BriskoGames::NolvexProject

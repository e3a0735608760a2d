/*
 * Plays a parsed script inside the engine's frame loop through two hooks. In the Input phase
 * OnInput hands the step at next_ to Advance, again and again, until one holds or ends the frame;
 * frame_ tells a held step how many frames it has used. Locate turns targets into screen points
 * for the input steps, and Evaluate judges conditions for waits and asserts. Screenshots are only
 * noted there and taken in the EndOfFrame hook. The first failure is kept in failure_, stops
 * further steps and asks the engine to quit with code 1.
 */
#include "app/script_runner.h"

#include <exception>
#include <sstream>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/probes.h"
#include "engine/type_registry.h"

namespace BriskoGames::NolvexProject {
namespace {

// Time compared against a wait: fixed steps add up in floats, so allow a hair.
constexpr float kTimeTolerance = 1e-4f;

std::string PointText(engine::Vec2 p) {
  std::ostringstream s;
  s << "(" << p.x << ", " << p.y << ")";
  return s.str();
}

std::string Quoted(const std::optional<std::string>& value) {
  return value ? "\"" + *value + "\"" : "none";
}

// What a missing probe means, in the game's words.
std::string MissingProbe(const std::string& probe) {
  std::string what = probe == "screen"   ? "screens controller"
                     : probe == "dialog" ? "dialogs controller"
                     : probe == "record" ? "record store"
                                         : "'" + probe + "' probe";
  return "no '" + probe + "' probe: this build has no " + what;
}

}  // namespace

ScriptRunner::ScriptRunner(engine::Engine& engine, Script script, ScriptRunnerSettings settings)
    : engine_(engine), script_(std::move(script)), settings_(std::move(settings)) {
  // Both hooks capture this, so the runner must stay at one address and the destructor must remove
  // them. The engine has to outlive the runner.
  inputHook_ = engine_.AddHook(engine::FramePhase::Input, [this] { OnInput(); });
  endHook_ = engine_.AddHook(engine::FramePhase::EndOfFrame, [this] { OnEndOfFrame(); });
}

ScriptRunner::~ScriptRunner() {
  engine_.RemoveHook(inputHook_);
  engine_.RemoveHook(endHook_);
}

void ScriptRunner::Fail(const std::string& reason) {
  FailStep(next_, reason);
}

void ScriptRunner::FailStep(std::size_t index, const std::string& reason) {
  // Only the first failure is kept; later ones would hide the cause. The index is passed in
  // because a screenshot fails after next_ has moved past its step.
  if (failure_) return;
  std::string where = "script " + script_.name;
  if (index < script_.steps.size()) {
    where += " step " + std::to_string(index + 1) + " (line " + std::to_string(script_.steps[index].line) + ")";
  }
  failure_ = where + ": " + reason;
  engine_.RequestQuit(1);
}

void ScriptRunner::Abandon(const std::string& reason) {
  if (!failure_ && !Finished()) Fail(reason);
}

void ScriptRunner::OnInput() {
  // Once the last step has passed, this return also keeps the quit request below from being
  // repeated in later frames.
  if (failure_ || next_ >= script_.steps.size()) return;
  while (next_ < script_.steps.size()) {
    Progress p;
    try {
      p = Advance(script_.steps[next_]);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    // Must come before p is used: after an exception p has no value. It also leaves next_ on the
    // failed step, even where Advance returned Next after a failed assert.
    if (failure_) return;
    if (p == Progress::Hold) {
      ++frame_;
      return;
    }
    ++next_;
    frame_ = 0;
    if (p == Progress::NextFrame) break;
  }
  if (next_ >= script_.steps.size() && settings_.quitWhenDone) engine_.RequestQuit(0);
}

void ScriptRunner::OnEndOfFrame() {
  if (!pendingScreenshot_) return;
  auto file = *pendingScreenshot_;
  // Cleared before the callback runs, so one request is saved once. If the screenshot was the last
  // step, OnInput may already have asked to quit with 0; a failure here still sets failure_ and
  // asks for 1.
  pendingScreenshot_.reset();
  std::string error = settings_.screenshot(file);
  if (!error.empty()) FailStep(screenshotStep_, "screenshot " + file.string() + " failed: " + error);
}

ScriptRunner::Progress ScriptRunner::Advance(const ScriptStep& step) {
  engine::InputState& input = engine_.Input();
  const engine::TimeState& clock = engine_.Clock();
  std::string error;
  switch (step.kind) {
    case StepKind::Tap:
      if (frame_ == 0) {
        auto p = Locate(step.from, error);
        if (!p) {
          Fail("cannot tap: " + error);
          return Progress::Hold;
        }
        from_ = *p;
        input.MouseMove(from_);
        input.MouseButton(0, true, from_);
        return Progress::Hold;
      }
      input.MouseButton(0, false, from_);
      return Progress::NextFrame;

    case StepKind::Drag:
      if (frame_ == 0) {
        auto a = Locate(step.from, error);
        // Both ends are located before the press, so a bad destination fails the step without
        // leaving the button held down.
        auto b = a ? Locate(step.to, error) : std::nullopt;
        if (!a || !b) {
          Fail("cannot drag: " + error);
          return Progress::Hold;
        }
        from_ = *a;
        to_ = *b;
        input.MouseMove(from_);
        input.MouseButton(0, true, from_);
        return Progress::Hold;
      }
      // With 5 frames from x = 100 to x = 200, frames 1 to 5 move to 120, 140, 160, 180 and 200,
      // and frame 6 releases. The press is frame 0, so the drag takes 7 frames. A count of 0 would
      // skip this branch, so there is no division by zero.
      if (frame_ <= step.frames) {
        float t = static_cast<float>(frame_) / static_cast<float>(step.frames);
        input.MouseMove(from_ + (to_ - from_) * t);
        return Progress::Hold;
      }
      input.MouseButton(0, false, to_);
      return Progress::NextFrame;

    case StepKind::Back:
      if (frame_ == 0) {
        input.KeyChange(engine::Key::Escape, true);
        return Progress::Hold;
      }
      input.KeyChange(engine::Key::Escape, false);
      return Progress::NextFrame;

    case StepKind::WaitFrames: return frame_ >= step.frames ? Progress::Next : Progress::Hold;

    case StepKind::WaitSeconds:
      if (frame_ == 0) startTime_ = clock.time;
      // A sum of 1.99995 passes a wait of 2 s, as the tolerance lifts it to 2.00005.
      return clock.time - startTime_ + kTimeTolerance >= step.seconds ? Progress::Next : Progress::Hold;

    case StepKind::WaitUntil: {
      // The limit runs on unscaledTime, while wait seconds runs on time. The condition is checked
      // before the limit, so it can still pass in the last frame, and a limit of 0 s gives it one
      // check.
      if (frame_ == 0) startUnscaled_ = clock.unscaledTime;
      Evaluation e = Evaluate(step.condition);
      if (e.error) {
        Fail(e.actual);
      } else if (e.holds) {
        return Progress::Next;
      } else if (clock.unscaledTime - startUnscaled_ + kTimeTolerance >= step.seconds) {
        std::ostringstream s;
        s << "timed out after " << step.seconds << " s waiting until " << step.condition.text << " (" << e.actual
          << ")";
        Fail(s.str());
      }
      return Progress::Hold;
    }

    case StepKind::Assert: {
      Evaluation e = Evaluate(step.condition);
      if (e.error) {
        Fail(e.actual);
      } else if (!e.holds) {
        Fail("assert " + step.condition.text + " failed: " + e.actual);
      }
      return Progress::Next;
    }

    case StepKind::EnterLevel:
      if (frame_ == 0) entry_ = std::make_unique<LevelEntry>(engine_, step.level);
      if (entry_->Advance() == LevelEntry::Result::Hold) return Progress::Hold;
      entry_.reset();
      return Progress::Next;

    case StepKind::Screenshot:
      // Checked before the request is noted, because OnEndOfFrame calls the function without
      // testing it and calling an empty std::function throws.
      if (!settings_.screenshot) {
        Fail("this run cannot take screenshots");
        return Progress::Hold;
      }
      pendingScreenshot_ = step.file;
      screenshotStep_ = next_;
      return Progress::NextFrame;
  }
  return Progress::Next;
}

std::optional<engine::Vec2> ScriptRunner::Locate(const ScriptTarget& target, std::string& error) const {
  const float width = static_cast<float>(engine_.ScreenWidth());
  const float height = static_cast<float>(engine_.ScreenHeight());
  // Works in the engine's coordinates, with y growing upward, and counts the edges as on screen.
  // At a height of 720 a script's y of 20 becomes 700; the message for an object turns its y back
  // the same way.
  auto onScreen = [&](engine::Vec2 bottomUp) {
    return bottomUp.x >= 0 && bottomUp.y >= 0 && bottomUp.x <= width && bottomUp.y <= height;
  };
  std::ostringstream size;
  size << engine_.ScreenWidth() << "x" << engine_.ScreenHeight();

  if (target.IsPoint()) {
    // Scripts count pixels from the top-left, as a screenshot shows them.
    engine::Vec2 p{target.point.x, height - target.point.y};
    if (!onScreen(p)) {
      error = "point " + target.Describe() + " is outside the " + size.str() + " screen";
      return std::nullopt;
    }
    return p;
  }
  engine::SceneObject* object = engine_.GetScene().Find(target.path);
  if (!object) {
    error = "no object " + target.path;
    return std::nullopt;
  }
  if (!object->ActiveInHierarchy()) {
    error = target.path + " is inactive";
    return std::nullopt;
  }
  auto p = engine::Probes::ScreenPointOf(*object);
  if (!p) {
    error = "nothing places " + target.path + " on screen (no main camera)";
    return std::nullopt;
  }
  if (!onScreen(*p)) {
    error = target.path + " is off the " + size.str() + " screen, at " + PointText({p->x, height - p->y});
    return std::nullopt;
  }
  return p;
}

engine::Component* ScriptRunner::FindComponent(const engine::SceneObject& object, const std::string& typeName,
                                               bool& knownType) {
  // knownType separates a type name that is not registered from an object that merely lacks the
  // component; Evaluate treats only the first as an error.
  knownType = engine::TypeRegistry::FindComponentType(typeName) != nullptr;
  return knownType ? engine::TypeRegistry::GetComponent(object, typeName) : nullptr;
}

ScriptRunner::Evaluation ScriptRunner::Evaluate(const ScriptCondition& c) const {
  Evaluation e;
  engine::SceneObject* object = nullptr;
  if (c.kind != ConditionKind::Probe) {
    object = engine_.GetScene().Find(c.path);
    bool wantsObject = c.kind != ConditionKind::Missing;
    // A missing object makes the condition false but is no error, so wait until goes on waiting
    // for it to appear. This holds for inactive and disabled too: an absent object satisfies
    // neither. Past this point object is null only for Missing and Probe.
    if (!object && wantsObject) {
      e.actual = "no object " + c.path;
      return e;
    }
  }
  switch (c.kind) {
    case ConditionKind::Active:
      e.holds = object->ActiveInHierarchy();
      e.actual = c.path + (object->ActiveSelf() ? " is inactive in the hierarchy" : " is inactive");
      break;
    case ConditionKind::Inactive:
      e.holds = !object->ActiveInHierarchy();
      e.actual = c.path + " is active";
      break;
    case ConditionKind::Exists: e.holds = true; break;
    case ConditionKind::Missing:
      e.holds = object == nullptr;
      e.actual = c.path + " exists";
      break;
    case ConditionKind::Enabled:
    case ConditionKind::Disabled: {
      bool knownType = false;
      engine::Component* component = FindComponent(*object, c.typeName, knownType);
      if (!knownType) {
        e.error = true;
        e.actual = "unknown component type '" + c.typeName + "'";
      } else if (!component) {
        e.actual = c.path + " has no " + c.typeName;
      } else {
        bool wanted = c.kind == ConditionKind::Enabled;
        e.holds = component->Enabled() == wanted;
        e.actual = c.path + ":" + c.typeName + (component->Enabled() ? " is enabled" : " is disabled");
      }
      break;
    }
    case ConditionKind::Text: {
      auto text = engine::Probes::TextOf(*object);
      // Compares two optionals: none matches an object without text, but an empty string does not,
      // and two texts must be equal in full.
      e.holds = text == c.expected;
      e.actual = text ? "the text of " + c.path + " is " + Quoted(text) : c.path + " has no text";
      break;
    }
    case ConditionKind::Probe: {
      auto probe = engine::Probes::Find(c.probe);
      if (!probe) {
        // An absent probe is an error and not a mismatch, so a wait fails at once instead of
        // running into its limit.
        e.error = true;
        e.actual = MissingProbe(c.probe);
        break;
      }
      auto value = probe(c.argument);
      e.holds = value == c.expected;
      e.actual = c.probe + (c.argument.empty() ? "" : " " + c.argument) + " is " + Quoted(value);
      break;
    }
  }
  return e;
}

}  // namespace BriskoGames::NolvexProject

/*
 * Runs a scene-defined call list as a resumable loop: InvokeEvent leaves it when an entry has set
 * a delay, and Update counts that delay down and enters it again at the saved index.
 */
#include "core/custom_event.h"

#include <stdexcept>

#include "core/audio.h"
#include "core/context.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/time.h"

namespace BriskoGames::NolvexProject {

void CustomEvent::Describe(engine::TypeBuilder<CustomEvent>& type) {
  type.Field("monoEvent", &CustomEvent::monoEvent)
      .Field("activateOnStart", &CustomEvent::activateOnStart)
      .Method("InvokeEvent", &CustomEvent::InvokeEvent)
      .Method("WaitForSeconds", &CustomEvent::WaitForSeconds)
      .Method("PlaySound", &CustomEvent::PlaySound);
}

void CustomEvent::InvokeEvent() {
  if (_running) {
    // Running the current entry again would recurse without end.
    engine::Log::Warning("CustomEvent on " + (Owner() ? Owner()->Path() : std::string("?")) +
                         ": InvokeEvent from inside its own run ignored");
    return;
  }
  _running = true;
  while (curIndex < static_cast<int>(monoEvent.Size())) {
    // Tested before each entry, so a wait takes effect between two calls. _running is cleared on
    // leaving, or the resuming call from Update would be refused.
    if (curDelay > 0) {
      _running = false;
      return;
    }
    // CallList logs a failing call, so the index always moves on.
    monoEvent.Invoke(static_cast<std::size_t>(curIndex));
    ++curIndex;
  }
  curIndex = 0;
  _running = false;
}

void CustomEvent::WaitForSeconds(float delay) {
  curDelay = delay;
}

void CustomEvent::PlaySound(const std::shared_ptr<engine::AudioClip>& clip) {
  if (!clip) throw std::invalid_argument("PlaySound needs a clip");
  auto* audio = Context::Resolve<IAudioController>();
  if (!audio) throw std::runtime_error("no sound service");
  audio->Play(clip->Name());
}

void CustomEvent::Start() {
  if (activateOnStart) InvokeEvent();
}

void CustomEvent::Update() {
  if (curDelay > 0) {
    // With a delay of 0.5 and frames of 0.2 the rest is 0.3, 0.1, then -0.1, and the third update
    // resumes the list.
    curDelay -= engine::Time::DeltaTime();
  } else {
    curDelay = 0;
  }
  // An index of 0 means no run is suspended, so a leftover delay runs out without starting the
  // list.
  if (curIndex > 0 && curDelay <= 0) InvokeEvent();
}

void RegisterCustomEventTypes() {
  engine::TypeRegistry::Component<CustomEvent>("CustomEvent");
}

}  // namespace BriskoGames::NolvexProject

// The game's loudest moment through the silent backend's mix: the music at its loudest with a
// lock opening, a board solved and a plug going in together. No sample may reach full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "core/audio.h"
#include "core/context.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/scene_data.h"

namespace BriskoGames::NolvexProject {
namespace {

constexpr float kFullScale = 32767.0f / 32768.0f;

struct Moment {
  const char* what;
  std::vector<std::pair<const char*, int>> sounds;  // name, frames (of 1/30 s) after the first
};

TEST(MixHeadroom, TheLoudestSoundsTogetherWithTheMusicStayUnderFullScale) {
  const Moment moments[] = {
      {"all at once", {{"LockBigOpen", 0}, {"PuzzleSolved", 0}, {"PowerPlugging", 0}}},
      {"the board's chord over the lock's knock", {{"LockBigOpen", 0}, {"PuzzleSolved", 10}, {"PowerPlugging", 11}}},
      {"the lock after the board", {{"PuzzleSolved", 0}, {"PowerPlugging", 3}, {"LockBigOpen", 4}}},
      {"the small lock", {{"LockSmallOpen", 0}, {"PuzzleSolved", 0}, {"PowerPlugging", 0}}},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.what);
    engine::Engine engine(
        engine::EngineOptions{.headless = true, .fixedDeltaTime = 1.0f / 30, .assetDir = NOLVEX_ASSET_DIR});
    RegisterGameTypes();
    engine::SceneData::LoadScene(engine.GetScene(), "scenes/main.json");
    engine::AudioSystem audio(engine, engine::AudioOutput::Silent);
    auto* music = engine.GetScene().Find("/Audio/Music")->GetComponent<engine::AudioSource>();
    ASSERT_TRUE(music && music->IsPlaying() && music->Clip());
    ASSERT_GT(music->Clip()->Length(), 60) << "a phrase of a minute or more";

    // Up to just before the music's loudest sample.
    const auto& samples = music->Clip()->Samples();
    const auto loudest =
        std::max_element(samples.begin(), samples.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    const float peakTime = static_cast<float>(loudest - samples.begin()) / music->Clip()->SampleRate();
    while (music->Time() < peakTime - 0.5f) engine.Frame();

    auto* sounds = Context::Resolve<IAudioController>();
    ASSERT_NE(sounds, nullptr);
    std::size_t played = 0;
    for (int frame = 0;; ++frame) {
      for (const auto& [name, at] : moment.sounds) {
        if (at != frame) continue;
        sounds->Play(name);
        ++played;
      }
      engine.Frame();  // the sound tasks start their sources
      if (played == moment.sounds.size()) break;
    }
    EXPECT_GT(music->EffectiveVolume(), 0) << "the music is on";
    std::vector<float> mix = audio.MixAhead(1.5);
    float peak = 0;
    for (float s : mix) peak = std::max(peak, std::abs(s));
    EXPECT_LT(peak, kFullScale);
    EXPECT_GT(peak, 0.2f) << "the sounds are heard";
    RecordProperty(std::string(moment.what), std::to_string(peak));
  }
}

}  // namespace
}  // namespace BriskoGames::NolvexProject

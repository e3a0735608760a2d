// Clips made from recipes: a few layers of tones, sweeps and noise under simple envelopes.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "engine/audio.h"

namespace engine {
namespace {

using json = nlohmann::json;

constexpr double kTwoPi = 2 * std::numbers::pi;
// Bounds a layer's own times: length, attack, decay, release and repeat interval. A layer meant to
// sound longer than this has to leave out its length, so that it runs to the end of the clip.
constexpr double kMaxLength = 30;
constexpr double kMaxClipLength = 180;  // music phrases run longer than any sound
constexpr std::size_t kMaxLayers = 16;
constexpr int kMaxRepeats = 256;
// Checked in ReadNotes after each token. The message there spells the number out, so the two have
// to change together.
constexpr std::size_t kMaxNotes = 4096;

enum class Wave { Sine, Triangle, Square, Saw, Noise, Dust };

// The defaults are what a recipe gets for a key it leaves out. For freqEnd, lowpass and highpass
// zero means off, and a recipe can't write that zero, because ReadLayer accepts those keys from 1
// up.
struct Layer {
  Wave wave = Wave::Sine;
  double freq = 440;
  double freqEnd = 0;  // 0: no sweep
  double density = 20;
  double vibratoRate = 0, vibratoDepth = 0;
  double tremoloRate = 0, tremoloDepth = 0;
  double start = 0;
  double length = -1;  // -1: to the end (or one interval when repeated)
  double level = 1;
  double attack = 0.002;
  double decay = 0;
  double release = 0.005;
  double lowpass = 0, highpass = 0;
  int repeatCount = 1;
  double repeatInterval = 0;
  uint64_t seed = 1;
  double beat = 0.5;
  struct Note {
    double freq, start, length;  // start from the layer's start, in seconds
  };
  std::vector<Note> notes;  // a score: the layer sounds once per note
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::runtime_error("clip recipe: " + where + ": " + what);
}

// Reads one number with both bounds included. The test is written as "not inside the range" so
// that a NaN, which fails every comparison, is refused too.
double Number(const json& j, const std::string& where, double min, double max) {
  if (!j.is_number()) Fail(where, "expected a number");
  double v = j.get<double>();
  if (!(v >= min && v <= max)) {
    std::ostringstream range;
    range << "must be in " << min << ".." << max;
    Fail(where, range.str());
  }
  return v;
}

// Two numbers: [a, b].
std::pair<double, double> Pair(const json& j, const std::string& where, double maxA, double maxB) {
  if (!j.is_array() || j.size() != 2) Fail(where, "expected [a, b]");
  return {Number(j[0], where + "[0]", 0, maxA), Number(j[1], where + "[1]", 0, maxB)};
}

// A value that is not a string falls through to the same failure as an unknown name.
Wave WaveOf(const json& j, const std::string& where) {
  static const std::pair<const char*, Wave> kWaves[] = {{"sine", Wave::Sine},     {"triangle", Wave::Triangle},
                                                        {"square", Wave::Square}, {"saw", Wave::Saw},
                                                        {"noise", Wave::Noise},   {"dust", Wave::Dust}};
  if (j.is_string()) {
    for (const auto& [name, wave] : kWaves) {
      if (j.get<std::string>() == name) return wave;
    }
  }
  Fail(where, "expected one of sine, triangle, square, saw, noise, dust");
}

// "a3", "c#4", "bb2": equal temperament from A4 = 440 Hz.
double NoteFrequency(const std::string& name, const std::string& where) {
  static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g from C
  if (name.size() < 2 || name[0] < 'a' || name[0] > 'g') Fail(where, "\"" + name + "\" is not a note");
  int semitone = kSemitones[name[0] - 'a'];
  std::size_t i = 1;
  // A "b" in second place is a flat only when something follows it, so "bb2" is B flat and a bare
  // "bb" goes on to fail the octave check below.
  if (name[i] == '#' || (name[i] == 'b' && i + 1 < name.size())) {
    semitone += name[i] == '#' ? 1 : -1;
    ++i;
  }
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '8') Fail(where, "\"" + name + "\" is not a note");
  const int midi = 12 * (name[i] - '0' + 1) + semitone;
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A score: notes in a row, each "pitch:beats" (one beat without ":"), "r" a rest, pitches
// joined by "+" sounding together: "a3+c4+e4:4 r:2 g4 f4".
std::vector<Layer::Note> ReadNotes(const std::string& score, double beat, const std::string& where) {
  std::vector<Layer::Note> notes;
  std::istringstream in(score);
  std::string token;
  double at = 0;
  while (in >> token) {
    double beats = 1;
    std::string pitches = token;
    if (auto colon = token.find(':'); colon != std::string::npos) {
      pitches = token.substr(0, colon);
      std::istringstream count(token.substr(colon + 1));
      // Asking for the end of the text refuses trailing characters such as "2x"; a colon with
      // nothing after it fails the read itself.
      if (!(count >> beats) || !count.eof() || !(beats > 0 && beats <= 64))
        Fail(where, "bad beats in \"" + token + "\"");
    }
    // A rest is only the bare "r", which stores nothing and just moves the position on. Inside a
    // chord "r" is treated as a pitch and fails.
    if (pitches != "r") {
      std::size_t from = 0;
      while (true) {
        const std::size_t plus = pitches.find('+', from);
        // When no "+" is left, plus is npos and the huge count makes substr take the rest of the
        // text.
        notes.push_back({NoteFrequency(pitches.substr(from, plus - from), where), at * beat, beats * beat});
        if (plus == std::string::npos) break;
        from = plus + 1;
      }
    }
    at += beats;
    if (notes.size() > kMaxNotes) Fail(where, "more than 4096 notes");
  }
  if (notes.empty()) Fail(where, "a score without notes");
  return notes;
}

// Turns one layer object into a Layer, failing on any key it doesn't know so that a misspelt one
// isn't ignored. The total passed in includes a loop's cross-fade tail and is the latest start
// allowed.
Layer ReadLayer(const json& j, const std::string& where, double total) {
  if (!j.is_object()) Fail(where, "expected an object");
  Layer l;
  // The score is only remembered during the loop, since reading it needs the final beat and repeat
  // count, whichever order the keys are visited in.
  const json* score = nullptr;
  for (const auto& [key, v] : j.items()) {
    const std::string at = where + "." + key;
    if (key == "wave") {
      l.wave = WaveOf(v, at);
    } else if (key == "freq") {
      l.freq = Number(v, at, 1, 20000);
    } else if (key == "freqEnd") {
      l.freqEnd = Number(v, at, 1, 20000);
    } else if (key == "density") {
      l.density = Number(v, at, 0.1, 20000);
    } else if (key == "vibrato") {
      std::tie(l.vibratoRate, l.vibratoDepth) = Pair(v, at, 200, 0.9);
    } else if (key == "tremolo") {
      std::tie(l.tremoloRate, l.tremoloDepth) = Pair(v, at, 200, 1);
    } else if (key == "start") {
      l.start = Number(v, at, 0, total);
    } else if (key == "length") {
      l.length = Number(v, at, 0.0005, kMaxLength);
    } else if (key == "level") {
      l.level = Number(v, at, 0, 4);
    } else if (key == "attack") {
      l.attack = Number(v, at, 0, kMaxLength);
    } else if (key == "decay") {
      l.decay = Number(v, at, 0, kMaxLength);
    } else if (key == "release") {
      l.release = Number(v, at, 0, kMaxLength);
    } else if (key == "lowpass") {
      l.lowpass = Number(v, at, 1, 20000);
    } else if (key == "highpass") {
      l.highpass = Number(v, at, 1, 20000);
    } else if (key == "repeat") {
      auto [count, interval] = Pair(v, at, kMaxRepeats, kMaxLength);
      if (count < 1 || count != std::floor(count)) Fail(at, "the count is a whole number from 1");
      l.repeatCount = static_cast<int>(count);
      l.repeatInterval = interval;
    } else if (key == "seed") {
      l.seed = static_cast<uint64_t>(Number(v, at, 0, 1e9));
    } else if (key == "beat") {
      l.beat = Number(v, at, 0.01, 10);
    } else if (key == "notes") {
      if (!v.is_string()) Fail(at, "expected a score text");
      score = &v;
    } else {
      Fail(at, "unknown key");
    }
  }
  if (score) {
    if (l.repeatCount > 1) Fail(where, "a score does not repeat");
    l.notes = ReadNotes(score->get<std::string>(), l.beat, where + ".notes");
  }
  return l;
}

// xorshift64*: the same noise on every machine.
struct Noise {
  uint64_t state;
  explicit Noise(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
    // Zero is the one state xorshift can't leave: every later value would be zero as well.
    if (state == 0) state = 1;
  }
  double Next() {  // -1..1
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    uint64_t bits = state * 0x2545F4914F6CDD1Dull;
    // The top 53 bits fit a double exactly; divided by 2^52 they span 0 to just under 2, and the
    // subtraction centres that on zero.
    return static_cast<double>(bits >> 11) / static_cast<double>(1ull << 52) - 1.0;
  }
};

// The share of the distance to the input that a one-pole filter covers per sample. 1000 Hz at a
// rate of 44100 gives about 0.13; a higher cutoff brings it closer to 1, where the filter follows
// its input.
double OnePoleCoefficient(double cutoff, int rate) {
  return 1.0 - std::exp(-kTwoPi * cutoff / rate);
}

// One sounding of the layer: a repeat's copy, or a note of its score.
void Render(const Layer& l, int copy, const Layer::Note* note, double total, int rate, std::vector<double>& out) {
  double begin = l.start + copy * l.repeatInterval;
  double length = l.length;
  // Without a length of its own, a repeated layer fills one interval, so its copies follow each
  // other without overlapping. With an interval of zero the copies all start together and run to
  // the end.
  if (length < 0) length = l.repeatCount > 1 && l.repeatInterval > 0 ? l.repeatInterval : total - l.start;
  const double freq = note ? note->freq : l.freq;
  if (note) {
    begin = l.start + note->start;
    // A length given on the layer wins over the note's beats, so notes can ring into the next one
    // or stop short of it.
    if (l.length < 0) length = note->length;
  }
  const std::size_t first = static_cast<std::size_t>(std::llround(begin * rate));
  const std::size_t count = static_cast<std::size_t>(std::llround(length * rate));
  if (first >= out.size()) return;
  const std::size_t last = std::min(out.size(), first + count);

  // Each repeat gets a different seed, so repeated noise bursts are not identical. Notes of a
  // score all pass copy 0 and share one sequence.
  Noise noise(l.seed + static_cast<uint64_t>(copy) * 7919);
  // A coefficient of 1 makes the low-pass hand its input through unchanged; 0 makes the high-pass
  // step below be skipped.
  const double lowA = l.lowpass > 0 ? OnePoleCoefficient(l.lowpass, rate) : 1;
  const double highA = l.highpass > 0 ? OnePoleCoefficient(l.highpass, rate) : 0;
  double low = 0, high = 0, phase = 0;
  for (std::size_t i = first; i < last; ++i) {
    const double t = static_cast<double>(i - first) / rate;
    double f = freq;
    // The sweep is a ratio, even to the ear: 440 to 880 passes about 622 halfway. A note keeps its
    // own pitch and takes only the ratio, so with those values every note rises one octave.
    if (l.freqEnd > 0) f *= std::pow(l.freqEnd / l.freq, t / length);
    if (l.vibratoDepth > 0) f *= 1 + l.vibratoDepth * std::sin(kTwoPi * l.vibratoRate * t);

    double x = 0;
    switch (l.wave) {
      case Wave::Sine: x = std::sin(kTwoPi * phase); break;
      case Wave::Triangle: x = 1 - 4 * std::abs(phase - 0.5); break;
      case Wave::Square: x = phase < 0.5 ? 1 : -1; break;
      case Wave::Saw: x = 2 * phase - 1; break;
      case Wave::Noise: x = noise.Next(); break;
      case Wave::Dust: {
        // Two numbers are drawn on every sample, click or no click. A density of 20 gives a chance
        // of 20 / rate per sample, so about 20 clicks a second, each between 0.3 and 1 in size
        // with a random sign.
        double chance = (noise.Next() + 1) / 2;
        double amplitude = noise.Next();
        x = chance < l.density / rate ? (amplitude < 0 ? -1 : 1) * (0.3 + 0.7 * std::abs(amplitude)) : 0;
        break;
      }
    }
    // Phase is accumulated in cycles instead of computed from t, so sweeps and vibrato bend the
    // pitch without jumps in the wave. Keeping it in 0..1 is what the wave shapes above rely on.
    phase += f / rate;
    phase -= std::floor(phase);

    low += lowA * (x - low);
    x = low;
    // The high-pass is the signal minus a low-passed copy of itself, and it works on what the
    // low-pass has already let through.
    if (highA > 0) {
      high += highA * (x - high);
      x -= high;
    }

    // The envelope parts multiply, so they can overlap. Decay is a time constant: after that many
    // seconds about 37% is left. Release lies inside the length, fading to zero over its last
    // seconds. Tremolo only lowers the level, swinging between 1 - depth and 1.
    double env = l.level;
    if (l.attack > 0) env *= std::min(1.0, t / l.attack);
    if (l.decay > 0) env *= std::exp(-t / l.decay);
    if (l.release > 0) env *= std::clamp((length - t) / l.release, 0.0, 1.0);
    if (l.tremoloDepth > 0) env *= 1 - l.tremoloDepth * (0.5 + 0.5 * std::sin(kTwoPi * l.tremoloRate * t));
    out[i] += x * env;
  }
}

}  // namespace

// Members are initialised in the order the class declares them, so count_ has to stay declared
// before samples_, which empties the argument.
AudioClip::AudioClip(std::string name, std::vector<float> samples, int sampleRate, bool looped)
    : name_(std::move(name)),
      count_(samples.size()),
      samples_(std::move(samples)),
      made_(true),
      sampleRate_(sampleRate),
      looped_(looped) {
  if (sampleRate_ <= 0) throw std::invalid_argument("a clip's sample rate must be positive");
}

// Keeps only the promised sample count and the function; nothing is rendered until Samples is
// first called. An empty function counts as already made.
AudioClip::AudioClip(std::string name, std::size_t sampleCount, int sampleRate, bool looped,
                     std::function<std::vector<float>()> render)
    : name_(std::move(name)),
      count_(sampleCount),
      render_(std::move(render)),
      made_(!render_),
      sampleRate_(sampleRate),
      looped_(looped) {
  if (sampleRate_ <= 0) throw std::invalid_argument("a clip's sample rate must be positive");
}

// Renders on the first call and returns the stored samples afterwards. The lock is held for the
// whole render, so a second thread asking meanwhile waits for the result instead of rendering
// again.
const std::vector<float>& AudioClip::Samples() const {
  std::lock_guard lock(making_);
  if (render_) {
    // Moving the function into a local frees the layers it captured once the block ends. A
    // moved-from std::function is in an unspecified state, so it is cleared by hand; an empty
    // render_ is what marks the work as done.
    auto render = std::move(render_);
    render_ = nullptr;
    samples_ = render();
    // Holds the result to the count announced at construction, whatever the function returned.
    samples_.resize(count_);
    made_ = true;
  }
  return samples_;
}

// Goes through Samples, so asking for the level of a fresh clip renders it. An empty clip gives 0
// rather than a division by zero.
float AudioClip::Rms() const {
  const auto& samples = Samples();
  if (samples.empty()) return 0;
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

float AudioClip::Peak() const {
  float peak = 0;
  for (float s : Samples()) peak = std::max(peak, std::abs(s));
  return peak;
}

// Checks the whole recipe, then packs the parsed layers into a closure that mixes, cross-fades and
// scales them on first use. The closure holds copies and never the JSON, so the recipe may be gone
// by then.
std::shared_ptr<AudioClip> AudioClip::Synthesize(std::string name, const json& recipe) {
  if (!recipe.is_object()) Fail("clip", "expected an object");
  double length = 0;
  double peak = 0.8;
  int rate = kSampleRate;
  bool loop = false;
  const json* layers = nullptr;
  for (const auto& [key, v] : recipe.items()) {
    if (key == "length") {
      length = Number(v, key, 0.001, kMaxClipLength);
    } else if (key == "loop") {
      if (!v.is_boolean()) Fail(key, "expected true or false");
      loop = v.get<bool>();
    } else if (key == "peak") {
      peak = Number(v, key, 0.01, 1);
    } else if (key == "rate") {
      const double asked = Number(v, key, 8000, kSampleRate);
      rate = static_cast<int>(asked);
      // The first test refuses fractions, the second any rate that doesn't divide kSampleRate
      // evenly.
      if (asked != rate || kSampleRate % rate != 0)
        Fail(key, "expected 44100 divided by a whole number (22050, 11025, ...)");
    } else if (key == "layers") {
      if (!v.is_array() || v.empty() || v.size() > kMaxLayers) Fail(key, "expected a list of 1 to 16 layers");
      layers = &v;
    } else {
      Fail(key, "unknown key");
    }
  }
  // Zero can only mean the key was absent, as Number accepts nothing below 0.001.
  if (length <= 0) Fail("length", "missing");
  if (!layers) Fail("layers", "missing");

  const std::size_t count = static_cast<std::size_t>(std::llround(length * rate));
  // A loop is rendered past its end by the length of the cross-fade, and that tail laid over the
  // start, so the last sample leads into the first as the music would have gone on.
  const std::size_t fade = loop ? std::min<std::size_t>(rate / 10, count / 4) : 0;
  const double total = static_cast<double>(count + fade) / rate;
  // Every layer is read now, so a bad recipe fails at load; the samples are made on first use.
  std::vector<Layer> read;
  bool audible = false;
  for (std::size_t i = 0; i < layers->size(); ++i) {
    read.push_back(ReadLayer((*layers)[i], "layers[" + std::to_string(i) + "]", total));
    // Looks at levels only. A layer can still fall silent through its timing, which the closure
    // deals with.
    audible |= read.back().level > 0;
  }
  if (!audible) Fail("layers", "the recipe makes no sound");

  auto render = [read = std::move(read), count, fade, total, rate, peak]() {
    std::vector<double> mix(count + fade, 0.0);
    for (const Layer& layer : read) {
      for (const Layer::Note& note : layer.notes) Render(layer, 0, &note, total, rate, mix);
      if (layer.notes.empty()) {
        for (int copy = 0; copy < layer.repeatCount; ++copy) Render(layer, copy, nullptr, total, rate, mix);
      }
    }
    for (std::size_t i = 0; i < fade; ++i) {
      // Sine and cosine weights keep the summed power steady, as their squares add up to 1. At i =
      // 0 the sample is purely mix[count], the one that follows the clip's last sample.
      const double w = std::numbers::pi / 2 * static_cast<double>(i) / static_cast<double>(fade);
      mix[i] = mix[i] * std::sin(w) + mix[count + i] * std::cos(w);
    }
    mix.resize(count);
    // Measured after the fade and without the tail, so the scaling fits what is really heard. The
    // loudest sample lands on peak: with 2.5 and 0.8 everything is multiplied by 0.32. Layer
    // levels therefore only matter relative to each other.
    double loudest = 0;
    for (double s : mix) loudest = std::max(loudest, std::abs(s));
    std::vector<float> samples(count, 0.0f);
    if (loudest < 1e-9) return samples;  // a layer outside the clip's time: silence, not a failure mid-game
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(mix[i] * peak / loudest);
    return samples;
  };
  return std::make_shared<AudioClip>(std::move(name), count, rate, loop, std::move(render));
}

// Reads the recipe under "clip" and names the clip after the file without its extension. Recipe
// failures are thrown again with the path in front, since Synthesize doesn't know which file it
// came from.
std::shared_ptr<AudioClip> AudioClip::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the sound file " + file.string());
  json data;
  try {
    // The last two arguments make parse throw on bad input and skip comments in the JSON.
    data = json::parse(in, nullptr, true, true);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
  if (!data.is_object() || !data.contains("clip")) throw std::runtime_error(file.string() + ": no \"clip\" recipe");
  try {
    return Synthesize(file.stem().string(), data["clip"]);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file.string() + ": " + e.what());
  }
}

}  // namespace engine

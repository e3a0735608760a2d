/*
 * Turns the command line into an Options value or a one-line error, and builds the help text.
 * ParseOptions walks the arguments once from left to right, and its small lambdas share the
 * current argument and the result. The first bad argument ends the walk. The options read so far
 * come back with the error but without the folder defaults, so callers check Ok() first. When an
 * option with a value is repeated, the later one wins.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#ifndef NOLVEX_ASSET_DIR
// Used when the build defines no folder; being relative, it depends on the working directory.
#define NOLVEX_ASSET_DIR "assets"
#endif

namespace BriskoGames::NolvexProject {
namespace {

// Succeeds only if the whole text is one unsigned number that fits T: "12x" fails because
// from_chars stops at the x. By then out may already hold 12, so callers must not use it after a
// false return.
template <class T>
bool ParseInteger(std::string_view text, T& out) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Lets a minus sign, "inf" and "nan" through, so the caller has to check the range and finiteness.
bool ParseSeconds(std::string_view text, float& out) {
  if (text.empty() || text.front() == '+') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look the same to callers.
  return value ? value : "";
}

std::filesystem::path DefaultDataDir(const EnvironmentLookup& environment) {
  std::string xdg = environment("XDG_DATA_HOME");
  // The XDG rules ignore a relative path.
  if (!xdg.empty() && xdg.front() == '/') return std::filesystem::path(xdg) / "nolvex";
  // A relative XDG value such as "data" also ends up here. With HOME=/home/u the result is
  // /home/u/.local/share/nolvex; without HOME it lies under the working directory.
  std::string home = environment("HOME");
  if (home.empty()) home = ".";
  return std::filesystem::path(home) / ".local" / "share" / "nolvex";
}

ParsedOptions ParseOptions(const std::vector<std::string_view>& args, const EnvironmentLookup& environment) {
  ParsedOptions result;
  Options& o = result.options;
  auto fail = [&result](std::string message) {
    result.error = std::move(message);
    return result;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;
    // Splits at the first '=' only, so "--script=a=b.txt" gives the value "a=b.txt". Short options
    // are not split: "-h=1" ends as an unknown option.
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
    }
    // Even "--dev=" is refused, because an empty inline value still counts as given.
    auto flag = [&]() {
      if (inlineValue) result.error = "option " + std::string(name) + " takes no value";
      return !inlineValue;
    };
    std::string_view value;
    auto takeValue = [&]() {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        // Advancing i here keeps the loop from reading the value as an option. The next argument
        // is taken as it stands, so "--seed -1" reaches ParseInteger, which rejects the minus.
        value = args[++i];
      } else {
        result.error = "option " + std::string(name) + " needs a value";
        return false;
      }
      // Refusing empty values lets an empty path in Options keep meaning "not given".
      if (value.empty()) {
        result.error = "option " + std::string(name) + " needs a value";
        return false;
      }
      return true;
    };

    if (name == "--headless") {
      if (!flag()) return result;
      o.headless = true;
    } else if (name == "--dev") {
      if (!flag()) return result;
      o.dev = true;
    } else if (name == "--help" || name == "-h") {
      if (!flag()) return result;
      o.help = true;
    } else if (name == "--data-dir") {
      if (!takeValue()) return result;
      o.dataDir = std::filesystem::path(value);
    } else if (name == "--assets") {
      if (!takeValue()) return result;
      o.assetDir = std::filesystem::path(value);
    } else if (name == "--scene") {
      if (!takeValue()) return result;
      o.scene = std::string(value);
    } else if (name == "--screenshot") {
      if (!takeValue()) return result;
      o.screenshot = std::filesystem::path(value);
    } else if (name == "--script") {
      if (!takeValue()) return result;
      o.script = std::filesystem::path(value);
    } else if (name == "--seed") {
      if (!takeValue()) return result;
      uint64_t seed = 0;
      if (!ParseInteger(value, seed))
        return fail("--seed needs a whole number from 0, not '" + std::string(value) + "'");
      // Stored as an optional, so a given seed of 0 differs from no seed.
      o.seed = seed;
    } else if (name == "--frames") {
      if (!takeValue()) return result;
      int64_t frames = 0;
      // Zero is refused because Options uses it for a run without a frame limit.
      if (!ParseInteger(value, frames) || frames < 1) {
        return fail("--frames needs a whole number from 1, not '" + std::string(value) + "'");
      }
      o.frames = frames;
    } else if (name == "--fixed-dt") {
      if (!takeValue()) return result;
      float dt = 0;
      // NaN would pass both range comparisons, hence the isfinite test. Zero is refused because it
      // stands for wall-clock time.
      if (!ParseSeconds(value, dt) || !std::isfinite(dt) || dt <= 0 || dt > 1) {
        return fail("--fixed-dt needs seconds above 0 and at most 1, not '" + std::string(value) + "'");
      }
      o.fixedDt = dt;
    } else if (name == "--size") {
      if (!takeValue()) return result;
      const std::size_t x = value.find('x');
      int width = 0, height = 0;
      // "540x960" splits at index 3 into 540 and 960. "540x" fails on its empty height, and
      // "540x960x2" on the text left after 960. The locals keep the default size untouched until
      // both numbers pass.
      if (x == std::string_view::npos || !ParseInteger(value.substr(0, x), width) ||
          !ParseInteger(value.substr(x + 1), height) || width < 100 || height < 100 || width > 8192 || height > 8192) {
        return fail("--size needs WIDTHxHEIGHT in pixels from 100 to 8192, not '" + std::string(value) + "'");
      }
      o.width = width;
      o.height = height;
    } else if (arg.starts_with("-")) {
      // Reports the name without its inline value: "--sed=5" gives "unknown option --sed".
      return fail("unknown option " + std::string(name));
    } else {
      return fail("unexpected argument '" + std::string(arg) + "'");
    }
  }

  // Filled in after the loop, so the environment is read only when no data folder was given.
  if (o.dataDir.empty()) o.dataDir = DefaultDataDir(environment);
  if (o.assetDir.empty()) o.assetDir = NOLVEX_ASSET_DIR;
  return result;
}

std::string Usage() {
  // The asset folder shown is the one built in. The other defaults are plain text and must be kept
  // in step with Options and DefaultDataDir by hand.
  std::ostringstream s;
  s << "Usage: nolvex [options]\n"
       "  --headless           run without a window or an audio device\n"
       "  --data-dir DIR       where saves live (default $XDG_DATA_HOME/nolvex or ~/.local/share/nolvex)\n"
       "  --dev                development environment\n"
       "  --seed N             seed of the random source\n"
       "  --fixed-dt SECONDS   advance every frame by exactly this much time\n"
       "  --frames N           stop after N frames\n"
       "  --screenshot FILE    save the last frame as a PNG image\n"
       "  --size WxH           the window (or headless frame) in pixels (default 540x960)\n"
       "  --script FILE        play a scripted session (text, or JSON when FILE ends in .json)\n"
       "  --scene PATH         start with this scene file of the data folder (default scenes/main.json)\n"
       "  --assets DIR         the game's data folder (default "
    << NOLVEX_ASSET_DIR
    << ")\n"
       "  --help               show this text\n";
  return s.str();
}

}  // namespace BriskoGames::NolvexProject

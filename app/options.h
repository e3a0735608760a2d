#pragma once
// Command-line options of the nolvex executable.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BriskoGames::NolvexProject {

struct Options {
  bool headless = false;
  bool dev = false;
  bool help = false;
  std::optional<uint64_t> seed;
  float fixedDt = 0;   // 0: frames follow the wall clock
  int64_t frames = 0;  // 0: run until the game quits
  std::filesystem::path dataDir;
  std::filesystem::path assetDir;
  std::filesystem::path screenshot;        // empty: none
  std::filesystem::path script;            // empty: none
  std::string scene = "scenes/main.json";  // the scene file to start with, inside the asset folder
  int width = 540;                         // the window, or the headless frame, in pixels
  int height = 960;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was good
  bool Ok() const { return error.empty(); }
};

// Reads an environment variable; empty when unset (tests pass their own).
using EnvironmentLookup = std::function<std::string(const char* name)>;
std::string ProcessEnvironment(const char* name);

// args excludes the program name. Both "--seed 5" and "--seed=5" are accepted.
ParsedOptions ParseOptions(const std::vector<std::string_view>& args,
                           const EnvironmentLookup& environment = ProcessEnvironment);

// The saves folder when --data-dir is not given: $XDG_DATA_HOME/nolvex, else ~/.local/share/nolvex.
std::filesystem::path DefaultDataDir(const EnvironmentLookup& environment);

std::string Usage();

}  // namespace BriskoGames::NolvexProject

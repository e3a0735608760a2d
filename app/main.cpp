#include <iostream>
#include <string_view>
#include <vector>

#include "app/game_app.h"
#include "app/options.h"

int main(int argc, char** argv) {
  using namespace BriskoGames::NolvexProject;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  ParsedOptions parsed = ParseOptions(args);
  if (!parsed.Ok()) {
    std::cerr << "nolvex: " << parsed.error << "\n\n" << Usage();
    return 2;
  }
  if (parsed.options.help) {
    std::cout << Usage();
    return 0;
  }
  return RunGame(parsed.options);
}

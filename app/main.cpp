#include <cstdio>
#include <cstdlib>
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
  const int code = RunGame(parsed.options);
  // The store, the window and the sound device are closed by now. What is left at exit only gives
  // memory back one piece at a time (templates, pictures, the type registry), which the system
  // does at once: about a seventh of a whole run that starts, draws a frame and quits.
  std::cout.flush();
  std::fflush(nullptr);
#if !defined(__SANITIZE_ADDRESS__)  // there the leak check runs at exit
  std::_Exit(code);
#endif
  return code;
}

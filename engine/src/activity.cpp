#include "engine/activity.h"

#include <SDL.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

Activity::Opener& CustomOpener() {
  static Activity::Opener opener;
  return opener;
}

std::function<void()>& CustomMoveToBack() {
  static std::function<void()> handler;
  return handler;
}

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Characters that a URI never holds literally. The quotes and the rest are refused although no
// shell ever sees the address: xdg-open is itself a script that hands it on to other programs.
bool IsForbidden(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7f) return true;
  return std::strchr("\"'<>\\^`{|}", c) != nullptr;
}

// The address as it may be printed in a log line: control and non-ASCII bytes as \xNN.
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool DisplayPresent() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// Children that have exited are collected at the next open, so none lingers for long.
std::vector<pid_t>& Children() {
  static std::vector<pid_t> children;
  return children;
}

void ReapChildren() {
  std::erase_if(Children(), [](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) != 0;
  });
}

bool DesktopOpen(const std::string& address) {
  Engine* engine = Engine::Current();
  if ((engine && engine->Options().headless) || !DisplayPresent()) {
    Log::Info("Activity: no desktop to open " + address + " on");
    return false;
  }
  ReapChildren();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::string program = "xdg-open";
  std::string argument = address;
  std::array<char*, 3> argv = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    Log::Error("Activity: cannot start xdg-open for " + address + ": " + std::strerror(error));
    return false;
  }
  Children().push_back(pid);
  return true;
}

}  // namespace

bool Activity::IsOpenableAddress(std::string_view address) {
  if (address.empty()) return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    char c = address[i];
    if (IsForbidden(c)) return false;
    if (c == '%' && (i + 2 >= address.size() || !IsHex(address[i + 1]) || !IsHex(address[i + 2]))) return false;
  }

  std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    auto u = static_cast<unsigned char>(address[i]);
    bool ok = i == 0 ? std::isalpha(u) != 0 : (std::isalnum(u) != 0 || u == '+' || u == '-' || u == '.');
    if (!ok) return false;
    scheme += static_cast<char>(std::tolower(u));
  }
  std::string_view rest = address.substr(colon + 1);

  if (scheme == "mailto") return !rest.empty();
  if (scheme != "http" && scheme != "https" && scheme != "market") return false;
  if (!rest.starts_with("//")) return false;
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  return !authority.empty();
}

bool Activity::OpenUrl(std::string_view address) {
  if (!IsOpenableAddress(address)) {
    Log::Warning("Activity: refused to open \"" + Printable(address) + "\"");
    return false;
  }
  std::string text(address);
  if (const Opener& opener = CustomOpener()) return opener(text);
  return DesktopOpen(text);
}

std::string Activity::PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string Activity::MailAddress(std::string_view to, std::string_view subject) {
  return "mailto:" + std::string(to) + "?subject=" + PercentEncode(subject);
}

bool Activity::OpenMail(std::string_view to, std::string_view subject) {
  return OpenUrl(MailAddress(to, subject));
}

void Activity::MoveTaskToBack() {
  if (const auto& handler = CustomMoveToBack()) {
    handler();
    return;
  }
  // The game has one window; when it is the one in front, that is the one to minimise.
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (!window) window = SDL_GetMouseFocus();
    if (window) {
      SDL_MinimizeWindow(window);
      return;
    }
  }
  Log::Info("Activity: no window to send to the background");
}

void Activity::Finish() {
  Engine::Get().RequestQuit(0);
}

void Activity::SetOpener(Opener opener) {
  CustomOpener() = std::move(opener);
}

void Activity::SetMoveToBackHandler(std::function<void()> handler) {
  CustomMoveToBack() = std::move(handler);
}

}  // namespace engine

#pragma once
// The phone's activity as the game sees it: open an address in whatever handles it (the browser,
// the store, a new mail message), send the game to the background, finish it.
//
// Only web (http, https), mail (mailto) and store (market) addresses are opened, and only when
// they are well formed: a letter-first scheme, no spaces, quotes, control or non-ASCII bytes,
// "%" followed by two hex digits, and a host after "//" for web and store addresses. Anything
// else is refused and logged. Schemes are matched without regard to case.
//
// On desktop an address is handed to xdg-open as the single argument of a spawned process,
// never through a shell, and only when the engine has a window on a display; headless runs log
// it instead. Tests put their own opener in place so that nothing is ever opened:
//
//   std::vector<std::string> opened;
//   engine::Activity::SetOpener([&](const std::string& a) { opened.push_back(a); return true; });
//   ...
//   engine::Activity::SetOpener(nullptr);  // back to the desktop's
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Activity {
 public:
  Activity() = delete;

  // Answers true when the address was handed on to something that opens it.
  using Opener = std::function<bool(const std::string& address)>;

  static bool IsOpenableAddress(std::string_view address);
  // False, with a warning, for an address that is refused; else what the opener answers.
  static bool OpenUrl(std::string_view address);

  // Every byte but A-Z a-z 0-9 - . _ ~ as %XX: "Bug Report" gives "Bug%20Report".
  static std::string PercentEncode(std::string_view text);
  // "mailto:<to>?subject=<subject, percent-encoded>".
  static std::string MailAddress(std::string_view to, std::string_view subject);
  static bool OpenMail(std::string_view to, std::string_view subject);

  // Sends the game to the background: minimises its window; with no window, a notice.
  static void MoveTaskToBack();
  // Ends the game: the running engine quits after this frame. Throws std::logic_error when no
  // engine runs.
  static void Finish();

  // Test seams (and the app's way to name its window); an empty function restores the default.
  static void SetOpener(Opener opener);
  static void SetMoveToBackHandler(std::function<void()> handler);
};

}  // namespace engine

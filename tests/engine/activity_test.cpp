// The phone activity: which addresses may be opened, the mail subject's encoding, and sending the
// game to the background and finishing it. Nothing is ever opened: the opener is replaced.
#include "engine/activity.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {
namespace {

// Replaces the opener with one that records the address and reports success, and collects log
// entries in memory with the echo off. These hooks are static and capture this, so the destructor
// must take them out; otherwise a later call would reach a destroyed fixture.
class ActivityTest : public ::testing::Test {
 protected:
  ActivityTest() {
    Activity::SetOpener([this](const std::string& address) {
      opened_.push_back(address);
      return true;
    });
    Log::SetEcho(false);
    sink_ = Log::AddSink([this](const LogEntry& e) { log_.push_back(e); });
  }
  ~ActivityTest() override {
    Activity::SetOpener(nullptr);
    Activity::SetMoveToBackHandler(nullptr);
    Log::RemoveSink(sink_);
    Log::SetEcho(true);
  }

  // Counts entries of one level whose text contains the part. The comparison yields 0 or 1, which
  // is added to n.
  int Count(LogLevel level, const std::string& part) const {
    int n = 0;
    for (const auto& e : log_) n += e.level == level && e.text.find(part) != std::string::npos;
    return n;
  }

  std::vector<std::string> opened_;
  std::vector<LogEntry> log_;
  int sink_ = 0;
};

// An address passes when its scheme, compared without regard to case, is http, https, market or
// mailto, something follows the scheme where the host or recipient belongs, and each percent sign
// leads two hex digits. Spaces, quotes, backticks, pipes, backslashes, angle brackets, control
// bytes and non-ASCII bytes are refused wherever they stand.
TEST_F(ActivityTest, OpensOnlyWellFormedWebMailAndStoreAddresses) {
  struct Case {
    std::string address;
    bool allowed;
  };
  // The entry with a zero byte passes its length, 22, explicitly: built from the literal alone,
  // the string would end at that byte and become an address that is allowed.
  const std::vector<Case> cases = {
      {"https://example.com/privacy", true},
      {"http://example.com", true},
      {"https://example.com/a?b=c&d=e#top", true},
      {"https://example.com/path%20with%2Fescapes", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"Market://details?id=com.example.game", true},
      {"market://details?id=com.example.game&referrer=utm_source%3Dgame", true},
      {"mailto:support@example.com?subject=Bug%20Report", true},
      {"MAILTO:support@example.com", true},
      {"", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"intent://scan/#Intent;scheme=zxing;end", false},
      {"data:text/html,hello", false},
      {"ftp://example.com/file", false},
      {"httpx://example.com", false},
      {"example.com", false},
      {"://example.com", false},
      {"-https://example.com", false},
      {"1http://example.com", false},
      {"http:example.com", false},
      {"https://", false},
      {"https:///path", false},
      {"market://", false},
      {"mailto:", false},
      {" https://example.com", false},
      {"https://example.com ", false},
      {"https://exa mple.com", false},
      {"https://example.com/\"onclick", false},
      {"https://example.com/'quoted'", false},
      {"https://example.com/`id`", false},
      {"https://example.com/a|b", false},
      {"https://example.com/a\\b", false},
      {"https://example.com/<script>", false},
      {"https://example.com/\nsecond", false},
      {"https://example.com/\tx", false},
      {std::string("https://example.com/\0x", 22), false},
      {"https://example.com/\x7f", false},
      {"https://пример.рф", false},
      {"https://example.com/%zz", false},
      {"https://example.com/%4", false},
      {"https://example.com/%", false},
  };
  for (const Case& c : cases) {
    opened_.clear();
    // The log grows over the whole loop, so each case compares with the count taken just before
    // it. A rise of exactly one also shows that the plain check logs nothing and only OpenUrl
    // reports the refusal.
    int warnings = Count(LogLevel::Warning, "refused");
    EXPECT_EQ(Activity::IsOpenableAddress(c.address), c.allowed) << "\"" << c.address << "\"";
    EXPECT_EQ(Activity::OpenUrl(c.address), c.allowed) << "\"" << c.address << "\"";
    if (c.allowed) {
      EXPECT_EQ(opened_, std::vector<std::string>{c.address}) << "handed on verbatim";
    } else {
      EXPECT_TRUE(opened_.empty()) << "\"" << c.address << "\"";
      EXPECT_EQ(Count(LogLevel::Warning, "refused"), warnings + 1) << "\"" << c.address << "\"";
    }
  }
}

TEST_F(ActivityTest, ARefusedAddressIsLoggedWithoutItsControlBytes) {
  Activity::OpenUrl("javascript:a\nb\x1b[2J");
  // Stops the test unless there is exactly one entry, because the next lines index the first. The
  // newline and the escape byte appear as the visible text \x0A and \x1B, so an entry stays on one
  // line and a terminal does not act on it.
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].text.find('\n'), std::string::npos);
  EXPECT_EQ(log_[0].text.find('\x1b'), std::string::npos);
  EXPECT_NE(log_[0].text.find("javascript:a\\x0Ab\\x1B[2J"), std::string::npos) << log_[0].text;
}

// Letters, digits and - . _ ~ stay as they are; every other byte becomes a percent sign and two
// uppercase hex digits. The work is done byte by byte, so the accented letter, two bytes in UTF-8,
// gives %C3%A9. A space becomes %20, not a plus, and the percent sign is itself encoded.
TEST_F(ActivityTest, PercentEncodesEverythingButTheUnreservedCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Bug Report", "Bug%20Report"},     {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},       {"a&b=c?d#e", "a%26b%3Dc%3Fd%23e"},
      {"50% off/+", "50%25%20off%2F%2B"}, {"\"quoted\" 'x'", "%22quoted%22%20%27x%27"},
      {"line\nbreak", "line%0Abreak"},    {"caf\xc3\xa9", "caf%C3%A9"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(Activity::PercentEncode(text), encoded) << text;
}

// Only the subject is encoded. The @ of the recipient stays, while one inside the subject becomes
// %40, and & becomes %26, so the whole text remains one subject.
TEST_F(ActivityTest, OpensANewMailWithAnEncodedSubject) {
  EXPECT_EQ(Activity::MailAddress("support@example.com", "Bug Report"),
            "mailto:support@example.com?subject=Bug%20Report");
  EXPECT_TRUE(Activity::OpenMail("support@example.com", "Bug Report"));
  EXPECT_EQ(opened_, std::vector<std::string>{"mailto:support@example.com?subject=Bug%20Report"});
  // A subject can't smuggle in more header fields.
  EXPECT_TRUE(Activity::OpenMail("support@example.com", "Hi&cc=other@example.com"));
  EXPECT_EQ(opened_.back(), "mailto:support@example.com?subject=Hi%26cc%3Dother%40example.com");
}

TEST_F(ActivityTest, HeadlessTheDesktopOpenerOnlyLogs) {
  // A null opener brings back the built-in one, replacing the fixture's recorder. The address is
  // well formed, so the false result means that nothing could open it, and the entry is Info, not
  // the Warning of a refusal.
  Activity::SetOpener(nullptr);
  Engine engine(EngineOptions{.headless = true});
  EXPECT_FALSE(Activity::OpenUrl("https://example.com"));
  EXPECT_EQ(Count(LogLevel::Info, "no desktop to open https://example.com"), 1);
}

TEST_F(ActivityTest, MovesToTheBackThroughTheHandlerOrWithANotice) {
  int moved = 0;
  Activity::SetMoveToBackHandler([&moved] { ++moved; });
  Activity::MoveTaskToBack();
  EXPECT_EQ(moved, 1);
  Activity::SetMoveToBackHandler(nullptr);
  // Another test in the same process may have started SDL video, and then a window could exist.
  // The notice is expected only when video was never initialised.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    Activity::MoveTaskToBack();
    EXPECT_EQ(Count(LogLevel::Info, "no window to send to the background"), 1);
  }
}

// Finish needs a running engine and throws without one, so that check comes before the engine is
// built. A frame runs first to show that the engine does not ask to quit by itself; Finish then
// only sets the request, with exit code 0, and returns.
TEST_F(ActivityTest, FinishQuitsTheRunningEngine) {
  EXPECT_THROW(Activity::Finish(), std::logic_error) << "no engine";
  Engine engine(EngineOptions{.headless = true, .fixedDeltaTime = 0.02f});
  engine.Frame();
  EXPECT_FALSE(engine.QuitRequested());
  Activity::Finish();
  EXPECT_TRUE(engine.QuitRequested());
  EXPECT_EQ(engine.ExitCode(), 0);
}

}  // namespace
}  // namespace engine

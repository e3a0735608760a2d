#pragma once
// The engine's log. Everything goes to standard error; tests add a sink to read what was said.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(const LogEntry&)>;

  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  // An exception that ended a callback: logged with where it was caught.
  static void Exception(std::string_view where, const std::exception_ptr& error);

  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // Standard error output can be silenced (benchmarks, noisy tests); sinks still hear everything.
  static void SetEcho(bool echo);
  static void SetMinimumEchoLevel(LogLevel level);

  static void Write(LogLevel level, std::string_view text);
};

}  // namespace engine

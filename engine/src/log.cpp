/*
 * Delivers messages to stderr and to registered sinks. Info, Warning, Error and Exception end in
 * Write, which uses the one state object the file shares. The echo switch and minimum level apply
 * to stderr alone, so sinks also receive what the echo leaves out.
 */
#include "engine/log.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace engine {
namespace {

struct LogState {
  std::vector<std::pair<int, Log::Sink>> sinks;
  int nextId = 1;
  bool echo = true;
  LogLevel minimumEcho = LogLevel::Info;
};

LogState& State() {
  static LogState state;
  return state;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "";
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
  }
  return "";
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  if (s.echo && level >= s.minimumEcho) {
    // The length is passed explicitly because a string_view need not end in a null character.
    std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
  }
  if (s.sinks.empty()) return;
  LogEntry entry{level, std::string(text)};
  // A sink may remove itself while being called.
  auto sinks = s.sinks;
  // Looping over the copy means a sink added or removed here counts from the next Write.
  for (auto& [id, sink] : sinks) sink(entry);
}

void Log::Info(std::string_view text) {
  Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
  Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
  Write(LogLevel::Error, text);
}

void Log::Exception(std::string_view where, const std::exception_ptr& error) {
  std::string what = "unknown exception";
  try {
    // Rethrowing gives the stored exception a type to catch; a null pointer or a non-standard
    // exception leaves the default text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  Write(LogLevel::Error, std::string("exception in ") + std::string(where) + ": " + what);
}

int Log::AddSink(Sink sink) {
  LogState& s = State();
  s.sinks.emplace_back(s.nextId, std::move(sink));
  // Ids count up from 1 and are not reused, so an old id cannot remove a newer sink.
  return s.nextId++;
}

void Log::RemoveSink(int id) {
  auto& sinks = State().sinks;
  std::erase_if(sinks, [id](const auto& p) { return p.first == id; });
}

void Log::SetEcho(bool echo) {
  State().echo = echo;
}
void Log::SetMinimumEchoLevel(LogLevel level) {
  State().minimumEcho = level;
}

}  // namespace engine

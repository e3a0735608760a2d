#pragma once
// One log for every service a level test stands in for, each entry with the frame it was said in.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/time.h"

namespace BriskoGames::NolvexProject::Testing {

struct Entry {
  int64_t frame;
  std::string what;
};

inline std::vector<Entry>& Log() {
  static std::vector<Entry> log;
  return log;
}

inline void Say(std::string what) {
  Log().push_back({engine::Time::FrameCount(), std::move(what)});
}

}  // namespace BriskoGames::NolvexProject::Testing

#pragma once
// This process's resident memory now, from /proc (0 where there is none).
#include <unistd.h>

#include <cstdio>

namespace BriskoGames::NolvexProject::Testing {

inline double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace BriskoGames::NolvexProject::Testing

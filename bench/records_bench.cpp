// Measures saving the "Preferences" record (its JSON text plus a committed flush to the database
// file in a temporary data folder) and loading it (read from the store and parsed), median of
// many runs each; also the text alone both ways, to show where the time goes.
//
//   nolvex_records_bench [--saves N] [--loads N]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/data.h"
#include "core/preferences.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/storage.h"
#include "stats.h"

using namespace BriskoGames::NolvexProject;

namespace {

using Clock = std::chrono::steady_clock;

using bench::Median;
using bench::Percentile;

template <class F>
std::vector<double> TimeEach(int runs, F&& body) {
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    body(i);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return ms;
}

void Report(const char* what, const std::vector<double>& ms, double target) {
  double median = Median(ms);
  if (target > 0) {
    std::printf("%-34s median %8.4f ms  p90 %8.4f ms  (target < %.1f ms: %s)\n", what, median, Percentile(ms, 0.9),
                target, median < target ? "met" : "MISSED");
  } else {
    std::printf("%-34s median %8.4f ms  p90 %8.4f ms\n", what, median, Percentile(ms, 0.9));
  }
}

// The first-run record, filled by hand: its SetupDefaults reads Config from a scene.
PreferencesData FirstRunRecord() {
  PreferencesData data;
  data.rateNotificationLevel = 15;
  data.soundsEnabled = data.musicEnabled = data.tutorialEnabled = data.notificationsEnabled = true;
  data.crystalsBalance = 3;
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  int saves = 2000;
  int loads = 20000;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--saves") {
      saves = std::max(1, std::atoi(argv[i + 1]));
    } else if (a == "--loads") {
      loads = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "usage: %s [--saves N] [--loads N]\n", argv[0]);
      return 2;
    }
  }
  engine::Log::SetEcho(false);

  std::string pattern = (std::filesystem::temp_directory_path() / "nolvex-records-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::filesystem::path dir = pattern;
  int status = 0;
  {
    engine::Engine engine(engine::EngineOptions{.headless = true, .dataDir = dir});
    PreferencesDataProcessor processor;
    PreferencesData data = FirstRunRecord();
    std::printf("store: %s\n", engine::Storage::Current().File().c_str());

    // Every save changes the record, as a setter does, so every flush writes.
    auto save = TimeEach(saves, [&](int i) {
      data.playTime = i;
      processor.Save("Preferences", data);
    });
    // The store holds nothing pending after a save, so each load reads the database.
    int64_t sum = 0;
    auto load = TimeEach(loads, [&](int) { sum += processor.Load<PreferencesData>("Preferences").playTime; });
    std::string text = ToJson(data);
    auto serialise = TimeEach(loads, [&](int) { sum += static_cast<int64_t>(ToJson(data).size()); });
    auto parse = TimeEach(loads, [&](int) {
      PreferencesData read;
      sum += FromJson(text, read).ok ? read.playTime : -1;
    });

    std::printf("record: %zu bytes, %d saves, %d loads (checksum %lld)\n", text.size(), saves, loads,
                static_cast<long long>(sum));
    Report("save (JSON + committed flush)", save, 2.0);
    Report("load (store read + parse)", load, 0.2);
    Report("  JSON text only", serialise, 0);
    Report("  parse only", parse, 0);
    if (Median(save) >= 2.0 || Median(load) >= 0.2) status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}

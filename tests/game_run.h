#pragma once
// The nolvex executable run headless in a scratch folder, as a player (or a script) runs it, and
// what it leaves behind: the exit code and output, its records, its pictures.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage.h"

namespace BriskoGames::NolvexProject::Testing {

struct GameRun {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// `nolvex --headless ARGUMENTS` with `dir` as the working folder.
inline GameRun RunNolvex(const std::filesystem::path& dir, const std::string& arguments) {
  const std::string command =
      "cd '" + dir.string() + "' && SDL_AUDIODRIVER=dummy '" NOLVEX_BINARY "' --headless " + arguments + " 2>&1";
  GameRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 512> buffer{};
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) run.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Width and height from a PNG's header; {0, 0} when the file is no PNG.
inline std::pair<uint32_t, uint32_t> PngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!in || !std::equal(signature, signature + 8, head.begin())) return {0, 0};
  auto be = [&](int at) {
    return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
  };
  return {be(16), be(20)};
}

inline std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The "Progress.Level017" record of level `id`: 0 closed, 1 open, 2 solved.
inline std::pair<std::string, std::string> ProgressRecord(int id, int state) {
  char key[32];
  std::snprintf(key, sizeof key, "Progress.Level%03d", id);
  return {key, "{\"id\":" + std::to_string(id) + ",\"state\":" + std::to_string(state) + "}"};
}

// Records written into the store of data folder `data` before a run.
inline void StoreRecords(const std::filesystem::path& data,
                         const std::vector<std::pair<std::string, std::string>>& records) {
  std::filesystem::create_directories(data);
  engine::KeyValueStore store(data / engine::Storage::kFileName);
  for (const auto& [key, value] : records) store.Set(key, value);
  store.Flush();
}

// Every record of data folder `data`, by key.
inline std::map<std::string, std::string> StoredRecords(const std::filesystem::path& data) {
  engine::KeyValueStore store(data / engine::Storage::kFileName);
  std::map<std::string, std::string> records;
  for (const std::string& key : store.Keys()) records[key] = store.GetString(key);
  return records;
}

}  // namespace BriskoGames::NolvexProject::Testing

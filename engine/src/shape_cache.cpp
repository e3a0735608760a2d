/*
 * Stores finished pictures in a folder, one file per recipe, and gives one back only when
 * everything in its file agrees with the request. Write and Read share no state in memory: both
 * derive the file name from the recipe through EntryName and build the checksum from the same
 * pieces in the same order. Read answers any mismatch, damage or absent file with nullopt, while
 * Write throws when it cannot leave a complete entry.
 */
#include "engine/shape_cache.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "rasterizer_version.h"

namespace engine::ShapeCache {
namespace {

// An entry: the header, the recipe's bytes, the pixels (top row first, straight alpha), then the
// checksum of everything before it. Written and read on the same machine, in its byte order.
constexpr std::array<char, 8> kMagic = {'N', 'V', 'X', 'S', 'H', 'A', 'P', 'E'};
struct Header {
  std::array<char, 8> magic = kMagic;
  uint64_t rasterizer = 0;
  uint32_t width = 0, height = 0;
  uint64_t recipeBytes = 0;
};
// The struct goes to disk and into the checksum as raw bytes. 8 + 8 + 4 + 4 + 8 = 32 leaves no
// room for padding, whose bytes could differ between equal headers.
static_assert(sizeof(Header) == 32);

// Not a cryptographic hash: it tells recipes apart and finds damage, eight bytes at a time.
class Hash {
 public:
  explicit Hash(uint64_t seed) : h_(seed ^ 0x9e3779b97f4a7c15ull) {}
  // Every call ends by mixing a tail, even an empty one, so the split into calls counts: "ab" then
  // "c" is hashed differently from "abc".
  void Add(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (; size >= 8; p += 8, size -= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      Mix(word);
    }
    uint64_t tail = size;  // the length of the tail tells "ab" from "ab\0"
    // At most seven bytes remain, so the length and the bytes fit one word: "ab" gives 0x026162,
    // "ab\0" gives 0x03616200.
    for (std::size_t i = 0; i < size; ++i) tail = tail << 8 | p[i];
    Mix(tail);
  }
  uint64_t Value() const {
    uint64_t h = h_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
  }

 private:
  void Mix(uint64_t word) {
    word *= 0x87c37b91114253d5ull;
    word ^= word >> 31;
    h_ = (h_ ^ word) * 0x4cf5ad432745937full;
    h_ ^= h_ >> 29;
  }
  uint64_t h_;
};

std::size_t PixelBytes(uint32_t width, uint32_t height) {
  // The cast comes first so that the product is computed in size_t and not in 32 bits.
  return static_cast<std::size_t>(width) * height * 4;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadExactly(std::FILE* f, void* data, std::size_t size) {
  return std::fread(data, 1, size, f) == size;
}

}  // namespace

uint64_t RasterizerVersion() {
  return NOLVEX_RASTERIZER_VERSION;
}

std::filesystem::path EntryName(std::string_view recipe) {
  Hash hash(RasterizerVersion());
  hash.Add(recipe.data(), recipe.size());
  char name[32];
  // Sixteen digits, ".shape" and the terminator take 23 of the 32 chars.
  std::snprintf(name, sizeof name, "%016llx.shape", static_cast<unsigned long long>(hash.Value()));
  return name;
}

std::optional<Image> Read(const std::filesystem::path& folder, std::string_view recipe, int width, int height) {
  if (folder.empty() || width <= 0 || height <= 0) return std::nullopt;
  File f(std::fopen((folder / EntryName(recipe)).c_str(), "rb"));
  if (!f) return std::nullopt;
  Header header;
  // Checked before anything is allocated, so the sizes below come from the caller's request and
  // not from the file.
  if (!ReadExactly(f.get(), &header, sizeof header) || header.magic != kMagic ||
      header.rasterizer != RasterizerVersion() || header.width != static_cast<uint32_t>(width) ||
      header.height != static_cast<uint32_t>(height) || header.recipeBytes != recipe.size())
    return std::nullopt;
  // Two recipes may share a name; only the very same bytes may share a picture.
  std::string stored(recipe.size(), '\0');
  if (!ReadExactly(f.get(), stored.data(), stored.size()) || stored != recipe) return std::nullopt;
  Image image(width, height);
  uint64_t checksum = 0;
  // The entry must end right after the checksum; one extra byte makes it a miss.
  if (!ReadExactly(f.get(), image.pixels.data(), image.pixels.size()) ||
      !ReadExactly(f.get(), &checksum, sizeof checksum) || std::fgetc(f.get()) != EOF)
    return std::nullopt;
  Hash hash(0);
  hash.Add(&header, sizeof header);
  hash.Add(stored.data(), stored.size());
  hash.Add(image.pixels.data(), image.pixels.size());
  if (hash.Value() != checksum) return std::nullopt;
  return image;
}

void Write(const std::filesystem::path& folder, std::string_view recipe, const Image& image) {
  const std::filesystem::path file = folder / EntryName(recipe);
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != PixelBytes(static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height)))
    throw std::runtime_error(file.string() + ": not a whole picture");
  Header header;
  header.rasterizer = RasterizerVersion();
  header.width = static_cast<uint32_t>(image.width);
  header.height = static_cast<uint32_t>(image.height);
  header.recipeBytes = recipe.size();
  Hash hash(0);
  hash.Add(&header, sizeof header);
  hash.Add(recipe.data(), recipe.size());
  hash.Add(image.pixels.data(), image.pixels.size());
  const uint64_t checksum = hash.Value();

  // The entry is built under another name in the same folder and renamed once complete, so a
  // failed write never leaves a partial file under the final name.
  std::filesystem::path part = file;
  part += ".part";
  {
    File f(std::fopen(part.c_str(), "wb"));
    bool ok = f && std::fwrite(&header, sizeof header, 1, f.get()) == 1 &&
              std::fwrite(recipe.data(), 1, recipe.size(), f.get()) == recipe.size() &&
              std::fwrite(image.pixels.data(), 1, image.pixels.size(), f.get()) == image.pixels.size() &&
              std::fwrite(&checksum, sizeof checksum, 1, f.get()) == 1;
    // fclose flushes buffered data, so its result counts too. It stands before ok to run even
    // after a failed write, and release() keeps FileCloser from closing the file again.
    ok = f && std::fclose(f.release()) == 0 && ok;
    if (!ok) {
      // With an error_code, remove reports failure without throwing, so the caller gets the
      // runtime_error below.
      std::error_code ignored;
      std::filesystem::remove(part, ignored);
      throw std::runtime_error(file.string() + ": cannot write the picture");
    }
  }
  std::error_code error;
  std::filesystem::rename(part, file, error);
  if (error) {
    std::filesystem::remove(part, error);
    throw std::runtime_error(file.string() + ": cannot write the picture");
  }
}

}  // namespace engine::ShapeCache

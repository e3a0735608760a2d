#pragma once
// Pictures of vector recipes rasterized ahead of time (by nolvex_bake_shapes, at build time), so
// that loading a recipe sprite reads its pixels instead of rasterizing them.
//
// One file a picture in a folder, named by a hash of the recipe file's bytes and of the
// rasterizer's version (a hash of its sources). An entry holds the whole recipe it was made from,
// the picture's size, its pixels and a checksum over all of it: it is used only when it holds
// exactly the recipe being loaded, made by this rasterizer, at the recipe's size, unharmed. An
// edited recipe therefore never shows an old picture, and a missing, unreadable, truncated or
// damaged entry means the recipe is rasterized at load, as without a folder at all.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/sprite.h"

namespace engine::ShapeCache {

// Changes whenever the rasterizer's sources change, so that no entry outlives the code that drew it.
uint64_t RasterizerVersion();

// The entry's file name inside the folder, for a recipe file's bytes.
std::filesystem::path EntryName(std::string_view recipe);

// The picture for these recipe bytes, when the folder holds a sound entry of that size for them.
std::optional<Image> Read(const std::filesystem::path& folder, std::string_view recipe, int width, int height);

// Writes the entry (through a temporary file, so a reader never sees half of one); throws
// std::runtime_error naming the file when it cannot.
void Write(const std::filesystem::path& folder, std::string_view recipe, const Image& image);

}  // namespace engine::ShapeCache

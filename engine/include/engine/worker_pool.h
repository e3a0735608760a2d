#pragma once

#include <cstddef>
#include <functional>

namespace engine {

// Runs job(0) .. job(count - 1) on the calling thread and up to helpers threads of a pool kept for
// the whole run, and returns when every index has run. Threads are made once: made for each
// batch, they came late while the batch before was faulting in its memory.
void ParallelFor(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& job);
// How many helper threads the pool has.
std::size_t ParallelHelpers();

}  // namespace engine

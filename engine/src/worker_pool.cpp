/*
 * Runs a job over a range of indices on the calling thread and a shared set of helper threads.
 * ParallelFor queues one batch entry per helper, works through indices itself, then closes the
 * batch and waits for helpers already inside it. The threads start on the first use of the pool
 * and live until the program ends.
 */
#include "engine/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

namespace {

struct Batch {
  std::size_t count = 0;
  // Points at the caller's function, which is valid only until ParallelFor returns.
  const std::function<void(std::size_t)>* job = nullptr;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable idle;
  bool closed = false;  // the caller has run out of indices: helpers not yet started stay out
  int running = 0;

  void Work() {
    // The atomic step hands each index to one thread. Each thread stops at its first index past
    // the end.
    for (std::size_t i = next++; i < count; i = next++) (*job)(i);
  }
};

class WorkerPool {
 public:
  static WorkerPool& Get() {
    static WorkerPool pool;
    return pool;
  }

  std::size_t Size() const { return threads_.size(); }

  void Post(std::shared_ptr<Batch> batch, std::size_t helpers) {
    {
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < helpers; ++i) queue_.push_back(batch);
    }
    if (helpers == 1) {
      wake_.notify_one();
    } else {
      wake_.notify_all();
    }
  }

  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  WorkerPool() {
    // One place is left for the caller: 16 cores give 7 threads, and an unknown count of 0 gives
    // 1.
    const unsigned size = std::clamp(std::thread::hardware_concurrency(), 2u, 8u) - 1;
    for (unsigned i = 0; i < size; ++i) threads_.emplace_back([this] { Run(); });
  }

  void Run() {
    for (;;) {
      std::shared_ptr<Batch> batch;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Entries still queued at shutdown are taken before a thread leaves.
        if (queue_.empty()) return;
        batch = std::move(queue_.front());
        queue_.pop_front();
      }
      {
        std::lock_guard lock(batch->mutex);
        // A late helper must not touch job, since the caller may have returned; its shared pointer
        // keeps the batch itself alive.
        if (batch->closed) continue;
        ++batch->running;
      }
      batch->Work();
      {
        std::lock_guard lock(batch->mutex);
        --batch->running;
      }
      batch->idle.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Batch>> queue_;
  bool stopping_ = false;
};

}  // namespace

void ParallelFor(std::size_t count, std::size_t helpers, const std::function<void(std::size_t)>& job) {
  if (count == 0) return;
  WorkerPool& pool = WorkerPool::Get();
  // A count of 1 leaves 0 helpers, so the caller does it alone.
  helpers = std::min({helpers, count - 1, pool.Size()});
  auto batch = std::make_shared<Batch>();
  batch->count = count;
  batch->job = &job;
  if (helpers > 0) pool.Post(batch, helpers);
  batch->Work();
  std::unique_lock lock(batch->mutex);
  batch->closed = true;
  batch->idle.wait(lock, [&] { return batch->running == 0; });
}

std::size_t ParallelHelpers() {
  return WorkerPool::Get().Size();
}

}  // namespace engine

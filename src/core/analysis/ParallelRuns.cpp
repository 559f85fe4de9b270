/*
 * Runs items on several threads that each claim the next index from one shared atomic counter, so
 * items start in index order but may finish in any order. The calling thread works as worker 0,
 * and helper threads exist only when both threads and count exceed one.
 */
#include "analysis/ParallelRuns.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace zymo {

int ThreadsFor(int requested) {
  return requested > 0 ? requested : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void RunInParallel(int count, int threads, const std::function<bool(int worker, int item)>& work) {
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::exception_ptr failure;
  auto loop = [&](int worker) {
    for (;;) {
      const int item = next.fetch_add(1);
      // Once stop is set, each thread returns at its next claim; items already under way still
      // finish.
      if (item >= count || stop.load()) return;
      try {
        if (!work(worker, item)) stop = true;
      } catch (...) {
        std::lock_guard guard(lock);
        if (!failure) failure = std::current_exception();
        stop = true;
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  // For example, count 3 with threads 8 gives 2 helpers; count 0 gives none, and loop(0) returns
  // at once.
  const int helpers = std::max(0, std::min(threads, count) - 1);
  for (int w = 1; w <= helpers; ++w) pool.emplace_back(loop, w);
  loop(0);
  for (std::thread& t : pool) t.join();
  // Only the first exception caught is rethrown; later ones are dropped.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zymo

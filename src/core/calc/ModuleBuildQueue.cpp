/*
 * Runs each keyed build on a thread of its own, with at most one build per key at a time. Add
 * reaps the threads whose builds have ended and starts the new one. Each thread erases its key
 * from `running_` under the mutex once its work returns, and Wait joins whatever is left.
 */
#include "calc/ModuleBuildQueue.h"

#include <algorithm>

namespace zymo {

ModuleBuildQueue::~ModuleBuildQueue() { Wait(); }

bool ModuleBuildQueue::Add(const std::string& key, std::function<void()> build) {
  std::vector<Build> ended;
  bool started = false;
  {
    std::lock_guard lock(mutex_);
    // A build whose key left `running_` has returned from its work.
    const auto end = std::stable_partition(builds_.begin(), builds_.end(), [&](const Build& b) { return running_.count(b.Key); });
    std::move(end, builds_.end(), std::back_inserter(ended));
    builds_.erase(end, builds_.end());
    if (running_.insert(key).second) {
      builds_.push_back({key, std::thread([this, key, build = std::move(build)] {
                           try {
                             build();
                           } catch (...) {
                             // A build that fails only leaves the cache without the module.
                           }
                           std::lock_guard lock(mutex_);
                           running_.erase(key);
                         })});
      started = true;
    }
  }
  for (Build& b : ended) b.Thread.join();
  return started;
}

void ModuleBuildQueue::Wait() {
  std::vector<Build> builds;
  {
    std::lock_guard lock(mutex_);
    // The builds are swapped out under the lock and joined outside it, because each finishing
    // thread must take `mutex_` to erase its key.
    builds.swap(builds_);
  }
  for (Build& b : builds) b.Thread.join();
}

}  // namespace zymo

#include "calc/ModuleBuildQueue.h"

namespace zymo {

ModuleBuildQueue::~ModuleBuildQueue() { Wait(); }

bool ModuleBuildQueue::Add(const std::string& key, std::function<void()> build) {
  std::lock_guard lock(mutex_);
  if (!running_.insert(key).second) return false;
  threads_.emplace_back([this, key, build = std::move(build)] {
    try {
      build();
    } catch (...) {
      // A build that fails only leaves the cache without the module.
    }
    std::lock_guard lock(mutex_);
    running_.erase(key);
  });
  return true;
}

void ModuleBuildQueue::Wait() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace zymo

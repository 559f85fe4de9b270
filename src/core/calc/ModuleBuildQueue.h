#pragma once
// Builds that run behind the calculations: in compiled mode a run whose module
// is not in the cache yet runs with a quick in-process build, and the system
// compiler's optimised build is added to the cache here for the runs after it
// (tiered, as JIT compilers do). The owner (a window, a command) keeps the
// queue for as long as it runs calculations; its destructor waits for the
// builds in progress, so the cache gets every module asked for.
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zymo {

class LoadedModule;
enum class ModuleKind;

// Compiles a module text in memory for one run; nullptr with `why` set when it
// cannot (see InProcessCompiler.h, a library of its own that the programs link).
using InProcessCompileFunction = std::unique_ptr<LoadedModule> (*)(ModuleKind kind, const std::string& text, std::string& why);

class ModuleBuildQueue {
 public:
  // Without a compile function the runs wait for the system compiler as ever.
  explicit ModuleBuildQueue(InProcessCompileFunction compile = nullptr) : compile_(compile) {}
  ~ModuleBuildQueue();
  ModuleBuildQueue(const ModuleBuildQueue&) = delete;
  ModuleBuildQueue& operator=(const ModuleBuildQueue&) = delete;

  // Starts `build` on a thread of its own unless a build of the same key is
  // running; returns whether it started. Threads of builds that have ended
  // are joined here, so a long session keeps none of them.
  bool Add(const std::string& key, std::function<void()> build);
  // Waits for every build started so far.
  void Wait();
  InProcessCompileFunction Compile() const { return compile_; }

 private:
  InProcessCompileFunction compile_;
  std::mutex mutex_;
  struct Build {
    std::string Key;
    std::thread Thread;
  };
  std::set<std::string> running_;
  std::vector<Build> builds_;
};

}  // namespace zymo

// The fixed cost of starting the command line: `zymo --version` spawned and
// waited for, beside the same for /bin/true (the cost of a process as such).
// The counter start_up_ms is the difference (goal: at most 5 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

extern char** environ;

namespace zymo {
namespace {

std::string BesideThisProgram(const std::string& name) {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  path.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.find_last_of('/') + 1) + name;
}

// Seconds to spawn `program --version` with its output discarded, and wait.
double SpawnOnce(const std::string& program) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string arg0 = program, arg1 = "--version";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  double seconds = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  posix_spawn_file_actions_destroy(&actions);
  return seconds;
}

void BM_ZymoVersion(benchmark::State& state) {
  const std::string zymo = BesideThisProgram("zymo");
  double zymoTotal = 0, trueTotal = 0;
  for (auto _ : state) {
    const double z = SpawnOnce(zymo);
    state.PauseTiming();
    const double t = SpawnOnce("/bin/true");
    state.ResumeTiming();
    if (z < 0 || t < 0) {
      state.SkipWithError("zymo --version or /bin/true did not run");
      return;
    }
    zymoTotal += z;
    trueTotal += t;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["process_ms"] = 1e3 * trueTotal / n;
  state.counters["start_up_ms"] = 1e3 * (zymoTotal - trueTotal) / n;
}
BENCHMARK(BM_ZymoVersion)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace zymo

/*
 * Runs a callback in a forked child and gets its result back through a pipe, so a crash or hang in
 * the child only fails the call. The child restores default signal handling, ties its life to the
 * parent, optionally bounds its address space, and writes one marker byte plus the result before
 * leaving with _exit. The parent reads under one overall deadline, kills the child on timeout or
 * an oversized answer, reaps it, and turns the exit status and marker byte into a result or an
 * error text.
 */
#include "base/IsolatedCall.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <new>
#include <string>

namespace zymo {
namespace {

// A single write may take fewer bytes than asked, so this loops, retrying on EINTR; any other
// error returns false, and the child then exits with status 1.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The child's answer: one byte ('O' result, 'E' error text), then the bytes.
[[noreturn]] void ChildMain(int fd, const std::function<std::string()>& work, pid_t parent, const IsolatedLimits& limits) {
  // Ctrl-C and a stop of the parent end the child too.
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no death signal will come, so the child notices
  // the changed parent and leaves at once.
  if (::getppid() != parent) _exit(1);
  // With RLIMIT_AS set, an allocation beyond the bound fails inside work(), which usually arrives
  // below as std::bad_alloc.
  if (kIsolatedMemoryBound && limits.MaxMemoryBytes > 0) {
    const rlimit bound{limits.MaxMemoryBytes, limits.MaxMemoryBytes};
    ::setrlimit(RLIMIT_AS, &bound);
  }
  std::string answer;
  try {
    answer = "O" + work();
  } catch (const std::bad_alloc&) {
    // The bound is shown in MiB: the default 2 << 30 bytes shifted right by 20 gives 2048.
    answer = "Ethe work needs more than " + std::to_string(limits.MaxMemoryBytes >> 20) + " MB of memory";
  } catch (const std::exception& e) {
    answer = std::string("E") + e.what();
  } catch (...) {
    answer = "Eunknown failure";
  }
  // Exit status 0 only when the whole answer reached the pipe; the parent treats any other status
  // as a failed run.
  _exit(WriteAll(fd, answer.data(), answer.size()) ? 0 : 1);
}

}  // namespace

std::optional<std::string> RunIsolated(const std::function<std::string()>& work, std::string& error,
                                       const IsolatedLimits& limits) {
  // Cleared first so that a crash, a kill or a timeout leaves `error` empty, telling them apart
  // from an error thrown by `work`.
  error.clear();
  int fds[2];
  if (::pipe(fds) != 0) {
    error = "cannot create a pipe";
    return std::nullopt;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    error = "cannot start a child process";
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    ChildMain(fds[1], work, parent, limits);
  }
  ::close(fds[1]);
  std::string answer;
  bool failed = false;
  // One deadline covers the whole transfer, not each read; for example, with 60 seconds, a child
  // that writes slowly for 61 seconds is killed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.TimeoutSeconds);
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      failed = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // poll waits at most the time left; 0 means the deadline passed, and a negative result other
    // than EINTR also counts as failure.
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      failed = true;
      break;
    }
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file: the child closed its end, normally by exiting after its answer.
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
    // The +1 allows for the marker byte, so a result of exactly MaxResultBytes still passes.
    if (answer.size() > limits.MaxResultBytes + 1) {
      failed = true;
      break;
    }
  }
  ::close(fds[0]);
  // Only a failed run is killed; otherwise the child has closed its pipe and is exiting by itself.
  if (failed) ::kill(pid, SIGKILL);
  int status = 0;
  // Reaping the child avoids leaving a zombie and gives the status checked below.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A usable answer needs a normal exit with status 0 and at least the marker byte.
  if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) return std::nullopt;
  if (answer[0] == 'E') {
    error = answer.substr(1);
    return std::nullopt;
  }
  return answer.substr(1);
}

}  // namespace zymo

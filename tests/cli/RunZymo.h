/*
 * Runs the zymo binary in a child process and hands back its exit code and everything it wrote.
 * The child sends stdout and stderr to two files in a temporary folder named by the test process's
 * id, then execs ZYMO_BIN with the given arguments. The parent waits for it, reads both files into
 * a CommandResult and removes the folder. Every call reuses the same two paths, so calls from one
 * process must not overlap.
 */
#pragma once
// Runs the zymo command and captures its exit code, stdout and stderr.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/FileIo.h"

namespace zymo::testing {

struct CommandResult {
  // Stays -1 when the child ended by a signal instead of returning, so a crash never looks like a
  // zero or a refusal of 2.
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline CommandResult RunZymo(const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zymo-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string outPath = (dir / "out").string(), errPath = (dir / "err").string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // 127 marks a child that could not redirect its output or could not exec the binary.
    if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> argv;
    std::string bin = ZYMO_BIN;
    argv.push_back(bin.data());
    // execv wants mutable char pointers, so the arguments are copied and the copies' buffers are
    // handed over; the copies outlive the call because execv replaces the process.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
#ifdef ZYMO_CHILD_ASAN_OPTIONS
    ::setenv("ASAN_OPTIONS", ZYMO_CHILD_ASAN_OPTIONS, 1);
#endif
    ::execv(bin.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  CommandResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadFileBytes(outPath);
  r.err = ReadFileBytes(errPath);
  fs::remove_all(dir);
  return r;
}

}  // namespace zymo::testing

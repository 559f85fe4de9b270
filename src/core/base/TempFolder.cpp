/*
 * Gives each user a private folder under a parent, and each run a scratch folder of its own inside
 * a parent that is removed when the run ends. PrivateTempFolderIn creates the user folder or
 * checks an existing one, and PrivateTempFolder applies it to TMPDIR or /tmp. Before a
 * ScratchFolder creates its own folder with mkdtemp, it sweeps away folders whose process no
 * longer exists.
 */
#include "base/TempFolder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace zymo {

std::string PrivateTempFolderIn(const std::string& parent) {
  std::string folder = parent;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder += "zymoscope-" + std::to_string(::getuid());
  // EEXIST is accepted, so an existing folder goes on to the checks below instead of failing here.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create " + folder + ": " + std::strerror(errno));
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this name fails the directory check.
  if (::lstat(folder.c_str(), &st) != 0) throw std::runtime_error("cannot inspect " + folder);
  if (!S_ISDIR(st.st_mode)) throw std::runtime_error(folder + " is not a directory");
  if (st.st_uid != ::getuid()) throw std::runtime_error(folder + " belongs to another user");
  // 077 keeps only the group and other bits: a mode of 0755 leaves 055 and is rejected.
  if ((st.st_mode & 077) != 0) throw std::runtime_error(folder + " is open to other users");
  return folder + "/";
}

namespace {

// Scratch folders are named run-<pid>-XXXXXX. A run that was killed cannot
// remove its own; the next one removes every folder whose process is gone.
void RemoveFoldersOfEndedRuns(const std::string& parent) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("run-", 0) != 0) continue;
    const size_t dash = name.find('-', 4);
    // A dash at index 4 means no digits follow "run-": for "run--x" the name is skipped, while
    // "run-123-abc" gives the pid 123.
    if (dash == std::string::npos || dash == 4) continue;
    long pid = 0;
    bool digits = true;
    for (size_t i = 4; i < dash && digits; ++i) {
      digits = name[i] >= '0' && name[i] <= '9';
      pid = pid * 10 + (name[i] - '0');
      // Capping at 2^30 stops a long digit run from overflowing pid.
      if (pid > 1 << 30) digits = false;
    }
    if (!digits || pid <= 0) continue;
    // Signal 0 only tests whether the process exists, and EPERM means it exists under another
    // user, so only ESRCH counts as ended.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to know
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& parent) {
  RemoveFoldersOfEndedRuns(parent);
  std::string pattern = parent;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += "run-" + std::to_string(::getpid()) + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer that ends in a nul.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) throw std::runtime_error("cannot create a folder in " + parent + ": " + std::strerror(errno));
  path_ = std::string(name.data()) + "/";
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string PrivateTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR is treated like an unset one.
  return PrivateTempFolderIn(tmp && *tmp ? tmp : "/tmp");
}

}  // namespace zymo

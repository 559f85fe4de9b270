#include "base/TempFolder.h"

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
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create " + folder + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) throw std::runtime_error("cannot inspect " + folder);
  if (!S_ISDIR(st.st_mode)) throw std::runtime_error(folder + " is not a directory");
  if (st.st_uid != ::getuid()) throw std::runtime_error(folder + " belongs to another user");
  if ((st.st_mode & 077) != 0) throw std::runtime_error(folder + " is open to other users");
  return folder + "/";
}

ScratchFolder::ScratchFolder(const std::string& parent) {
  std::string pattern = parent;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += "run-XXXXXX";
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
  return PrivateTempFolderIn(tmp && *tmp ? tmp : "/tmp");
}

}  // namespace zymo

#pragma once
// The private temporary folder: ${TMPDIR:-/tmp}/zymoscope-<uid>/, mode 0700.
#include <string>

namespace zymo {

// Creates the folder when missing and returns it with a trailing "/". Throws
// std::runtime_error when it cannot be created, is not a directory, belongs to
// another user or is open to others (group or world permissions).
std::string PrivateTempFolder();

// The same below a given parent folder (tests use their own).
std::string PrivateTempFolderIn(const std::string& parent);

// A folder of one's own (mkdtemp, mode 0700) inside `parent`, removed with
// everything in it when destroyed, so that concurrent users of one parent never
// see each other's files. Throws std::runtime_error when it cannot be created.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& parent);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // With a trailing "/".
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace zymo

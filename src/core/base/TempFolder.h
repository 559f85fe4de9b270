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

}  // namespace zymo

#pragma once
// A result table written as it is formatted, in pieces of about 1 MiB, so a
// table of a million rows never exists as one text: to a file (atomically, the
// old file stays until the table is complete) or, with an empty path, to
// standard output.
#include <optional>
#include <string>
#include <string_view>

#include "base/FileIo.h"

namespace zymo::cli {

class TableOutput {
 public:
  // Throws std::runtime_error when the file cannot be created.
  explicit TableOutput(const std::string& path);
  void Write(std::string_view text);
  // Writes the rest and puts the file in place; throws std::runtime_error.
  void Finish();

 private:
  void Flush();

  std::optional<AtomicFileWriter> file_;
  std::string buffer_;
};

}  // namespace zymo::cli

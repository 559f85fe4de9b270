/*
 * Text is gathered in a buffer and passed on, to the atomic file writer or to standard output,
 * each time it reaches 1 MiB. `Finish` sends the remainder and commits the file.
 */
#include "cli/TableOutput.h"

#include <iostream>

namespace zymo::cli {

constexpr size_t kPieceBytes = 1 << 20;

TableOutput::TableOutput(const std::string& path) {
  if (!path.empty()) file_.emplace(path);
  buffer_.reserve(kPieceBytes + 4096);
}

void TableOutput::Write(std::string_view text) {
  buffer_ += text;
  if (buffer_.size() >= kPieceBytes) Flush();
}

void TableOutput::Flush() {
  if (file_) file_->Write(buffer_);
  else std::cout.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void TableOutput::Finish() {
  Flush();
  if (file_) file_->Commit();
  else std::cout.flush();
}

}  // namespace zymo::cli

#pragma once
#include <string>
#include <string_view>

namespace zymo {

// Programs call this once at start: a write beyond the file-size limit (ulimit
// -f) then fails with an error that the writer reports and cleans up after,
// instead of SIGXFSZ ending the process with a temporary file left behind.
void ReportFileSizeLimitAsError();

// The largest file ReadFileBytes reads.
inline constexpr long long kMaxReadBytes = 1ll << 30;

// Reads a whole regular file as bytes; throws std::runtime_error when it
// cannot, when the path names something else (a device, a pipe, a folder) or
// when the file is larger than kMaxReadBytes.
std::string ReadFileBytes(const std::string& path);

// Writes `bytes` to a temporary file in the target's folder and renames it over
// the target, so a failed or interrupted save never destroys the old file.
// A symbolic link is written through to its target; a file replaced keeps its
// permissions (and owner and group where allowed); a file with other hard
// links is overwritten in place once the complete copy is on disk, so the
// links stay. A file the user may not write is refused. Throws
// std::runtime_error on failure (the temporary file is removed).
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// The same in pieces, for output too large to hold as one text: Write appends
// to a temporary file beside the target, Commit puts it in place (as above).
// Destroyed without Commit (an error, an exception), the target is untouched
// and the temporary file removed. Write and Commit throw std::runtime_error.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view bytes);
  void Commit();

 private:
  [[noreturn]] void Fail(const std::string& reason);

  std::string target_, temporary_;
  int fd_ = -1;
  bool overwriteInPlace_ = false;
};

bool FileExists(const std::string& path);
// Removes the file when it exists; returns whether a file was removed.
bool RemoveFileIfExists(const std::string& path);
// Whether the file exists and the current user may not write it, or it has no
// write permission for anyone.
bool IsFileReadOnly(const std::string& path);

}  // namespace zymo

#include "base/FileIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zymo {
namespace fs = std::filesystem;

void ReportFileSizeLimitAsError() { ::signal(SIGXFSZ, SIG_IGN); }

std::string ReadFileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::runtime_error("cannot read " + path);
  // A device or pipe may never end (/dev/zero): only regular files are read.
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(path + " is not a regular file");
  if (st.st_size > kMaxReadBytes)
    throw std::runtime_error(path + " is larger than " + std::to_string(kMaxReadBytes >> 20) + " MiB");
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read " + path);
    }
    if (n == 0) break;
    if (static_cast<long long>(bytes.size()) + n > kMaxReadBytes)
      throw std::runtime_error(path + " is larger than " + std::to_string(kMaxReadBytes >> 20) + " MiB");
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

namespace {

// The file a save really writes: a symbolic link is followed to its target
// (also one that does not exist yet), relative links from the link's folder.
fs::path ResolveSaveTarget(const fs::path& path) {
  fs::path target = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) throw std::runtime_error("cannot follow the link " + target.string() + ": " + ec.message());
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  throw std::runtime_error("too many levels of links at " + path.string());
}

void WriteAll(int fd, std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::strerror(errno));
    }
    written += static_cast<size_t>(n);
  }
}

// Copies the whole of the open file `from` (read from its start) into `to`.
void CopyAll(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) != 0) throw std::runtime_error(std::strerror(errno));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::strerror(errno));
    }
    if (n == 0) return;
    WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)));
  }
}

// Creates a new file beside `target` with a name no one else uses, open for
// reading too (a copy in place reads it back); mode 0666
// less the umask, like any new file.
int CreateSibling(const fs::path& target, std::string& name) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", random());
    name = (folder / ("." + target.filename().string() + "." + suffix)).string();
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  throw std::runtime_error("cannot create a temporary file beside " + target.string() + ": " + std::strerror(errno));
}

void SyncFolder(const fs::path& target) {
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) {
  const fs::path target = ResolveSaveTarget(path);
  target_ = target.string();
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) throw std::runtime_error(target_ + " is not a regular file");
  if (exists && IsFileReadOnly(target_)) throw std::runtime_error(target_ + " is read-only");
  overwriteInPlace_ = exists && old.st_nlink > 1;
  fd_ = CreateSibling(target, temporary_);
  if (exists) {
    // The new file takes the old one's permissions and, where allowed, its owner and group.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd_, old.st_mode & 07777);
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFileWriter::Fail(const std::string& reason) {
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  throw std::runtime_error("cannot write " + target_ + ": " + reason);
}

void AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) throw std::runtime_error("cannot write " + target_ + ": the file is already closed");
  try {
    WriteAll(fd_, bytes);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) throw std::runtime_error("cannot write " + target_ + ": the file is already closed");
  if (::fsync(fd_) != 0) Fail(std::strerror(errno));
  if (overwriteInPlace_) {
    // Renaming would cut the file off its other names: the complete copy is on
    // disk, so the old file is now overwritten in place.
    try {
      const int out = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (out < 0) throw std::runtime_error(std::strerror(errno));
      try {
        CopyAll(fd_, out);
        if (::fsync(out) != 0) throw std::runtime_error(std::strerror(errno));
      } catch (...) {
        ::close(out);
        throw;
      }
      if (::close(out) != 0) throw std::runtime_error(std::strerror(errno));
    } catch (const std::exception& e) {
      // The temporary file stays: it holds the only complete copy.
      ::close(fd_);
      fd_ = -1;
      const std::string kept = temporary_;
      temporary_.clear();
      throw std::runtime_error("cannot write " + target_ + ": " + e.what() + " (the new text is in " + kept + ")");
    }
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return;
  }
  if (::close(fd_) != 0) {
    fd_ = -1;
    const std::string reason = std::strerror(errno);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    throw std::runtime_error("cannot write " + target_ + ": " + reason);
  }
  fd_ = -1;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    throw std::runtime_error("cannot write " + target_ + ": " + reason);
  }
  temporary_.clear();
  SyncFolder(target_);
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  AtomicFileWriter file(path);
  file.Write(bytes);
  file.Commit();
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool RemoveFileIfExists(const std::string& path) {
  std::error_code ec;
  return fs::remove(path, ec);
}

bool IsFileReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A file without any write permission is read-only also for root, who may write anything.
  return ::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
}

}  // namespace zymo

#include "base/FileIo.h"
#include "base/TempFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace zymo {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zymo-fileio-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileIoTest, AtomicWriteReplacesAndLeavesNoTemporaryFiles) {
  const std::string path = (dir_ / "doc.zsm").string();
  WriteFileAtomically(path, "first");
  WriteFileAtomically(path, std::string("second\0with nul", 15));
  EXPECT_EQ(ReadFileBytes(path), std::string("second\0with nul", 15));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, FailedWriteKeepsTheOldFile) {
  const std::string path = (dir_ / "doc.zsm").string();
  WriteFileAtomically(path, "old");
  EXPECT_THROW(WriteFileAtomically((dir_ / "missing" / "doc.zsm").string(), "x"), std::runtime_error);
  if (::geteuid() != 0) {  // root may write anywhere
    ::chmod(dir_.c_str(), 0500);
    EXPECT_THROW(WriteFileAtomically(path, "new"), std::runtime_error);
    ::chmod(dir_.c_str(), 0700);
  }
  EXPECT_EQ(ReadFileBytes(path), "old");
}

TEST_F(FileIoTest, WriterInPiecesCommitsOnlyWhenToldAndCopiesIntoHardLinks) {
  const fs::path doc = dir_ / "doc.csv", other = dir_ / "other.csv";
  WriteFileAtomically(doc.string(), "old");
  {
    AtomicFileWriter file(doc.string());
    file.Write("a,b\n");
    file.Write(std::string(200000, 'x'));  // more than one copy buffer
  }  // an error on the way: never committed
  EXPECT_EQ(ReadFileBytes(doc.string()), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  fs::create_hard_link(doc, other);
  AtomicFileWriter file(doc.string());
  file.Write("a,b\n");
  file.Write(std::string(200000, 'x'));
  file.Commit();
  EXPECT_THROW(file.Write("late"), std::runtime_error);
  const std::string expected = "a,b\n" + std::string(200000, 'x');
  EXPECT_EQ(ReadFileBytes(doc.string()), expected);
  EXPECT_EQ(ReadFileBytes(other.string()), expected);  // the link still shares the text
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(FileIoTest, ReplacingKeepsPermissionsLinksAndReadOnlyFiles) {
  const fs::path doc = dir_ / "doc.zsm";
  WriteFileAtomically(doc.string(), "one");
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(ModeOf(doc), 0666 & ~mask);  // a new file: the usual permissions
  for (mode_t mode : {0600, 0640, 0604}) {
    ::chmod(doc.c_str(), mode);
    WriteFileAtomically(doc.string(), "mode");
    EXPECT_EQ(ModeOf(doc), mode);
  }

  // Through a relative symbolic link: the link stays, its target changes.
  fs::create_directories(dir_ / "sub");
  const fs::path link = dir_ / "sub" / "link.zsm";
  fs::create_symlink("../doc.zsm", link);
  WriteFileAtomically(link.string(), "through the link");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(doc.string()), "through the link");

  // A hard link keeps seeing the file.
  const fs::path hard = dir_ / "hard.zsm";
  fs::create_hard_link(doc, hard);
  WriteFileAtomically(doc.string(), "both names");
  EXPECT_EQ(ReadFileBytes(hard.string()), "both names");
  EXPECT_EQ(fs::hard_link_count(doc), 2u);
  EXPECT_EQ(ModeOf(doc), 0604u);

  // A read-only file is refused and left as it was.
  ::chmod(doc.c_str(), 0444);
  EXPECT_TRUE(IsFileReadOnly(doc.string()));
  EXPECT_THROW(WriteFileAtomically(doc.string(), "refused"), std::runtime_error);
  EXPECT_EQ(ReadFileBytes(doc.string()), "both names");
  ::chmod(doc.c_str(), 0644);
  // Only the files made here remain: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

// A save killed at any moment leaves the old file or the new one, whole.
TEST_F(FileIoTest, ASaveKilledHalfwayLeavesTheOldFileIntact) {
  const std::string path = (dir_ / "big.zsm").string();
  const std::string oldText(8 << 20, 'o'), newText(48 << 20, 'n');
  WriteFileAtomically(path, oldText);
  for (int delayMs : {1, 5, 20}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) WriteFileAtomically(path, newText + std::to_string(delayMs));
    }
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string now = ReadFileBytes(path);
    EXPECT_TRUE(now == oldText || now == newText + std::to_string(delayMs)) << "a torn file of " << now.size() << " bytes";
    WriteFileAtomically(path, oldText);
  }
}

// Beyond the file-size limit the write fails with EFBIG (instead of SIGXFSZ
// ending the process) and leaves neither a temporary file nor a changed target.
TEST_F(FileIoTest, AWriteBeyondTheFileSizeLimitFailsCleanly) {
  const std::string path = (dir_ / "limited.csv").string();
  WriteFileAtomically(path, "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReportFileSizeLimitAsError();
    const rlimit limit{8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      WriteFileAtomically(path, std::string(1 << 20, 'x'));
    } catch (const std::runtime_error& e) {
      _exit(std::string(e.what()).find("File too large") != std::string::npos ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A run killed before it could remove its scratch folder: the next scratch
// folder made beside it removes it (its process is gone); a live one stays.
TEST_F(FileIoTest, ScratchFoldersOfEndedRunsAreRemoved) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  const fs::path ended = dir_ / ("run-" + std::to_string(child) + "-abcdef");
  const fs::path alive = dir_ / ("run-" + std::to_string(::getppid()) + "-ghijkl");
  fs::create_directories(ended / "inner");
  fs::create_directories(alive);
  {
    const ScratchFolder folder(dir_.string());
    EXPECT_TRUE(fs::is_directory(folder.Path()));
    EXPECT_EQ(fs::path(folder.Path()).parent_path().filename().string().rfind("run-" + std::to_string(::getpid()) + "-", 0), 0u);
  }
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(alive));
}

TEST_F(FileIoTest, ReadingAMissingFileThrows) {
  EXPECT_THROW(ReadFileBytes((dir_ / "nothing").string()), std::runtime_error);
  EXPECT_FALSE(FileExists((dir_ / "nothing").string()));
  EXPECT_FALSE(RemoveFileIfExists((dir_ / "nothing").string()));
}

}  // namespace
}  // namespace zymo

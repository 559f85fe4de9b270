#include "base/FileIo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

TEST_F(FileIoTest, ReadingAMissingFileThrows) {
  EXPECT_THROW(ReadFileBytes((dir_ / "nothing").string()), std::runtime_error);
  EXPECT_FALSE(FileExists((dir_ / "nothing").string()));
  EXPECT_FALSE(RemoveFileIfExists((dir_ / "nothing").string()));
}

}  // namespace
}  // namespace zymo

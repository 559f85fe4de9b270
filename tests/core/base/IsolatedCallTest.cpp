// Work in a child process: bounded in memory, ended by Ctrl-C whatever the
// parent does with it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/IsolatedCall.h"

namespace zymo {
namespace {

// The child tries to hold 64 blocks of 64 MB against a 256 MB bound, so it gets no value and an
// error naming the bound in MB; a small call with the same limits afterwards still returns its
// value.
TEST(IsolatedCall, AChildBeyondItsMemoryBoundSaysSo) {
  if (!kIsolatedMemoryBound) GTEST_SKIP() << "no address-space bound under AddressSanitizer";
  IsolatedLimits limits;
  limits.MaxMemoryBytes = size_t{256} << 20;
  std::string error;
  const auto result = RunIsolated(
      [] {
        std::vector<std::vector<char>> blocks;
        for (int i = 0; i < 64; ++i) blocks.emplace_back(size_t{64} << 20, 'x');  // 4 GB in all
        return std::string("allocated");
      },
      error, limits);
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(error, "the work needs more than 256 MB of memory");
  EXPECT_EQ(RunIsolated([] { return std::string("small"); }, error, limits), "small");
}

// SIGINT is ignored in the parent while the child raises it, yet the child must end without a
// value; the 20-second timeout bounds the wait, and the old handler is restored before the check.
TEST(IsolatedCall, CtrlCEndsTheChildWhateverTheParentsHandler) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &previous);
  std::string error;
  IsolatedLimits limits;
  limits.TimeoutSeconds = 20;
  const auto result = RunIsolated(
      [] {
        ::raise(SIGINT);
        return std::string("survived");
      },
      error, limits);
  ::sigaction(SIGINT, &previous, nullptr);
  EXPECT_FALSE(result.has_value());
}

}  // namespace
}  // namespace zymo

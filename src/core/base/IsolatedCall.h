#pragma once
// Runs a piece of work in a short-lived child process, for libraries that a
// damaged input can make crash: the child's death is a result, not ours.
#include <functional>
#include <optional>
#include <string>

namespace zymo {

// Whether the child's memory bound is set: not under AddressSanitizer, which
// reserves far more address space than it uses.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kIsolatedMemoryBound = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kIsolatedMemoryBound = false;
#else
inline constexpr bool kIsolatedMemoryBound = true;
#endif
#else
inline constexpr bool kIsolatedMemoryBound = true;
#endif

struct IsolatedLimits {
  int TimeoutSeconds = 60;              // the child is killed after this
  size_t MaxResultBytes = 512u << 20;   // a longer result counts as a failure
  size_t MaxMemoryBytes = size_t{2} << 30;  // the child's address space (where kIsolatedMemoryBound)
};

// Forks, runs `work` in the child and returns the bytes it produced. Returns
// nothing when the child crashed, was killed, timed out or produced more than
// the limit. An exception thrown by `work` arrives as its what() in `error`
// (and nothing is returned; running out of its memory bound says so). The
// child leaves with _exit, running no atexit handlers or destructors of the
// parent's objects; it dies with its parent and at Ctrl-C (the default
// actions of SIGINT and SIGTERM, whatever the parent's handlers).
std::optional<std::string> RunIsolated(const std::function<std::string()>& work, std::string& error,
                                       const IsolatedLimits& limits = {});

}  // namespace zymo

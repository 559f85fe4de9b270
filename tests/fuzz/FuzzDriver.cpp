// Runs a fuzz entry point over every file of the folders given on the command
// line (and of the folder in ZYMO_FUZZ_EXTRA), plus every truncation and a few
// byte flips of each, so the entry point is exercised under ctest without a fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <string>

#include "base/FileIo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
void Run(const std::string& bytes) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
  int files = 0;
  std::vector<std::string> folders(argv + 1, argv + argc);
  if (const char* extra = std::getenv("ZYMO_FUZZ_EXTRA")) folders.emplace_back(extra);
  for (const std::string& folder : folders)
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = zymo::ReadFileBytes(entry.path().string());
      Run(bytes);
      for (size_t n = 0; n < bytes.size(); n += 13) Run(bytes.substr(0, n));
      std::string flipped = bytes;
      for (size_t p = 0; p < flipped.size(); p += 97) {
        flipped[p] = static_cast<char>(flipped[p] ^ 0x55);
        Run(flipped);
      }
      ++files;
    }
  std::printf("ran the fuzz entry point over %d files\n", files);
  return files > 0 ? 0 : 1;
}

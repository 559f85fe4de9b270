// Fuzz entry point for the workbook readers: any bytes read as a workbook or
// fail with a WorkbookError, never crash or run without bound. Bytes that
// start like a zip package are read as .xlsx, others as .xls.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/FileIo.h"
#include "results/Workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool zip = bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K';
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("zymo-fuzz-workbook-" + std::to_string(::getpid()) + (zip ? ".xlsx" : ".xls")))
                               .string();
  zymo::WriteFileAtomically(path, bytes);
  try {
    zymo::ReadWorkbook(path);
  } catch (const zymo::WorkbookError&) {
  }
  std::filesystem::remove(path);
  return 0;
}

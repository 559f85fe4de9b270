// Fuzz entry point for the version-1 document converter: any bytes convert or
// fail with its message, and what converts reads as a current document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/UserError.h"
#include "FuzzSupport.h"
#include "model/Version1Converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string converted;
  try {
    converted = zymo::ConvertVersion1Document(bytes, "fuzz");
  } catch (const zymo::UserError&) {
    return 0;
  }
  zymo::TReactionScheme scheme;
  zymo::fuzz::ReadDocument(converted, scheme);
  return 0;
}

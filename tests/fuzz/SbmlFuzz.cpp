// Fuzz entry point for the SBML import: any bytes import or are refused with a
// message; an imported scheme derives or fails with a message, and its
// document reads back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/FileIo.h"
#include "base/UserError.h"
#include "derive/DeriveEquations.h"
#include "FuzzSupport.h"
#include "interchange/SbmlImport.h"
#include "model/ReactionSchemeDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const std::string path =
      (fs::temp_directory_path() / ("zymo-sbml-fuzz-" + std::to_string(::getpid()) + ".xml")).string();
  zymo::WriteFileAtomically(path, std::string(reinterpret_cast<const char*>(data), size));
  zymo::TReactionScheme scheme;
  const zymo::SbmlImportResult result = zymo::ImportSbml(path, scheme, zymo::SbmlParameterMode::Incorporate);
  if (!result.Ok) return 0;
  try {
    zymo::TDerivedModel model;
    zymo::DeriveEquations(scheme, zymo::DeriveOptions{}, model);
  } catch (const zymo::UserError&) {
  }
  zymo::TReactionScheme copy;
  zymo::fuzz::ReadDocument(zymo::WriteReactionSchemeDocument(scheme), copy);
  return 0;
}

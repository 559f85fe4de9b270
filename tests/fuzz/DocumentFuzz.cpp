// Fuzz entry point for the document reader: any bytes must either load or fail
// with the reader's message, never crash, hang or run away with memory. What
// loads is written back, derived, and turned into the compiled modules' C.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/UserError.h"
#include "calc/ModuleWriter.h"
#include "derive/DeriveEquations.h"
#include "model/DocumentXml.h"
#include "model/ReactionSchemeDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  zymo::TReactionScheme scheme;
  if (!zymo::fuzz::ReadDocument(bytes, scheme)) return 0;
  const std::string written = zymo::WriteReactionSchemeDocument(scheme);
  // What was read is written as valid XML text that reads back.
  if (zymo::xml::ValidXmlText(written) != written) __builtin_trap();
  zymo::TReactionScheme again;
  if (!zymo::fuzz::ReadDocument(written, again)) __builtin_trap();
  try {
    zymo::TDerivedModel model;
    zymo::DeriveEquations(scheme, zymo::DeriveOptions{}, model);
    for (zymo::ModuleKind kind : {zymo::ModuleKind::SDE, zymo::ModuleKind::ARE, zymo::ModuleKind::EVE})
      zymo::WriteModuleSource(kind, model);
  } catch (const zymo::UserError&) {
  }
  return 0;
}

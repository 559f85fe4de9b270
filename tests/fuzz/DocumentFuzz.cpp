// Fuzz entry point for the document reader: any bytes must either load or fail
// with the reader's message, never crash or hang. Build with -fsanitize=fuzzer
// to fuzz; FuzzDriver.cpp runs it over a corpus under ctest.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/UserError.h"
#include "derive/DeriveEquations.h"
#include "expr/CompiledExpression.h"
#include "expr/Translate.h"
#include "model/ReactionSchemeDocument.h"
#include "model/Version1Converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  zymo::SilentPrompt prompt;
  zymo::DocumentContext context;
  context.Prompt = &prompt;
  zymo::TReactionScheme scheme;
  try {
    zymo::ReadReactionSchemeDocument(scheme, bytes, context);
    zymo::WriteReactionSchemeDocument(scheme);
    zymo::TDerivedModel model;
    zymo::DeriveEquations(scheme, zymo::DeriveOptions{}, model);
  } catch (const zymo::UserError&) {
  }
  // The same bytes as an expression of the evaluator and the translators.
  zymo::TRandom random(1);
  const std::vector<double> values(8, 1.5);
  try {
    zymo::expr::EvaluateText(bytes, {values, values, values, &random});
  } catch (const std::runtime_error&) {
  }
  try {
    zymo::expr::TranslateToC(bytes);
    zymo::expr::TranslateToMATLAB(bytes);
  } catch (const zymo::expr::SyntaxError&) {
  }
  try {
    zymo::ConvertVersion1Document(bytes, "fuzz");
  } catch (const zymo::UserError&) {
  }
  return 0;
}

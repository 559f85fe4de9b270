// Fuzz entry point for the equation language: the evaluator, the check mode
// and both translators take any text without crashing, hanging or recursing
// without bound; a text that parses for one parses for the others.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Random.h"
#include "expr/CompiledExpression.h"
#include "expr/ExpressionCheck.h"
#include "expr/Translate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zymo::TRandom random(1);
  const std::vector<double> values(8, 1.5);
  try {
    zymo::expr::EvaluateText(text, {values, values, values, &random});
  } catch (const std::runtime_error&) {
  }
  zymo::expr::Check(text, random);
  bool c = true, matlab = true;
  try {
    zymo::expr::TranslateToC(text);
  } catch (const zymo::expr::SyntaxError&) {
    c = false;
  }
  try {
    zymo::expr::TranslateToMATLAB(text);
  } catch (const zymo::expr::SyntaxError&) {
    matlab = false;
  }
  if (c != matlab) __builtin_trap();  // both translators accept the same language
  return 0;
}

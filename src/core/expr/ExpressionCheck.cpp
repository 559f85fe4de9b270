/*
 * Runs check mode. The text is parsed once, with "\r" appended, and the slots and distinct names
 * in its tree are gathered. It is then compiled and evaluated with empty X, k and t tables and
 * only the random generator set, and the result reports syntax, fault class and value.
 */
#include "expr/ExpressionCheck.h"

#include <algorithm>

#include "expr/CompiledExpression.h"

namespace zymo::expr {

CheckResult Check(std::string_view text, TRandom& random) {
  CheckResult result;
  ExpressionTree tree;
  try {
    tree = ParseExpression(std::string(text) + "\r", LexerMode::Evaluator);
  } catch (const SyntaxError&) {
    return result;
  }
  for (const Node& n : tree.nodes) {
    if (n.kind == NodeKind::Substrate) result.Record.Substrates.Mark(n.index);
    if (n.kind == NodeKind::Modifier) result.Record.Modifiers.Mark(n.index);
    if (n.kind == NodeKind::Identifier) {
      std::string name(tree.Text(n));
      if (std::find(result.Record.Names.begin(), result.Record.Names.end(), name) == result.Record.Names.end())
        result.Record.Names.push_back(std::move(name));
    }
  }
  CompiledExpression compiled;
  try {
    compiled = CompiledExpression::FromTree(tree);
  } catch (const SyntaxError&) {
    return result;
  }
  ValueTables tables;
  tables.Random = &random;
  const EvalOutcome outcome = compiled.Evaluate(tables, result.Value);
  // A syntax error found during evaluation counts like a parse failure: SyntaxOk stays false,
  // although Record is already filled.
  if (outcome.Status == EvalStatus::SyntaxError) return result;
  result.SyntaxOk = true;
  if (outcome.Status == EvalStatus::Fault) result.Fault = outcome.Class;
  return result;
}

}  // namespace zymo::expr

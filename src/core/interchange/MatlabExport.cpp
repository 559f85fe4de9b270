/*
 * Builds the MATLAB/Octave export of a reaction scheme as two texts, a script and an ODE function,
 * and writes them out. CheckMatlabExport and CheckMatlabFileName return a refusal message, or an
 * empty text when the export can go ahead. BuildMatlabFiles derives the model's equations and
 * computes the initial state, then writes the script's k and X0 vectors. Index-form texts are
 * translated to MATLAB through Matlab(), and their bracket references and rate-term numbers are
 * rewritten into 1-based calls. SaveMatlabFiles writes both texts after they are built.
 */
#include "interchange/MatlabExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <vector>

#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Random.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "calc/GearMethod.h"
#include "calc/TimeCourseRun.h"
#include "derive/DeriveEquations.h"
#include "expr/CompiledExpression.h"
#include "expr/ExpressionLexer.h"
#include "expr/Translate.h"
#include "model/ConfigurationDataset.h"
#include "model/SymbolRules.h"

namespace zymo {
namespace {

// Replaces every occurrence of `from` (ASCII letter case ignored) by `to`.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  // The search runs on upper-cased copies, while the pieces that do not match are copied from the
  // original text, so their letter case is kept.
  const std::string upper = ToUpperAscii(text), key = ToUpperAscii(from);
  std::string out;
  size_t i = 0;
  // Matches do not overlap: the search resumes after each replaced piece, so "x[" in "X[1]+x[2]"
  // is replaced twice.
  for (size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, i)) {
    out += text.substr(i, at - i) + to;
    i = at + from.size();
  }
  return out + text.substr(i);
}

// An index-form text in MATLAB with X(i), k(i) and t(n) references.
std::string Matlab(const std::string& index) {
  std::string text;
  try {
    // The translator reads one line; a syntax error becomes a UserError the user can see.
    text = expr::TranslateToMATLAB(index + "\r");
  } catch (const expr::SyntaxError&) {
    throw UserError("syntax error");
  }
  // Brackets become MATLAB indexing: "X[2]*k[1]" becomes "X(2)*k(1)", and every remaining "]" also
  // becomes ")".
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "X[", "X("), "k[", "k("), "]", ")");
}

// Writes the values as a column that closes the opening bracket the caller writes: {1, 2} gives
// "1;2];" and an empty vector gives "];".
std::string Column(const std::vector<double>& values) {
  std::string out;
  // A value written "unknown" has no number: NaN, so the script cannot compute with a made-up one.
  for (size_t i = 0; i < values.size(); ++i)
    out += (values[i] == kMissingValue ? std::string("NaN") : FormatGeneral(values[i])) + (i + 1 < values.size() ? ";" : "];");
  // An empty vector still closes the bracket, so the script gets "k = [];".
  if (values.empty()) out = "];";
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace

std::string CheckMatlabExport(const TReactionScheme& scheme) {
  // Runs test on the base of every reactant in every layer and stops at the first one that
  // matches.
  auto each = [&](auto&& test) {
    for (const TLayer& layer : scheme.Layers)
      for (const ReactantSymbol& s : layer.Reactants)
        if (test(Base(s))) return true;
    return false;
  };
  // Runs test only on reactions that are mathematical equations and stops at the first one that
  // matches.
  auto eachReaction = [&](auto&& test) {
    for (const TLayer& layer : scheme.Layers)
      for (const ReactionSymbol& s : layer.Reactions)
        if (const TMathematicalEquation* eq = AsEquation(&Base(s)); eq && test(*eq)) return true;
    return false;
  };
  // The checks run in this order, and only the first refusal is returned.
  if (each([](const TReactant& r) { return IsSignalType(r.SymbolType); }))
    return "\r\nThe signal symbols cannot use in MATLAB/Octave.\t";
  if (eachReaction([](const TMathematicalEquation& eq) { return !eq.Switchers.empty(); }))
    return "\r\nThe biochemical switch symbols cannot use in MATLAB/Octave.\t";
  if (eachReaction([](const TMathematicalEquation& eq) { return eq.Role == EquationRole::Event; }))
    return "\r\nThe event symbols cannot use in MATLAB/Octave.\t";
  if (each([](const TReactant& r) { return r.SymbolType == "Compartment"; }))
    return "\r\nThe compartment symbols cannot use in MATLAB/Octave.\t";
  // ode15s keeps no past: a delayed value would need a dde23 script.
  if (eachReaction([](const TMathematicalEquation& eq) {
        return expr::ReadsDelay(eq.MathematicalEquation) || expr::ReadsDelay(eq.TriggerEquation) ||
               expr::ReadsDelay(eq.ElseEquation);
      }))
    return "\r\nThe delayed values (delay) cannot use in MATLAB/Octave.\t";
  // NaN in the script would only fail inside Octave: the values must be numbers.
  if (const std::string unknown = MsgUnknownValues(scheme); !unknown.empty()) return unknown;
  // An empty text means the scheme can be exported.
  return "";
}

bool IsMatlabIdentifier(const std::string& name) {
  // MATLAB's namelengthmax is 63; "_ODE" is added to the function's name.
  if (name.empty() || name.size() > 59 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Drops the folder and the extension and removes spaces: "my model.m" gives "mymodel".
std::string MatlabBaseName(const std::string& path) {
  std::string name = std::filesystem::path(path).stem().string();
  std::erase(name, ' ');
  return name;
}

std::string CheckMatlabFileName(const std::string& path) {
  // The name becomes code (the script calls BaseName_ODE): only an identifier will do.
  const std::string name = MatlabBaseName(path);
  // A name such as "1model" or "a-b" is refused with the message below.
  if (IsMatlabIdentifier(name)) return "";
  return "\r\nThe file name \"" + name +
         "\" cannot be used in MATLAB/Octave: it must start with a letter and hold only letters, digits and "
         "underscores.\t";
}

MatlabFiles BuildMatlabFiles(TReactionScheme& scheme, const std::string& chosenPath, double endTime, int plotPoints) {
  namespace fs = std::filesystem;
  TDerivedModel m;
  // The derived model supplies the variable keys, the parameters, the rate terms, the switch
  // conditions and the mass balances that everything below reads.
  DeriveEquations(scheme, DeriveOptions{}, m);

  MatlabFiles files;
  const fs::path chosen(chosenPath);
  files.BaseName = MatlabBaseName(chosenPath);
  // The name is checked before any path is built, so a refused name throws a UserError before any
  // file exists.
  if (const std::string refusal = CheckMatlabFileName(chosenPath); !refusal.empty()) throw UserError(refusal);
  const fs::path folder = chosen.parent_path();
  // The script keeps the extension of the chosen path, while the function file is always
  // BaseName_ODE.m in the same folder.
  files.ScriptPath = (folder / (files.BaseName + chosen.extension().string())).string();
  files.FunctionPath = (folder / (files.BaseName + "_ODE.m")).string();

  // The initial state: each variable's value at time 0, then the algebraic
  // equations once from the last to the first (a fault leaves the value).
  TRandom random(0);
  std::vector<double> x(static_cast<size_t>(m.StateSize()), 0.0);
  for (int i = 1; i <= m.N; ++i) {
    const TReactant* symbol = FindReactant(scheme, m.VariableKeys[static_cast<size_t>(i)]);
    // Each variable's value at time 0 must read as a number; any other text throws a UserError
    // that names the symbol.
    const std::string text = ValueAtTimeZero(*symbol, random);
    const auto number = ParseFloat(text);
    if (!number) throw UserError(MsgInitialValue(symbol->SymbolName, text));
    x[static_cast<size_t>(i)] = *number;
  }
  const auto& rules = m.Changes.AlgebraicRules;
  // The algebraic rules are evaluated once, from last to first; a rule that throws leaves the
  // variable's value unchanged.
  for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
    expr::ValueTables tables{x, m.Parameters, {}, &random};
    try {
      double v = expr::EvaluateText(rule->IndexText, tables);
      // Values smaller than the Gear method's zero threshold in magnitude are written as exactly
      // 0.
      if (std::fabs(v) < TGearMethod::kZeroThreshold) v = 0;
      x[static_cast<size_t>(rule->Variable)] = v;
    } catch (const std::exception&) {
    }
  }

  const int parameters = static_cast<int>(m.Parameters.size()) - 7;
  // k takes Parameters[1] through Parameters[size-7], leaving out index 0 and the last six
  // entries; with fewer than seven parameters k is empty.
  const std::vector<double> k(m.Parameters.begin() + 1, m.Parameters.begin() + 1 + std::max(0, parameters));
  const std::vector<double> x0(x.begin() + 1, x.begin() + 1 + m.N);
  // The output step is endTime/plotPoints: an end time of 100 with 50 points gives "0:2:100".
  files.Script = Lines({"global k;", "k = [" + Column(k), "X0 = [" + Column(x0),
                        "[t, X] = ode23s(@" + files.BaseName + "_ODE, 0:" + FormatGeneral(endTime / plotPoints) + ":" +
                            FormatGeneral(endTime) + ", X0);",
                        "plot(t, X);"});

  std::vector<std::string> lines;
  for (size_t n = 0; n < m.RateTerms.size(); ++n) {
    const std::string a = "t(" + std::to_string(n + 1) + ") = ";
    // A rate term whose switch condition is "1" is a plain assignment; any other condition gives
    // an if/else block that chooses between the rate term and the alternative term.
    if (m.SwitchConditions[n] == "1") {
      lines.push_back("  " + a + Matlab(m.RateTerms[n]) + ";");
    } else {
      lines.push_back("  if " + Matlab(m.SwitchConditions[n]));
      lines.push_back("    " + a + Matlab(m.RateTerms[n]) + ";");
      lines.push_back("  else");
      lines.push_back("    " + a + Matlab(m.AlternativeTerms[n]) + ";");
      lines.push_back("  end");
    }
  }
  std::vector<std::string> equations;
  for (int i = 0; i <= m.N; ++i)
    equations.push_back(ReplaceAll(ReplaceAll(m.MassBalanceEquations[static_cast<size_t>(i)], "t[", "t("), "]", ")") + ";");
  // An algebraic equation as a relaxation: the target follows its value at rate 1.
  for (const TAlgebraicRuleEquationData& rule : rules)
    equations[static_cast<size_t>(rule.Variable)] =
        Matlab(rule.IndexText) + " - X(" + std::to_string(rule.Variable) + ");";
  // Shifts rate-term references from 0-based to 1-based. Going from the highest index down keeps
  // t(0)→t(1) from being shifted again to t(2).
  for (std::string& e : equations)
    for (int n = static_cast<int>(m.RateTerms.size()) - 1; n >= 0; --n)
      e = ReplaceAll(e, "t(" + std::to_string(n) + ")", "t(" + std::to_string(n + 1) + ")");
  for (int i = 1; i <= m.N; ++i)
    lines.push_back("  dX" + std::to_string(i) + "dt = " + equations[static_cast<size_t>(i)]);
  std::string vector = "  f = [";
  for (int i = 1; i <= m.N; ++i) vector += "dX" + std::to_string(i) + "dt" + (i < m.N ? "; " : "];");
  lines.push_back(vector);
  lines.push_back("end");
  for (std::string& l : lines) {
    // Renaming "t(" to "a(" also changes "sqrt(" and "fact(" into "sqra(" and "faca(", which the
    // next line restores. "X(0)" becomes the function's time argument t.
    l = ReplaceAll(ReplaceAll(l, "t(", "a("), "X(0)", "t");
    l = ReplaceAll(ReplaceAll(l, "sqra(", "sqrt("), "faca(", "fact(");
  }
  // The header goes in front of the body, so the function reads the same global k as the script.
  lines.insert(lines.begin(), {"function f = " + files.BaseName + "_ODE(t, X)", "  global k;"});
  files.Function = Lines(lines);
  return files;
}

void SaveMatlabFiles(const MatlabFiles& files) {
  // The script is written first; both writes use WriteFileAtomically.
  WriteFileAtomically(files.ScriptPath, files.Script);
  WriteFileAtomically(files.FunctionPath, files.Function);
}

}  // namespace zymo

// zymo expr TEXT: evaluates, checks or translates one expression.
#include <chrono>
#include <iostream>
#include <map>

#include "base/NumberFormat.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "expr/CompiledExpression.h"
#include "expr/ExpressionCheck.h"
#include "expr/SlotNames.h"
#include "expr/Translate.h"

namespace zymo::cli {
namespace {

// Holds the parsed "expr" arguments. x, k and t keep the raw "INDEX=VALUE" strings until FillTable
// turns them into tables.
struct ExprArgs {
  std::string text;
  std::vector<std::string> x, k, t;
  std::optional<uint32_t> seed;
  bool check = false, toC = false, toMatlab = false;
};

// "i=v" pairs into a table long enough for every index the text mentions.
bool FillTable(const std::vector<std::string>& pairs, const char* name, std::vector<double>& table) {
  // Each pair is split at the first '='. The index must lie between 0 and 1000000, and the value
  // must parse as a number. The table grows with zeros up to the index, and a later pair for the
  // same index overwrites the earlier one. For example, "3=2.5" gives a table of size 4 with
  // table[3] = 2.5.
  for (const std::string& pair : pairs) {
    const size_t eq = pair.find('=');
    const auto index = eq == std::string::npos ? std::nullopt : ParseInt(pair.substr(0, eq));
    const auto value = eq == std::string::npos ? std::nullopt : ParseFloat(pair.substr(eq + 1));
    if (!index || *index < 0 || *index > 1000000 || !value) {
      std::cerr << "--" << name << " expects INDEX=VALUE, got \"" << pair << "\"\n";
      return false;
    }
    if (table.size() <= static_cast<size_t>(*index)) table.resize(static_cast<size_t>(*index) + 1, 0.0);
    table[static_cast<size_t>(*index)] = *value;
  }
  return true;
}

void SizeTablesFor(const expr::ExpressionTree& tree, std::vector<double>& x, std::vector<double>& k,
                   std::vector<double>& t) {
  // Walks every node of the parsed tree and grows the X, k or t table to cover each referenced
  // index. References never set by the user then read 0, as the footer says. Indices of 1000000 or
  // more are left unsized.
  for (const expr::Node& n : tree.nodes) {
    std::vector<double>* table = n.kind == expr::NodeKind::XRef   ? &x
                                 : n.kind == expr::NodeKind::KRef ? &k
                                 : n.kind == expr::NodeKind::TRef ? &t
                                                                  : nullptr;
    if (table && n.index < 1000000 && table->size() <= n.index) table->resize(n.index + 1, 0.0);
  }
}

// The used slots by name without the prefix: "A C [27]".
std::string Letters(const expr::SlotUse& used) {
  // Joins the slot names of the set entries, each with its first character dropped, separated by
  // single spaces.
  std::string out;
  for (size_t i = 0; i < used.size(); ++i)
    if (used[i]) out += (out.empty() ? "" : " ") + expr::SlotName('S', i).substr(1);
  return out;
}

int Run(const ExprArgs& args) {
  // --seed makes RANDU and RANDG repeatable. Without it the generator is seeded from the steady
  // clock.
  TRandom random(args.seed ? *args.seed
                           : static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  try {
    // The two translations return before any check or evaluation. The flags exclude one another,
    // so at most one branch applies.
    if (args.toC) {
      std::cout << expr::TranslateToC(args.text) << "\n";
      return kExitOk;
    }
    if (args.toMatlab) {
      std::cout << expr::TranslateToMATLAB(args.text) << "\n";
      return kExitOk;
    }
    if (args.check) {
      const expr::CheckResult r = expr::Check(args.text, random);
      // A bad syntax is thrown as SyntaxError, so the handler below prints it and returns exit 2.
      if (!r.SyntaxOk) throw expr::SyntaxError();
      std::cout << "names:";
      for (const std::string& n : r.Record.Names) std::cout << " " << n;
      std::cout << "\nsubstrates: " << Letters(r.Record.Substrates) << "\nmodifiers: " << Letters(r.Record.Modifiers)
                << "\n";
      if (r.Fault) {
        // The first two characters of the fault class text are dropped before printing. The names
        // are still printed, but the exit code is 1.
        std::cerr << ErrorClassText(*r.Fault).substr(2) << "\n";
        return kExitFailure;
      }
      return kExitOk;
    }
    std::vector<double> x, k, t;
    // A malformed --X, --k or --t pair gives exit 2 before anything is parsed.
    if (!FillTable(args.x, "X", x) || !FillTable(args.k, "k", k) || !FillTable(args.t, "t", t)) return kExitUsage;
    // A line end is appended, as the TEXT help says. The same input is parsed for sizing and then
    // evaluated, so both see the same references.
    const std::string input = args.text + "\r";
    SizeTablesFor(expr::ParseExpression(input, expr::LexerMode::Evaluator), x, k, t);
    std::cout << expr::EvaluateToText(input, {x, k, t, &random}) << "\n";
    return kExitOk;
  } catch (const expr::SyntaxError& e) {
    std::cerr << e.what() << "\n";
    return kExitUsage;
  } catch (const expr::EvaluationFault& e) {
    std::cerr << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace

void RegisterExprCommand(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("expr", "Evaluate, check or translate an expression of the equation language");
  auto args = std::make_shared<ExprArgs>();
  cmd->add_option("TEXT", args->text, "the expression (the line end is appended)")->required();
  cmd->add_option("--X", args->x, "state value INDEX=VALUE (X[0] is time); repeatable");
  cmd->add_option("--k", args->k, "parameter value INDEX=VALUE; repeatable");
  cmd->add_option("--t", args->t, "rate term value INDEX=VALUE; repeatable");
  cmd->add_option("--seed", args->seed, "seed of the random generator (RANDU, RANDG); default: the clock");
  auto* check = cmd->add_flag("--check", args->check, "print the names and substrate/modifier letters used");
  auto* toC = cmd->add_flag("--to-c", args->toC, "print the C translation");
  auto* toMatlab = cmd->add_flag("--to-matlab", args->toMatlab, "print the MATLAB translation");
  // CLI11 rejects any pair of the three output flags at parse time.
  check->excludes(toC)->excludes(toMatlab);
  toC->excludes(toMatlab);
  cmd->footer("Values not given are 0. Exit codes: 0 ok, 1 arithmetic fault, 2 syntax error or bad arguments.");
  cmd->callback([args, &exitCode] { exitCode = Run(*args); });
}

}  // namespace zymo::cli

// zymo equations FILE.zsm: the mass balance equations of a scheme.
#include <iostream>

#include "base/NumberFormat.h"
#include "base/UserError.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "derive/DeriveEquations.h"
#include "derive/MassBalanceView.h"
#include "model/ConfigurationDataset.h"

namespace zymo::cli {
namespace {

// Parameters are listed from k[1], so the loop never prints index 0. A rate term's condition and
// alternative are printed only when the condition text is not exactly "1". The switch and unknown
// sections are left out when they are empty; rules and events print one line each, or nothing.
void PrintIndexForm(const TDerivedModel& m, std::ostream& out) {
  out << "Variables:\n";
  for (size_t i = 0; i < m.VariableNames.size(); ++i) out << "  X[" << i << "] " << m.VariableNames[i] << "\n";
  out << "Parameters:\n";
  for (size_t i = 1; i < m.Parameters.size(); ++i) out << "  k[" << i << "] = " << FormatGeneral(m.Parameters[i]) << "\n";
  out << "Rate terms:\n";
  for (size_t n = 0; n < m.RateTerms.size(); ++n) {
    out << "  t[" << n << "] " << m.ReactionNames[n] << " = " << m.RateTerms[n] << "\n";
    if (m.SwitchConditions[n] != "1")
      out << "    if " << m.SwitchConditions[n] << " else " << m.AlternativeTerms[n] << "\n";
  }
  out << "Mass-balance equations:\n";
  for (size_t i = 0; i < m.MassBalanceEquations.size(); ++i)
    out << "  dX[" << i << "]/dt = " << m.MassBalanceEquations[i] << "\n";
  if (!m.Switches.empty()) {
    out << "Switches:\n";
    for (const TSwitchData& s : m.Switches)
      out << "  " << s.Type << " on X[" << s.Switcher << "], high k[" << s.HighThreshold << "]"
          << (s.LowThreshold >= 0 ? ", low k[" + std::to_string(s.LowThreshold) + "]" : "") << ", state k["
          << s.SwitchState << "]\n";
  }
  for (const TAlgebraicRuleEquationData& r : m.Changes.AlgebraicRules)
    out << "Algebraic rule X[" << r.Variable << "] = " << r.IndexText << " (priority " << r.Priority << ")\n";
  for (const TEventData& e : m.Changes.Events) {
    out << "Event t[" << e.Reaction << "]: when " << e.Trigger << " set";
    for (int x : e.Targets) out << " X[" << x << "]";
    out << " = " << e.Equation << "\n";
  }
  if (!m.Unknowns.empty()) {
    out << "Unknown parameters:";
    for (const TUnknownKineticVariable& u : m.Unknowns) out << " " << u.Name << "=k[" << u.Index << "]";
    out << "\n";
  }
}

}  // namespace

// Registers "equations". The callback loads the scheme, derives the model and prints either the
// index-form lists or the mass balance lines.
void RegisterEquationsCommand(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("equations", "Derive and print the mass balance equations of a scheme");
  struct Args {
    std::string file;
    bool expanded = false, index = false;
  };
  auto args = std::make_shared<Args>();
  cmd->add_option("FILE", args->file, "reaction scheme document (.zsm)")->required();
  cmd->add_flag("--expanded", args->expanded, "write the rates of equation symbols out in names");
  cmd->add_flag("--index", args->index, "print the index-form lists (rate terms, conditions, equations, parameters)");
  cmd->footer("Exit codes: 0 ok, 1 derivation error, 2 unreadable document.");
  cmd->callback([args, &exitCode] {
    TReactionScheme scheme;
    if (!LoadSchemeForCli(args->file, scheme)) {
      exitCode = kExitUsage;
      return;
    }
    // The derivation uses the integrator method and maximum step size stored in the scheme's own
    // numerical settings.
    DeriveOptions options;
    options.Method = scheme.Numerical.Method;
    options.MaxStepSize = scheme.Numerical.MaxStepSize;
    TDerivedModel model;
    try {
      // Compartments are assigned before the derivation. Both calls sit in the try, so a UserError
      // from either one prints and gives exit code 1, as the footer says.
      AssignCompartments(scheme);
      DeriveEquations(scheme, options, model);
    } catch (const UserError& e) {
      PrintError(e.what());
      exitCode = kExitFailure;
      return;
    }
    if (args->index) {
      PrintIndexForm(model, std::cout);
    } else {
      // --expanded is handed to MassBalanceEquationLines and affects only this path, not the
      // --index output.
      for (const std::string& line : MassBalanceEquationLines(model, args->expanded)) std::cout << line << "\n";
    }
    exitCode = kExitOk;
  });
}

}  // namespace zymo::cli

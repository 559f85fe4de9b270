// zymo info FILE.zsm: what a reaction scheme document holds.
#include <iostream>
#include <sstream>

#include "base/UserError.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "expr/SlotNames.h"
#include "model/ConfigurationDataset.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo::cli {
namespace {

// Wraps a name in double quotes without escaping it, so a name that itself holds a quote prints as
// it is.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A key equal to kNoSymbol prints as "(empty)" and a key that FindByKey cannot resolve prints as
// "(missing)", so a dangling connection shows up in the listing instead of stopping it.
std::string NameOf(TReactionScheme& scheme, SymbolKey key) {
  if (key == kNoSymbol) return "(empty)";
  const TSymbol* s = FindByKey(scheme, key);
  return s ? s->SymbolName : "(missing)";
}

// Each local parameter becomes two spaces then name=value, with "(+-)" added when it may go
// negative; for example k1 with value 0.5 that allows minus gives "  k1=0.5(+-)". A symbol without
// locals gives an empty string.
std::string Locals(const TSymbol& s) {
  std::string out;
  for (const TKineticVariable& v : s.LocalParameters) {
    out += "  " + v.Name + "=" + v.Value;
    if (v.AllowMinusQuantity) out += "(+-)";
  }
  return out;
}

// A coefficient is shown only when it is neither "1" nor empty, and a key that is not a reactant
// counts as "1"; keys A (coefficient "2") and B (coefficient "1") give "2 A + B", and an empty
// list gives "(none)".
std::string Side(TReactionScheme& scheme, const std::vector<SymbolKey>& keys) {
  std::string out;
  for (SymbolKey k : keys) {
    if (!out.empty()) out += " + ";
    const TReactant* r = FindReactant(scheme, k);
    const std::string c = r ? r->StoichiometricCoefficient() : "1";
    if (c != "1" && !c.empty()) out += c + " ";
    out += NameOf(scheme, k);
  }
  return out.empty() ? "(none)" : out;
}

// A prefix longer than one character names slots by appending letters ("SW" gives SWA, SWB, ...),
// while a one-character prefix leaves naming to expr::SlotName with that character and the index.
// Every entry starts with a space, so the result can be joined directly after "slots:".
std::string Slots(TReactionScheme& scheme, const char* prefix, const std::vector<SymbolKey>& slots) {
  std::string out;
  for (size_t i = 0; i < slots.size(); ++i)
    out += " " + (prefix[1] ? prefix + std::string(1, static_cast<char>('A' + i)) : expr::SlotName(prefix[0], i)) + "=" +
           NameOf(scheme, slots[i]);
  return out;
}

// Any role outside the four listed prints as "unknown role" rather than an empty string.
const char* RoleName(EquationRole role) {
  switch (role) {
    case EquationRole::StandardLaw: return "standard law";
    case EquationRole::ReactionStep: return "reaction step";
    case EquationRole::AlgebraicEquation: return "algebraic equation";
    case EquationRole::Event: return "event";
    default: return "unknown role";
  }
}

// Each layer lists its reactant-like symbols before its reaction symbols. A reaction that is not
// mass action is read as a mathematical equation, and only events print delay, priority and
// execute.
void PrintScheme(TReactionScheme& scheme, std::ostream& out) {
  out << "Layers: " << scheme.Layers.size() << "\n";
  for (size_t i = 0; i < scheme.Layers.size(); ++i) {
    TLayer& layer = scheme.Layers[i];
    out << "Layer " << i + 1 << " " << Quoted(layer.Name) << ": " << layer.Reactants.size()
        << " reactant-like, " << layer.Reactions.size() << " reaction symbols\n";
    for (ReactantSymbol& s : layer.Reactants) {
      const TReactant& r = Base(s);
      out << "  " << r.SymbolType << " " << Quoted(r.SymbolName) << Locals(r);
      if (r.SymbolType == "Reactant") out << "  [" << r.ReactantType << "]";
      if (!r.Compartment.empty()) out << "  in " << r.Compartment;
      if (r.SymbolType == "Arbitrary Signal") {
        out << "  points:";
        for (const TPerturbationPoint& p : r.PerturbationPoints) out << " (" << p.Time << ", " << p.Value << ")";
      }
      // Shows whether a shortcut's target is resolved, which relies on RefreshShortcutTargets
      // having run before printing.
      if (const TShortcut* sc = AsShortcut(&r)) out << "  -> " << (sc->Target ? "target found" : "no target");
      out << "\n";
    }
    for (ReactionSymbol& s : layer.Reactions) {
      TReaction& r = Base(s);
      out << "  " << r.SymbolType << " " << Quoted(r.SymbolName) << Locals(r) << "\n";
      if (const TMassAction* ma = AsMassAction(&r)) {
        out << "    " << Side(scheme, ma->Substrates) << " -> " << Side(scheme, ma->Products) << "\n";
      } else {
        const TMathematicalEquation& eq = *AsEquation(&r);
        out << "    role: " << RoleName(eq.Role) << "\n";
        out << "    equation: " << eq.MathematicalEquation << "\n";
        if (!eq.TriggerEquation.empty()) out << "    trigger: " << eq.TriggerEquation << "\n";
        if (!eq.ElseEquation.empty()) out << "    else: " << eq.ElseEquation << "\n";
        if (eq.Role == EquationRole::Event)
          out << "    delay: " << eq.DelayEquation << "  priority: " << eq.PriorityEquation
              << "  execute: " << eq.Execute << "\n";
        // The three slot groups are joined in the order S, M, SW, and the slots line is printed
        // only when at least one slot exists.
        const std::string slots = Slots(scheme, "S", eq.Substrates) + Slots(scheme, "M", eq.Modifiers) +
                                  Slots(scheme, "SW", eq.Switchers);
        if (!slots.empty()) out << "    slots:" << slots << "\n";
        out << "    products: " << Side(scheme, eq.Products) << "\n";
      }
    }
  }
  out << "Global parameters in use:";
  bool any = false;
  // Only global parameters flagged in GlobalInUse are listed; when none is flagged the line ends
  // in " none".
  for (int i = 0; i < kGlobalParameterCount; ++i)
    if (scheme.GlobalInUse[static_cast<size_t>(i)]) {
      out << " " << scheme.GlobalParameters[static_cast<size_t>(i)].Name << "="
          << scheme.GlobalParameters[static_cast<size_t>(i)].Value;
      any = true;
    }
  out << (any ? "" : " none") << "\n";
  out << "Unknown values: " << CountUnknownValues(scheme) << "\n";
  out << "Numerical calculation: " << scheme.Numerical.Method << ", max step " << scheme.Numerical.MaxStepSize
      << ", convergence " << scheme.Numerical.Convergence << "\n";
  if (!scheme.Comments.Lines.empty()) {
    out << "Comments:\n";
    for (const std::string& line : scheme.Comments.Lines) out << "  " << line << "\n";
  }
}

}  // namespace

// The file name sits in a shared_ptr so that the storage CLI11 writes into outlives this function
// and stays reachable from the callback. exitCode is captured by reference and so must outlive the
// parse.
void RegisterInfoCommand(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("info", "Show the layers, symbols, connections and global parameters of a scheme");
  auto file = std::make_shared<std::string>();
  cmd->add_option("FILE", *file, "reaction scheme document (.zsm)")->required();
  cmd->callback([file, &exitCode] {
    TReactionScheme scheme;
    if (!LoadSchemeForCli(*file, scheme)) {
      exitCode = kExitUsage;
      return;
    }
    // Resolves shortcut targets before printing, because PrintScheme reports whether each one has
    // a target.
    RefreshShortcutTargets(scheme);
    std::cout << "File: " << *file << "\n";
    PrintScheme(scheme, std::cout);
    exitCode = kExitOk;
  });
}

}  // namespace zymo::cli

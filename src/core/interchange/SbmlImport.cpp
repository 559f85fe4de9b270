/*
 * Imports an SBML file into a reaction scheme. ImportSbml loads the components, then runs Builder.
 * Builder first places species, compartments and parameters as reactant symbols in layer 0 and
 * records each SBML id in the shared symbolOf map. Reactions, rules and events look those ids up
 * as they become equation symbols. Each kinetic law is translated twice through a MathContext:
 * FirstPass keeps SBML ids to test for mass action, and SecondPass turns species and other reads
 * into $S/$M slot tokens that Convert rewrites into the equation language. Names and grid
 * positions are fixed only at the end, so every step before that uses SBML ids.
 */
#include "interchange/SbmlImport.h"

#include <sbml/math/ASTNode.h>

#include <algorithm>
#include <filesystem>

#include "base/NumberFormat.h"
#include "base/Text.h"
#include "expr/ExpressionLexer.h"
#include "expr/SlotNames.h"
#include "interchange/ImportText.h"
#include "interchange/SbmlLoad.h"
#include "interchange/SbmlMath.h"
#include "model/ConfigurationDataset.h"
#include "model/Connections.h"
#include "model/SymbolRules.h"

namespace zymo {
namespace {

// Words Convert keeps as written in converted text. They are compared with the uppercased word, so
// "exp" and "Exp" both match "EXP".
const char* const kFunctionWords[] = {"ABS", "SQRT", "FACT", "EXP",  "LOG",  "LOG10", "CEIL", "FLOOR", "ROUND",
                                      "SIN", "COS",  "TAN",  "ASIN", "ACOS", "ATAN",  "RANDU", "RANDG", "PI", "IF", "DELAY"};

// Splits a translated law at every colon into value, condition and alternative, then balances the
// parentheses of each part. For example, "a:b>0:c" gives {"a", "b>0", "c"}. The split ignores
// nesting, so a nested piece yields more than three parts, and callers refuse that.
std::vector<std::string> SplitColons(const std::string& text) {
  // Starts with one empty part, so text without a colon (even empty text) gives exactly one part.
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == ':') parts.emplace_back();
    else parts.back() += c;
  }
  for (std::string& p : parts) p = BalanceParentheses(p);
  return parts;
}

// True only when the first '(' closes at the last character. For example, "((a)*b)" is true, while
// "(a)*(b)" is false because depth returns to 0 at index 2, before the end.
bool MatchingOuterParentheses(const std::string& t) {
  if (t.size() < 2 || t.front() != '(' || t.back() != ')') return false;
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    depth += t[i] == '(' ? 1 : t[i] == ')' ? -1 : 0;
    if (depth == 0 && i + 1 < t.size()) return false;
  }
  return true;
}

// Placeholder such as "$S0" or "$M2" for the i-th substrate or modifier. Convert later turns it
// into the language's slot name.
std::string SlotToken(char kind, size_t index) { return std::string("$") + kind + std::to_string(index); }

// Builds layer 0 of the scheme from loaded components. It holds references to the caller's
// components, log, scheme, random source and id-to-symbol map, so everything it places stays
// visible to ImportSbml after Build returns.
class Builder {
 public:
  Builder(TSBMLComponents& c, TSBMLInformation& info, TReactionScheme& scheme, TRandom& random,
          std::map<std::string, SymbolKey>& symbolOf)
      : c_(c), info_(info), s_(scheme), random_(random), symbolOf_(symbolOf) {}

  // Order matters: reactions, rules and events look ids up in symbolOf_, so all reactant symbols
  // are placed first. Rule priorities are computed before any rule is built, and naming and layout
  // come last, after every symbol exists.
  void Build() {
    for (const auto& sp : c_.Species) PlaceSpecies(sp);
    // When the model only has the unit compartment, no compartment symbols are made. SecondPass
    // then reads a compartment as the literal 1.
    if (!c_.UnitCompartmentOnly())
      for (const auto& x : c_.Compartments) PlaceCompartment(x);
    // The mode decides which globals become symbols: AllParameters places all of them,
    // NonConstantParameters only the non-constant ones. Every other global stays out of the scheme
    // and enters kinetic laws as a "G_" local (see Incorporates).
    for (const auto& p : c_.Parameters)
      if (c_.Mode == SbmlParameterMode::AllParameters ||
          (c_.Mode == SbmlParameterMode::NonConstantParameters && !p.Constant))
        PlaceParameter(p);
    if (s_.Layers[0].Reactants.empty()) throw SbmlImportError("No Species.");
    for (const auto& r : c_.Reactions) BuildReaction(r);
    OrderAssignmentRules();
    // Algebraic rules are skipped, as are rules whose variable has no symbol, such as a parameter
    // the mode did not place.
    for (size_t i = 0; i < c_.Rules.size(); ++i)
      if (c_.Rules[i].Kind != "algebraicRule" && symbolOf_.count(c_.Rules[i].Variable)) BuildRule(i);
    for (const auto& e : c_.Events)
      for (const auto& a : e.Assignments) BuildEvent(e, a);
    LayoutAndNaming();
  }

 private:
  // ------------------------------------------------------------ symbols

  SymbolKey PlaceReactant(ReactantSymbol symbol, const std::string& id) {
    // Every symbol goes to layer 0. A second placement under the same id overwrites the map entry.
    const SymbolKey key = AddReactant(s_, 0, std::move(symbol));
    symbolOf_[id] = key;
    return key;
  }

  // A reactant-like symbol for an SBML component: named by its id while the
  // scheme is built, its SBML name kept; the first local parameter, then "Coefficient" 1.
  static ReactantSymbol NewSymbol(const std::string& type, const std::string& id, const std::string& name,
                                  TKineticVariable first) {
    ReactantSymbol symbol = MakeReactantSymbol(type);
    TReactant& r = Base(symbol);
    r.SymbolName = id;
    r.AlternativeName = name;
    // The first local parameter carries the value that Connectable copies into shortcuts as
    // LocalParameters[0].
    r.LocalParameters = {std::move(first), {"Coefficient", "1", false}};
    r.Colour = ReactantKindColour(type);
    return symbol;
  }

  void PlaceSpecies(const TSBMLSpecies& sp) {
    // SpeciesInitialValue decides whether the species is given as an amount or a concentration,
    // and logs through info_.
    const SpeciesValue value = SpeciesInitialValue(c_, sp, &info_);
    ReactantSymbol symbol = NewSymbol("Reactant", sp.Id, sp.Name, {value.Amount ? "Amount" : "Concentration", value.Text, true});
    TReactant& r = Base(symbol);
    // Boundary or constant species become "Pool". BuildRule can turn one back into "Variable" when
    // a rate rule drives it.
    r.ReactantType = sp.BoundaryCondition || sp.Constant ? "Pool" : "Variable";
    const TSBMLCompartment* x = c_.FindCompartment(sp.Compartment);
    // Stores the compartment's SBML name, falling back to the id. LayoutAndNaming later replaces
    // it with the compartment symbol's final name.
    r.Compartment = x ? x->Name : sp.Compartment;
    r.HasOnlySubstanceUnits = sp.HasOnlySubstanceUnits;
    r.Constant = sp.Constant;
    r.BoundaryCondition = sp.BoundaryCondition;
    r.ConversionFactor = ConversionFactor(sp);
    PlaceReactant(std::move(symbol), sp.Id);
  }

  // Uses the species' own factor, else the model-wide one if it names a parameter. A literal
  // number is kept as written; a parameter id is replaced by that parameter's value text. For
  // example, no species factor, model factor "cf" and parameter cf = "2" returns "2". The result
  // must be greater than 0, and a parameter must be constant and have no rule.
  std::string ConversionFactor(const TSBMLSpecies& sp) {
    std::string factor = sp.ConversionFactor;
    if (factor.empty() && c_.FindParameter(c_.Model.ConversionFactor)) factor = c_.Model.ConversionFactor;
    if (factor.empty()) return "";
    const auto number = ParseFloat(factor);
    if (!number) {
      const TSBMLParameter* p = c_.FindParameter(factor);
      const auto value = p ? ParseFloat(p->Value) : std::nullopt;
      // Written as !(x > 0) so that NaN is refused along with zero and negatives.
      if (!value || !(*value > 0))
        Refuse(info_, "Error: The coversion factor of the species [" + sp.Name + "] is an incorrect value.", "Incorrect value.");
      // The factor is taken as a number: one that changes cannot be.
      if (!p->Constant || p->Rule >= 0)
        Refuse(info_, "Error: Zymoscope does not support that the conversion factor [" + factor + "] of the species [" +
                          sp.Name + "] changes dynamically.",
               "Unsupported function.");
      factor = p->Value;
    } else if (!(*number > 0)) {
      Refuse(info_, "Error: The coversion factor of the species [" + sp.Name + "] is an incorrect value.", "Incorrect value.");
    }
    info_.Black("The coversion factor of the species [" + sp.Name + "] is set to " + factor + ".");
    return factor;
  }

  void PlaceCompartment(const TSBMLCompartment& x) {
    // The compartment's size becomes its "Size" local, formatted from the stored number.
    ReactantSymbol symbol = NewSymbol("Compartment", x.Id, x.Name, {"Size", FormatGeneral(x.Size), false});
    Base(symbol).SpatialDimensions = x.SpatialDimensions;
    Base(symbol).Constant = x.Constant;
    PlaceReactant(std::move(symbol), x.Id);
  }

  void PlaceParameter(const TSBMLParameter& p) {
    // A parameter without a value starts at "1.0".
    ReactantSymbol symbol = NewSymbol("Parameter", p.Id, p.Name, {"Value", p.Value.empty() ? "1.0" : p.Value, true});
    Base(symbol).Constant = p.Constant;
    PlaceReactant(std::move(symbol), p.Id);
  }

  // The symbol of a species for a slot: the species itself, or a new
  // shortcut of it when the coefficient is not 1.
  SymbolKey Connectable(const std::string& species, double coefficient) {
    // For a coefficient other than 1, a new shortcut is made on every call, even for the same
    // species. It copies the target's first local and carries the coefficient; for example, 2 A
    // gets "Coefficient" "2". shortcutTarget_ remembers the target, so the shortcut can take the
    // target's final name in LayoutAndNaming.
    const SymbolKey target = symbolOf_.at(species);
    if (coefficient == 1) return target;
    const TReactant* t = FindReactant(s_, target);
    ReactantSymbol symbol = MakeReactantSymbol("Shortcut");
    TShortcut& sc = std::get<TShortcut>(symbol);
    sc.SymbolName = t->SymbolName;
    sc.TargetReactantSymbolType = t->SymbolType;
    sc.LocalParameters = {{t->LocalParameters[0].Name, t->LocalParameters[0].Value, true},
                          {"Coefficient", FormatGeneral(coefficient), false}};
    sc.Colour = t->Colour;
    const SymbolKey key = AddReactant(s_, 0, std::move(symbol));
    shortcutTarget_[key] = target;
    return key;
  }

  // Logs when a reaction produces a species placed as a Pool, meaning boundary or constant.
  void NotePoolProduct(const std::string& species, const std::string& reaction) {
    const TReactant* t = FindReactant(s_, symbolOf_.at(species));
    if (t->ReactantType == "Pool")
      info_.Green("The species [" + species + "] is one of the products of [" + reaction +
                  "]. Its boundaryCondition, however, is set to true.");
  }

  // ------------------------------------------------------------ reactions

  struct Net {
    // Species with its net stoichiometry in one reaction: negative when consumed, positive when
    // produced.
    std::string Species;
    double Stoichiometry = 0;
  };

  // True for the globals that become "G_" locals of each law that reads them: every global in
  // Incorporate mode, and constant ones in NonConstantParameters mode.
  bool Incorporates(const TSBMLParameter& p) const {
    return c_.Mode == SbmlParameterMode::Incorporate ||
           (c_.Mode == SbmlParameterMode::NonConstantParameters && p.Constant);
  }

  // The kinetic law's local parameters, the incorporated ("G_") ones included.
  struct Locals {
    // Starts as the reaction's own locals. Incorporate appends "G_" copies of globals as the laws
    // read them.
    std::vector<TSBMLParameter> List;
    // Local parameters whose ids cannot stand in the equation language (a
    // word of it, a slot name, or the import's own prefix "G_"): SBML id -> name.
    std::map<std::string, std::string> Renamed;
    // Linear search by id, returning null when absent. The pointer points into List, so it is
    // invalidated when List grows or an entry is erased.
    const TSBMLParameter* Find(const std::string& id) const {
      for (const auto& p : List)
        if (p.Id == id) return &p;
      return nullptr;
    }
  };

  // Adds at most one "G_" copy per global. It keeps value, units, constant flag and rule index, so
  // BuildReaction can later substitute the global's rule.
  void Incorporate(const TSBMLParameter& p, const std::string& reaction, Locals& locals) {
    if (locals.Find("G_" + p.Id)) return;
    locals.List.push_back({"G_" + p.Id, "G_" + p.Name, p.Value, p.Units, p.Constant, p.Rule});
    info_.Blue("The global kinetic parameter [" + p.Id + "] is replaced to the kinetic parameter [G_" + p.Id +
               "] of the reaction [" + reaction + "].");
  }

  // First pass: the text with SBML ids, the operands and what makes a mass-action reading impossible.
  class FirstPass final : public MathContext {
   public:
    // Returns ids unchanged, except for renamed locals. It sets modifier when the law reads
    // something that rules out mass action: a non-unit compartment, a global that is not
    // incorporated, or a species that is not a reactant of this reaction.
    FirstPass(Builder& b, const TSBMLReaction& r, Locals& locals) : b_(b), r_(r), locals_(locals) { Name = r.Name; }
    std::string MapIdentifier(const std::string& x) override {
      const TSBMLComponents& c = b_.c_;
      if (const auto renamed = locals_.Renamed.find(x); renamed != locals_.Renamed.end()) return renamed->second;
      // A local not prefixed "G_" shadows a global of the same id; the collision is only logged.
      if (locals_.Find(x) && !x.starts_with("G_")) {
        if (c.FindParameter(x))
          b_.info_.Black("The global kinetic parameter [" + x + "] of [" + r_.Name +
                         "] comes into collision with the kinetic parameter with the same name. The definition of the "
                         "kinetic parameter takes precedence.");
        return x;
      }
      if (c.FindCompartment(x)) {
        if (!c.UnitCompartmentOnly()) modifier = true;
      } else if (const auto* p = c.FindParameter(x)) {
        // Incorporating already in this pass lets IsMassAction find the rate constant as "G_" +
        // id.
        if (b_.Incorporates(*p)) b_.Incorporate(*p, r_.Name, locals_);
        else modifier = true;
      } else if (c.FindSpecies(x)) {
        bool reactant = false;
        for (const auto& a : r_.Reactants) reactant |= a.Species == x;
        if (!reactant) modifier = true;
      }
      return x;
    }
    // Operands collected during translation. IsMassAction treats them as a multiset, while
    // MichaelisMenten expects them in a fixed order.
    void NoteOperand(const std::string& operand) override { operands.push_back(operand); }
    std::vector<std::string> operands;
    bool modifier = false;

   private:
    Builder& b_;
    const TSBMLReaction& r_;
    Locals& locals_;
  };

  // Second pass: the text with slot tokens and local parameter names.
  class SecondPass final : public MathContext {
   public:
    SecondPass(Builder& b, const TSBMLReaction& r, Locals& locals, const std::vector<Net>& substrates,
               std::vector<std::string>& modifiers)
        : b_(b), r_(r), locals_(locals), substrates_(substrates), modifiers_(modifiers) {
      Name = r.Name;
    }
    std::string MapIdentifier(const std::string& x) override {
      const TSBMLComponents& c = b_.c_;
      if (const auto renamed = locals_.Renamed.find(x); renamed != locals_.Renamed.end()) return renamed->second;
      if (const auto* local = locals_.Find(x); local && !x.starts_with("G_")) return x;
      if (const auto* p = c.FindParameter(x)) {
        // A global already incorporated, possibly in the first pass, keeps its "G_" name without
        // being added again.
        if (locals_.Find("G_" + x)) return "G_" + x;
        if (b_.Incorporates(*p)) {
          b_.Incorporate(*p, r_.Name, locals_);
          return "G_" + x;
        }
        return Modifier(x);
      }
      // With only the unit compartment, its size is taken as the literal 1.
      if (c.FindCompartment(x)) return c.UnitCompartmentOnly() ? "1" : Modifier(x);
      if (c.FindSpecies(x)) {
        // Only net substrates get $S slots. For example, in A + B -> A + C, A's net change is 0,
        // so a law reading A reads it through an $M slot.
        for (size_t i = 0; i < substrates_.size(); ++i)
          if (substrates_[i].Species == x) return SlotToken('S', i);
        return Modifier(x);
      }
      Refuse(b_.info_, "Error: Zymoscope cannot parse the mathematical equation of [" + r_.Name + "].", "Cannot parse.");
    }
    void NoteOperand(const std::string& operand) override { operands.push_back(operand); }
    // Gives each id one slot: an existing id keeps its index, and a new one is appended.
    // BuildReaction also calls this when substituting rule texts.
    std::string Modifier(const std::string& x) {
      const auto it = std::find(modifiers_.begin(), modifiers_.end(), x);
      if (it != modifiers_.end()) return SlotToken('M', static_cast<size_t>(it - modifiers_.begin()));
      modifiers_.push_back(x);
      return SlotToken('M', modifiers_.size() - 1);
    }
    std::vector<std::string> operands;

   private:
    Builder& b_;
    const TSBMLReaction& r_;
    Locals& locals_;
    const std::vector<Net>& substrates_;
    std::vector<std::string>& modifiers_;
  };

  // Mass action requires all of the following. The model has only the unit compartment. There is
  // at least one reactant and no modifier, listed or found by FirstPass. Every reactant has
  // stoichiometry 1 and is not also a product. The law is a plain product without functions or
  // operators, and all locals are constant and have no rule. For example, k*A*B with reactants A
  // and B has operands {k, A, B}; removing A and B leaves k, so constant = "k".
  bool IsMassAction(const TSBMLReaction& r, const std::string& text, const FirstPass& pass, const Locals& locals,
                    std::string& constant) {
    if (!c_.UnitCompartmentOnly() || r.Reactants.empty() || !r.Modifiers.empty() || pass.modifier) return false;
    for (const auto& a : r.Reactants) {
      if (a.Stoichiometry != 1) return false;
      for (const auto& p : r.Products)
        if (p.Species == a.Species) return false;
    }
    const std::string upper = ToUpperAscii(text);
    // The word test searches substrings of the uppercased text, so an id containing one of these
    // words, such as kforward (OR), also ends the check.
    for (const char* word : {"TIME", "ABS", "SQRT", "EXP", "LOG", "CEIL", "FLOOR", "ROUND", "SIN", "COS", "TAN", "AND",
                             "OR", "NOT", "XOR", "PI", "RANDU", "RANDG"})
      if (upper.find(word) != std::string::npos) return false;
    // Any of these characters means the law is more than a product of names.
    if (text.find_first_of("+-/^%&|!<>=?:") != std::string::npos) return false;
    for (const auto& p : locals.List)
      if (!p.Constant || p.Rule >= 0) return false;
    std::vector<std::string> left = pass.operands;
    // Compartment operands are dropped; in a unit-compartment-only model they stand for 1.
    std::erase_if(left, [&](const std::string& o) { return c_.FindCompartment(o) != nullptr; });
    for (const auto& a : r.Reactants) {
      const auto it = std::find(left.begin(), left.end(), a.Species);
      if (it == left.end()) return false;
      left.erase(it);
    }
    if (left.size() != 1) return false;
    const TSBMLParameter* k = locals.Find(left[0]);
    // A global id is looked up through its incorporated "G_" copy.
    if (!k && c_.FindParameter(left[0])) k = locals.Find("G_" + left[0]);
    if (!k || k->Value.empty()) return false;
    constant = k->Id;
    return true;
  }

  // Reactants are connected directly, since IsMassAction has required stoichiometry 1. Products
  // may go through shortcuts. Only the constant's value is kept, under the name "Rate Constant".
  void BuildMassAction(const TSBMLReaction& r, const std::string& text, const TSBMLParameter& k) {
    ReactionSymbol symbol = MakeReactionSymbol("Mass Action");
    TMassAction& ma = std::get<TMassAction>(symbol);
    ma.SymbolName = r.Name;
    for (const auto& a : r.Reactants) ma.Substrates.push_back(Connectable(a.Species, a.Stoichiometry));
    for (const auto& p : r.Products) {
      ma.Products.push_back(Connectable(p.Species, p.Stoichiometry));
      NotePoolProduct(p.Species, r.Name);
    }
    ma.LocalParameters = {{"Rate Constant", k.Value, false}};
    ma.Colour = RoleColour(EquationRole::StandardLaw);
    info_.Blue("Zymoscope receives sufficient recognition that the reaction [" + r.Name +
               "] is Mass Action. The kinetic parameter [" + k.Id + "] is replaced to the rate constant.");
    info_.Blue("Original mathematical equation: " + text);
    reactionIds_.push_back(AddReaction(s_, 0, std::move(symbol)));
  }

  void BuildReaction(const TSBMLReaction& r) {
    if (!r.Math)
      Refuse(info_, "Error: The reaction [" + r.Name + "] has no kinetic law.", "Unsupported function.");
    const FunctionTable& functions = c_.Functions;
    // Copies the reaction's locals, so renaming and incorporating affect only this reaction.
    Locals locals{r.LocalParameters, {}};
    RenameLocals(locals, r.Name);
    FirstPass first(*this, r, locals);
    const std::string firstText = TranslateMath(r.Math, first, functions, info_);
    std::string constant;
    // A mass-action reaction returns here, so SecondPass and the steps below never run for it.
    if (IsMassAction(r, firstText, first, locals, constant)) {
      BuildMassAction(r, firstText, *locals.Find(constant));
      return;
    }

    // The net change of every species: consumed ones are substrates, produced ones products.
    std::vector<Net> net;
    // Adds up the change for each species. For example, reactant A (1) and product A (2) give a
    // net of +1, so A becomes a product with stoichiometry 1.
    auto add = [&](const std::string& species, double change) {
      for (Net& n : net)
        if (n.Species == species) return void(n.Stoichiometry += change);
      net.push_back({species, change});
    };
    for (const auto& a : r.Reactants) add(a.Species, -a.Stoichiometry);
    for (const auto& p : r.Products) add(p.Species, p.Stoichiometry);
    std::vector<Net> substrates, products;
    for (const Net& n : net) {
      // A species with net 0 is in neither list. If the law reads it, SecondPass makes it a
      // modifier.
      if (n.Stoichiometry < 0) substrates.push_back({n.Species, -n.Stoichiometry});
      if (n.Stoichiometry > 0) products.push_back(n);
    }
    std::vector<std::string> modifiers;
    // Listed modifiers that are already substrates are dropped, as are duplicates. The listed ones
    // take the first $M indices, before species found only in the law.
    for (const auto& m : r.Modifiers)
      if (std::none_of(substrates.begin(), substrates.end(), [&](const Net& n) { return n.Species == m.Species; }) &&
          std::find(modifiers.begin(), modifiers.end(), m.Species) == modifiers.end())
        modifiers.push_back(m.Species);
    SecondPass second(*this, r, locals, substrates, modifiers);
    std::string text = TranslateMath(r.Math, second, functions, info_);
    std::vector<std::string> parts = SplitColons(text);
    if (parts.size() > 3)
      Refuse(info_, "Error: Zymoscope does not support the multilevel hierarchy of piece.", "Unsupported function.");

    // Incorporate mode: parameters defined by rules are replaced by the rule's text.
    for (auto it = locals.List.begin(); it != locals.List.end();) {
      const TSBMLParameter* p = it->Id.starts_with("G_") ? c_.FindParameter(it->Id.substr(2)) : nullptr;
      if (!p || p->Rule < 0 || c_.Mode != SbmlParameterMode::Incorporate) {
        ++it;
        continue;
      }
      const TSBMLRule& rule = c_.Rules[static_cast<size_t>(p->Rule)];
      std::string t = rule.Text;
      if (rule.Kind == "rateRule") {
        // value + rate * Time holds only for a constant rate.
        if (!rule.FreeNames.empty() || ToUpperAscii(t).find("TIME") != std::string::npos ||
            t.find(':') != std::string::npos)
          Refuse(info_, "Error: The non-constant parameter [" + p->Id +
                            "] cannot be incorporate into the mathematical equation of the reaction [" + r.Name + "].",
                 "Cannot incorporate.");
        t = p->Value.empty() ? "(" + t + "*Time)" : "(" + p->Value + "+" + t + "*Time)";
      } else if (t.find(':') != std::string::npos) {
        Refuse(info_, "Error: The non-constant parameter [" + p->Id +
                          "] cannot be incorporate into the mathematical equation of the reaction [" + r.Name + "].",
               "Cannot incorporate.");
      }
      // Names the rule reads are mapped like the law's own reads: a net substrate to $S, anything
      // else to an $M slot, which may add a new modifier.
      t = ReplaceWords(t, [&](const std::string& w) -> std::string {
        if (!rule.FreeNames.count(w)) return w;
        for (size_t i = 0; i < substrates.size(); ++i)
          if (substrates[i].Species == w) return SlotToken('S', i);
        return second.Modifier(w);
      });
      const std::string local = it->Id;
      for (std::string& part : parts)
        part = ReplaceWords(part, [&](const std::string& w) { return w == local ? "(" + t + ")" : w; });
      info_.Blue("The global kinetic parameter [" + p->Id +
                 "] is calculated by the rule definition, which is incorporated into the mathematical equation of [" +
                 r.Name + "].");
      // Removed so that it does not also appear as a local parameter of the equation; erase
      // returns the next entry.
      it = locals.List.erase(it);
    }

    // A rate that does not read a species it consumes keeps consuming it at 0
    // (a rate written with another species, a constant flux): said, since the
    // species then goes below 0 as the model is written.
    std::set<std::string> words;
    // ReplaceWords is used here only to visit each word; its result is discarded.
    for (const std::string& part : parts)
      ReplaceWords(part, [&](const std::string& w) { return *words.insert(w).first; });
    for (size_t i = 0; i < substrates.size(); ++i) {
      if (!words.count(SlotToken('S', i)))
        info_.Green("The reaction [" + r.Name + "] consumes [" + substrates[i].Species +
                    "] at a rate that does not read it: as written, [" + substrates[i].Species +
                    "] can go below 0.");
    }

    ReactionSymbol symbol = MakeReactionSymbol(r.Id);
    TMathematicalEquation& eq = std::get<TMathematicalEquation>(symbol);
    eq.SymbolName = r.Name;
    eq.Role = EquationRole::ReactionStep;
    for (const Net& n : substrates) eq.Substrates.push_back(Connectable(n.Species, n.Stoichiometry));
    // Modifiers are added in slot order M0, M1 and so on. AddModifier refuses an id that has no
    // symbol.
    for (const std::string& m : modifiers) AddModifier(eq, m, "reaction");
    for (const Net& n : products) {
      eq.Products.push_back(Connectable(n.Species, n.Stoichiometry));
      NotePoolProduct(n.Species, r.Name);
    }
    // A local without a value is stored as "unknown".
    for (const auto& p : locals.List) eq.LocalParameters.push_back({p.Id, p.Value.empty() ? "unknown" : p.Value, true});
    std::set<std::string> localNames;
    for (const auto& p : locals.List) localNames.insert(p.Id);
    SetTexts(eq, parts, localNames, r.Name);
    eq.Colour = RoleColour(EquationRole::ReactionStep);
    NormalizeEquationSymbol(eq);
    const SymbolKey key = AddReaction(s_, 0, std::move(symbol));
    reactionIds_.push_back(key);
    // Tries to read the stored equation as Michaelis-Menten, using the operands collected by the
    // second pass.
    MichaelisMenten(*AsEquation(FindReaction(s_, key)), second.operands, substrates, modifiers);
  }

  // Whether a name reads as a plain name in the expression language.
  static bool IsPlainName(const std::string& name) {
    // The name is lexed with a newline after it. It is plain only when the first token is an
    // identifier spanning the whole name; a name the lexer reads as something else, or only partly
    // as an identifier, is not.
    const std::string source = name + "\n";
    expr::ExpressionLexer lexer(source, expr::LexerMode::Evaluator);
    const expr::Token first = lexer.Next();
    return first.kind == expr::TokenKind::Identifier && first.text.size() == name.size();
  }

  // A local parameter whose id has a meaning in the equation language (mu is
  // the modifier slot MU, exp a function) or begins like the import's names
  // of global parameters ("G_") takes the name "L_" + id (with more "L_" until
  // it is unique), said in the information log; the law's text uses that name.
  void RenameLocals(Locals& locals, const std::string& reaction) {
    std::set<std::string> taken;
    for (const auto& p : locals.List) taken.insert(p.Id);
    for (auto& p : locals.List) {
      // Plain names that do not begin with "G_" are kept.
      if (IsPlainName(p.Id) && !p.Id.starts_with("G_")) continue;
      std::string name = "L_" + p.Id;
      while (taken.count(name) || !IsPlainName(name)) name = "L_" + name;
      info_.Blue("The kinetic parameter [" + p.Id + "] of the reaction [" + reaction + "] is named [" + name +
                 "], since its name has a meaning in the mathematical equation.");
      locals.Renamed[p.Id] = name;
      taken.insert(name);
      // Both passes check Renamed first, and Find now succeeds under the new name.
      p.Id = name;
    }
  }

  // Adds the symbol of id as a "UserDefined" modifier. An id without a symbol is refused, with a
  // message that depends on the mode.
  void AddModifier(TMathematicalEquation& eq, const std::string& id, const std::string& where) {
    const auto found = symbolOf_.find(id);
    if (found == symbolOf_.end()) {
      if (c_.Mode == SbmlParameterMode::Incorporate)
        Refuse(info_, "Error: The non-constant parameter [" + id + "] cannot be incorporate into the mathematical equation of the " +
                          where + " [" + eq.SymbolName + "].",
               "Cannot incorporate.");
      Refuse(info_, std::string("Error: Zymoscope does not support that ") + (where == "reaction" ? "the" : "th") +
                        " flux [" + id + "] includes into the mathematical equation of the " + where + " [" +
                        eq.SymbolName + "].",
             "Cannot incorporate.");
    }
    eq.Modifiers.push_back(found->second);
    eq.ModifierType.push_back("UserDefined");
  }

  // The import text in the equation language: slots as SA../MA.., local
  // parameters by name, Time; anything else that is no function or number is refused.
  std::string Convert(const std::string& text, const std::set<std::string>& locals,
                      const std::map<std::string, std::string>& named, const std::string& symbol) {
    // Turns $S/$M tokens into slot names, rule or event names into their mapped slots, and keeps
    // locals, Time and function words. Any other word is refused. Spaces are then removed and
    // operators reworded.
    std::string t = ReplaceWords(text, [&](const std::string& w) -> std::string {
      if (w.size() >= 3 && w[0] == '$' && (w[1] == 'S' || w[1] == 'M') &&
          w.find_first_not_of("0123456789", 2) == std::string::npos)
        return expr::SlotName(w[1], std::stoul(w.substr(2)));
      if (const auto n = named.find(w); n != named.end()) return n->second;
      if (locals.count(w)) return w;
      const std::string upper = ToUpperAscii(w);
      if (upper == "TIME") return "Time";
      for (const char* f : kFunctionWords)
        if (upper == f) return w;
      Refuse(info_, "Error: Zymoscope cannot parse the mathematical equation of [" + symbol + "].", "Cannot parse.");
    });
    std::erase(t, ' ');
    t = OperatorWording(t);
    // Strips a wrapper spanning the whole text: "(1*k*SA)" becomes "k*SA".
    if (t.size() > 2 && t.starts_with("(1*") && MatchingOuterParentheses(t)) t = t.substr(3, t.size() - 4);
    // Only the first remaining "(1*" loses its "1*": "a+(1*b)" becomes "a+(b)".
    if (const size_t at = t.find("(1*"); at != std::string::npos) t.erase(at + 1, 2);
    return t;
  }

  // Equation, trigger and else texts from the colon parts.
  void SetTexts(TMathematicalEquation& eq, const std::vector<std::string>& parts, const std::set<std::string>& locals,
                const std::string& name, const std::map<std::string, std::string>& named = {}) {
    // The first part is the equation. A second part makes a switch, with that part as trigger and
    // a third part, or "0", as the else text.
    eq.MathematicalEquation = Convert(parts[0], locals, named, name);
    if (parts.size() > 1) {
      eq.TriggerEquation = Convert(parts[1], locals, named, name);
      eq.ElseEquation = parts.size() > 2 ? Convert(parts[2], locals, named, name) : "0";
      eq.BiochemicalSwitch = true;
    }
  }

  // The law factor * Vmax * S / (Km + S) with the unit compartment as factor.
  void MichaelisMenten(TMathematicalEquation& eq, const std::vector<std::string>& operands,
                       const std::vector<Net>& substrates, const std::vector<std::string>& modifiers) {
    // Recognized only under these conditions. The model has only the unit compartment. There is
    // one substrate with stoichiometry 1, no modifiers and no switch. There are exactly two
    // locals, and five operands in the order 1, Vmax, S, Km, S.
    if (!c_.UnitCompartmentOnly()) return;
    if (substrates.size() != 1 || substrates[0].Stoichiometry != 1 || !modifiers.empty() || eq.BiochemicalSwitch) return;
    if (operands.size() != 5 || eq.LocalParameters.size() != 2) return;
    const std::string sa = SlotToken('S', 0);
    if (operands[0] != "1" || operands[2] != sa || operands[4] != sa) return;
    const TKineticVariable* vmax = nullptr;
    const TKineticVariable* km = nullptr;
    for (const auto& p : eq.LocalParameters) {
      if (p.Name == operands[1]) vmax = &p;
      if (p.Name == operands[3]) km = &p;
    }
    if (!vmax || !km || vmax == km) return;
    const std::string upper = ToUpperAscii(eq.MathematicalEquation);
    // A minus sign or a power is rejected before the numeric test.
    if (upper.find('-') != std::string::npos || upper.find('^') != std::string::npos) return;
    // Both forms at one random point must agree.
    std::string rates[4];
    for (std::string& x : rates) x = FormatGeneral(random_.Uniform() + 0.5);
    // Vmax, Km and the substrate, which the converted equation reads as SA, get random values. The
    // filled equation must evaluate to the same text as Vmax*S/(Km+S) at those values.
    std::map<std::string, std::string> values{{"SA", rates[3]}, {vmax->Name, rates[1]}, {km->Name, rates[2]}};
    const std::string filled = ReplaceWords(eq.MathematicalEquation, [&](const std::string& w) {
      const auto v = values.find(w);
      return v == values.end() ? w : v->second;
    });
    const std::string reference = rates[1] + "*" + rates[3] + "/(" + rates[2] + "+" + rates[3] + ")";
    const std::string a = EvaluateConstant(filled, random_), b = EvaluateConstant(reference, random_);
    // A marker result or a different value keeps the general equation unchanged.
    if (a == kMarkerText || a != b) return;
    const std::string original = eq.MathematicalEquation;
    info_.Blue("Zymoscope receives sufficient recognition that the reaction [" + eq.SymbolName +
               "] is Michaelis-Menten. The kinetic parameter " + vmax->Name + " is replaced to Vmax and " + km->Name +
               " is replaced to Km.");
    // Keeps the values but renames the locals to Vmax and Km, matching the fixed equation text
    // below.
    const TKineticVariableList locals{{"Vmax", vmax->Value, false}, {"Km", km->Value, false}};
    eq.LocalParameters = locals;
    eq.SymbolType = "Michaelis-Menten";
    eq.Role = EquationRole::StandardLaw;
    eq.Colour = RoleColour(EquationRole::StandardLaw);
    eq.MathematicalEquation = "(Vmax * SA) / (Km + SA)";
    NormalizeEquationSymbol(eq);
    info_.Blue("Orignal mathematical equation: " + original);
  }

  // ------------------------------------------------------------ rules and events

  std::map<std::string, std::string> ModifierNames(TMathematicalEquation& eq, const std::vector<std::string>& names,
                                                   const std::string& where) {
    // Each name gets the next modifier slot name, in the order given, and is added as a modifier.
    // Convert uses the map.
    std::map<std::string, std::string> named;
    for (const std::string& n : names) {
      named[n] = expr::SlotName('M', eq.Modifiers.size());
      AddModifier(eq, n, where);
    }
    return named;
  }

  // The rule's or event's variable becomes the product. A variable without a symbol is refused.
  SymbolKey Product(TMathematicalEquation& eq, const std::string& variable, const std::string& where) {
    const auto found = symbolOf_.find(variable);
    if (found == symbolOf_.end())
      Refuse(info_, "Error: Zymoscope does not support the parameters [" + variable + "] which changes dynamically by the " +
                        where + " [" + eq.SymbolName + "].",
             "Unsupported functioon.");
    eq.Products.push_back(found->second);
    return found->second;
  }

  // True only when some reaction changes the species' net amount, so A -> A does not count.
  bool TakesPartInReactions(const std::string& species) const {
    for (const auto& r : c_.Reactions) {
      double net = 0;
      for (const auto& a : r.Reactants) net -= a.Species == species ? a.Stoichiometry : 0;
      for (const auto& p : r.Products) net += p.Species == species ? p.Stoichiometry : 0;
      if (net != 0) return true;
    }
    return false;
  }

  // The engine evaluates algebraic equations by descending priority. SBML's
  // assignment rules have no order of their own: one that reads another's
  // variable comes after it (document order otherwise; cycles were refused).
  void OrderAssignmentRules() {
    // Rules are placed in passes. A rule is ready when every other assignment rule whose variable
    // it reads is already placed, and rules placed earlier in the same pass count. Priority counts
    // down from the number of rules. For example, R0: x = y+1 and R1: y = 2: the first pass gives
    // R1 priority 2, and the next gives R0 priority 1, so y is computed first.
    std::vector<size_t> rules;
    std::map<std::string, size_t> ruleOf;
    for (size_t i = 0; i < c_.Rules.size(); ++i)
      if (c_.Rules[i].Kind == "assignmentRule") {
        rules.push_back(i);
        ruleOf[c_.Rules[i].Variable] = i;
      }
    std::set<size_t> placed;
    int32_t priority = static_cast<int32_t>(rules.size());
    while (placed.size() < rules.size()) {
      const size_t before = placed.size();
      for (size_t i : rules) {
        if (placed.count(i)) continue;
        bool ready = true;
        for (const std::string& name : c_.Rules[i].FreeNames) {
          const auto found = ruleOf.find(name);
          if (found != ruleOf.end() && found->second != i && !placed.count(found->second)) ready = false;
        }
        if (!ready) continue;
        placed.insert(i);
        rulePriority_[i] = priority--;
      }
      if (placed.size() == before)  // a circle the earlier check missed: document order
        for (size_t i : rules)
          if (placed.insert(i).second) rulePriority_[i] = priority--;
    }
  }

  // An assignment rule becomes an algebraic equation named AR_ with its priority. A rate rule
  // becomes a reaction step named RR_ producing the variable. All names the rule reads become
  // modifiers.
  void BuildRule(size_t index) {
    const TSBMLRule& rule = c_.Rules[index];
    const bool assignment = rule.Kind == "assignmentRule";
    const std::string name = (assignment ? "AR_" : "RR_") + rule.Variable;
    ReactionSymbol symbol = MakeReactionSymbol(name);
    TMathematicalEquation& eq = std::get<TMathematicalEquation>(symbol);
    eq.SymbolName = name;
    eq.Role = assignment ? EquationRole::AlgebraicEquation : EquationRole::ReactionStep;
    if (assignment) eq.Priority = rulePriority_[index];
    std::set<std::string> names = rule.FreeNames;
    std::string text = rule.Text;
    const TSBMLSpecies* sp = c_.FindSpecies(rule.Variable);
    // A rate rule gives the change of the concentration; the symbol's term
    // changes the amount in its compartment: d(C*S)/dt = C*dS/dt + S*dC/dt.
    if (!assignment && sp && !SpeciesInitialValue(c_, *sp, nullptr).Amount && !c_.UnitCompartmentOnly()) {
      // A compartment that changes multiplies the rate by its size. If its size also has a rate
      // rule, species*(size rate) is added. A constant compartment of size other than 1 scales by
      // its size: with size 2 and rate "k", the text is "2 * (k)".
      const TSBMLCompartment* x = c_.FindCompartment(sp->Compartment);
      if (x && (!x->Constant || x->Rule >= 0)) {
        const TSBMLRule* sizeRule = x->Rule >= 0 ? &c_.Rules[static_cast<size_t>(x->Rule)] : nullptr;
        // A size given by an assignment rule, or by a piecewise rate rule, is refused.
        if (sizeRule && (sizeRule->Kind != "rateRule" || sizeRule->Text.find(':') != std::string::npos))
          Refuse(info_, "Error: Zymoscope does not support the rate rule [" + name + "] of a species in the compartment [" +
                            x->Name + "] whose size is given by an assignment rule.",
                 "Unsupported function.");
        text = " " + x->Id + " *(" + text + ")";
        names.insert(x->Id);
        if (sizeRule) {
          text += "+ " + sp->Id + " *(" + sizeRule->Text + ")";
          names.insert(sp->Id);
          names.insert(sizeRule->FreeNames.begin(), sizeRule->FreeNames.end());
        }
      } else if (x && x->Size != 1) {
        text = FormatGeneral(x->Size) + " * (" + text + ")";
      }
    }
    const auto named = ModifierNames(eq, {names.begin(), names.end()}, "rule definition");
    const SymbolKey product = Product(eq, rule.Variable, "rule definition");
    if (!assignment) {
      TReactant* target = FindReactant(s_, product);
      // A boundary species that is not constant and is driven by a rate rule is turned from Pool
      // into Variable. It is refused if any reaction changes it.
      if (sp && target->ReactantType == "Pool" && !sp->Constant) {
        if (TakesPartInReactions(sp->Id))
          Refuse(info_, "Error: Zymoscope does not support that the boundary species [" + sp->Name +
                            "] defined by the rate rule [" + name + "] takes part in reactions.",
                 "Unsupported function.");
        target->ReactantType = "Variable";
        info_.Green("For the species [" + target->AlternativeName +
                    "], the boundaryCondition attribute is set to true and the constant attribute is set to false. "
                    "Since, it is one of the products of [" + name +
                    "] which is defined by the rate rule, its Reaction Type is set to Variable.");
      }
    }
    std::vector<std::string> parts = SplitColons(text);
    if (parts.size() > 3)
      Refuse(info_, "Error: Zymoscope does not support the multilevel hierarchy of piece.", "Unsupported function.");
    // value:condition[:alternative] of an assignment is the conditional
    // IF(condition; value; alternative), computed wherever the equation is
    // (in the right-hand side too), not an event executed after each step.
    if (parts.size() > 1 && assignment)
      parts = {"IF(" + parts[1] + ";" + parts[0] + ";" + (parts.size() > 2 ? parts[2] : std::string(" 0 ")) + ")"};
    // Rule texts have no locals; every name reads through the modifier slots in named.
    SetTexts(eq, parts, {}, name, named);
    eq.Colour = RoleColour(eq.Role);
    NormalizeEquationSymbol(eq);
    const EquationRole role = eq.Role;
    const SymbolKey key = AddReaction(s_, 0, std::move(symbol));
    reactionIds_.push_back(key);
    // The algebraic equation is bound to the variable it assigns.
    if (role == EquationRole::AlgebraicEquation) BindToAlgebraicEquation(s_, product, key);
  }

  // Makes one event equation for each assignment; the event id groups them. Names read by the
  // trigger, delay, priority or assignment become modifiers, the event's own names first. A
  // missing delay or priority is "0".
  void BuildEvent(const TSBMLEvent& e, const TSBMLEventAssignment& a) {
    const std::string name = e.Name + "_" + a.Variable;
    ReactionSymbol symbol = MakeReactionSymbol("E_" + e.Id + "_" + a.Variable);
    TMathematicalEquation& eq = std::get<TMathematicalEquation>(symbol);
    eq.SymbolName = name;
    eq.EventGroupKey = e.Id;
    eq.Role = EquationRole::Event;
    std::vector<std::string> names(e.FreeNames.begin(), e.FreeNames.end());
    for (const std::string& n : a.FreeNames)
      if (!e.FreeNames.count(n)) names.push_back(n);
    const auto named = ModifierNames(eq, names, "event");
    Product(eq, a.Variable, "event");
    eq.MathematicalEquation = Convert(a.Text, {}, named, name);
    eq.TriggerEquation = Convert(e.TriggerText, {}, named, name);
    eq.DelayEquation = e.DelayText.empty() ? "0" : Convert(e.DelayText, {}, named, name);
    eq.PriorityEquation = e.PriorityText.empty() ? "0" : Convert(e.PriorityText, {}, named, name);
    eq.Execute = "State Transition";
    eq.StateBeforeTime0 = e.InitialValue;
    eq.UseValuesFromTriggerTime = e.UseValuesFromTriggerTime;
    eq.Persistent = e.Persistent;
    if (ToUpperAscii(e.TriggerText + e.DelayText + e.PriorityText).find("TIME") != std::string::npos)
      info_.Green("Since the trigger equation, delay, or priority of the event [" + name +
                  "] contains the time, the step size for the numerical calculation must be changed as needs come up.");
    eq.Colour = RoleColour(EquationRole::Event);
    NormalizeEquationSymbol(eq);
    reactionIds_.push_back(AddReaction(s_, 0, std::move(symbol)));
  }

  // ------------------------------------------------------------ layout

  void LayoutAndNaming() {
    // A reactant's final name is its SBML name, or its id if there is none. A duplicate gets ":"
    // plus its compartment, then primes until unique; for example, a second "ATP" in compartment
    // mito becomes "ATP:mito". Symbols sit on a grid of ten per row, 100 apart, starting at 50.
    TLayer& layer = s_.Layers[0];
    std::map<SymbolKey, std::string> finalName;
    std::set<std::string> used;
    int e = 0, lastTop = 0;
    for (ReactantSymbol& symbol : layer.Reactants) {
      TReactant& r = Base(symbol);
      // Shortcuts get no name of their own; the loop below gives them their target's final name.
      if (!AsShortcut(&r)) {
        std::string name = r.AlternativeName.empty() ? r.SymbolName : r.AlternativeName;
        if (used.count(name)) name += ":" + r.Compartment;
        while (used.count(name)) name += "'";
        used.insert(name);
        finalName[r.Key] = name;
      }
      r.Left = 50 + 100 * (e % 10);
      r.Top = 50 + 100 * (e / 10);
      lastTop = r.Top;
      ++e;
    }
    // Compartment references follow their compartments' new names.
    std::map<std::string, std::string> compartmentName;
    for (const auto& x : c_.Compartments)
      if (const auto k = symbolOf_.find(x.Id); k != symbolOf_.end()) compartmentName[x.Name] = finalName[k->second];
    for (ReactantSymbol& symbol : layer.Reactants) {
      TReactant& r = Base(symbol);
      const auto own = finalName.find(r.Key);
      if (own != finalName.end()) r.SymbolName = own->second;
      if (const auto t = shortcutTarget_.find(r.Key); t != shortcutTarget_.end()) r.SymbolName = finalName[t->second];
      if (const auto cn = compartmentName.find(r.Compartment); cn != compartmentName.end()) r.Compartment = cn->second;
    }
    std::set<std::string> reactionNames;
    int h = 0;
    for (ReactionSymbol& symbol : layer.Reactions) {
      TReaction& r = Base(symbol);
      while (reactionNames.count(r.SymbolName) || used.count(r.SymbolName)) r.SymbolName += "'";
      reactionNames.insert(r.SymbolName);
      r.Left = 50 + 100 * (h % 10);
      // Reaction rows start one row below the last reactant row.
      r.Top = lastTop + 100 + 100 * (h / 10);
      ++h;
    }
    RefreshShortcutTargets(s_);
  }

  TSBMLComponents& c_;
  TSBMLInformation& info_;
  TReactionScheme& s_;
  TRandom& random_;
  // Shared with ImportSbml's result, so the id-to-symbol map survives the build.
  std::map<std::string, SymbolKey>& symbolOf_;
  // Shortcut key to the key of the species it stands for, filled by Connectable.
  std::map<SymbolKey, SymbolKey> shortcutTarget_;
  std::vector<SymbolKey> reactionIds_;
  std::map<size_t, int32_t> rulePriority_;  // by rule index: evaluation order, highest first
};

}  // namespace

// Tries each parameter mode, in enum order, from the configured one up to AllParameters. Each try
// clears the symbol map, resets the scheme and reloads the file. The first build that succeeds
// returns with Ok, the mode used and a caption. If every try throws, the scheme is reset and Error
// holds the last message. Info is never cleared, so messages from failed tries stay in it.
SbmlImportResult ImportSbml(const std::string& path, TReactionScheme& scheme, SbmlParameterMode configured,
                            const std::set<std::string>& fluxes) {
  SbmlImportResult result;
  // Seeded with a fixed value and shared by loading and building across all tries.
  TRandom random(1);
  for (int mode = static_cast<int>(configured); mode <= static_cast<int>(SbmlParameterMode::AllParameters); ++mode) {
    result.Components.Mode = static_cast<SbmlParameterMode>(mode);
    result.SymbolOf.clear();
    NewScheme(scheme);
    result.Components.FluxesWanted = fluxes;
    try {
      LoadSbmlComponents(path, result.Components, result.Info, random);
      Builder(result.Components, result.Info, scheme, random, result.SymbolOf).Build();
      result.Ok = true;
      result.Mode = result.Components.Mode;
      result.Error.clear();
      scheme.Modified = true;
      result.Caption = "Zymoscope - " + std::filesystem::path(path).filename().string() + " (" +
                       result.Components.Model.Name + ")";
      return result;
    } catch (const std::exception& e) {
      result.Error = e.what();
    }
  }
  NewScheme(scheme);
  return result;
}

}  // namespace zymo

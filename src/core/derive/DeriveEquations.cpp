/*
 * Turns a reaction scheme into the indexed model. DeriveEquations collects the symbols, binds each
 * shortcut to the first non-shortcut of its name, numbers the variables, sizes and fills the
 * parameter vector and opens the equation lists. Each reaction's Derive then adds its terms
 * through the helpers here, all sharing one DeriveState. After the last reaction's parameters, a
 * five-species check system is appended, and every index reference is checked against the final
 * sizes. Failures throw DerivationError; the work happens in a local model that is moved out only
 * at the end.
 */
#include "derive/DeriveEquations.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string_view>
#include <unordered_map>

#include "base/Text.h"
#include "base/NumberFormat.h"
#include "derive/DeriveImpl.h"
#include "derive/Messages.h"
#include "derive/Signals.h"
#include "expr/ExpressionTree.h"
#include "expr/IndexReferences.h"
#include "expr/Translate.h"
#include "model/ConfigurationDataset.h"

namespace zymo {

namespace derive {

TReactant* SymbolOf(DeriveState& s, SymbolKey key) {
  const auto it = s.ByKey.find(key);
  return it != s.ByKey.end() ? it->second : nullptr;
}

TReactant* TargetOf(DeriveState& s, TReactant* symbol) {
  // Null and non-shortcut symbols come back unchanged.
  if (!symbol || !AsShortcut(symbol)) return symbol;
  const auto it = s.Targets.find(symbol->Key);
  return it != s.Targets.end() ? it->second : nullptr;  // every shortcut's target was found first
}

int VariableIndex(DeriveState& s, TReactant* symbol) {
  TReactant* target = TargetOf(s, symbol);
  // 0, the time slot, when there is no target.
  return target ? target->SymbolID : 0;
}

bool ReadsAsOne(const std::string& text) {
  if (text == "1") return true;  // the usual coefficient, without a parse
  // Besides "1", texts such as "1.0" or "1e0" also count. A non-number gives false.
  const auto v = ParseFloat(text);
  return v && *v == 1.0;
}

std::string CheckedCoefficient(const TReactant& symbol) {
  std::string text = symbol.StoichiometricCoefficient();
  if (text == "1") return text;
  const auto value = ParseFloat(text);
  // !(v > 0) rejects zero, negatives and NaN alike. Example: "0.5" passes, "0" and "-2" fail.
  if (!value || !(*value > 0)) Fail(MsgCoefficient(symbol.SymbolName, text));
  return text;
}

void AddTerm(TDerivedModel& m, int i, char sign, const std::string& coefficient, const std::string& expanded,
             const std::string& compact, int n, const std::string& conversionFactor) {
  const size_t line = static_cast<size_t>(i), reaction = static_cast<size_t>(n);
  const bool one = ReadsAsOne(coefficient);
  const char signText[] = {' ', sign, ' ', '\0'};
  char tn[24] = "t[";  // the rest zeros: the text ends after the "]"
  *std::to_chars(tn + 2, tn + sizeof tn - 2, n).ptr = ']';
  std::string& equation = m.MassBalanceEquations[line];
  std::string& equationC = m.MassBalanceEquationsForCompilation[line];
  // A line's first term replaces the "0.0" placeholder. Example: sign '-', coefficient "2", n=3
  // turns "0.0" into " - 2 * t[3]".
  if (equation == "0.0") {
    equation.clear();
    equationC.clear();
  }
  equation.append(signText);
  if (!one) equation.append(coefficient).append(" * ");
  equation.append(tn);
  // The compiled module gets the coefficient as a number this program wrote, never the document's text.
  equationC.append(signText);
  // The coefficient is rewritten with 17 significant digits, so the compiled form keeps the parsed
  // value.
  if (!one) equationC.append(FormatGeneral(*ParseFloat(coefficient), 17)).append(" * ");
  equationC.append(tn);
  if (m.ExpandedRates.size() <= reaction) {
    m.ExpandedRates.resize(reaction + 1);
    m.CompactRates.resize(reaction + 1);
  }
  // Only the first term of reaction n stores its rate texts. The compact text is stored only when
  // it differs from the expanded one.
  if (m.ExpandedRates[reaction].empty()) {
    m.ExpandedRates[reaction] = expanded;
    if (compact != expanded) m.CompactRates[reaction] = compact;
  }
  m.DisplayedTerms.push_back({i, n, sign, one ? std::string() : coefficient});
  if (!conversionFactor.empty()) {
    m.EquationFactors[line] = conversionFactor;
    equation += "*" + conversionFactor;
    // An imported factor is a number; anything else must pass the translator.
    const auto number = ParseFloat(conversionFactor);
    // A numeric factor is reformatted. Any other factor is translated and wrapped in parentheses,
    // so it multiplies the whole term text.
    equationC += "*" + (number ? FormatGeneral(*number, 17) : "(" + TranslateOrFail(conversionFactor, m.VariableNames[line]) + ")");
  }
}

void AddSubstrateLosses(DeriveState& s, const std::vector<TReactant*>& substrates,
                        const std::vector<TReactant*>& products, const std::string& expanded,
                        const std::string& compact, int n) {
  for (TReactant* substrate : substrates) {
    // Terms go to the target's variable index, but the coefficient is read from the substrate
    // symbol itself.
    TReactant* target = TargetOf(s, substrate);
    if (target->ReactantType == "Pool") continue;
    const bool alsoProduct = std::any_of(products.begin(), products.end(), [&](TReactant* product) {
      // A match by pointer, by target or by name counts as the same species, and then no loss term
      // is added here.
      return product == target || TargetOf(s, product) == target || product->SymbolName == target->SymbolName;
    });
    if (alsoProduct) continue;
    AddTerm(s.Model, target->SymbolID, '-', CheckedCoefficient(*substrate), expanded, compact, n,
            target->ConversionFactor);
  }
}

std::string TranslateOrFail(const std::string& index, const std::string& step) {
  try {
    // A syntax error is reported under the step name with the position the translator gives. Fail
    // never returns.
    return expr::TranslateToC(index + "\r");
  } catch (const expr::SyntaxError& e) {
    Fail(MsgSyntaxError(step, e.At()));
  }
}

bool StoreParameter(TDerivedModel& m, int index, const TKineticVariable& value, const std::string& name) {
  const size_t i = static_cast<size_t>(index);
  // "unknown" stores kMissingValue and lists the parameter for estimation. Only numeric values set
  // ParameterAllowMinus and become scan targets.
  if (value.Value == "unknown") {
    m.Parameters[i] = kMissingValue;
    m.Unknowns.push_back({name, value.AllowMinusQuantity, index});
    return true;
  }
  const auto number = ParseFloat(value.Value);
  // The entry is left as it was, and the caller chooses the message.
  if (!number) return false;
  m.Parameters[i] = *number;
  m.ScanCandidates.push_back(name);
  m.KineticScanTargets.push_back({name, value.AllowMinusQuantity, index});
  m.ParameterAllowMinus[i] = value.AllowMinusQuantity;
  return true;
}

}  // namespace derive

using namespace derive;

std::string DerivationHeader(const std::string& timeOfDay) {
  return "--- Automatic derivation of simultaneous differential equations at " + timeOfDay + " ---";
}

// E+S⇌EP (a,b), EP→E+P (c), E+P⇌ES (d,f) and ES→E+S (g). The E, ES and EP lines sum to zero, so
// total enzyme is conserved. Example: n=3, q=40 gives X[4]..X[8] and k[41]..k[46].
std::vector<std::string> CheckSystemLines(int n, int q) {
  const auto X = [&](int offset) { return "X[" + std::to_string(n + offset) + "]"; };
  const auto K = [&](int offset) { return "k[" + std::to_string(q + offset) + "]"; };
  const std::string e = X(1), es = X(2), ep = X(3), p = X(4), s = X(5);
  const std::string a = K(1), b = K(2), c = K(3), d = K(4), f = K(5), g = K(6);
  return {
      "- " + a + " * " + e + " * " + s + " + " + b + " * " + ep + " + " + c + " * " + ep + " - " + d + " * " + p +
          " * " + e + " + " + f + " * " + es + " + " + g + " * " + es,
      "+ " + d + " * " + p + " * " + e + " - " + f + " * " + es + " - " + g + " * " + es,
      "+ " + a + " * " + e + " * " + s + " - " + b + " * " + ep + " - " + c + " * " + ep,
      "+ " + c + " * " + ep + " - " + d + " * " + p + " * " + e + " + " + f + " * " + es,
      "- " + a + " * " + e + " * " + s + " + " + b + " * " + ep + " + " + g + " * " + es,
  };
}

namespace {

std::string ClockTimeOfDay() { return LocalTimeText("%H:%M"); }

// These are appended after the user variables, so they name X[N+1]..X[N+5] in the order
// CheckSystemLines uses.
const std::array<const char*, 5> kCheckNames = {"CHKMAL_E", "CHKMAL_ES", "CHKMAL_EP", "CHKMAL_P", "CHKMAL_S"};

bool IsEnzymeKineticLaw(const std::string& type) { return IsStandardLawType(type) && type != "Signal Connector"; }


// Equation texts may hold index forms written by hand (k[5], X[2], t[0]): each
// must name an entry the model has, or compiled code would read outside its
// arrays and the interpreter would fail without saying why.
// True when the text is plain arithmetic with well-formed references in
// range (most texts); false sends it to the lexer, which names what is wrong.
bool ArithmeticWithIndexesInRange(std::string_view text, size_t states, size_t parameters, size_t terms) {
  if (!expr::IsPlainArithmetic(text)) return false;
  bool inRange = true;
  const bool wellFormed = expr::ForEachIndexReference(text, [&](char letter, size_t index) {
    // X allows 0..states-1 (0 is time), k allows 1..parameters-1, and t allows 0..terms-1. A
    // single bad reference fails the whole text.
    inRange = inRange && (letter == 'X' ? index < states : letter == 'k' ? index > 0 && index < parameters : index < terms);
  });
  return wellFormed && inRange;
}

void CheckIndexText(const TDerivedModel& m, const std::string& text, const std::string& step) {
  const size_t states = static_cast<size_t>(m.StateSize()), parameters = m.Parameters.size(), terms = m.RateTerms.size();
  // Most texts pass here. Only a failure pays for lexing, which throws on the first out-of-range
  // reference with the allowed span.
  if (ArithmeticWithIndexesInRange(text, states, parameters, terms)) return;
  const std::string normalized = expr::NormalizeLineEnds(text);
  expr::ExpressionLexer lexer(normalized, expr::LexerMode::Translator);
  for (expr::Token t = lexer.Next(); t.kind != expr::TokenKind::End; t = lexer.Next()) {
    const auto span = [](const char* v, size_t first, size_t last) {
      const std::string from = std::string(v) + "[" + std::to_string(first) + "]";
      // Example: states=9 gives "X[0] to X[8]". A single entry reads, for example, "t[0]".
      return first == last ? from : from + " to " + v + "[" + std::to_string(last) + "]";
    };
    std::string range;
    if (t.kind == expr::TokenKind::XRef && t.index >= states)
      range = span("X", 0, states - 1);
    else if (t.kind == expr::TokenKind::KRef && (t.index == 0 || t.index >= parameters))
      range = span("k", 1, parameters - 1);
    else if (t.kind == expr::TokenKind::TRef && t.index >= terms)
      range = span("t", 0, terms - 1);
    else if (t.kind == expr::TokenKind::Illegal && t.text.size() > 2 && t.text[1] == '[')
      range = "an index this large";
    if (!range.empty()) throw DerivationError(MsgIndexOutOfRange(step, std::string(t.text), range));
  }
}

void CheckIndexReferences(const TDerivedModel& m) {
  for (size_t n = 0; n < m.RateTerms.size(); ++n) {
    const std::string& step = m.ReactionNames[n];
    CheckIndexText(m, m.RateTerms[n], step);
    // The switch and alternative lists can be shorter than the rate terms, so only positions they
    // hold are checked.
    if (n < m.SwitchConditions.size()) CheckIndexText(m, m.SwitchConditions[n], step);
    if (n < m.AlternativeTerms.size()) CheckIndexText(m, m.AlternativeTerms[n], step);
  }
  for (const TEventData& d : m.Changes.Events) {
    const std::string& step = m.ReactionNames[static_cast<size_t>(d.Reaction)];
    for (const std::string* text : {&d.Trigger, &d.Equation, &d.Else, &d.PriorityIndex, &d.DelayIndex})
      CheckIndexText(m, *text, step);
  }
}

}  // namespace

void DeriveEquations(TReactionScheme& scheme, const DeriveOptions& options, TDerivedModel& result) {
  TDerivedModel model;
  // Counter starts at 30 because parameters 1..30 are the global ones.
  DeriveState s{scheme, options, model, {}, 30, {}, {}};

  // 1.-2. Symbols and shortcut targets.
  std::vector<TReactant*> reactants = CollectReactantSymbols(scheme);
  s.Reactions = CollectReactionSymbols(scheme);
  // A shortcut's target: the first symbol of its name that is no shortcut, in
  // document order (as FindShortcutTarget finds it).
  std::unordered_map<std::string_view, TReactant*> byName;
  for (TLayer& layer : scheme.Layers)
    for (ReactantSymbol& symbol : layer.Reactants)
      if (!std::holds_alternative<TShortcut>(symbol)) byName.emplace(Base(symbol).SymbolName, &Base(symbol));
  s.ByKey.reserve(reactants.size());
  for (TReactant* r : reactants) s.ByKey.emplace(r->Key, r);
  for (TReactant* r : reactants) {
    TShortcut* sc = AsShortcut(r);
    if (!sc) continue;
    const auto found = byName.find(sc->SymbolName);
    TReactant* target = found != byName.end() ? found->second : nullptr;
    if (!target) Fail(MsgShortcutWithoutTarget(sc->SymbolName));
    s.Targets.emplace(sc->Key, target);
    sc->Target = target->Key;
    // When the target holds only substance units, the shortcut's first local parameter is renamed
    // "Amount".
    if (target->HasOnlySubstanceUnits && !sc->LocalParameters.empty()) sc->LocalParameters[0].Name = "Amount";
  }

  // 3. Variables.
  std::vector<TReactant*> variables;
  for (TReactant* r : reactants)
    if (!AsShortcut(r)) variables.push_back(r);
  model.N = static_cast<int>(variables.size());
  model.VariableNames.push_back("Time");
  model.VariableKeys.push_back(kNoSymbol);
  for (TReactant* v : variables) {
    model.VariableNames.push_back(v->SymbolName);
    model.VariableKeys.push_back(v->Key);
    // Only reactants, parameters and compartments not defined by an algebraic equation become scan
    // candidates.
    const bool kind = v->SymbolType == "Reactant" || v->SymbolType == "Parameter" || v->SymbolType == "Compartment";
    if (kind && !v->DefinedByAlgebraicEquation) model.ScanCandidates.push_back(v->SymbolName);
  }
  for (const char* name : kCheckNames) model.VariableNames.push_back(name);
  for (const TReaction* r : s.Reactions) {
    model.ReactionNames.push_back(r->SymbolName);
    model.ReactionKeys.push_back(r->Key);
  }

  // 4. Graph preferences follow the variable names.
  if (options.GraphVariableNames) model.VariableNamesChanged = *options.GraphVariableNames != model.VariableNames;

  // 5. Size of the parameter vector.
  int total = 30;
  for (const TReaction* r : s.Reactions) {
    total += static_cast<int>(r->LocalParameters.size());
    if (const TMathematicalEquation* eq = AsEquation(r)) total += static_cast<int>(eq->Switchers.size());
  }
  // 30 globals, plus each reaction's local parameters and each equation's switchers, plus the
  // unused index 0. Example: locals 3 and 2 and one switcher give 36, so 37 entries.
  model.Parameters.assign(static_cast<size_t>(total) + 1, 0.0);
  model.ParameterAllowMinus.assign(static_cast<size_t>(total) + 1, false);

  // 6. Global parameters.
  RecomputeGlobalParametersInUse(scheme);
  for (int i = 1; i <= kGlobalParameterCount; ++i) {
    const TKineticVariable& g = scheme.GlobalParameters[static_cast<size_t>(i - 1)];
    // An "unknown" global gets kMissingValue and is listed for estimation. A non-number global
    // fails.
    if (g.Value == "unknown") {
      model.Parameters[static_cast<size_t>(i)] = kMissingValue;
      model.Unknowns.push_back({g.Name, g.AllowMinusQuantity, i});
      continue;
    }
    const auto value = ParseFloat(g.Value);
    if (!value) Fail(MsgLocalParameter(g.Name, "Global Kinetic Parameters"));
    model.Parameters[static_cast<size_t>(i)] = *value;
    model.ParameterAllowMinus[static_cast<size_t>(i)] = g.AllowMinusQuantity;
    // Only globals in use become scan targets.
    if (scheme.GlobalInUse[static_cast<size_t>(i - 1)]) {
      model.ScanCandidates.push_back(g.Name);
      model.GlobalScanTargets.push_back({g.Name, g.AllowMinusQuantity, i});
    }
  }

  // 7.-9. Empty lists with their first lines.
  s.Counter = 30;
  const std::string header = DerivationHeader(options.TimeOfDay.empty() ? ClockTimeOfDay() : options.TimeOfDay);
  model.EquationHeader = header;
  model.EquationLeftSides = {""};
  model.EquationFactors.assign(variables.size() + 1, "");
  // Entry 0 is the time line. A variable that receives no term keeps "0.0".
  model.MassBalanceEquations = {"1.0"};
  model.MassBalanceEquationsForCompilation = {"1.0"};
  for (const TReactant* v : variables) {
    model.EquationLeftSides.push_back("d[" + v->SymbolName + "]/dt");
    model.MassBalanceEquations.push_back("0.0");
    model.MassBalanceEquationsForCompilation.push_back("0.0");
  }
  model.AlgebraicEquationLines = {"", "--- Algebraic equations ---"};
  model.EventLines = {"", "--- Events ---"};

  // 10.-11. Variable indices, compartments.
  for (size_t i = 0; i < variables.size(); ++i) variables[i]->SymbolID = static_cast<int32_t>(i + 1);
  model.CompartmentCount = CountCompartmentSymbols(scheme);
  AssignCompartmentIndices(scheme);
  // StateSize is N+6. The entries for time and the check species stay 0 and false.
  model.CompartmentIndex.assign(static_cast<size_t>(model.StateSize()), 0);
  model.NoCompartmentScaling.assign(static_cast<size_t>(model.StateSize()), false);
  for (size_t i = 0; i < variables.size(); ++i) {
    const TReactant* v = variables[i];
    model.CompartmentIndex[i + 1] = v->CompartmentIndex;
    model.NoCompartmentScaling[i + 1] = v->HasOnlySubstanceUnits ||
                                        (!v->LocalParameters.empty() && v->LocalParameters[0].Name == "Amount") ||
                                        (v->SymbolType == "Reactant" && v->Constant);
  }

  // 12. Every reactant lives in a compartment once there are compartments.
  if (model.CompartmentCount > 0) {
    for (const TReactant* v : variables)
      if (v->SymbolType == "Reactant" && v->Compartment.empty()) Fail(MsgReactantWithoutCompartment(v->SymbolName));
    for (size_t i = 0; i < variables.size(); ++i) {
      const int c = model.CompartmentIndex[i + 1];
      if (c <= 0) continue;
      // The compartment index is itself a variable index, so its name is VariableNames[c].
      const std::string& compartment = model.VariableNames[static_cast<size_t>(c)];
      std::string& line = model.EquationLeftSides[i + 1];
      // Example: "d[A]/dt" becomes "d([C]*[A]/dt", then "d([C]*[A])/dt".
      line.insert(1, "([" + compartment + "]*");
      line.insert(line.find("/dt"), ")");
    }
  }

  // 13. Reactions in name order.
  for (auto* list : {&model.RateTerms, &model.RateTermsC, &model.SwitchConditions, &model.SwitchConditionsC,
                     &model.AlternativeTerms, &model.AlternativeTermsC})
    list->reserve(s.Reactions.size());
  model.KineticScanTargets.reserve(static_cast<size_t>(total));
  model.ScanCandidates.reserve(model.ScanCandidates.size() + static_cast<size_t>(total));
  for (size_t n = 0; n < s.Reactions.size(); ++n) {
    TReaction* r = s.Reactions[n];
    // Mass-action steps and enzyme kinetic laws are refused once compartments exist.
    if (model.CompartmentCount > 0 && (IsMassActionType(r->SymbolType) || IsEnzymeKineticLaw(r->SymbolType)))
      Fail(kMsgCompartmentsWithStandardSteps);
    // Any step that is not mass action is treated as an equation symbol.
    if (TMassAction* ma = AsMassAction(r))
      DeriveMassAction(s, *ma, static_cast<int>(n));
    else
      DeriveEquationSymbol(s, *AsEquation(r), static_cast<int>(n));
  }

  // 14. The check system.
  const int q = s.Counter;
  model.LastParameter = q;
  // The vector now ends at k[q+6]. This resize can grow or shrink the earlier estimate.
  // k[q+1]..k[q+5] get 0.5 and k[q+6] gets 1.0.
  model.Parameters.resize(static_cast<size_t>(q) + 7, 0.0);
  model.ParameterAllowMinus.resize(static_cast<size_t>(q) + 7, false);
  for (int i = 1; i <= 5; ++i) model.Parameters[static_cast<size_t>(q + i)] = 0.5;
  model.Parameters[static_cast<size_t>(q + 6)] = 1.0;
  // The check lines are already index form and C alike, so both lists get the same text.
  for (const std::string& line : CheckSystemLines(model.N, q)) {
    model.MassBalanceEquations.push_back(line);
    model.MassBalanceEquationsForCompilation.push_back(line);
  }

  // Run-time records of algebraic equations (by descending priority) and signals.
  std::stable_sort(model.Changes.AlgebraicRules.begin(), model.Changes.AlgebraicRules.end(),
                   [](const TAlgebraicRuleEquationData& a, const TAlgebraicRuleEquationData& b) {
                     return a.Priority > b.Priority;
                   });
  BuildSignalRecords(variables, model.Changes);
  // This check runs after all reactions, so the parameter and term counts are final.
  CheckIndexReferences(model);

  // The caller's model changes only here, after every step has succeeded.
  result = std::move(model);
}

}  // namespace zymo

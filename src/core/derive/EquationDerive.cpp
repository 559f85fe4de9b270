// Derive of an equation symbol: standard laws, reaction steps, algebraic
// equations and events.
#include <algorithm>

#include "base/NumberFormat.h"
#include "expr/SlotNames.h"
#include "derive/DeriveImpl.h"
#include "derive/Messages.h"
#include "model/ConfigurationDataset.h"

namespace zymo::derive {
namespace {

// Ends a token in NormalizedReader::Read, and Read copies it through unchanged. '.', '@' and
// letters are not separators, so a number such as 1.5 or a name stays one token.
bool IsSeparator(char c) {
  switch (c) {
    case ' ': case '(': case ')': case '*': case '+': case ',': case '-': case ';':
    case '/': case '<': case '=': case '>': case '^': case '\r': case '\n': case '\t':
      return true;
    default:
      return false;
  }
}

// Display gives names for the equation view. Index gives the X[...] and k[...] forms that
// TranslateOrFail turns into C.
enum class Reading { Display, Index };

// Reads a normalized text token by token. References are whole tokens only, so
// keywords and function names written in capitals (SQRT, ABS, COS, MOD, RANDG)
// stay what they are, and a slot letter beyond the step's slots is not read.
class NormalizedReader {
 public:
  // counter is the parameter index just before this step's local parameters, so local parameter j
  // is read as k[counter + j], where StoreParameter puts it in DeriveEquationSymbol.
  NormalizedReader(DeriveState& s, const TMathematicalEquation& eq, int counter)
      : s_(s), eq_(eq), counter_(counter) {}

  // Wraps the result in one pair of parentheses, so an empty text gives "()". Callers compare with
  // "()" to tell that there is no else text. Example in Index reading: "GA+GB" becomes
  // "(k[1]+k[2])".
  std::string Read(const std::string& normalized, Reading reading) {
    std::string out = "(";
    size_t i = 0;
    while (i < normalized.size()) {
      if (IsSeparator(normalized[i])) {
        out += normalized[i++];
        continue;
      }
      size_t j = i;
      // A local reference "@" + character code is one token, whatever the code.
      if (normalized[i] == '@') j = i + 2;
      while (j < normalized.size() && !IsSeparator(normalized[j])) ++j;
      // A trailing "@" sets j to i + 2, one past the end; the clamp keeps j, and so i, at most the
      // text's length.
      j = std::min(j, normalized.size());
      out += Token(normalized.substr(i, j - i), reading);
      i = j;
    }
    return out + ")";
  }

 private:
  // The checks run in this order: the time token, a local reference, a global name, a slot.
  // Anything else, including an out-of-range local code or slot, is returned unchanged. Example:
  // counter 4 and code 2 give "k[6]" for Index, or "E:" plus the second local parameter's name for
  // Display.
  std::string Token(const std::string& token, Reading reading) {
    if (token == "M@") return reading == Reading::Display ? "Time" : "X[0]";
    if (token.size() == 2 && token[0] == '@') {
      const int j = static_cast<unsigned char>(token[1]);
      if (j >= 1 && static_cast<size_t>(j) <= eq_.LocalParameters.size()) {
        if (reading == Reading::Display) return eq_.SymbolName + ":" + eq_.LocalParameters[static_cast<size_t>(j - 1)].Name;
        return "k[" + std::to_string(counter_ + j) + "]";
      }
      return token;
    }
    // Globals have no display form: "GA" is k[1] and "GZ" is k[26] in both readings.
    if (token.size() == 2 && token[0] == 'G' && token[1] >= 'A' && token[1] <= 'Z')
      return "k[" + std::to_string(token[1] - 'A' + 1) + "]";
    if (const auto slot = expr::ParseSlot(token)) {
      // Prefix 'S' selects the substrate slots and any other prefix the modifier slots. An index
      // past the end, or a key with no symbol, leaves the token as written.
      const std::vector<SymbolKey>& slots = slot->Prefix == 'S' ? eq_.Substrates : eq_.Modifiers;
      if (slot->Index < slots.size()) {
        TReactant* symbol = SymbolOf(s_, slots[slot->Index]);
        if (symbol) {
          if (reading == Reading::Display) return "[" + symbol->SymbolName + "]";
          return "X[" + std::to_string(VariableIndex(s_, symbol)) + "]";
        }
      }
    }
    return token;
  }

  // Stored as references, so the reader must not outlive the state and equation passed in.
  DeriveState& s_;
  const TMathematicalEquation& eq_;
  int counter_;
};

// Looks only at the first and last characters. It is applied to Read output, which always opens
// with "(" and closes with ")".
std::string StripOuter(const std::string& text) {
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') return text.substr(1, text.size() - 2);
  return text;
}

// Products of these kinds carry a value rather than a concentration; step 4 and the rate-rule
// check of step 17 treat them apart.
bool IsValueKind(const TReactant* r) { return r->SymbolType == "Parameter" || r->SymbolType == "Compartment"; }

// Uses the same mapping as the reader's global tokens, "GA" to 1 and so on. 0 means the name is
// not a global, and the switch record then falls back to a local parameter index.
int GlobalIndex(const std::string& name) {
  if (name.size() == 2 && name[0] == 'G' && name[1] >= 'A' && name[1] <= 'Z') return name[1] - 'A' + 1;
  return 0;
}

// A delay or priority text as a number; the not-a-number marker when it is none.
double NumberOrMarker(const std::string& text) {
  // An empty text reads as "0", so a missing delay or priority counts as the number zero, not as
  // an expression.
  return ParseFloat(text.empty() ? "0" : text).value_or(kNotANumberMarker);
}

// Keys whose symbol cannot be resolved are dropped, so the result can be shorter than eq.Products.
std::vector<TReactant*> Products(DeriveState& s, const TMathematicalEquation& eq) {
  std::vector<TReactant*> products;
  for (SymbolKey k : eq.Products)
    if (TReactant* r = SymbolOf(s, k)) products.push_back(r);
  return products;
}

// Any reaction that is not mass action is taken to be an equation symbol; step 2 uses this to scan
// every reaction's products.
std::vector<SymbolKey> ProductsOf(const TReaction* r) {
  if (const TMassAction* ma = AsMassAction(r)) return ma->Products;
  return AsEquation(r)->Products;
}

}  // namespace

// Reads s.Counter as c and reserves parameter indices c+1 to c+localCount, plus one more for the
// switch state when switched. Step n appends one entry to each of RateTerms, SwitchConditions and
// AlternativeTerms and to their C lists, keeping them parallel with DeriveMassAction. Events stop
// before adding mass-balance terms.
void DeriveEquationSymbol(DeriveState& s, TMathematicalEquation& eq, int n) {
  const std::string& E = eq.SymbolName;
  TDerivedModel& m = s.Model;
  const int c = s.Counter;
  const int localCount = static_cast<int>(eq.LocalParameters.size());
  const bool algebraic = eq.Role == EquationRole::AlgebraicEquation;
  const bool event = eq.Role == EquationRole::Event;
  const bool switched = !eq.Switchers.empty();
  std::vector<TReactant*> products = Products(s, eq);

  // 1. Connections.
  auto filled = [](const std::vector<SymbolKey>& slots) {
    // A slot counts as connected only when it holds a symbol; one kNoSymbol among substrates,
    // modifiers or switchers fails the step.
    return std::none_of(slots.begin(), slots.end(), [](SymbolKey k) { return k == kNoSymbol; });
  };
  bool connected = filled(eq.Substrates) && filled(eq.Modifiers) && filled(eq.Switchers);
  if ((algebraic || event) && connected) {
    // Algebraic equations and events also need a first product that is a reactant, shortcut,
    // parameter or compartment.
    connected = !products.empty() && (products[0]->SymbolType == "Reactant" || products[0]->SymbolType == "Shortcut" ||
                                      IsValueKind(products[0]));
  }
  if (!connected) {
    // The equations built so far are cleared before the connection error is reported.
    m.MassBalanceEquations.clear();
    Fail(MsgConnectionError(E));
  }

  // 2. An algebraic equation's left-hand side is nothing else's.
  if (algebraic) {
    // Compared by name, so a modifier is refused when it is any product of the same step.
    for (SymbolKey k : eq.Modifiers) {
      const TReactant* modifier = SymbolOf(s, k);
      for (const TReactant* product : products)
        if (modifier->SymbolName == product->SymbolName) Fail(MsgAlgebraicModifier(E, product->SymbolName));
    }
    // Only the first product is the left-hand side. Every other reaction, mass action or equation,
    // must not list a product of that name.
    const std::string& lhs = products[0]->SymbolName;
    for (const TReaction* other : s.Reactions) {
      if (other == &eq) continue;
      for (SymbolKey k : ProductsOf(other))
        if (const TReactant* p = SymbolOf(s, k); p && p->SymbolName == lhs) Fail(MsgAlgebraicOtherReaction(E, lhs, other->SymbolName));
    }
  }

  // 3. Shortcut products.
  for (TReactant* product : products) {
    // For each shortcut product: its target may not also be a product, and no other product may
    // share its name.
    if (!AsShortcut(product)) continue;
    TReactant* target = TargetOf(s, product);
    if (std::find(products.begin(), products.end(), target) != products.end()) Fail(MsgShortcutAndTarget(E, "product"));
    for (TReactant* other : products)
      if (other != product && other->SymbolName == product->SymbolName) Fail(MsgSameShortcuts(E, "product"));
  }

  // 4. A parameter or compartment as product stands alone.
  const bool valueProduct = std::any_of(products.begin(), products.end(), IsValueKind);
  // A parameter or compartment product must be the step's only product.
  if (valueProduct && products.size() > 1) Fail(MsgOneValueProduct(E));

  NormalizedReader reader(s, eq, c);

  // 5. Display texts.
  std::string display = reader.Read(eq.NormalizedEquation, Reading::Display);
  std::string compact = E;
  // Only the first entry of the switch type and thresholds is used; empty lists mean "On" and
  // "Local". pop_back drops the closing ")" that the appended text puts back. Example: E "R1",
  // type "Band", both thresholds Local and switcher X turn "(v)" into "(v) * On(R1:Low < [X] <
  // R1:High)".
  if (switched) {
    const std::string type = eq.SwitchType.empty() ? "On" : eq.SwitchType[0];
    const std::string high = eq.HighThreshold.empty() ? "Local" : eq.HighThreshold[0];
    const std::string low = eq.LowThreshold.empty() ? "Local" : eq.LowThreshold[0];
    const std::string switcher = SymbolOf(s, eq.Switchers[0])->SymbolName;
    display.pop_back();
    if (type == "Band") {
      display += ") * On(" + E + ":" + (low == "Local" ? "Low" : low) + " < [" + switcher + "] < " + E + ":" +
                 (high == "Local" ? "High" : high) + ")";
      compact += " * Band";
    } else {
      const std::string shown = high == "Local" ? type : high;
      display += ") * " + type + "([" + switcher + "] > " + E + ":" + shown + ")";
      compact += " * " + type;
    }
  }

  // 6.-7. Stochasticity, trigger and else.
  const bool stochastic = eq.Role == EquationRole::ReactionStep && eq.Stochasticity;
  std::string factor;
  if (stochastic) {
    if (s.Options.Method != "Euler") throw DerivationError(MsgStochasticityNeedsEuler(E), true);
    factor = "*(1+randg/sqrt(" + FormatGeneral(s.Options.MaxStepSize) + "))";
  }
  // Events and biochemical switches both read a trigger and an else text. An empty else reads as
  // "()", which hasElse tests for.
  const bool triggered = event || eq.BiochemicalSwitch;
  std::string triggerDisplay, elseDisplay;
  if (triggered) {
    triggerDisplay = reader.Read(eq.NormalizedTrigger, Reading::Display);
    elseDisplay = reader.Read(eq.NormalizedElse, Reading::Display);
  }
  const bool hasElse = triggered && elseDisplay != "()";
  display += factor;
  if (hasElse) elseDisplay += factor;
  if (eq.BiochemicalSwitch) display = "(if " + triggerDisplay + " then " + display + " else " + elseDisplay + ")";

  // 8.-9. Index texts and their C translations.
  std::string rate = reader.Read(eq.NormalizedEquation, Reading::Index);
  // A switched rate is multiplied by the switch state parameter, the index reserved by the counter
  // update and stored as SwitchState. Example: c 4 and 2 locals give "* k[7]".
  if (switched) rate += " * k[" + std::to_string(c + localCount + 1) + "]";
  rate += factor;
  const std::string rateC = TranslateOrFail(rate, E);
  std::string trigger, triggerC, otherwise, otherwiseC;
  if (triggered) {
    trigger = reader.Read(eq.NormalizedTrigger, Reading::Index);
    triggerC = TranslateOrFail(trigger, E);
    otherwise = reader.Read(eq.NormalizedElse, Reading::Index);
    // An empty else is left empty: the event record stores no else and the alternative term
    // becomes "0".
    if (otherwise == "()") {
      otherwise.clear();
    } else {
      otherwise += factor;
      otherwiseC = TranslateOrFail(otherwise, E);
    }
  }
  const double delayNumber = NumberOrMarker(eq.DelayEquation);
  const double priorityNumber = NumberOrMarker(eq.PriorityEquation);
  const bool delayIsNumber = delayNumber >= 0;
  // A delay is a number when it parses to at least 0, and a priority when it is at least
  // kExpressionPriority. Otherwise both are kept as expressions.
  const bool priorityIsNumber = priorityNumber >= kExpressionPriority;
  std::string delayIndex, priorityIndex;
  // Read like the rate: a name that is no parameter is refused here, never
  // evaluated at run time (where an unknown name would be a random number).
  if (event && !delayIsNumber) TranslateOrFail(delayIndex = reader.Read(eq.NormalizedDelay, Reading::Index), E);
  if (event && !priorityIsNumber) TranslateOrFail(priorityIndex = reader.Read(eq.NormalizedPriority, Reading::Index), E);

  // 10. An algebraic equation binds its left-hand side.
  if (algebraic) {
    // The rule binds the shortcut's target, not the shortcut. Its SymbolID lets
    // MassBalanceEquationLines drop the variable's trivial "d[...]/dt = 0.0" line.
    TReactant* lhs = TargetOf(s, products[0]);
    lhs->AlgebraicRuleIndexText = rate;
    lhs->AlgebraicRuleCText = rateC;
    m.AlgebraicEquationLines.push_back("[" + products[0]->SymbolName + "] = " + StripOuter(display));
    m.Changes.AlgebraicRules.push_back({lhs->SymbolID, eq.Priority, rate, rateC});
  }

  // 11. Event lines and the event record.
  if (event) {
    const std::string delayShown = delayIsNumber ? FormatGeneral(delayNumber) : eq.DelayEquation;
    const std::string priorityShown = priorityIsNumber ? FormatGeneral(priorityNumber) : eq.PriorityEquation;
    TEventData data;
    // One event line per product, all sharing one TEventData whose Targets lists each product's
    // variable index in product order.
    for (TReactant* product : products) {
      std::string line = "[" + E + "]: [" + product->SymbolName + "] = " + " if " + triggerDisplay + " then " +
                         StripOuter(display);
      if (hasElse) line += " else " + elseDisplay;
      line += ", Delay = " + delayShown + ", Priority = " + priorityShown;
      // The three flags are shown only when Execute is not "Always"; the record stores
      // StateBeforeTime0 and the other two flags whatever Execute is.
      if (eq.Execute != "Always") {
        line += std::string(", State Befor Time 0 = ") + (eq.StateBeforeTime0 ? "True" : "False") +
                ", Use Values From Trigger Time = " + (eq.UseValuesFromTriggerTime ? "True" : "False") +
                ", Persistent = " + (eq.Persistent ? "True" : "False");
      }
      m.EventLines.push_back(line);
      data.Targets.push_back(VariableIndex(s, product));
    }
    data.Equation = rate;
    data.EquationC = rateC;
    data.Else = otherwise;
    data.ElseC = otherwiseC;
    data.Trigger = trigger;
    data.TriggerC = triggerC;
    data.Execute = eq.Execute;
    data.StateBeforeTime0 = eq.StateBeforeTime0;
    // A non-numeric priority is stored as the marker and a non-numeric delay as -1, with the text
    // and index forms kept beside them.
    data.Priority = priorityIsNumber ? priorityNumber : kNotANumberMarker;
    data.PriorityText = eq.PriorityEquation;
    data.PriorityIndex = priorityIndex;
    data.Delay = delayIsNumber ? delayNumber : -1;
    data.DelayText = eq.DelayEquation;
    data.DelayIndex = delayIndex;
    data.UseValuesFromTriggerTime = eq.UseValuesFromTriggerTime;
    data.Persistent = eq.Persistent;
    data.Reaction = n;
    data.GroupKey = eq.EventGroupKey;
    m.Changes.Events.push_back(std::move(data));
  }

  // 12.-13. Local parameters and the counter.
  for (int j = 1; j <= localCount; ++j) {
    const TKineticVariable& v = eq.LocalParameters[static_cast<size_t>(j - 1)];
    if (!StoreParameter(m, c + j, v, E + ":" + v.Name)) {
      m.MassBalanceEquations.clear();
      Fail(MsgLocalParameter(v.Name, E));
    }
  }
  // Example: c 4, two locals, switched gives a counter of 7, so the next step's parameters start
  // at k[8].
  s.Counter = c + localCount + (switched ? 1 : 0);

  // 14. The switch record.
  if (switched) {
    TSwitchData sw;
    sw.Type = eq.SwitchType.empty() ? "On" : eq.SwitchType[0];
    const std::string high = eq.HighThreshold.empty() ? "Local" : eq.HighThreshold[0];
    const std::string low = eq.LowThreshold.empty() ? "Local" : eq.LowThreshold[0];
    if (sw.Type == "Band") {
      sw.HighThreshold = GlobalIndex(high) ? GlobalIndex(high) : c + eq.LocalPosition("High");
      sw.LowThreshold = GlobalIndex(low) ? GlobalIndex(low) : c + eq.LocalPosition("Low");
    } else {
      sw.HighThreshold = GlobalIndex(high) ? GlobalIndex(high) : c + localCount;
      sw.LowThreshold = -1;
    }
    sw.SwitchState = c + localCount + 1;
    sw.Switcher = VariableIndex(s, SymbolOf(s, eq.Switchers[0]));
    m.Switches.push_back(sw);
  }

  // 15.-16. The model has equation symbols; term lists.
  m.HasEquationSymbols = true;
  // The lists take one entry per step. A step that is no biochemical switch always applies its
  // rate: condition "1", alternative "0".
  m.RateTerms.push_back(rate);
  m.RateTermsC.push_back(rateC);
  if (eq.BiochemicalSwitch) {
    m.SwitchConditions.push_back(trigger);
    m.SwitchConditionsC.push_back(triggerC);
    // Without an else the step simply stops while its condition is false.
    m.AlternativeTerms.push_back(otherwise.empty() ? "0" : otherwise);
    m.AlternativeTermsC.push_back(otherwiseC.empty() ? "0" : otherwiseC);
  } else {
    m.SwitchConditions.push_back("1");
    m.SwitchConditionsC.push_back("1");
    m.AlternativeTerms.push_back("0");
    m.AlternativeTermsC.push_back("0");
  }

  // Events change values through their records only, so they add no mass-balance terms.
  if (event) return;
  // 17. Products gain.
  for (TReactant* product : products) {
    TReactant* target = TargetOf(s, product);
    // Targets of type "Pool" take no terms.
    if (target->ReactantType == "Pool") continue;
    const int i = target->SymbolID;
    // A parameter or compartment whose equation is no longer "0.0" already has a rate rule from an
    // earlier step, so a second reaction step or standard law on it is refused.
    if ((eq.Role == EquationRole::ReactionStep || eq.Role == EquationRole::StandardLaw) && IsValueKind(target) &&
        m.MassBalanceEquations[static_cast<size_t>(i)] != "0.0")
      Fail(MsgSeveralRateRules(E, target->SymbolType == "Parameter" ? "parameter" : "compartment"));
    // The compact text (E, plus " * On" or " * Band" when switched) is what the view shows when
    // not expanded.
    AddTerm(m, i, '+', CheckedCoefficient(*product), display, compact, n, target->ConversionFactor);
  }
  // 18. Substrates lose.
  std::vector<TReactant*> substrates;
  // The connection check ensured no substrate key is kNoSymbol.
  for (SymbolKey k : eq.Substrates) substrates.push_back(SymbolOf(s, k));
  AddSubstrateLosses(s, substrates, products, display, compact, n);
}

}  // namespace zymo::derive

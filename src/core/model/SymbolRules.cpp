/*
 * Implements the rules on a single symbol. These cover its starting value by symbol type, checks
 * on names and values typed into the property sheet, display colours by kind or by equation role,
 * and a normalized token form of equation texts. In that form, local parameters, TIME and the
 * S/M/G placeholders always have one spelling. NormalizeEquationSymbol runs NormalizeEquation over
 * every text of an equation, then scans the results for global-parameter tokens. It must normalize
 * before it marks, because MarkGlobals only recognizes the upper-case "G" + letter spelling that
 * normalization produces.
 */
#include "model/SymbolRules.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <numbers>

#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "expr/SlotNames.h"
#include "model/ConfigurationDataset.h"
#include "model/Messages.h"

namespace zymo {
namespace {

// A property that is missing or not a number counts as 0.0, so a value of "unknown" adds nothing
// to the computed start values below.
double Number(const TReactant& r, const std::string& name) { return ParseFloat(r.LocalValue(name)).value_or(0.0); }

// Noise with a lower bound of zero is redrawn until it is not negative; a
// generator that can never reach zero would loop for ever, so give up after a
// bounded number of draws and report zero.
constexpr int kMaxNoiseDraws = 100000;

}  // namespace

// Dispatches on the SymbolType text; a type matched by no branch starts at "0.0".
std::string ValueAtTimeZero(const TReactant& r, TRandom& random) {
  const std::string& type = r.SymbolType;
  if (type == "Reactant") {
    // A reactant that carries a "Concentration" local starts from it; otherwise it starts from
    // "Amount". The text is returned as stored, not reformatted.
    return r.LocalPosition("Concentration") ? r.LocalValue("Concentration") : r.LocalValue("Amount");
  }
  if (type == "Parameter") return r.LocalValue("Value");
  if (type == "Compartment") return r.LocalValue("Size");
  // The first perturbation point is used verbatim; a signal with no points starts at "0.0".
  if (type == "Arbitrary Signal") return r.PerturbationPoints.empty() ? "0.0" : r.PerturbationPoints.front().Value;
  if (type == "Sine Wave") {
    // Phase is a multiple of pi. Example: Amplitude 2, Phase 0.5, Offset 1 gives 2*sin(pi/2)+1 =
    // 3. A negative result is clamped to 0.
    const double v = Number(r, "Amplitude") * std::sin(Number(r, "Phase") * std::numbers::pi) + Number(r, "Offset");
    return FormatGeneral(v < 0 ? 0.0 : v);
  }
  if (type == "Square Wave") {
    const double offset = Number(r, "Offset");
    // Any Inverse text other than exactly "False" starts at the offset alone. Example: Amplitude
    // 3, Offset 1 starts at 4 when not inverted and at 1 when inverted.
    return FormatGeneral(r.LocalValue("Inverse") != "False" ? offset : Number(r, "Amplitude") + offset);
  }
  if (type == "Ramp Signal") {
    const double v = Number(r, "Offset");
    return FormatGeneral(v < 0 ? 0.0 : v);
  }
  if (type == "Uniform Noise") {
    const double base = Number(r, "Base"), bound = Number(r, "Bound");
    for (int i = 0; i < kMaxNoiseDraws; ++i) {
      // One draw picks the sign and a second picks the magnitude, so v lies within base ± bound.
      // Example: base 1, bound 2, draws 0.7 then 0.75 give 0.75*2+1 = 2.5.
      const double s = random.Uniform() >= 0.5 ? 1.0 : -1.0;
      const double v = random.Uniform() * s * bound + base;
      if (v >= 0) return FormatGeneral(v);
    }
    return "0";
  }
  if (type == "Gaussian Noise") {
    // The "Variance" property is passed as the second argument of Normal.
    const double mean = Number(r, "Mean"), sd = Number(r, "Variance");
    for (int i = 0; i < kMaxNoiseDraws; ++i) {
      const double v = random.Normal(mean, sd);
      if (v >= 0) return FormatGeneral(v);
    }
    return "0";
  }
  return "0.0";
}

// Any byte of 0x80 or above passes, so each byte of a multi-byte UTF-8 letter is accepted on its
// own.
bool IsSymbolNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '.' || c == '/' ||
         static_cast<unsigned char>(c) >= 0x80;  // letters outside ASCII (UTF-8 bytes)
}

// The free-name check is skipped when the name is unchanged, so a symbol never collides with
// itself.
std::string ValidateSymbolName(const TReactionScheme& scheme, const TSymbol& symbol, const std::string& newName) {
  if (newName.empty()) throw UserError(MsgIncorrectValue("Symbol Name"));
  if (newName != symbol.SymbolName && !IsSymbolNameFree(scheme, newName)) throw UserError(MsgNameAlreadyUsed(newName));
  return newName;
}

std::string ValidatePropertyValue(const std::string& rowName, const std::string& text, bool allowMinus) {
  // These rows hold choices or names, not numbers, and are stored as typed.
  if (rowName == "Reactant Type" || rowName == "Compartment" || rowName == "Inverse" ||
      rowName == "Signal Generator")
    return text;
  // "unknown" is accepted for every numeric row except Coefficient.
  if (text == "unknown" && rowName != "Coefficient") return text;
  std::string typed = text;
  // A lower-case exponent is stored upper case, e.g. "1e-3" becomes "1E-3".
  for (char& c : typed)
    if (c == 'e') c = 'E';
  const auto value = ParseFloat(typed);
  // Phase may be negative even when the row does not allow minus values.
  const bool coefficient = rowName == "Coefficient", signedValue = allowMinus || rowName == "Phase";
  const std::string accepted = coefficient    ? "a number above 0"
                               : signedValue ? "a number, or \"unknown\""
                                             : "a number of 0 or more, or \"unknown\"";
  if (!value) throw UserError(MsgIncorrectValue(rowName, accepted));
  // A coefficient must be strictly positive and is stored reformatted by FormatGeneral. Other rows
  // keep the typed text, and zero passes for them.
  if (coefficient) {
    if (*value <= 0) throw UserError(MsgIncorrectValue(rowName, accepted));
    return FormatGeneral(*value);
  }
  if (*value < 0 && !signedValue) throw UserError(MsgIncorrectValue(rowName, accepted));
  return typed;
}

Rgb ReactantKindColour(const std::string& type) {
  if (type == "Parameter") return kParameterColour;
  if (type == "Compartment") return kCompartmentColour;
  if (IsSignalType(type)) return kSignalColour;
  return kReactantColour;
}

// Every role other than algebraic equation and event, including reaction steps, gets the default
// colour.
Rgb RoleColour(EquationRole role) {
  switch (role) {
    case EquationRole::AlgebraicEquation: return {255, 165, 0};
    case EquationRole::Event: return {184, 134, 251};
    default: return {166, 202, 240};
  }
}

// A shortcut shows its target's kind, so a shortcut to a parameter looks like a parameter.
Rgb SymbolColour(const TReactant& r) {
  if (const TShortcut* sc = AsShortcut(&r)) return ReactantKindColour(sc->TargetReactantSymbolType);
  return ReactantKindColour(r.SymbolType);
}

// Separator characters are copied unchanged; each run of other characters is one token, rewritten
// by the first rule that matches it.
std::string NormalizeEquation(const std::string& text, const TKineticVariableList& locals) {
  auto isSeparator = [](char c) {
    switch (c) {
      case ' ': case '(': case ')': case '*': case '+': case ',': case '-': case ';':
      case '/': case '<': case '=': case '>': case '^':
        return true;
      default:
        return false;
    }
  };
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (isSeparator(text[i])) {
      out += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && !isSeparator(text[j])) ++j;
    const std::string token = text.substr(i, j - i);
    i = j;
    int local = 0;
    // The local index is stored as one character (index + 1), so only the first 255 locals can be
    // encoded. The first local becomes "@" + char(1).
    for (size_t p = 0; p < locals.size() && p < 255; ++p)
      if (locals[p].Name == token) {
        local = static_cast<int>(p) + 1;
        break;
      }
    if (local > 0) {
      out += '@';
      out += static_cast<char>(local);
    } else if (EqualsNoCase(token, "TIME")) {
      // Matched case-insensitively, so "time" and "Time" also become "M@".
      out += "M@";
    } else if (token.size() == 2 && isLetter(token[1]) && (token[0] == 'S' || token[0] == 's' || token[0] == 'M' ||
                                                             token[0] == 'm' || token[0] == 'G' || token[0] == 'g')) {
      // Example: "sa" becomes "SA", while "s1" (digit second) falls through to the slot parser.
      out += ToUpperAscii(token);
    } else if (const auto slot = expr::ParseSlot(token)) {
      out += expr::SlotName(slot->Prefix, slot->Index);  // S[3] reads as SC
    } else {
      // Numbers, function names and global names are kept as typed.
      out += token;
    }
  }
  return out;
}

namespace {
// Marks the global parameters a normalized text refers to: whole tokens "G" +
// capital letter (so a name or keyword that merely contains "G" marks nothing).
void MarkGlobals(const std::string& normalized, std::array<bool, 26>& use) {
  auto isSeparator = [](char c) { return std::string_view(" ()*+,-/<=>^").find(c) != std::string_view::npos; };
  size_t i = 0;
  while (i < normalized.size()) {
    if (isSeparator(normalized[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    // The code character after "@" may have the value of a separator byte (the 32nd local is "@" +
    // ' '), so it is taken as part of the token unconditionally.
    if (normalized[i] == '@') j = i + 2;  // "@" + character code is one token
    while (j < normalized.size() && !isSeparator(normalized[j])) ++j;
    // Clamps the end when "@" is the last character of the text.
    j = std::min(j, normalized.size());
    if (j - i == 2 && normalized[i] == 'G' && normalized[i + 1] >= 'A' && normalized[i + 1] <= 'Z')
      use[static_cast<size_t>(normalized[i + 1] - 'A')] = true;
    i = j;
  }
}
// A threshold marks a global only when its whole text is "G" + capital, e.g. "GB" marks index 1.
void MarkThreshold(const std::string& text, std::array<bool, 26>& use) {
  if (text.size() == 2 && text[0] == 'G' && text[1] >= 'A' && text[1] <= 'Z') use[text[1] - 'A'] = true;
}
}  // namespace

void NormalizeEquationSymbol(TMathematicalEquation& eq) {
  eq.NormalizedEquation = NormalizeEquation(eq.MathematicalEquation, eq.LocalParameters);
  eq.NormalizedTrigger = NormalizeEquation(eq.TriggerEquation, eq.LocalParameters);
  eq.NormalizedElse = NormalizeEquation(eq.ElseEquation, eq.LocalParameters);
  // An empty delay or priority is normalized as "0".
  eq.NormalizedDelay = NormalizeEquation(eq.DelayEquation.empty() ? "0" : eq.DelayEquation, eq.LocalParameters);
  eq.NormalizedPriority =
      NormalizeEquation(eq.PriorityEquation.empty() ? "0" : eq.PriorityEquation, eq.LocalParameters);
  // Cleared first, so marks from an earlier version of the texts do not survive.
  eq.GlobalUse.fill(false);
  MarkGlobals(eq.NormalizedEquation, eq.GlobalUse);
  MarkGlobals(eq.NormalizedTrigger, eq.GlobalUse);
  MarkGlobals(eq.NormalizedElse, eq.GlobalUse);
  for (const std::string& t : eq.HighThreshold) MarkThreshold(t, eq.GlobalUse);
  for (const std::string& t : eq.LowThreshold) MarkThreshold(t, eq.GlobalUse);
  eq.GlobalUseCount = 0;
  for (bool b : eq.GlobalUse) eq.GlobalUseCount += b ? 1 : 0;
}

}  // namespace zymo

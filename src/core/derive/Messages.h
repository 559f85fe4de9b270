/*
 * Builds the derivation's error texts, each made of lines started by CR LF and ended by tabs. Most
 * join kDerivationError, a line naming the step, details and kCheckScheme. The shortcut-target,
 * compartment, value-product, stochasticity and rate-rule messages leave out the header, the
 * closing line or both.
 */
#pragma once
// Messages of the derivation.
#include <string>

namespace zymo {

inline const char* const kDerivationError = "\r\nDerivation error.\t\r\n";
inline const char* const kCheckScheme = "\r\nPlease check your reaction scheme.\t";

inline std::string MsgShortcutWithoutTarget(const std::string& name) {
  return "\r\nDerivation error !!\t\r\nThe shortcut symbol [" + name +
         "] cannot find the target reactant symbol.\t\r\nPlease check your reaction scheme.\t";
}
inline std::string MsgReactantWithoutCompartment(const std::string& name) {
  return "\r\nThe compartment symbols have been placed, however, the property of comartment of reactant [" + name +
         "] does not set.\t";
}
inline const char* const kMsgCompartmentsWithStandardSteps =
    "\r\nThe compartment symbols and the standard reaction step symbols cannot be used simultaneously.\t";

inline std::string MsgConnectionError(const std::string& step) {
  // The parentheses make the right operand a std::string, so const char* + std::string compiles;
  // two literals could not be added.
  return kDerivationError + ("Connection error in [" + step + "].\t") + kCheckScheme;
}
// Shortcut problems of substrates or products; `side` is "substrate" or "product".
inline std::string MsgShortcutAndTarget(const std::string& step, const std::string& side) {
  return kDerivationError + ("Connection error in [" + step + "].\t") +
         "\r\nBoth the shortcut symbols and the corresponding target reactant symbol are connected the same as " + side +
         ".\t\r\nThe stoichiometric coefficient must be used for representing this reaction step.\t" + kCheckScheme;
}
inline std::string MsgSameShortcuts(const std::string& step, const std::string& side) {
  return kDerivationError + ("Connection error in [" + step + "].\t") +
         "\r\nA number of same shortcut symbols are connected as " + side +
         ".\t\r\nThe stoichiometric coefficient must be used for representing this reaction step.\t" + kCheckScheme;
}
inline std::string MsgRateConstant(const std::string& step) {
  return kDerivationError + ("The rate constant of [" + step + "] in an incorrect value.\t") + kCheckScheme;
}
// `at`: where the text could not be read (as derived: names are already in
// their index forms); empty: the text ends too early.
inline std::string MsgSyntaxError(const std::string& step, const std::string& at) {
  // An empty position means the text ended early; otherwise the position is quoted in its index
  // form.
  const std::string where = at.empty() ? "The text ends before the expression is complete."
                                       : "The text cannot be read from \"" + at + "\" on.";
  return kDerivationError + ("Syntax error in [" + step + "].\t") + "\r\n" + where + "\t" + kCheckScheme;
}
inline std::string MsgAlgebraicModifier(const std::string& step, const std::string& product) {
  return kDerivationError + ("Connection error in [" + step + "] or [" + product + "].\t") +
         "\r\nThe reactant symbol [" + product + "] is the left-hand side of [" + step + "].\t" +
         "\r\nHowever, it is also connected to [" + step + "] as the right-hand side (modifier).\t" + kCheckScheme;
}
inline std::string MsgAlgebraicOtherReaction(const std::string& step, const std::string& product,
                                             const std::string& other) {
  return kDerivationError + ("Connection error in [" + step + "] or [" + other + "].\t") +
         "\r\nThe reactant symbol [" + product + "] is the left-hand side of [" + step + "].\t" +
         "\r\nHowever, it is also connected to [" + other + "] as the product.\t" + kCheckScheme;
}
// This message has no closing kCheckScheme line, like the rate-rule message below.
inline std::string MsgOneValueProduct(const std::string& step) {
  return kDerivationError + ("Connection error in [" + step + "].\t") +
         "\r\nThe symbol which can be connected as a value of parameter is one.\t";
}
inline std::string MsgStochasticityNeedsEuler(const std::string& step) {
  return "\r\nThe euler method must be used for the stochasticity of the reaction step [" + step + "].\t";
}
inline std::string MsgLocalParameter(const std::string& parameter, const std::string& step) {
  return kDerivationError + ("'" + parameter + "' in [" + step + "] is an incorrect value.\t") + kCheckScheme;
}
inline std::string MsgCoefficient(const std::string& symbol, const std::string& text) {
  return kDerivationError + ("The coefficient of [" + symbol + "] is an incorrect value: '" + text + "'.\t") +
         "\r\nA coefficient must be a number greater than 0.\t" + kCheckScheme;
}
inline std::string MsgSeveralRateRules(const std::string& step, const std::string& kind) {
  return kDerivationError + ("Connection error in [" + step + "].\t") + "\r\nThe several rate rules are connected to the same " +
         kind + " symbol.\t";
}

// An index form in an equation text that the model has no entry for.
inline std::string MsgIndexOutOfRange(const std::string& step, const std::string& reference, const std::string& range) {
  // range describes the entries the model has, in words supplied by the caller.
  return kDerivationError + ("[" + step + "] refers to " + reference + ", which this model does not have (" + range +
                             ").\t") + kCheckScheme;
}

}  // namespace zymo

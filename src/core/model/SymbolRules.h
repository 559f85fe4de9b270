#pragma once
// Rules on single symbols: value at time zero, property validation, kind colours
// and the normalized token form of equation texts.
#include <string>

#include "base/Random.h"
#include "model/ReactionScheme.h"

namespace zymo {

// The symbol's value at time 0 as text (shortest decimal form for computed values).
std::string ValueAtTimeZero(const TReactant& symbol, TRandom& random);

// Property-sheet validation. Each returns the text to store or throws UserError
// with the message of the refused value.
std::string ValidateSymbolName(const TReactionScheme& scheme, const TSymbol& symbol, const std::string& newName);
std::string ValidatePropertyValue(const std::string& rowName, const std::string& text, bool allowMinus);
// The key filter of the name row: letters, digits, blank, "_" and ( ) * + , - . /
bool IsSymbolNameCharacter(char c);

// Colours by kind.
inline constexpr Rgb kReactantColour{0, 128, 128};
inline constexpr Rgb kParameterColour{0, 64, 128};
inline constexpr Rgb kCompartmentColour{255, 215, 0};
inline constexpr Rgb kSignalColour{0, 206, 209};
inline constexpr Rgb kMassActionColour{128, 0, 0};
inline constexpr Rgb kStandardLibraryColour{128, 128, 128};
inline constexpr Rgb kReactionStepLibraryColour{51, 153, 255};
inline constexpr Rgb kAlgebraicLibraryColour{255, 69, 0};
inline constexpr Rgb kEventLibraryColour{106, 90, 205};
inline constexpr Rgb kShortcutLabelColour{255, 0, 0};
inline constexpr Rgb kHighlightedShortcutColour{192, 220, 192};
inline constexpr Rgb kUnknownColour{255, 255, 255};
inline constexpr Rgb kInhibitorColour{0, 78, 152};
inline constexpr Rgb kActivatorColour{128, 0, 0};

// Colour of a reactant-like kind; a shortcut passes its target kind ("" = reactant).
Rgb ReactantKindColour(const std::string& symbolType);
// Colour of an equation symbol found in no library, by role.
Rgb RoleColour(EquationRole role);
// The colour a reactant-like symbol shows (a shortcut after its target kind).
Rgb SymbolColour(const TReactant& symbol);

// Rewrites an equation text into the normalized token form: local parameter j
// becomes "@" + char(j), TIME becomes "M@", S?/M?/G? placeholders upper case.
std::string NormalizeEquation(const std::string& text, const TKineticVariableList& locals);
// Normalizes every text of the equation symbol and marks its global-parameter use.
void NormalizeEquationSymbol(TMathematicalEquation& eq);

}  // namespace zymo

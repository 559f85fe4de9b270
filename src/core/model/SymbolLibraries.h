#pragma once
// The standard-symbols document and the three user libraries as read at start-up:
// templates for new symbols and the stored definitions that documents are
// compared against.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/Symbols.h"

namespace zymo {

// What a library entry's element holds, for the definition comparison.
struct TDefinitionEntry {
  std::optional<int> NumberOfSubstrates;
  std::optional<int> NumberOfModifiers;
  std::optional<int> NumberOfLocalKineticVariables;  // older element name only
  std::optional<std::string> MathematicalEquation;
  std::optional<std::string> TriggerEquation;
  std::optional<std::string> ElseEquation;
  std::optional<std::string> DelayEquation;
  std::optional<std::string> PriorityEquation;
  bool HasTrigger = false;
  std::string Execute;  // of TriggerEquation
  bool StateBeforeTime0 = false;
  bool UseValuesFromTriggerTime = false;
  bool Persistent = false;
};

struct TLibraryEntry {
  std::variant<ReactantSymbol, ReactionSymbol> Template;
  TDefinitionEntry Definition;
  const std::string& SymbolType() const;
};

struct TSymbolLibrary {
  std::string LayerName;
  std::vector<TLibraryEntry> Entries;
  // The first entry of that type, or nullptr.
  const TLibraryEntry* Find(const std::string& symbolType) const;
};

struct TSymbolLibraries {
  TSymbolLibrary Standard;
  TSymbolLibrary ReactionSteps;
  TSymbolLibrary AlgebraicEquations;
  TSymbolLibrary Events;
};

// The colour and role an equation symbol type takes from the standard symbols and
// the three libraries (looked up in that order, the last match winning).
struct TLibraryMatch {
  Rgb Colour;
  EquationRole Role;
};
std::optional<TLibraryMatch> MatchLibraries(const TSymbolLibraries& libraries, const std::string& symbolType);

// Reads a library or standard-symbols document; throws xml::FormatError.
TSymbolLibrary ReadSymbolLibrary(const std::string& bytes);

// Whether an equation symbol read from a document agrees with a library entry.
bool DefinitionMatches(const TDefinitionEntry& entry, const TMathematicalEquation& symbol);

}  // namespace zymo

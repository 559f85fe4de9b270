#pragma once
// Defining library symbols: the three definition kinds (reaction step,
// algebraic equation, event), their checks in order with their messages, the
// library entry each writes, and storing or deleting entries in a library
// document (kept sorted by type).
#include <optional>
#include <string>
#include <vector>

#include "model/SymbolLibraries.h"

namespace zymo {

enum class LibraryKind : uint8_t { ReactionStep, AlgebraicEquation, Event };
enum class DefineMode : uint8_t { New, Modify, AddFromSymbol };

struct TLibraryDefinition {
  LibraryKind Kind = LibraryKind::ReactionStep;
  std::string Name, DefaultName;
  int Substrates = 0, Modifiers = 0, Parameters = 0;
  std::string Equation;
  bool Stochasticity = false;        // reaction steps
  bool Switch = false;               // reaction steps: a biochemical switch
  std::string Trigger, Else;         // switch (reaction steps) or event
  int Priority = 0;                  // algebraic equations
  std::string Execute = "State Transition";  // events
  bool StateBeforeTime0 = false, UseValuesFromTriggerTime = true, Persistent = true;
  std::string Delay = "0", PriorityText = "0";  // events
  // The legacy switching setting of an older reaction step entry (modify
  // mode): "On", "Off" or "Band" with its thresholds ("Local" or GA..GZ).
  std::string LegacySwitch, LegacyHigh = "Local", LegacyLow = "Local";
};

// The fields a failure focuses.
enum class DefinitionField : uint8_t { Name, DefaultName, Equation, Trigger, Else, Delay, Priority, Substrates, Modifiers, Parameters };

struct TDefinitionError {
  std::string Message;
  DefinitionField Field = DefinitionField::Equation;
};

// The checks of the definition dialog in order; `libraries` for the name
// clashes (new and add-from-symbol modes). On success `names` holds the
// kinetic-parameter names in order of first occurrence.
std::optional<TDefinitionError> ValidateDefinition(const TLibraryDefinition& d, DefineMode mode,
                                                   const TSymbolLibraries& libraries, std::vector<std::string>& names);

// The symbol size of a new entry from its slot counts.
int DefinitionSymbolSize(LibraryKind kind, int substrates, int modifiers);

// The SymbolData element of the entry (the library's own notation).
std::string LibraryEntryXml(const TLibraryDefinition& d, const std::vector<std::string>& names);

// Writes `entryXml` into the library document at `path` (created with the
// library's layer name when missing), in place of the entry of type
// `replaces` when given, then sorts the entries by type and saves atomically.
// Gives the document's bytes. Throws on a file or format error.
std::string StoreLibraryEntry(const std::string& path, LibraryKind kind, const std::string& entryXml,
                              const std::string& replaces = "");
// Removes the entry of that type and saves; gives the document's bytes.
std::string DeleteLibraryEntry(const std::string& path, LibraryKind kind, const std::string& symbolType);

const char* LibraryLayerName(LibraryKind kind);  // "Reaction Step Library", ...

// The definition of a library entry (modify mode).
TLibraryDefinition DefinitionOfEntry(LibraryKind kind, const TMathematicalEquation& entry);
// The definition prefilled from a placed symbol (add-from-symbol mode): its
// type as the name, the type's first 3 characters as the default name, its
// slot and parameter counts, texts and settings; switcher slots wrap the
// equation with the switch factor.
TLibraryDefinition DefinitionOfSymbol(LibraryKind kind, const TMathematicalEquation& symbol);
// The library a role's symbols belong to.
LibraryKind LibraryKindOf(EquationRole role);

}  // namespace zymo

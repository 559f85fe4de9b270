#pragma once
// Reading and writing one symbol as a SymbolData element.
#include <pugixml.hpp>

#include <string>
#include <unordered_map>
#include <vector>

#include "model/SymbolLibraries.h"
#include "model/Symbols.h"

namespace zymo {

// Connection references of a reaction symbol as written (SymbolID values),
// turned into keys once every reactant-like symbol of the layer is read.
struct PendingReferences {
  std::vector<int> Substrates;
  std::vector<int> Modifiers;
  std::vector<int> Switchers;
  std::vector<int> Products;
};

struct SymbolReadOptions {
  const TSymbolLibraries* Libraries = nullptr;  // role and colour of equation symbols
  bool OldOperands = false;                     // the operand upgrade of old-notation imports
};

ReactantSymbol ReadReactantSymbol(pugi::xml_node symbolData);
ReactionSymbol ReadReactionSymbol(pugi::xml_node symbolData, const SymbolReadOptions& options,
                                  PendingReferences& references);

// Identifier and name of each symbol written in the same set; symbols missing
// from it are written as SymbolID "0" without a name.
struct WrittenSymbol {
  int Id = 0;
  std::string Name;
};
using WrittenSymbols = std::unordered_map<SymbolKey, WrittenSymbol>;

void WriteReactantSymbol(pugi::xml_node parent, const TReactant& symbol, int id, bool writeCompartment);
void WriteReactionSymbol(pugi::xml_node parent, const TReaction& symbol, int id, const WrittenSymbols& written);

// Applies the legacy renames of local parameters ("Reaction Order" -> "Coefficient").
void UpgradeLocalParameters(TKineticVariableList& locals);
// The operand upgrade of old-notation documents (V1.. -> parameter names for a
// standard law, S1/M1/G1 .. -> SA/MA/GA ..).
std::string UpgradeOldOperands(const std::string& equation, const TKineticVariableList& locals, bool standardLaw);

}  // namespace zymo

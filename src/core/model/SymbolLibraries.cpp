/*
 * Reads a library or standard-symbols document into a TSymbolLibrary and answers the questions
 * later asked of the libraries. ReadSymbolLibrary turns each SymbolData element into a template
 * symbol and a TDefinitionEntry that records only the definition elements present.
 * DefinitionMatches compares just those present fields against an equation symbol read from a
 * document. MatchLibraries gives a type the colour and role of the last of the four libraries that
 * holds it.
 */
#include "model/SymbolLibraries.h"

#include "model/DocumentXml.h"
#include "model/SymbolRules.h"
#include "model/SymbolXml.h"

namespace zymo {
namespace {

using namespace xml;

// An absent element gives nullopt, which makes DefinitionMatches skip that field rather than
// compare it.
std::optional<std::string> OptionalText(pugi::xml_node node, const char* name) {
  pugi::xml_node child = node.child(name);
  if (!child) return std::nullopt;
  return ElementText(child);
}

// The count is read from the list element only when that list exists; an absent list leaves the
// count unchecked.
std::optional<int> OptionalCount(pugi::xml_node node, const char* list, const char* count) {
  pugi::xml_node child = node.child(list);
  if (!child) return std::nullopt;
  return RequiredInt(child, count);
}

TDefinitionEntry ReadDefinition(pugi::xml_node node) {
  TDefinitionEntry d;
  d.NumberOfSubstrates = OptionalCount(node, "ListOfSubstrates", "NumberOfSubstrates");
  d.NumberOfModifiers = OptionalCount(node, "ListOfModifiers", "NumberOfModifiers");
  d.NumberOfLocalKineticVariables = OptionalCount(node, "ListOfLocalKineticVariables", "NumberOfLocalKineticVariables");
  d.MathematicalEquation = OptionalText(node, "MathematicalEquation");
  d.TriggerEquation = OptionalText(node, "TriggerEquation");
  d.ElseEquation = OptionalText(node, "ElseEquation");
  d.DelayEquation = OptionalText(node, "DelayEquation");
  d.PriorityEquation = OptionalText(node, "PriorityEquation");
  // The trigger element was already read as text above; here its Execute and flag children are
  // read, and they are compared only for symbols in the Event role.
  if (pugi::xml_node trigger = node.child("TriggerEquation")) {
    d.HasTrigger = true;
    d.Execute = Text(trigger, "Execute");
    d.StateBeforeTime0 = BoolOr(trigger, "StateBeforeTime0", false);
    d.UseValuesFromTriggerTime = BoolOr(trigger, "UseValuesFromTriggerTime", false);
    d.Persistent = BoolOr(trigger, "Persistent", false);
  }
  return d;
}

}  // namespace

// Both alternatives of Template are themselves visited as variants, so two visits reach the
// SymbolType. The reference points into the stored template and lives as long as the entry.
const std::string& TLibraryEntry::SymbolType() const {
  return std::visit(
      [](const auto& s) -> const std::string& { return std::visit([](const auto& x) -> const std::string& { return x.SymbolType; }, s); },
      Template);
}

// Linear search in entry order, so a later entry with the same type is never found.
const TLibraryEntry* TSymbolLibrary::Find(const std::string& symbolType) const {
  for (const TLibraryEntry& e : Entries)
    if (e.SymbolType() == symbolType) return &e;
  return nullptr;
}

TSymbolLibrary ReadSymbolLibrary(const std::string& bytes) {
  pugi::xml_document doc;
  Parse(doc, bytes);
  TSymbolLibrary library;
  pugi::xml_node root = Root(doc);
  // The layer list is looked up without regard to case; documents without it are read with the
  // network element names instead. Only the first layer element is read.
  pugi::xml_node layers = ChildNoCase(root, "ListOfLayers");
  const char* layerName = "LayerData";
  const char* captionName = "LayerName";
  if (!layers) {
    layers = ChildNoCase(root, "ListOfNetworks");
    layerName = "NetworkData";
    captionName = "NetworkName";
  }
  pugi::xml_node layer = layers.child(layerName);
  library.LayerName = Text(layer, captionName);
  for (pugi::xml_node node : layer.children("SymbolData")) {
    TLibraryEntry entry;
    const std::string type = Text(node, "SymbolType");
    // The type decides whether the element is read as a reactant or a reaction template; the
    // references collected while reading a reaction are dropped with `refs`.
    if (IsReactantLikeType(type)) {
      entry.Template = ReadReactantSymbol(node);
    } else {
      PendingReferences refs;
      entry.Template = ReadReactionSymbol(node, SymbolReadOptions{}, refs);
    }
    entry.Definition = ReadDefinition(node);
    library.Entries.push_back(std::move(entry));
  }
  return library;
}

// Each optional field constrains the match only when the entry has it. For example, an entry with
// NumberOfSubstrates 2 rejects a symbol with 3 substrates, while an entry without that element
// accepts any count.
bool DefinitionMatches(const TDefinitionEntry& d, const TMathematicalEquation& s) {
  if (d.NumberOfSubstrates && *d.NumberOfSubstrates != static_cast<int>(s.Substrates.size())) return false;
  if (d.NumberOfModifiers && *d.NumberOfModifiers != static_cast<int>(s.Modifiers.size())) return false;
  if (d.NumberOfLocalKineticVariables &&
      *d.NumberOfLocalKineticVariables != static_cast<int>(s.LocalParameters.size()))
    return false;
  if (d.MathematicalEquation && *d.MathematicalEquation != s.MathematicalEquation) return false;
  if (d.TriggerEquation && *d.TriggerEquation != s.TriggerEquation) return false;
  if (d.ElseEquation && *d.ElseEquation != s.ElseEquation) return false;
  if (d.DelayEquation && *d.DelayEquation != s.DelayEquation) return false;
  if (d.PriorityEquation && *d.PriorityEquation != s.PriorityEquation) return false;
  if (s.Role == EquationRole::Event && d.HasTrigger) {
    // The library's Execute is normalised before comparing: "State Transition Only" compares equal
    // to "State Transition", and an empty value to "Always".
    const std::string entryExecute = d.Execute == "State Transition Only" ? "State Transition"
                                     : d.Execute.empty()                   ? "Always"
                                                                           : d.Execute;
    if (entryExecute != s.Execute) return false;
    if (d.StateBeforeTime0 != s.StateBeforeTime0 || d.UseValuesFromTriggerTime != s.UseValuesFromTriggerTime ||
        d.Persistent != s.Persistent)
      return false;
  }
  return true;
}

std::optional<TLibraryMatch> MatchLibraries(const TSymbolLibraries& libraries, const std::string& symbolType) {
  const std::pair<const TSymbolLibrary*, TLibraryMatch> lookups[] = {
      {&libraries.Standard, {kStandardLibraryColour, EquationRole::StandardLaw}},
      {&libraries.ReactionSteps, {kReactionStepLibraryColour, EquationRole::ReactionStep}},
      {&libraries.AlgebraicEquations, {kAlgebraicLibraryColour, EquationRole::AlgebraicEquation}},
      {&libraries.Events, {kEventLibraryColour, EquationRole::Event}},
  };
  // Every library is tried in order and a later hit overwrites an earlier one. A type found in
  // both Standard and Events therefore takes the event colour and role. The result is nullopt when
  // no library has the type.
  std::optional<TLibraryMatch> match;
  for (const auto& [library, found] : lookups)
    if (library->Find(symbolType)) match = found;
  return match;
}

}  // namespace zymo

/*
 * Validates user-written library definitions of reaction steps, algebraic equations and events,
 * and writes them as SymbolData entries into library XML files. ValidateDefinition runs the name
 * checks (except in Modify mode) and then one kind-specific checker. Each checker parses its texts
 * in check mode into a shared record of parameter names and substrate and modifier slots, then
 * compares that record with the declared counts. On success the collected names go to
 * LibraryEntryXml, whose single-element XML StoreLibraryEntry splices into the file's layer.
 * DefinitionOfEntry and DefinitionOfSymbol go the other way, turning a stored equation back into
 * an editable definition.
 */
#include "model/LibraryDefinitions.h"

#include <algorithm>
#include <sstream>

#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "expr/ExpressionCheck.h"
#include "expr/SlotNames.h"
#include "model/DocumentXml.h"

namespace zymo {
namespace {

using Error = std::optional<TDefinitionError>;

// Wraps a message and the field to focus into the optional error every checker returns; an empty
// optional means the check passed.
Error Fail(std::string message, DefinitionField field) { return TDefinitionError{std::move(message), field}; }

// The check mode over one text, adding to the record of the definition.
bool Parses(const std::string& text, expr::CheckRecord& record) {
  // An empty text counts as a parse failure, so every text passed here is required; Event skips
  // the call for an empty Else. The generator is seeded with 1, so each check starts from the same
  // state.
  if (text.empty()) return false;
  TRandom random(1);
  const expr::CheckResult r = expr::Check(text, random);
  if (!r.SyntaxOk) return false;
  // Names merge in first-seen order without repeats, so a parameter used in both the Trigger and
  // the Else counts once against the declared parameter count.
  for (const std::string& n : r.Record.Names)
    if (std::find(record.Names.begin(), record.Names.end(), n) == record.Names.end()) record.Names.push_back(n);
  record.Substrates.Add(r.Record.Substrates);
  record.Modifiers.Add(r.Record.Modifiers);
  return true;
}

// Case-sensitive substring search. Callers pass the operator words either bare or with a blank on
// each side, and the spaced form matches only where those blanks surround the word.
bool ContainsAny(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// Gives the word used in error messages and in the Type attribute; any kind other than the two
// named falls back to Reaction Step.
const char* KindWord(LibraryKind k) {
  switch (k) {
    case LibraryKind::AlgebraicEquation: return "Algebraic Equation";
    case LibraryKind::Event: return "Event";
    default: return "Reaction Step";
  }
}

// Checks run in a fixed order and stop at the first failure: empty name, a clash with the standard
// symbols, a clash with any of the three user libraries, then an empty default name.
Error NameChecks(const TLibraryDefinition& d, const TSymbolLibraries& libraries) {
  const std::string what = KindWord(d.Kind);
  if (d.Name.empty())
    return Fail("\r\n" + what + " Name does not input.\t\r\nPlease input the " + what + " Name.\t", DefinitionField::Name);
  const std::string other = "\t\r\nPlease input other " + what + " Name.\t";
  const std::string head = "\r\n" + what + " Name [" + d.Name + "]";
  if (libraries.Standard.Find(d.Name))
    return Fail(head + (d.Kind == LibraryKind::AlgebraicEquation ? " has existed in the Standard Symbols." : " exists in the Standard Symbols.") + other,
                DefinitionField::Name);
  const std::pair<const TSymbolLibrary*, const char*> libs[] = {{&libraries.ReactionSteps, "Reaction Step Library"},
                                                                {&libraries.AlgebraicEquations, "Algebraic Equation Library"},
                                                                {&libraries.Events, "Event Library"}};
  for (const auto& [library, name] : libs)
    if (library->Find(d.Name)) return Fail(head + " has already defined in the " + name + "." + other, DefinitionField::Name);
  if (d.DefaultName.empty())
    return Fail("\r\nDefault Symbol Name has not been input.\t\r\nPlease input Default Symbol Name.\t", DefinitionField::DefaultName);
  return std::nullopt;
}

// Any parameter named On, Off, High or Low is rejected, ignoring case, so "high" fails too. These
// are the threshold parameter names LibraryEntryXml adds for legacy switches.
Error ReservedNames(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    for (const char* word : {"On", "Off", "High", "Low"})
      if (EqualsNoCase(n, word))
        return Fail(std::string("\r\nThe kinetic parameter named ") + word +
                        " is a reserved word.\t\r\nPlease check Mathematical Equation.\t",
                    DefinitionField::Equation);
  return std::nullopt;
}

std::string Slot(char prefix, int i) { return expr::SlotName(prefix, static_cast<size_t>(i)); }

// Every slot the definition declares or the text uses.
int SlotsToCheck(int declared, const expr::SlotUse& used) {
  // The loop bound covers the letter slots, the declared count and every slot the text marked.
  // This way a slot used beyond the declared count is still reached and reported.
  return std::max({static_cast<int>(expr::kLetterSlots), declared, static_cast<int>(used.size())});
}

// Reaction-step order: equation parse, operator words, reserved names, the switch texts, then
// substrate slots, modifier slots, the parameter count and the legacy band thresholds.
Error ReactionStep(const TLibraryDefinition& d, expr::CheckRecord& r) {
  const char* check = "\t\r\nPlease check Mathematical Equation.\t";
  if (!Parses(d.Equation, r)) return Fail(std::string("\r\nMathematical Equation parse error.") + check, DefinitionField::Equation);
  if (ContainsAny(d.Equation, {"AND", "OR", "NOT", "XOR"}))
    return Fail(std::string("\r\nThe logical operator cannot be used in the Mathematical Equation.") + check, DefinitionField::Equation);
  if (auto e = ReservedNames(r.Names)) return e;
  // A switch needs a Trigger and an Else, each non-empty and at most 256 characters, before either
  // is parsed. Their names and slots join the record, so the checks below cover all three texts.
  if (d.Switch) {
    if (d.Trigger.empty()) return Fail("\r\nTrigger Equation parse error.\t\r\nPlease check Trigger Equation.\t", DefinitionField::Trigger);
    if (d.Trigger.size() > 256)
      return Fail("\r\nThe length of Trigger Equation must be less than equal 256.\t\r\nPlease check Trigger Equation.\t",
                  DefinitionField::Trigger);
    if (d.Else.empty()) return Fail("\r\nElse parse error.\t\r\nPlease check Else.\t", DefinitionField::Else);
    if (d.Else.size() > 256)
      return Fail("\r\nThe length of Else Equation must be less than equal 256.\t\r\nPlease check Else Equation.\t", DefinitionField::Else);
    if (ContainsAny(d.Else, {" AND ", " OR ", " NOT ", " XOR "}))
      return Fail("\r\nThe logical operator cannot be used in the Else.\t\r\nPlease check Else.\t", DefinitionField::Else);
    if (!Parses(d.Trigger, r)) return Fail("\r\nTrigger Equation parse error.\t\r\nPlease check Trigger Equation.\t", DefinitionField::Trigger);
    if (!Parses(d.Else, r)) return Fail("\r\nElse Equation parse error.\t\r\nPlease check Else Equation.\t", DefinitionField::Else);
  }
  const std::string with = d.Switch ? "Please check Mathematical Equation, Trigger Equation, Else and Number of "
                                    : "Please check Mathematical Equation and Number of ";
  // A slot below the declared count must be used, and a slot at or above it must not. Example:
  // with 2 substrates declared and a text using S0 and S2, the loop fails at i=1 because S1 is
  // missing.
  for (int i = 0; i < SlotsToCheck(d.Substrates, r.Substrates); ++i) {
    const bool used = r.Substrates[static_cast<size_t>(i)];
    if (i < d.Substrates && !used)
      return Fail("\r\nMathematical Equation parse error !\t\r\nSubstrate '" + Slot('S', i) + "' does not exist in Mathematical Equation.\t\r\n" +
                      with + "Substrates.\t",
                  DefinitionField::Substrates);
    if (i >= d.Substrates && used)
      return Fail("\r\nMathematical Equation parse error !\t\r\nSubstrate name '" + Slot('S', i) + "' cannot be used.\t\r\n" + with +
                      "Substrates.\t",
                  DefinitionField::Substrates);
  }
  for (int i = 0; i < SlotsToCheck(d.Modifiers, r.Modifiers); ++i) {
    const bool used = r.Modifiers[static_cast<size_t>(i)];
    if (i < d.Modifiers && !used)
      return Fail("\r\nMathematical Equation parse error.\t\r\nModifier " + Slot('M', i) + " does not exist in Mathematical Equation.\t\r\n" +
                      with + "Modifiers.\t",
                  DefinitionField::Modifiers);
    if (i >= d.Modifiers && used)
      return Fail("\r\nMathematical Equation parse error.\t\r\nModifier name " + Slot('M', i) + " cannot be used.\t\r\n" + with + "Modifiers.\t",
                  DefinitionField::Modifiers);
  }
  // Every distinct name found counts as a kinetic parameter, so the declared number must equal it
  // exactly.
  if (static_cast<int>(r.Names.size()) != d.Parameters)
    return Fail("\r\nMathematical Equation parse error.\t\r\n" + with + "Kinetic Parameters.\t", DefinitionField::Parameters);
  // A legacy band switch with two non-local thresholds must use two different variables; a Local
  // on either side skips this check.
  if (d.LegacySwitch == "Band" && d.LegacyHigh != "Local" && d.LegacyLow != "Local" && d.LegacyHigh == d.LegacyLow)
    return Fail("\r\nThe high threshold variable must be different from the low threshold variable.\t\r\nPlease check threshold variable.\t",
                DefinitionField::Equation);
  return std::nullopt;
}

// Modifier slot check shared by the algebraic and event checkers. The caller supplies the message
// head, the texts named and the check phrase, so only the wording differs between kinds.
Error Modifiers(const TLibraryDefinition& d, const expr::CheckRecord& r, const std::string& head, const std::string& inText,
                const std::string& check) {
  for (int i = 0; i < SlotsToCheck(d.Modifiers, r.Modifiers); ++i) {
    const bool used = r.Modifiers[static_cast<size_t>(i)];
    if (i < d.Modifiers && !used)
      return Fail(head + "Modifier " + Slot('M', i) + " does not exist in " + inText + ".\t\r\n" + check + "Number of Modifiers.\t",
                  DefinitionField::Modifiers);
    if (i >= d.Modifiers && used)
      return Fail(head + "Modifier name " + Slot('M', i) + " cannot be used.\t\r\n" + check + "Number of Modifiers.\t", DefinitionField::Modifiers);
  }
  return std::nullopt;
}

// Algebraic equations allow no substrate slot at all; any S slot in the text fails before the
// modifier and parameter checks run.
Error Algebraic(const TLibraryDefinition& d, expr::CheckRecord& r) {
  if (!Parses(d.Equation, r))
    return Fail("\r\nMathematical Equation parse error.\t\r\nPlease check Mathematical Equation.\t", DefinitionField::Equation);
  if (ContainsAny(d.Equation, {" AND ", " OR ", " NOT ", " XOR "}))
    return Fail("\r\nThe logical operator cannot be used in the Mathematical Equation.\t\r\nPlease check Mathematical Equation.\t",
                DefinitionField::Equation);
  if (auto e = ReservedNames(r.Names)) return e;
  for (int i = 0; i < static_cast<int>(r.Substrates.size()); ++i)
    if (r.Substrates[static_cast<size_t>(i)])
      return Fail("\r\nMathematical Equation parse error.\t\r\nSubstrate " + Slot('S', i) +
                      " cannot use in Mathematical Equation.\t\r\nPlease check Mathematical Equation.\t",
                  DefinitionField::Equation);
  if (auto e = Modifiers(d, r, "\r\nMathematical Equation parse error.\t\r\n", "Mathematical Equation",
                         "Please check Mathematical Equation and "))
    return e;
  if (static_cast<int>(r.Names.size()) != d.Parameters)
    return Fail("\r\nMathematical Equation parse error.\t\r\nPlease check Mathematical Equation and Number of Kinetic Parameters.\t",
                DefinitionField::Parameters);
  return std::nullopt;
}

// Event texts parse in this order: Trigger, Mathematical Equation, Delay, Priority, then the Else
// only if it is non-empty. The first failure names its own field.
Error Event(const TLibraryDefinition& d, expr::CheckRecord& r) {
  if (!Parses(d.Trigger, r)) return Fail("\r\nTrigger Equation parse error.\t\r\nPlease check Trigger Equation.\t", DefinitionField::Trigger);
  if (!Parses(d.Equation, r))
    return Fail("\r\nMathematical Equation parse error.\t\r\nPlease check Mathematical Equation.\t", DefinitionField::Equation);
  if (!Parses(d.Delay, r)) return Fail("\r\nDelay parse error.\t\r\nPlease check Delay.\t", DefinitionField::Delay);
  if (!Parses(d.PriorityText, r)) return Fail("\r\nPriority parse error.\t\r\nPlease check Priority.\t", DefinitionField::Priority);
  if (!d.Else.empty() && !Parses(d.Else, r))
    return Fail("\r\nMathematical Equation parse error.\t\r\nPlease check Else.\t", DefinitionField::Else);
  // Range checks apply only when the text is a plain number, so an expression passes here.
  // Example: Delay "-1" fails; Priority "1000" passes and "1001" fails.
  if (const auto v = ParseFloat(d.Delay); v && *v < 0)
    return Fail("\r\nDelay must be greater than equal 0, or equation.\t\r\nPlease check Delay.\t", DefinitionField::Delay);
  if (const auto v = ParseFloat(d.PriorityText); v && (*v > 1000 || *v < -1000))
    return Fail("\r\nPriority must be less than equal 1000 and greater than equal -1000, or equation.\t\r\nPlease check Priority.\t",
                DefinitionField::Priority);
  // The Trigger is not in this list, so only these four texts are scanned for the spaced logical
  // operators.
  const std::pair<const std::string*, const char*> texts[] = {
      {&d.Equation, "Mathematical Equation"}, {&d.Else, "Else"}, {&d.Delay, "Delay"}, {&d.PriorityText, "Priority"}};
  for (const auto& [text, name] : texts)
    if (ContainsAny(*text, {" AND ", " OR ", " NOT ", " XOR "}))
      return Fail(std::string("\r\nThe logical operator cannot be used in the ") + name + ".\t\r\nPlease check " + name + ".\t",
                  name == std::string("Else") ? DefinitionField::Else
                  : name == std::string("Delay") ? DefinitionField::Delay
                  : name == std::string("Priority") ? DefinitionField::Priority
                                                    : DefinitionField::Equation);
  const std::string head = "\r\nTrigger Equation and Mathematical Equation parse error.\t\r\n";
  // Any substrate slot found in any event text is rejected, because events take only modifiers.
  for (int i = 0; i < static_cast<int>(r.Substrates.size()); ++i)
    if (r.Substrates[static_cast<size_t>(i)])
      return Fail(head + "Substrate " + Slot('S', i) + " cannot use in Event.\t\r\nPlease check Trigger Equation and Mathematical Equation.\t",
                  DefinitionField::Equation);
  if (auto e = Modifiers(d, r, head, "Trigger Equation and Mathematical Equation", "Please check Trigger Equation, Mathematical Equation and "))
    return e;
  if (static_cast<int>(r.Names.size()) != d.Parameters)
    return Fail(head + "Please check Trigger Equation, Mathematical Equation and Number of Kinetic Parameters.\t", DefinitionField::Parameters);
  return std::nullopt;
}

// A missing or unreadable file is treated like an empty one. The read error is swallowed and a new
// document is made with a single layer named for the kind.
pugi::xml_document LoadOrCreate(const std::string& path, LibraryKind kind) {
  pugi::xml_document doc;
  std::string bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const std::exception&) {
  }
  if (bytes.empty()) xml::NewSingleLayerDocument(doc, LibraryLayerName(kind));
  else xml::Parse(doc, bytes);
  return doc;
}

// The entries live in the first LayerData under the root's ListOfLayers; without one, storing or
// deleting throws.
pugi::xml_node LayerOf(pugi::xml_document& doc) {
  pugi::xml_node layer = doc.document_element().child("ListOfLayers").child("LayerData");
  if (!layer) throw std::runtime_error("the library document has no layer");
  return layer;
}

// Entries in ascending byte order of their types (a stable sort, as an exchange sort keeps equal ones).
std::string SortAndSave(pugi::xml_document& doc, const std::string& path) {
  pugi::xml_node layer = LayerOf(doc);
  std::vector<pugi::xml_node> entries;
  for (pugi::xml_node n : layer.children("SymbolData")) entries.push_back(n);
  std::stable_sort(entries.begin(), entries.end(), [](pugi::xml_node a, pugi::xml_node b) {
    return std::string_view(a.attribute("SymbolType").value()) < std::string_view(b.attribute("SymbolType").value());
  });
  // append_move detaches each node and re-appends it at the end, so walking the sorted vector
  // leaves the children in sorted order. Example: types B, A, C become A, B, C.
  for (pugi::xml_node n : entries) layer.append_move(n);
  const std::string bytes = xml::Serialize(doc);
  // The whole file is rewritten through an atomic write, and the bytes written are also returned
  // to the caller.
  WriteFileAtomically(path, bytes);
  return bytes;
}

}  // namespace

// Copies a stored equation's fields into a definition, taking the counts from the sizes of its
// substrate, modifier and local parameter lists.
TLibraryDefinition DefinitionOfEntry(LibraryKind kind, const TMathematicalEquation& e) {
  TLibraryDefinition d;
  d.Kind = kind;
  d.Name = e.SymbolType;
  d.DefaultName = e.SymbolName;
  d.Substrates = static_cast<int>(e.Substrates.size());
  d.Modifiers = static_cast<int>(e.Modifiers.size());
  d.Parameters = static_cast<int>(e.LocalParameters.size());
  d.Equation = e.MathematicalEquation;
  d.Stochasticity = e.Stochasticity;
  d.Switch = e.BiochemicalSwitch;
  d.Trigger = e.TriggerEquation;
  d.Else = e.ElseEquation;
  d.Priority = e.Priority;
  // Any switch type other than On or Off is read as Band, and a missing threshold counts as Local.
  // Example: a Band switch with both thresholds Local and 5 local parameters gives 3. On or Off
  // with a Local high threshold removes one. The max keeps the count at 0 or above.
  if (kind == LibraryKind::ReactionStep && !e.Switchers.empty() && !e.SwitchType.empty()) {
    // An older entry's switch: its threshold parameters are not counted in the equation.
    d.LegacySwitch = e.SwitchType[0] == "On" || e.SwitchType[0] == "Off" ? e.SwitchType[0] : "Band";
    d.LegacyHigh = e.HighThreshold.empty() ? "Local" : e.HighThreshold[0];
    d.LegacyLow = e.LowThreshold.empty() ? "Local" : e.LowThreshold[0];
    int thresholds = 0;
    if (d.LegacySwitch == "Band") thresholds = (d.LegacyHigh == "Local") + (d.LegacyLow == "Local");
    else thresholds = d.LegacyHigh == "Local" ? 1 : 0;
    d.Parameters = std::max(0, d.Parameters - thresholds);
  }
  if (kind == LibraryKind::Event) {
    d.Execute = e.Execute;
    d.StateBeforeTime0 = e.StateBeforeTime0;
    d.UseValuesFromTriggerTime = e.UseValuesFromTriggerTime;
    d.Persistent = e.Persistent;
    // Empty delay and priority texts become "0", because the Event checker rejects an empty text
    // when parsing.
    d.Delay = e.DelayEquation.empty() ? "0" : e.DelayEquation;
    d.PriorityText = e.PriorityEquation.empty() ? "0" : e.PriorityEquation;
  }
  return d;
}

// Starts from the entry mapping, but takes the default name from the first three characters of the
// type and folds a switch into the equation itself. Example: k*S0 with an On switch and a Local or
// missing high threshold becomes (k*S0) * On(Switcher > On).
TLibraryDefinition DefinitionOfSymbol(LibraryKind kind, const TMathematicalEquation& symbol) {
  TLibraryDefinition d = DefinitionOfEntry(kind, symbol);
  d.DefaultName = symbol.SymbolType.substr(0, 3);
  if (!symbol.Switchers.empty() && !symbol.SwitchType.empty()) {
    const auto local = [](const std::vector<std::string>& v, const char* word) {
      return v.empty() || v[0] == "Local" ? std::string(word) : v[0];
    };
    const std::string type = symbol.SwitchType[0];
    if (type == "On")
      d.Equation = "(" + d.Equation + ") * On(Switcher > " + local(symbol.HighThreshold, "On") + ")";
    else if (type == "Off")
      d.Equation = "(" + d.Equation + ") * Off(Switcher > " + local(symbol.HighThreshold, "Off") + ")";
    else
      d.Equation = "(" + d.Equation + ") * On(" + local(symbol.LowThreshold, "Low") + " < Switcher < " +
                   local(symbol.HighThreshold, "High") + ")";
  }
  return d;
}

// Algebraic and event roles map to their own kinds; every other role maps to the reaction-step
// kind.
LibraryKind LibraryKindOf(EquationRole role) {
  switch (role) {
    case EquationRole::AlgebraicEquation: return LibraryKind::AlgebraicEquation;
    case EquationRole::Event: return LibraryKind::Event;
    default: return LibraryKind::ReactionStep;
  }
}

// This name becomes the single layer's name when LoadOrCreate starts a new library document.
const char* LibraryLayerName(LibraryKind kind) {
  switch (kind) {
    case LibraryKind::AlgebraicEquation: return "Algebraic Equation Library";
    case LibraryKind::Event: return "Event Library";
    default: return "Reaction Step Library";
  }
}

std::optional<TDefinitionError> ValidateDefinition(const TLibraryDefinition& d, DefineMode mode,
                                                   const TSymbolLibraries& libraries, std::vector<std::string>& names) {
  // Modify mode skips the name checks.
  if (mode != DefineMode::Modify)
    if (auto e = NameChecks(d, libraries)) return e;
  expr::CheckRecord record;
  Error e;
  switch (d.Kind) {
    case LibraryKind::ReactionStep: e = ReactionStep(d, record); break;
    case LibraryKind::AlgebraicEquation: e = Algebraic(d, record); break;
    case LibraryKind::Event: e = Event(d, record); break;
  }
  // names is assigned only when every check passes; otherwise it keeps what the caller passed in.
  if (!e) names = record.Names;
  return e;
}

// Symbol size from the slot counts. Events and algebraic equations: m=2 gives 50, m=4 gives 70.
// Reaction steps: s=2,m=0 gives 50; s=4,m=0 gives 70; s=4,m=1 gives 70; s=2,m=2 gives 10*2+40=60.
int DefinitionSymbolSize(LibraryKind kind, int s, int m) {
  if (kind != LibraryKind::ReactionStep) return m < 3 ? 50 : 10 * m + 30;
  if ((s <= 1 && m <= 1) || (s == 2 && m == 0) || (s == 0 && m == 2)) return 50;
  if (s >= 3 && m == 0) return 10 * s + 30;
  if (s == 0 && m >= 3) return 10 * m + 30;
  if (s < 1 || s > 3 || m < 1 || m > 3) return 10 * std::max(s, m) + 30;
  return 10 * std::max(s, m) + 40;
}

std::string LibraryEntryXml(const TLibraryDefinition& d, const std::vector<std::string>& names) {
  pugi::xml_document doc;
  pugi::xml_node e = doc.append_child("SymbolData");
  e.append_attribute("SymbolType") = d.Name.c_str();
  e.append_attribute("SymbolID") = 0;
  // The default name is cut to five characters; SymbolID, Left and Top all start at 0.
  e.append_attribute("SymbolName") = d.DefaultName.substr(0, 5).c_str();
  e.append_attribute("SymbolSize") = DefinitionSymbolSize(d.Kind, d.Substrates, d.Modifiers);
  e.append_attribute("Left") = 0;
  e.append_attribute("Top") = 0;
  const bool event = d.Kind == LibraryKind::Event;
  // An event writes its TriggerEquation element, with the execution flags, before the equation. A
  // reaction-step switch appends its Trigger and Else after it.
  if (event) {
    pugi::xml_node t = e.append_child("TriggerEquation");
    xml::SetText(t, d.Trigger);
    t.append_attribute("Execute") = d.Execute.c_str();
    t.append_attribute("StateBeforeTime0") = xml::BoolText(d.StateBeforeTime0);
    t.append_attribute("UseValuesFromTriggerTime") = xml::BoolText(d.UseValuesFromTriggerTime);
    t.append_attribute("Persistent") = xml::BoolText(d.Persistent);
  }
  pugi::xml_node eq = e.append_child("MathematicalEquation");
  xml::SetText(eq, d.Equation);
  eq.append_attribute("Type") = KindWord(d.Kind);
  if (d.Kind == LibraryKind::AlgebraicEquation) eq.append_attribute("Priority") = d.Priority;
  if (d.Kind == LibraryKind::ReactionStep) {
    if (d.Switch) eq.append_attribute("BiochemicalSwitch") = "True";
    if (d.Stochasticity) eq.append_attribute("Stochasticity") = "True";
    if (d.Switch) {
      xml::SetText(e.append_child("TriggerEquation"), d.Trigger);
      xml::SetText(e.append_child("ElseEquation"), d.Else);
    }
  }
  if (event) {
    xml::SetText(e.append_child("ElseEquation"), d.Else);
    xml::SetText(e.append_child("DelayEquation"), d.Delay);
    xml::SetText(e.append_child("PriorityEquation"), d.PriorityText);
  }
  // The legacy switching setting adds its local threshold parameters.
  std::vector<std::pair<std::string, std::string>> params;
  // Each parsed name gets the value 1.0. Legacy thresholds are added only where they are Local: On
  // or Off at 0.0, a band's High at 1.0 and its Low at 0.0.
  for (const std::string& n : names) params.emplace_back(n, "1.0");
  if (d.LegacySwitch == "On" && d.LegacyHigh == "Local") params.emplace_back("On", "0.0");
  if (d.LegacySwitch == "Off" && d.LegacyHigh == "Local") params.emplace_back("Off", "0.0");
  if (d.LegacySwitch == "Band") {
    if (d.LegacyHigh == "Local") params.emplace_back("High", "1.0");
    if (d.LegacyLow == "Local") params.emplace_back("Low", "0.0");
  }
  pugi::xml_node list = e.append_child("ListOfLocalKineticParameters");
  list.append_attribute("NumberOfLocalKineticParameters") = static_cast<int>(params.size());
  for (const auto& [n, value] : params) {
    // Reaction steps use the plural element name LocalKineticParameters; the other kinds use the
    // singular.
    pugi::xml_node p = list.append_child(d.Kind == LibraryKind::ReactionStep ? "LocalKineticParameters" : "LocalKineticParameter");
    p.append_attribute("Name") = n.c_str();
    p.append_attribute("Value") = value.c_str();
    p.append_attribute("AllowMinusQuantity") = xml::BoolText(false);
  }
  // Only reaction steps carry a substrate list, while every kind gets the modifier list. Each slot
  // is written with SymbolID 0.
  if (d.Kind == LibraryKind::ReactionStep) {
    pugi::xml_node list = e.append_child("ListOfSubstrates");
    list.append_attribute("NumberOfSubstrates") = d.Substrates;
    for (int i = 0; i < d.Substrates; ++i) list.append_child("Substrate").append_attribute("SymbolID") = 0;
  }
  pugi::xml_node mods = e.append_child("ListOfModifiers");
  mods.append_attribute("NumberOfModifiers") = d.Modifiers;
  for (int i = 0; i < d.Modifiers; ++i) {
    pugi::xml_node m = mods.append_child("Modifier");
    m.append_attribute("SymbolID") = 0;
    m.append_attribute("ModifierType") = "UserDefined";
  }
  e.append_child("ListOfProducts").append_attribute("NumberOfProducts") = 0;
  std::ostringstream out;
  // Saving raw and without a declaration yields a single element string, which StoreLibraryEntry
  // parses back and splices in.
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// The entry XML must parse, or this throws before the file is touched.
std::string StoreLibraryEntry(const std::string& path, LibraryKind kind, const std::string& entryXml, const std::string& replaces) {
  pugi::xml_document doc = LoadOrCreate(path, kind);
  pugi::xml_node layer = LayerOf(doc);
  pugi::xml_document entry;
  if (!entry.load_string(entryXml.c_str())) throw std::runtime_error("the library entry is no XML");
  pugi::xml_node at;
  // With a non-empty replaces, the last entry of that type is the one replaced. The copy goes in
  // right after it before the old node is removed. With no match, the entry is appended instead.
  if (!replaces.empty())
    for (pugi::xml_node n : layer.children("SymbolData"))
      if (replaces == n.attribute("SymbolType").value()) at = n;
  if (at) {
    layer.insert_copy_after(entry.first_child(), at);
    layer.remove_child(at);
  } else {
    layer.append_copy(entry.first_child());
  }
  return SortAndSave(doc, path);
}

// Removes only the first entry of the given type. The file is re-sorted and rewritten even when no
// entry matches.
std::string DeleteLibraryEntry(const std::string& path, LibraryKind kind, const std::string& symbolType) {
  pugi::xml_document doc = LoadOrCreate(path, kind);
  pugi::xml_node layer = LayerOf(doc);
  for (pugi::xml_node n : layer.children("SymbolData"))
    if (symbolType == n.attribute("SymbolType").value()) {
      layer.remove_child(n);
      break;
    }
  return SortAndSave(doc, path);
}

}  // namespace zymo

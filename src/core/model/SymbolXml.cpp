/*
 * Reads and writes reactant-like and reaction symbols as "SymbolData" XML elements with pugixml,
 * and upgrades older file contents while reading. ReadCommon and WriteCommon handle the attributes
 * and local-parameter list shared by every symbol. The reactant functions add the compartment,
 * perturbation points and shortcut target. The reaction functions add equation texts, the role and
 * colour, and the slot lists. References are read as SymbolID numbers into PendingReferences,
 * while the equation's slot vectors are only sized and filled with kNoSymbol, so the caller must
 * resolve the ids afterwards. On writing, keys are looked up in WrittenSymbols for the id and name
 * already given to the target. Reading an equation ends by normalizing its texts.
 */
#include "model/SymbolXml.h"

#include "base/Text.h"
#include "model/DocumentXml.h"
#include "model/SymbolRules.h"

namespace zymo {
namespace {

using namespace xml;

// A null node is returned when the child is absent, and callers test for it.
pugi::xml_node ExactChild(pugi::xml_node parent, const char* name) { return parent.child(name); }

void ReadCommon(pugi::xml_node node, TSymbol& s) {
  s.SymbolType = Text(node, "SymbolType");
  s.SymbolID = RequiredInt(node, "SymbolID");
  s.SymbolName = Text(node, "SymbolName");
  s.SymbolSize = RequiredInt(node, "SymbolSize");
  s.Left = RequiredInt(node, "Left");
  s.Top = RequiredInt(node, "Top");

  // Two list element names are accepted, each with its own count attribute; the "Parameters" form
  // wins when both are present.
  pugi::xml_node list = ExactChild(node, "ListOfLocalKineticParameters");
  const char* countName = "NumberOfLocalKineticParameters";
  if (!list) {
    list = ExactChild(node, "ListOfLocalKineticVariables");
    countName = "NumberOfLocalKineticVariables";
  }
  s.LocalParameters.clear();
  if (list) {
    // The count attribute drives the loop and children are taken by position, whatever their
    // element names.
    const int n = RequiredInt(list, countName);
    ChildCursor children(list);
    for (int i = 0; i < n; ++i) {
      pugi::xml_node p = children.Next();
      TKineticVariable v;
      v.Name = Text(p, "Name");
      // A parameter without a Value attribute starts at "1.0".
      v.Value = HasAttribute(p, "Value") ? Text(p, "Value") : "1.0";
      v.AllowMinusQuantity = BoolOr(p, "AllowMinusQuantity", false);
      s.LocalParameters.push_back(std::move(v));
    }
  }
  // Every symbol read passes through the "Reaction Order" rename.
  UpgradeLocalParameters(s.LocalParameters);
}

// The id written is the caller's, not s.SymbolID. The list is always written in the "Parameters"
// form, even when it is empty.
void WriteCommon(pugi::xml_node node, const TSymbol& s, int id) {
  node.append_attribute("SymbolType") = s.SymbolType.c_str();
  node.append_attribute("SymbolID") = id;
  node.append_attribute("SymbolName") = s.SymbolName.c_str();
  node.append_attribute("SymbolSize") = s.SymbolSize;
  node.append_attribute("Left") = s.Left;
  node.append_attribute("Top") = s.Top;
  pugi::xml_node list = node.append_child("ListOfLocalKineticParameters");
  list.append_attribute("NumberOfLocalKineticParameters") = static_cast<int>(s.LocalParameters.size());
  for (const TKineticVariable& v : s.LocalParameters) {
    pugi::xml_node p = list.append_child("LocalKineticParameter");
    p.append_attribute("Name") = v.Name.c_str();
    p.append_attribute("Value") = v.Value.c_str();
    p.append_attribute("AllowMinusQuantity") = BoolText(v.AllowMinusQuantity);
  }
}

// Only the first letter counts: "True", "yes" and "t" read as true, while "False", "1" and an
// empty text read as false.
bool FirstLetterTrue(const std::string& text) {
  if (text.empty()) return false;
  const char c = text[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// Reads the SymbolID references of a slot or product list by position.
std::vector<int> ReadReferences(pugi::xml_node list, const char* countName) {
  std::vector<int> ids;
  // An absent list yields no references.
  if (!list) return ids;
  const int n = RequiredInt(list, countName);
  ChildCursor children(list);
  for (int i = 0; i < n; ++i) ids.push_back(RequiredInt(children.Next(), "SymbolID"));
  return ids;
}

// An empty key, or one not yet written, is stored as SymbolID 0 with no name attribute.
void WriteReference(pugi::xml_node node, SymbolKey key, const WrittenSymbols& written) {
  const auto it = key == kNoSymbol ? written.end() : written.find(key);
  if (it == written.end()) {
    node.append_attribute("SymbolID") = 0;
  } else {
    node.append_attribute("SymbolID") = it->second.Id;
    node.append_attribute("SymbolName") = it->second.Name.c_str();
  }
}

void WriteList(pugi::xml_node parent, const char* listName, const char* countName, const char* itemName,
               const std::vector<SymbolKey>& keys, const WrittenSymbols& written) {
  pugi::xml_node list = parent.append_child(listName);
  list.append_attribute(countName) = static_cast<int>(keys.size());
  for (SymbolKey k : keys) WriteReference(list.append_child(itemName), k, written);
}

// Precedence, lowest first: a library match sets role and colour; the Type attribute, or else the
// Algebraic flag, then overrides the role; the standard-law check finally overrides everything.
// The colour is fixed before that last step.
void SetEquationColourAndRole(TMathematicalEquation& eq, pugi::xml_node equationNode,
                              const TSymbolLibraries* libraries) {
  eq.Role = EquationRole::Loading;
  eq.Colour = kUnknownColour;
  if (libraries)
    if (const std::optional<TLibraryMatch> match = MatchLibraries(*libraries, eq.SymbolType)) {
      eq.Colour = match->Colour;
      eq.Role = match->Role;
    }
  const pugi::xml_attribute type = AttributeNoCase(equationNode, "Type");
  if (type) {
    const std::string t = type.value();
    if (t == "Reaction Step") eq.Role = EquationRole::ReactionStep;
    if (t == "Algebraic Equation") eq.Role = EquationRole::AlgebraicEquation;
    // Before this line, a Type text other than the three known ones leaves the role as it was.
    if (t == "Event") eq.Role = EquationRole::Event;
    // An unknown type is written back as a reaction step: read it as one, so
    // that its trigger and else texts survive the round trip.
    if (eq.Role == EquationRole::Loading) eq.Role = EquationRole::ReactionStep;
  } else {
    // Without a Type attribute, only the Algebraic flag chooses between algebraic equation and
    // reaction step, replacing any role the library gave.
    const pugi::xml_attribute algebraic = AttributeNoCase(equationNode, "Algebraic");
    eq.Role = algebraic && ParseBoolLenient(algebraic.value(), false) ? EquationRole::AlgebraicEquation
                                                                        : EquationRole::ReactionStep;
  }
  // Priority is read only for algebraic equations and defaults to 0.
  if (eq.Role == EquationRole::AlgebraicEquation) eq.Priority = IntOr(equationNode, "Priority", 0);
  // A library colour is kept; otherwise the colour follows the role chosen above.
  if (eq.Colour == kUnknownColour) eq.Colour = RoleColour(eq.Role);
  if (IsStandardLawType(eq.SymbolType)) eq.Role = EquationRole::StandardLaw;
}

// "State Transition Only" is read as "State Transition", and an empty Execute text as "Always".
std::string ExecuteUpgrade(const std::string& execute) {
  if (execute == "State Transition Only") return "State Transition";
  if (execute.empty()) return "Always";
  return execute;
}

}  // namespace

// The renamed coefficient may not go negative, and its default "1.0" becomes "1". Any other value
// is kept as it was.
void UpgradeLocalParameters(TKineticVariableList& locals) {
  for (TKineticVariable& v : locals)
    if (v.Name == "Reaction Order") {
      v.Name = "Coefficient";
      if (v.Value == "1.0") v.Value = "1";
      v.AllowMinusQuantity = false;
    }
}

// Example: with locals "Km" and "Vmax", "V2*S1/(V1+S1)" becomes "Vmax*S1/(Km+S1)" after the
// placeholder pass. The token pass then turns it into "Vmax*SA/(Km+SA)".
std::string UpgradeOldOperands(const std::string& equation, const TKineticVariableList& locals, bool standardLaw) {
  std::string text = equation;
  if (standardLaw) {
    // Longest numbers first so that V1 does not eat the start of V12.
    for (size_t i = locals.size(); i >= 1; --i) {
      const std::string placeholder = "V" + std::to_string(i);
      std::string out;
      size_t p = 0;
      while (p < text.size()) {
        // Placeholders match case-insensitively, so "v1" is replaced as well.
        if (p + placeholder.size() <= text.size() && EqualsNoCase(text.substr(p, placeholder.size()), placeholder)) {
          out += locals[i - 1].Name;
          p += placeholder.size();
        } else {
          out += text[p++];
        }
      }
      text = out;
    }
  }
  // A narrower separator set than NormalizeEquation's; only arithmetic, brackets and blanks split
  // tokens here.
  auto isSeparator = [](char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')' || c == ' '; };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (isSeparator(text[i])) {
      out += text[i++];
      continue;
    }
    size_t j = i;
    while (j < text.size() && !isSeparator(text[j])) ++j;
    std::string token = text.substr(i, j - i);
    // Digits 1 to 9 map to letters A to I, keeping the case of the first character. Example: "m3"
    // becomes "mC", and "S10" (three characters) is left alone.
    if (token.size() == 2 && std::string("SsMmGg").find(token[0]) != std::string::npos && token[1] >= '1' &&
        token[1] <= '9')
      token[1] = static_cast<char>('A' + (token[1] - '1'));
    out += token;
    i = j;
  }
  return out;
}

ReactantSymbol ReadReactantSymbol(pugi::xml_node node) {
  // The variant is chosen from SymbolType before any other field is read.
  ReactantSymbol symbol = MakeReactantSymbol(Text(node, "SymbolType"));
  TReactant& r = Base(symbol);
  ReadCommon(node, r);
  // Optional children overwrite the defaults only when present.
  if (pugi::xml_node n = ExactChild(node, "ReactantType")) r.ReactantType = ElementText(n);
  if (pugi::xml_node n = ExactChild(node, "Compartment")) r.Compartment = ElementText(n);
  if (pugi::xml_node n = ExactChild(node, "HasOnlySubstanceUnits")) r.HasOnlySubstanceUnits = FirstLetterTrue(ElementText(n));
  if (r.SymbolType == "Arbitrary Signal") {
    if (pugi::xml_node list = ExactChild(node, "ListOfPerturbationPoints")) {
      // Children are walked by position; a child with another name is skipped but still uses up
      // one of the n counted entries.
      const int n = RequiredInt(list, "NumberOfPerturbationPoints");
      ChildCursor children(list);
      for (int i = 0; i < n; ++i) {
        pugi::xml_node p = children.Next();
        if (std::string(p.name()) != "PerturbationPoint") continue;
        TPerturbationPoint point;
        // A missing attribute leaves that field at its TPerturbationPoint default.
        if (HasAttribute(p, "Time")) point.Time = Text(p, "Time");
        if (HasAttribute(p, "Value")) point.Value = Text(p, "Value");
        r.PerturbationPoints.push_back(std::move(point));
      }
    }
  }
  if (TShortcut* sc = std::get_if<TShortcut>(&symbol)) {
    pugi::xml_node n = ExactChild(node, "TargetReactantSymbolType");
    // A missing or empty target type means "Reactant".
    sc->TargetReactantSymbolType = n ? ElementText(n) : "Reactant";
    if (sc->TargetReactantSymbolType.empty()) sc->TargetReactantSymbolType = "Reactant";
    // The first local takes the name of the target kind's value property: "Value" for a parameter,
    // "Size" for a compartment.
    if (!sc->LocalParameters.empty()) {
      if (sc->TargetReactantSymbolType == "Parameter") sc->LocalParameters[0].Name = "Value";
      if (sc->TargetReactantSymbolType == "Compartment") sc->LocalParameters[0].Name = "Size";
    }
  }
  // Set last, because a shortcut's colour follows the target type read just above.
  r.Colour = SymbolColour(r);
  return symbol;
}

ReactionSymbol ReadReactionSymbol(pugi::xml_node node, const SymbolReadOptions& options,
                                  PendingReferences& refs) {
  // Cleared so that no references from an earlier call survive.
  refs = {};
  ReactionSymbol symbol = MakeReactionSymbol(Text(node, "SymbolType"));
  ReadCommon(node, Base(symbol));
  // Mass-action reactions get a fixed colour and only substrate and product lists; their texts are
  // not normalized.
  if (TMassAction* ma = std::get_if<TMassAction>(&symbol)) {
    ma->Colour = kMassActionColour;
    refs.Substrates = ReadReferences(ExactChild(node, "ListOfSubstrates"), "NumberOfSubstrates");
    refs.Products = ReadReferences(ExactChild(node, "ListOfProducts"), "NumberOfProducts");
    return symbol;
  }
  TMathematicalEquation& eq = std::get<TMathematicalEquation>(symbol);
  pugi::xml_node equationNode = ExactChild(node, "MathematicalEquation");
  // The role is set before the texts are read.
  SetEquationColourAndRole(eq, equationNode, options.Libraries);
  eq.MathematicalEquation = ElementText(equationNode);
  eq.BiochemicalSwitch = BoolOr(equationNode, "BiochemicalSwitch", false);
  eq.Stochasticity = BoolOr(equationNode, "Stochasticity", false);
  if (pugi::xml_node trigger = ExactChild(node, "TriggerEquation")) {
    eq.TriggerEquation = ElementText(trigger);
    eq.Execute = ExecuteUpgrade(Text(trigger, "Execute"));
    eq.StateBeforeTime0 = BoolOr(trigger, "StateBeforeTime0", false);
    // Execute goes through ExecuteUpgrade. UseValuesFromTriggerTime and Persistent default to
    // true, and StateBeforeTime0 to false.
    eq.UseValuesFromTriggerTime = BoolOr(trigger, "UseValuesFromTriggerTime", true);
    eq.Persistent = BoolOr(trigger, "Persistent", true);
  }
  if (pugi::xml_node n = ExactChild(node, "ElseEquation")) eq.ElseEquation = ElementText(n);
  pugi::xml_node delay = ExactChild(node, "DelayEquation");
  // A missing delay or priority element reads as "0".
  eq.DelayEquation = delay ? ElementText(delay) : "0";
  pugi::xml_node priority = ExactChild(node, "PriorityEquation");
  eq.PriorityEquation = priority ? ElementText(priority) : "0";

  refs.Substrates = ReadReferences(ExactChild(node, "ListOfSubstrates"), "NumberOfSubstrates");
  pugi::xml_node modifiers = ExactChild(node, "ListOfModifiers");
  refs.Modifiers = ReadReferences(modifiers, "NumberOfModifiers");
  // Modifier types are read by position, in step with refs.Modifiers; a modifier without the
  // attribute is "UserDefined".
  ChildCursor modifierNodes(modifiers);
  for (size_t i = 0; i < refs.Modifiers.size(); ++i) {
    pugi::xml_node m = modifierNodes.Next();
    eq.ModifierType.push_back(HasAttribute(m, "ModifierType") ? Text(m, "ModifierType") : "UserDefined");
  }
  pugi::xml_node switchers = ExactChild(node, "ListOfSwitchers");
  refs.Switchers = ReadReferences(switchers, "NumberOfSwitchers");
  // Switch type and thresholds are kept in vectors parallel to refs.Switchers.
  if (switchers) eq.SwitchControl = Text(switchers, "SwitchControl");
  ChildCursor switcherNodes(switchers);
  for (size_t i = 0; i < refs.Switchers.size(); ++i) {
    pugi::xml_node s = switcherNodes.Next();
    eq.SwitchType.push_back(Text(s, "SwitchType"));
    eq.HighThreshold.push_back(Text(s, "HighThreshold"));
    eq.LowThreshold.push_back(Text(s, "LowThreshold"));
  }
  refs.Products = ReadReferences(ExactChild(node, "ListOfProducts"), "NumberOfProducts");
  // More than one switcher is refused only after all lists have been read.
  if (refs.Switchers.size() > 1)
    throw FormatError("too many slots in " + eq.SymbolName);
  // The slots are sized to the reference counts and hold kNoSymbol until the caller resolves the
  // ids.
  eq.Substrates.assign(refs.Substrates.size(), kNoSymbol);
  eq.Modifiers.assign(refs.Modifiers.size(), kNoSymbol);
  eq.Switchers.assign(refs.Switchers.size(), kNoSymbol);

  // Upgrading comes before normalization so that the normalized form sees the letter placeholders
  // and local names.
  if (options.OldOperands)
    eq.MathematicalEquation =
        UpgradeOldOperands(eq.MathematicalEquation, eq.LocalParameters, eq.Role == EquationRole::StandardLaw);
  NormalizeEquationSymbol(eq);
  return symbol;
}

void WriteReactantSymbol(pugi::xml_node parent, const TReactant& r, int id, bool writeCompartment) {
  pugi::xml_node node = parent.append_child("SymbolData");
  WriteCommon(node, r, id);
  SetText(node.append_child("ReactantType"), r.ReactantType);
  // HasOnlySubstanceUnits is written only when true; on reading, its absence leaves the default.
  if (writeCompartment) SetText(node.append_child("Compartment"), r.Compartment);
  if (r.HasOnlySubstanceUnits) SetText(node.append_child("HasOnlySubstanceUnits"), "True");
  if (r.SymbolType == "Arbitrary Signal") {
    pugi::xml_node list = node.append_child("ListOfPerturbationPoints");
    list.append_attribute("NumberOfPerturbationPoints") = static_cast<int>(r.PerturbationPoints.size());
    for (const TPerturbationPoint& p : r.PerturbationPoints) {
      pugi::xml_node point = list.append_child("PerturbationPoint");
      point.append_attribute("Time") = p.Time.c_str();
      point.append_attribute("Value") = p.Value.c_str();
    }
  }
  if (const TShortcut* sc = AsShortcut(&r)) SetText(node.append_child("TargetReactantSymbolType"), sc->TargetReactantSymbolType);
}

void WriteReactionSymbol(pugi::xml_node parent, const TReaction& reaction, int id, const WrittenSymbols& written) {
  pugi::xml_node node = parent.append_child("SymbolData");
  WriteCommon(node, reaction, id);
  if (const TMassAction* ma = AsMassAction(&reaction)) {
    WriteList(node, "ListOfSubstrates", "NumberOfSubstrates", "Substrate", ma->Substrates, written);
    WriteList(node, "ListOfProducts", "NumberOfProducts", "Product", ma->Products, written);
    return;
  }
  const TMathematicalEquation& eq = *AsEquation(&reaction);
  const bool isEvent = eq.Role == EquationRole::Event;
  // The full trigger with its attributes is written only for events, although reading parses those
  // attributes whenever the element exists.
  if (isEvent) {
    pugi::xml_node trigger = node.append_child("TriggerEquation");
    SetText(trigger, eq.TriggerEquation);
    trigger.append_attribute("Execute") = eq.Execute.c_str();
    trigger.append_attribute("StateBeforeTime0") = BoolText(eq.StateBeforeTime0);
    trigger.append_attribute("UseValuesFromTriggerTime") = BoolText(eq.UseValuesFromTriggerTime);
    trigger.append_attribute("Persistent") = BoolText(eq.Persistent);
  }
  pugi::xml_node equation = node.append_child("MathematicalEquation");
  SetText(equation, eq.MathematicalEquation);
  // A standard law gets no Type attribute, so reading decides its role by IsStandardLawType.
  switch (eq.Role) {
    case EquationRole::AlgebraicEquation:
      equation.append_attribute("Type") = "Algebraic Equation";
      equation.append_attribute("Priority") = eq.Priority;
      break;
    case EquationRole::Event:
      equation.append_attribute("Type") = "Event";
      break;
    case EquationRole::StandardLaw:
      break;
    default:
      // Reaction steps, and any role not listed above, are written with the "Reaction Step" type.
      equation.append_attribute("Type") = "Reaction Step";
      if (eq.BiochemicalSwitch) equation.append_attribute("BiochemicalSwitch") = "True";
      if (eq.Stochasticity) equation.append_attribute("Stochasticity") = "True";
      break;
  }
  const bool reactionStep = eq.Role == EquationRole::ReactionStep;
  // A biochemical-switch step writes bare trigger and else texts, without Execute or the other
  // trigger attributes.
  if (reactionStep && eq.BiochemicalSwitch) {
    SetText(node.append_child("TriggerEquation"), eq.TriggerEquation);
    SetText(node.append_child("ElseEquation"), eq.ElseEquation);
  }
  if (isEvent) {
    SetText(node.append_child("ElseEquation"), eq.ElseEquation);
    SetText(node.append_child("DelayEquation"), eq.DelayEquation);
    SetText(node.append_child("PriorityEquation"), eq.PriorityEquation);
  }
  pugi::xml_node substrates = node.append_child("ListOfSubstrates");
  substrates.append_attribute("NumberOfSubstrates") = static_cast<int>(eq.Substrates.size());
  for (SymbolKey k : eq.Substrates) WriteReference(substrates.append_child("Substrate"), k, written);
  pugi::xml_node modifiers = node.append_child("ListOfModifiers");
  modifiers.append_attribute("NumberOfModifiers") = static_cast<int>(eq.Modifiers.size());
  for (size_t i = 0; i < eq.Modifiers.size(); ++i) {
    pugi::xml_node m = modifiers.append_child("Modifier");
    WriteReference(m, eq.Modifiers[i], written);
    // When ModifierType is shorter than Modifiers, the missing entries are written as
    // "UserDefined".
    m.append_attribute("ModifierType") = i < eq.ModifierType.size() ? eq.ModifierType[i].c_str() : "UserDefined";
  }
  // An empty switcher list is omitted, and reading treats an absent list as having no switchers.
  if (!eq.Switchers.empty()) {
    pugi::xml_node switchers = node.append_child("ListOfSwitchers");
    switchers.append_attribute("NumberOfSwitchers") = static_cast<int>(eq.Switchers.size());
    switchers.append_attribute("SwitchControl") = eq.SwitchControl.c_str();
    for (size_t i = 0; i < eq.Switchers.size(); ++i) {
      pugi::xml_node s = switchers.append_child("Switcher");
      WriteReference(s, eq.Switchers[i], written);
      s.append_attribute("SwitchType") = i < eq.SwitchType.size() ? eq.SwitchType[i].c_str() : "";
      s.append_attribute("HighThreshold") = i < eq.HighThreshold.size() ? eq.HighThreshold[i].c_str() : "";
      s.append_attribute("LowThreshold") = i < eq.LowThreshold.size() ? eq.LowThreshold[i].c_str() : "";
    }
  }
  WriteList(node, "ListOfProducts", "NumberOfProducts", "Product", eq.Products, written);
}

}  // namespace zymo

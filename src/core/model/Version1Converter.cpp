/*
 * Converts a line-based legacy document into the XML form of a single-layer document. Each
 * non-empty line is passed through XorLegacyLine, split into comma fields and classified by its
 * first field as a description, a global parameter, a reactant-like record or, for any other text,
 * a reaction step. All records are collected before anything is written. Reactant-like symbols get
 * SymbolIDs 1, 2, … in read order and reaction steps continue the numbering, so step references
 * resolve by name against reactants. Malformed records raise UserError naming the line and record
 * kind.
 */
#include "model/Version1Converter.h"

#include <filesystem>
#include <map>

#include "base/LegacyText.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "model/DocumentXml.h"
#include "model/Messages.h"
#include "model/Symbols.h"

namespace zymo {
namespace {

using namespace xml;

// Kept until writing; Extra holds the fields after the eighth, which are signal parameters or the
// time, value pairs of an arbitrary signal.
struct ReactantRecord {
  std::string Name, Kind, Value, Coefficient, ReactantType;
  int Left = 0, Top = 0;
  std::vector<std::string> Extra;
};
// Values holds the single rate constant for mass action, otherwise the equation's parameter values
// in order.
struct StepRecord {
  std::string Type, Name, Equation;
  int Left = 0, Top = 0;
  std::vector<std::string> Substrates, Modifiers, Products, Values;
};

// Indexed by a record's kind number 0..7 and parallel to the lists of SignalParameterNames;
// entries 0 and 1 are the reactant and parameter kinds.
const char* const kSignalKinds[] = {"Reactant", "Parameter", "Arbitrary Signal", "Sine Wave",
                                    "Square Wave", "Ramp Signal", "Uniform Noise", "Gaussian Noise"};

// Names each kind takes from Extra in field order; reactants, parameters and arbitrary signals
// take none from there.
std::vector<std::vector<const char*>> SignalParameterNames() {
  return {{}, {}, {}, {"Amplitude", "Cycle", "Phase", "Offset"}, {"Amplitude", "Offset", "Cycle", "Inverse"},
          {"Slope", "Offset"}, {"Base", "Bound"}, {"Mean", "Variance"}};
}

// One record being read: its line and fields, so that a failure says where.
struct Record {
  int Line = 0;
  std::vector<std::string> Fields;

  [[noreturn]] void Fail(const std::string& why) const {
    const std::string kind = Fields.empty() ? std::string() : " (" + Fields[0] + ")";
    throw UserError(std::string(kMsgLoadDocumentError) + "\r\nLine " + std::to_string(Line) + kind + ": " + why + "\t");
  }
  // Indexes count from 0, while messages count fields from 1.
  const std::string& Field(size_t i) const {
    if (i >= Fields.size())
      Fail("the record has " + std::to_string(Fields.size()) + " fields; field " + std::to_string(i + 1) + " is missing");
    return Fields[i];
  }
  int Int(size_t i) const {
    const auto v = ParseInt(Field(i));
    if (!v) Fail("field " + std::to_string(i + 1) + " \"" + Fields[i] + "\" is not a whole number");
    return *v;
  }
};

// Splits on ';' keeping empty items: "" gives none, "A;;B" gives A, "", B, and "A;" gives A and
// "".
std::vector<std::string> List(const std::string& text) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  std::string item;
  for (char c : text) {
    if (c == ';') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  items.push_back(item);
  return items;
}

// S1..S9, M1..M9, V1..V9 (any case) -> SA..SI, MA..MI, VA..VI.
std::string UpgradeOperands(const std::string& text) {
  std::string out = text;
  auto isWordChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  // Only a letter plus one digit standing as a whole word is changed: "s2+V12" becomes "SB+V12",
  // because V12 has a third word character. Clearing bit 0x20 folds case, so the letter is written
  // upper case.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    const char c = static_cast<char>(out[i] & ~0x20);
    if ((c == 'S' || c == 'M' || c == 'V') && out[i + 1] >= '1' && out[i + 1] <= '9' && (i == 0 || !isWordChar(out[i - 1])) &&
        (i + 2 >= out.size() || !isWordChar(out[i + 2]))) {
      out[i] = c;
      out[i + 1] = static_cast<char>('A' + (out[i + 1] - '1'));
    }
  }
  return out;
}

// Only parameters named Phase or Slope are written as allowing negative values.
pugi::xml_node Locals(pugi::xml_node symbol, const std::vector<std::pair<std::string, std::string>>& params) {
  pugi::xml_node list = symbol.append_child("ListOfLocalKineticVariables");
  list.append_attribute("NumberOfLocalKineticVariables") = static_cast<int>(params.size());
  for (const auto& [name, value] : params) {
    pugi::xml_node p = list.append_child("LocalKineticVariable");
    p.append_attribute("Name") = name.c_str();
    p.append_attribute("Value") = value.c_str();
    p.append_attribute("AllowMinusQuantity") = BoolText(name == "Phase" || name == "Slope");
  }
  return list;
}

// Every converted symbol gets size 50.
pugi::xml_node Symbol(pugi::xml_node layer, const std::string& type, int id, const std::string& name, int left, int top) {
  pugi::xml_node s = layer.append_child("SymbolData");
  s.append_attribute("SymbolType") = type.c_str();
  s.append_attribute("SymbolID") = id;
  s.append_attribute("SymbolName") = name.c_str();
  s.append_attribute("SymbolSize") = 50;
  s.append_attribute("Left") = left;
  s.append_attribute("Top") = top;
  return s;
}

// Inhibition and activation laws mark their modifiers Inhibitor or Activator, except the substrate
// variants; every other type gives UserDefined, e.g. "Mixed Inhibition" gives Inhibitor.
const char* ModifierTypeOf(const std::string& type) {
  if (type.find("Inhibition") != std::string::npos && type != "Substrate Inhibition") return "Inhibitor";
  if (type.find("Activation") != std::string::npos && type != "Substrate Activation") return "Activator";
  return "UserDefined";
}

}  // namespace

// The file name without directory and last extension: "a/b.c.txt" gives "b.c".
std::string Version1LayerName(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

std::string ConvertVersion1Document(const std::string& bytes, const std::string& layerName) {
  std::vector<std::string> comments;
  std::map<int, std::string> globals;
  std::vector<ReactantRecord> reactants;
  std::vector<StepRecord> steps;
  int lineNumber = 0;
  for (const std::string& scrambled : SplitLines(bytes)) {
    ++lineNumber;
    // Blank lines are skipped but still counted, so reported line numbers match the file.
    if (scrambled.empty()) continue;
    const Record f{lineNumber, SplitCommaText(XorLegacyLine(scrambled))};
    const std::string& kind = f.Field(0);
    if (kind == "Description") {
      // A description without a second field adds an empty comment line.
      comments.push_back(f.Fields.size() > 1 ? f.Fields[1] : "");
    } else if (kind == "GlobalVariable") {
      const int index = f.Int(1);
      // A repeated index keeps the value read last.
      if (index < 1 || index > 26) f.Fail("the global parameter index " + std::to_string(index) + " is not in 1..26");
      globals[index] = f.Field(2);
    } else if (kind == "Reactant") {
      ReactantRecord r;
      r.Name = f.Field(1);
      const int k = f.Int(2);
      if (k < 0 || k > 7) f.Fail("the reactant kind " + std::to_string(k) + " is not in 0..7");
      r.Kind = kSignalKinds[k];
      r.Left = f.Int(3);
      r.Top = f.Int(4);
      r.Value = f.Field(5);
      r.Coefficient = f.Field(6);
      r.ReactantType = f.Field(7);
      r.Extra.assign(f.Fields.begin() + 8, f.Fields.end());
      const auto names = SignalParameterNames()[static_cast<size_t>(k)];
      // Sine and square waves need four extra fields, ramp and noise two; further fields are
      // ignored.
      if (k >= 3 && r.Extra.size() < names.size())
        f.Fail("a " + std::string(kSignalKinds[k]) + " needs " + std::to_string(names.size()) + " parameters");
      // Extra fields must pair up as time and value; zero pairs is accepted.
      if (k == 2 && r.Extra.size() % 2 != 0) f.Fail("an arbitrary signal needs time, value pairs");
      reactants.push_back(std::move(r));
    } else {
      StepRecord s;
      s.Type = kind;
      s.Name = f.Field(1);
      s.Left = f.Int(2);
      s.Top = f.Int(3);
      // Mass action lines carry rate constant, substrates and products in fields 4..6; every other
      // step has equation, substrates, modifiers, products and values in fields 4..8.
      if (kind == "Mass Action") {
        s.Values = {f.Field(4)};
        s.Substrates = List(f.Field(5));
        s.Products = List(f.Field(6));
      } else {
        s.Equation = UpgradeOperands(f.Field(4));
        s.Substrates = List(f.Field(5));
        s.Modifiers = List(f.Field(6));
        s.Products = List(f.Field(7));
        s.Values = List(f.Field(8));
      }
      steps.push_back(std::move(s));
    }
  }

  pugi::xml_document doc;
  // An empty layer name becomes "Layer 1"; the document root is two levels above the layer
  // element.
  pugi::xml_node layer = NewSingleLayerDocument(doc, layerName.empty() ? "Layer 1" : layerName);
  pugi::xml_node root = layer.parent().parent();

  std::map<std::string, int> ids;
  int id = 0;
  const auto parameterNames = SignalParameterNames();
  for (const ReactantRecord& r : reactants) {
    // A name repeated among reactants maps to the later symbol's id, so references reach that one.
    ids[r.Name] = ++id;
    pugi::xml_node s = Symbol(layer, r.Kind, id, r.Name, r.Left, r.Top);
    std::vector<std::pair<std::string, std::string>> params;
    if (r.Kind == "Reactant") params = {{"Concentration", r.Value}, {"Coefficient", r.Coefficient}};
    if (r.Kind == "Parameter") params = {{"Value", r.Value}, {"Coefficient", "1"}};
    size_t kindIndex = 0;
    while (r.Kind != kSignalKinds[kindIndex]) ++kindIndex;
    for (size_t i = 0; i < parameterNames[kindIndex].size(); ++i) params.emplace_back(parameterNames[kindIndex][i], r.Extra[i]);
    Locals(s, params);
    SetText(s.append_child("ReactantType"), r.ReactantType.empty() ? "Variable" : r.ReactantType);
    if (r.Kind == "Arbitrary Signal") {
      pugi::xml_node points = s.append_child("ListOfPerturbationPoints");
      points.append_attribute("NumberOfPerturbationPoints") = static_cast<int>(r.Extra.size() / 2);
      for (size_t i = 0; i + 1 < r.Extra.size(); i += 2) {
        pugi::xml_node p = points.append_child("PerturbationPoint");
        p.append_attribute("Time") = r.Extra[i].c_str();
        p.append_attribute("Value") = r.Extra[i + 1].c_str();
      }
    }
  }
  // An empty or unknown name writes SymbolID 0 and no SymbolName; only reactant-like names are in
  // ids, so a step name never matches.
  auto reference = [&](pugi::xml_node list, const char* item, const std::string& name) {
    pugi::xml_node n = list.append_child(item);
    const auto it = ids.find(name);
    if (name.empty() || it == ids.end()) {
      n.append_attribute("SymbolID") = 0;
    } else {
      n.append_attribute("SymbolID") = it->second;
      n.append_attribute("SymbolName") = name.c_str();
    }
    return n;
  };
  for (const StepRecord& st : steps) {
    pugi::xml_node s = Symbol(layer, st.Type, ++id, st.Name, st.Left, st.Top);
    std::vector<std::pair<std::string, std::string>> params;
    if (st.Type == "Mass Action") {
      params = {{"Rate Constant", st.Values[0]}};
      Locals(s, params);
    } else {
      // Parameters are named VA, VB, … by position, matching the upgraded V operands: three values
      // give VA, VB, VC.
      for (size_t i = 0; i < st.Values.size(); ++i) params.emplace_back(std::string("V") + static_cast<char>('A' + i), st.Values[i]);
      Locals(s, params);
      pugi::xml_node eq = s.append_child("MathematicalEquation");
      SetText(eq, st.Equation);
      // Only types outside the standard-law list are marked as a reaction step.
      if (!IsStandardLawType(st.Type)) eq.append_attribute("Type") = "Reaction Step";
    }
    pugi::xml_node subs = s.append_child("ListOfSubstrates");
    subs.append_attribute("NumberOfSubstrates") = static_cast<int>(st.Substrates.size());
    for (const std::string& n : st.Substrates) reference(subs, "Substrate", n);
    if (st.Type != "Mass Action") {
      pugi::xml_node mods = s.append_child("ListOfModifiers");
      mods.append_attribute("NumberOfModifiers") = static_cast<int>(st.Modifiers.size());
      for (const std::string& n : st.Modifiers) reference(mods, "Modifier", n).append_attribute("ModifierType") = ModifierTypeOf(st.Type);
    }
    pugi::xml_node prods = s.append_child("ListOfProducts");
    prods.append_attribute("NumberOfProducts") = static_cast<int>(st.Products.size());
    for (const std::string& n : st.Products) reference(prods, "Product", n);
  }
  // All 26 globals GA..GZ are written; indexes never given get "1.0".
  pugi::xml_node globalList = root.append_child("ListOfGlobalKineticParameters");
  globalList.append_attribute("NumberOfGlobalKineticParameters") = 26;
  for (int i = 1; i <= 26; ++i) {
    pugi::xml_node g = globalList.append_child("GlobalKineticParameter");
    g.append_attribute("Name") = (std::string("G") + static_cast<char>('A' + i - 1)).c_str();
    g.append_attribute("Value") = globals.count(i) ? globals[i].c_str() : "1.0";
    g.append_attribute("AllowMinusQuantity") = "False";
  }
  pugi::xml_node commentNode = root.append_child("Comments");
  // Checked only when at least one description line was read; each line becomes its own CDATA
  // node.
  commentNode.append_attribute("Checked") = BoolText(!comments.empty());
  commentNode.append_attribute("Top") = 492;
  for (const std::string& line : comments) commentNode.append_child(pugi::node_cdata).set_value(line.c_str());
  return Serialize(doc);
}

}  // namespace zymo

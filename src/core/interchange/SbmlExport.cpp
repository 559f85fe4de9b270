/*
 * Turns a reaction scheme into SBML level 2 version 4 text and saves it. CheckSbmlExport runs the
 * refusals before any writing. ExportSbml drives the rest: a temporary Exporter numbers the
 * symbols and writes the sections in order through XmlOut, ConvertSbmlLevel converts the text when
 * another level is asked for, and the file is written atomically. All of Exporter's list writers
 * read the symbol numbers that NumberSymbols fills, so it must run first. Any exception during the
 * export becomes red information lines, and Ok stays false.
 */
#include "interchange/SbmlExport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include <sbml/SBMLTypes.h>

#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "derive/DeriveEquations.h"
#include "expr/ExpressionLexer.h"
#include "interchange/ConstantEvaluation.h"
#include "interchange/MathMLExport.h"
#include "model/ConfigurationDataset.h"
#include "model/Messages.h"

namespace zymo {
namespace {

// The namespace of the root element, matching the level and version attributes written with it.
const char* const kSbmlNamespace = "http://www.sbml.org/sbml/level2/version4";

// A small writer for the document's layout: two-space indentation, CR LF,
// MathML markup inserted as it is.
class XmlOut {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  // Text therefore always starts with the XML declaration, even before the first element is
  // opened.
  XmlOut() { text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"; }
  // Open pushes the name so that Close can write the matching end tag. Each Close must pair with
  // an earlier Open that is still open.
  void Open(const std::string& name, const Attributes& attributes = {}) {
    Line("<" + name + Attrs(attributes) + ">");
    open_.push_back(name);
  }
  void Empty(const std::string& name, const Attributes& attributes) { Line("<" + name + Attrs(attributes) + "/>"); }
  // A parameter: a value written "unknown" (to be estimated) has no number, so
  // the optional value attribute is left out.
  void Parameter(Attributes attributes) {
    // "unknown" is not a number, so that value attribute is dropped rather than written.
    std::erase_if(attributes, [](const auto& a) { return a.first == "value" && a.second == "unknown"; });
    Empty("parameter", attributes);
  }
  // The markup goes in unescaped; it must already be well-formed MathML.
  void Math(const std::string& markup) {
    Line(std::string("<math xmlns=\"") + kMathMLNamespace + "\">" + markup + "</math>");
  }
  void Close() {
    const std::string name = open_.back();
    open_.pop_back();
    Line("</" + name + ">");
  }
  const std::string& Text() const { return text_; }

 private:
  // Only attribute values pass through here. Values are always quoted with double quotes, so an
  // apostrophe needs no entity.
  static std::string Escape(const std::string& v) {
    std::string out;
    for (const char c : v) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
      }
    }
    return out;
  }
  static std::string Attrs(const Attributes& attributes) {
    std::string out;
    for (const auto& [k, v] : attributes) out += " " + k + "=\"" + Escape(v) + "\"";
    return out;
  }
  // The indentation follows the nesting depth: inside sbml and model (depth 2), a line gets 4
  // spaces.
  void Line(const std::string& line) { text_ += std::string(open_.size() * 2, ' ') + line + "\r\n"; }
  std::string text_;
  std::vector<std::string> open_;
};

// A plain substring search, so a word is found inside a longer name as well.
bool ContainsWord(const std::string& upper, const char* word) { return upper.find(word) != std::string::npos; }

class Exporter {
 public:
  Exporter(TReactionScheme& scheme, const TSBMLComponents* lastImport, TSBMLInformation& info)
      : s_(scheme), last_(lastImport), info_(info) {}

  std::string Write(const std::string& modelName) {
    // Must come first: Id, CompartmentId and the reaction, event and parameter ids all read the
    // maps filled here.
    NumberSymbols();
    out_.Open("sbml", {{"xmlns", kSbmlNamespace}, {"level", "2"}, {"version", "4"}});
    // An SBML id holds letters, digits and "_" only; other characters of the file name become "_".
    std::string id = "ZYM_" + modelName;
    // For example, the file name "my model-1" gives the id "ZYM_my_model_1".
    for (char& c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
    XmlOut::Attributes model{{"metaid", Metaid()}, {"id", id}, {"name", modelName}};
    // The model-wide conversion factor is written only when the last import carried one. Its
    // parameter is written by WriteParameters.
    if (ModelConversionFactor()) model.push_back({"conversionFactor", last_->Model.ConversionFactor});
    out_.Open("model", model);
    WriteCompartments();
    WriteSpecies();
    WriteParameters();
    WriteRules();
    WriteReactions();
    WriteEvents();
    // Closes the model, then sbml.
    out_.Close();
    out_.Close();
    return out_.Text();
  }

 private:
  // ------------------------------------------------------------ identifiers

  std::string Metaid() {
    char buf[16];
    // Each call takes the next number, so metaids follow the order of writing: ZYM00001, ZYM00002,
    // and so on.
    std::snprintf(buf, sizeof buf, "ZYM%.5d", ++metaid_);
    return buf;
  }

  void NumberSymbols() {
    // Numbers start at 1 in collection order; the third variable is written with the id "s3".
    variables_ = CollectVariableSymbols(s_);  // name order, no shortcuts
    for (size_t i = 0; i < variables_.size(); ++i) {
      number_[variables_[i]->Key] = static_cast<int>(i + 1);
      if (variables_[i]->SymbolType == "Compartment") compartments_.push_back(variables_[i]);
      if (variables_[i]->SymbolType == "Parameter") parameters_.push_back(variables_[i]);
      if (variables_[i]->SymbolType == "Reactant") species_.push_back(variables_[i]);
    }
    reactions_ = CollectReactionSymbols(s_);
    // Reactions, equations and events share one 1-based numbering, so the "r" and "e" ids of one
    // kind can skip numbers.
    for (size_t p = 0; p < reactions_.size(); ++p) position_[reactions_[p]->Key] = static_cast<int>(p + 1);
  }

  // The variable symbol a slot or product refers to (a shortcut's target).
  TReactant* Target(SymbolKey key) {
    // Throws when the key names no reactant.
    TReactant* r = FindReactant(s_, key);
    if (!r) throw std::runtime_error("a connection refers to no symbol");
    TReactant* t = ResolveTarget(s_, r);
    // Also throws when the resolved symbol was not numbered, since Id would otherwise fail on
    // number_.at.
    if (!t || !number_.count(t->Key)) throw std::runtime_error("the shortcut [" + r->SymbolName + "] has no target");
    return t;
  }
  std::string Id(SymbolKey key) { return "s" + std::to_string(number_.at(Target(key)->Key)); }
  // This overload takes an already resolved variable symbol; number_.at throws for a symbol that
  // was never numbered.
  std::string Id(const TReactant* r) { return "s" + std::to_string(number_.at(r->Key)); }

  static std::string InitialValue(const TReactant* r) {
    // The first local parameter holds the initial value; with none, "0" is written.
    return r->LocalParameters.empty() ? "0" : r->LocalParameters[0].Value;
  }

  // Null when nothing was imported in this run.
  bool ModelConversionFactor() const { return last_ && !last_->Model.ConversionFactor.empty(); }

  // ------------------------------------------------------------ equations

  // An equation text of a symbol in the export form: slots as the ids of
  // their symbols, the time as "Time", "**" as "^"; local parameters by name
  // (reactions) or by value (rules and events, with a green note).
  std::string Convert(const TMathematicalEquation& eq, const std::string& text, bool forRules) {
    // The newline ends the text for the lexer. The loop stops at the first line end, so only the
    // first line of the equation is converted.
    const std::string source = expr::NormalizeLineEnds(text) + "\n";
    expr::ExpressionLexer lexer(source, expr::LexerMode::Evaluator);
    std::string out;
    for (expr::Token t = lexer.Next(); t.kind != expr::TokenKind::End && t.kind != expr::TokenKind::NewLine;
         t = lexer.Next()) {
      std::string piece(t.text);
      switch (t.kind) {
        case expr::TokenKind::Substrate:
        case expr::TokenKind::Modifier: {
          const auto& slots = t.kind == expr::TokenKind::Substrate ? eq.Substrates : eq.Modifiers;
          // An out-of-range or empty slot cannot be named in SBML, so the export stops.
          if (t.index >= slots.size() || slots[t.index] == kNoSymbol)
            throw std::runtime_error("an empty slot in [" + eq.SymbolName + "]");
          piece = Id(slots[t.index]);
          break;
        }
        case expr::TokenKind::Time: piece = "Time"; break;
        case expr::TokenKind::Pow: piece = "^"; break;
        case expr::TokenKind::Identifier:
          // Rules and events carry no local parameters in SBML, so a name found among the local
          // parameters is replaced by its value. In kinetic laws the name stays and the parameter
          // is written in the law's own list.
          if (forRules) {
            // A 1-based position, so a value above 0 means the name was found.
            const int k = eq.LocalPosition(piece);
            if (k > 0) {
              const std::string value = eq.LocalParameters[static_cast<size_t>(k - 1)].Value;
              const std::string kind = eq.Role == EquationRole::Event ? "event" : "algebraic equation";
              info_.Green("The kinetic parameter [" + piece + "] of the " + kind + " [" + eq.SymbolName +
                          "] is evaluated and converted to the constant value " + value + ".");
              piece = value;
            }
          }
          break;
        default: break;
      }
      // Kinetic-law tokens are joined with spaces, while rule tokens are joined without any
      // separator.
      if (!out.empty() && !forRules) out += ' ';
      out += piece;
    }
    return out;
  }

  std::string MathOf(const TMathematicalEquation& eq, const std::string& text, bool forRules) {
    return EquationToMathML(Convert(eq, text, forRules));
  }

  // A switch's condition: "<true/>"/"<false/>" when it is a constant, else its MathML.
  std::string Trigger(const TMathematicalEquation& eq, bool forRules) {
    const std::string converted = Convert(eq, eq.TriggerEquation, forRules);
    // Only a condition without the time can be constant. For example, "2>1" evaluates to "1" and
    // is written as <true/>. A fixed seed keeps any random evaluation repeatable.
    if (ToUpperAscii(converted).find("TIME") == std::string::npos) {
      TRandom random(1);
      const std::string value = EvaluateConstant(converted, random);
      if (value == "1") return "<true/>";
      if (value == "0") return "<false/>";
    }
    // Conditions that read the time, or whose constant value is neither 1 nor 0, are written as
    // full MathML.
    return EquationToMathML(converted);
  }

  std::string Piecewise(const TMathematicalEquation& eq, bool forRules) {
    // The main equation applies while the trigger holds, and the else equation applies otherwise.
    return "<piecewise><piece>" + MathOf(eq, eq.MathematicalEquation, forRules) + Trigger(eq, forRules) +
           "</piece><otherwise>" + MathOf(eq, eq.ElseEquation, forRules) + "</otherwise></piecewise>";
  }

  // ------------------------------------------------------------ roles

  bool IsValueSymbol(const TReactant* r) const { return r->SymbolType == "Parameter" || r->SymbolType == "Compartment"; }

  // A reaction step whose only product is a parameter (or compartment): a rate rule.
  bool IsRateRule(const TMathematicalEquation* eq) {
    // Algebraic equations and events are excluded first; the rest qualify only when their single
    // product resolves to a parameter or compartment.
    return eq && eq->Role != EquationRole::AlgebraicEquation && eq->Role != EquationRole::Event &&
           eq->Products.size() == 1 && IsValueSymbol(Target(eq->Products[0]));
  }
  static bool IsAlwaysWithElse(const TMathematicalEquation* eq) {
    // Only an always-executing event with an else equation can be written, as an assignment rule;
    // CheckSbmlExport refuses one without an else equation.
    return eq && eq->Role == EquationRole::Event && eq->Execute == "Always" && !eq->ElseEquation.empty();
  }

  bool IsProductOfSomeEquation(const TReactant* r) {
    // Scans the products of every equation; a symbol that some equation changes is written with
    // constant="false".
    for (TReaction* x : reactions_)
      if (const TMathematicalEquation* eq = AsEquation(x))
        for (SymbolKey k : eq->Products)
          if (Target(k) == r) return true;
    return false;
  }

  // ------------------------------------------------------------ lists

  void WriteCompartments() {
    out_.Open("listOfCompartments");
    if (!compartments_.empty()) {
      for (TReaction* r : reactions_)
        if (IsMassActionType(r->SymbolType) || (IsStandardLawType(r->SymbolType) && r->SymbolType != "Signal Connector")) {
          info_.Red("Error: The compartment symbols and the standard reaction step symbols cannot be used simultaneously.");
          throw std::runtime_error("Unsupported function.");
        }
      for (const TReactant* c : compartments_)
        out_.Empty("compartment", {{"metaid", Metaid()},
                                   {"id", Id(c)},
                                   {"name", c->SymbolName},
                                   {"spatialDimensions", FormatGeneral(c->SpatialDimensions)},
                                   {"size", InitialValue(c)},
                                   {"units", "volume"},
                                   {"constant", IsProductOfSomeEquation(c) ? "false" : "true"}});
    } else {
      // With no compartment symbols, every species goes into this single default compartment,
      // which CompartmentId also returns.
      out_.Empty("compartment", {{"metaid", Metaid()},
                                 {"id", "c1"},
                                 {"name", "Compartment"},
                                 {"spatialDimensions", "3"},
                                 {"size", "1"},
                                 {"units", "volume"},
                                 {"constant", "true"}});
    }
    out_.Close();
  }

  std::string CompartmentId(const TReactant* r) {
    if (compartments_.empty()) return "c1";
    for (const TReactant* c : compartments_)
      if (c->SymbolName == r->Compartment) return Id(c);
    // A compartment is matched by name; an unmatched name stops the export.
    throw std::runtime_error("the reactant [" + r->SymbolName + "] lies in no compartment");
  }

  // The species that rules set (assignment and rate rules, events executed at
  // every step): SBML lets such a species take part in reactions only as a
  // boundary species, so they are written as boundary species.
  std::set<std::string> RuleVariables() {
    std::set<std::string> ids;
    for (const TMathematicalEquation* eq : RuleEquations()) {
      if (eq->Products.empty()) continue;
      // Such an event sets every product, so each one is collected. Algebraic equations and rate
      // rules set only their first product, matching WriteRules.
      if (IsAlwaysWithElse(eq))
        for (SymbolKey product : eq->Products) ids.insert(Id(product));
      else
        ids.insert(Id(eq->Products[0]));
    }
    return ids;
  }

  // The equations written as rules: algebraic equations, rate rules, and events
  // executed at every step with an else equation.
  std::vector<TMathematicalEquation*> RuleEquations() {
    std::vector<TMathematicalEquation*> rules;
    for (TReaction* r : reactions_) {
      TMathematicalEquation* eq = AsEquation(r);
      if (eq && (eq->Role == EquationRole::AlgebraicEquation || IsRateRule(eq) || IsAlwaysWithElse(eq))) rules.push_back(eq);
    }
    return rules;
  }

  void WriteSpecies() {
    if (species_.empty()) return;
    const std::set<std::string> ruled = RuleVariables();
    out_.Open("listOfSpecies");
    for (const TReactant* r : species_) {
      XmlOut::Attributes a{{"metaid", Metaid()}, {"id", Id(r)}, {"name", r->SymbolName}, {"compartment", CompartmentId(r)}};
      // An initial value named "Amount" is written as an initial amount; any other name is written
      // as an initial concentration.
      if (r->LocalParameters.empty() || r->LocalParameters[0].Name != "Amount") {
        a.push_back({"initialConcentration", InitialValue(r)});
        if (r->HasOnlySubstanceUnits) {
          a.push_back({"substanceUnits", "substance"});
          a.push_back({"hasOnlySubstanceUnits", "true"});
        }
      } else {
        a.push_back({"initialAmount", InitialValue(r)});
        a.push_back({"substanceUnits", "substance"});
        a.push_back({"hasOnlySubstanceUnits", "false"});
      }
      // Only a Variable reactant that no rule sets takes part in reactions as a normal species.
      a.push_back({"boundaryCondition", r->ReactantType == "Variable" && !ruled.count(Id(r)) ? "false" : "true"});
      a.push_back({"constant", r->Constant ? "true" : "false"});
      if (!r->ConversionFactor.empty()) a.push_back({"conversionFactor", r->ConversionFactor});
      out_.Empty("species", a);
    }
    out_.Close();
  }

  void WriteParameters() {
    // The in-use flags are recomputed from the current scheme before they are read below.
    RecomputeGlobalParametersInUse(s_);
    bool any = !parameters_.empty() || ModelConversionFactor();
    for (bool used : s_.GlobalInUse) any |= used;
    // SBML allows no empty list, so the list is written only when it would have an entry.
    if (!any) return;
    out_.Open("listOfParameters");
    for (int i = 0; i < kGlobalParameterCount; ++i)
      if (s_.GlobalInUse[static_cast<size_t>(i)]) {
        const std::string name = GlobalParameterName(i);
        out_.Parameter({{"metaid", Metaid()},
                                 {"id", name},
                                 {"name", name},
                                 {"value", s_.GlobalParameters[static_cast<size_t>(i)].Value},
                                 {"constant", "true"}});
      }
    for (const TReactant* p : parameters_)
      out_.Empty("parameter", {{"metaid", Metaid()},
                               {"id", Id(p)},
                               {"name", p->SymbolName},
                               {"value", InitialValue(p)},
                               {"constant", IsProductOfSomeEquation(p) ? "false" : "true"}});
    // Conversion factors name parameters of the last import. Each id is written once, and an id
    // not found there is skipped.
    if (last_) {
      std::set<std::string> written;
      auto write = [&](const std::string& id) {
        const TSBMLParameter* p = last_->FindParameter(id);
        if (!p || !written.insert(id).second) return;
        out_.Empty("parameter", {{"metaid", Metaid()}, {"id", p->Id}, {"name", p->Name}, {"value", p->Value}});
      };
      if (ModelConversionFactor()) write(last_->Model.ConversionFactor);
      for (const TReactant* r : species_)
        if (!r->ConversionFactor.empty()) write(r->ConversionFactor);
    }
    out_.Close();
  }

  void WriteRules() {
    const std::vector<TMathematicalEquation*> rules = RuleEquations();
    if (rules.empty()) return;
    out_.Open("listOfRules");
    for (TMathematicalEquation* eq : rules) {
      if (eq->Role == EquationRole::AlgebraicEquation) {
        out_.Open("assignmentRule",
                  {{"metaid", Metaid()}, {"variable", eq->Products.empty() ? "" : Id(eq->Products[0])}});
        out_.Math(MathOf(*eq, eq->MathematicalEquation, true));
        out_.Close();
      } else if (IsRateRule(eq)) {
        out_.Open("rateRule", {{"metaid", Metaid()}, {"variable", Id(eq->Products[0])}});
        out_.Math(MathOf(*eq, eq->MathematicalEquation, true));
        out_.Close();
      } else {
        // Each product gets its own assignment rule with the same piecewise mathematics.
        for (SymbolKey product : eq->Products) {
          out_.Open("assignmentRule", {{"metaid", Metaid()}, {"variable", Id(product)}});
          out_.Math(Piecewise(*eq, true));
          out_.Close();
        }
      }
    }
    out_.Close();
  }

  void SpeciesReferences(const char* list, const std::vector<std::pair<std::string, std::string>>& refs) {
    if (refs.empty()) return;
    out_.Open(list);
    for (const auto& [species, stoichiometry] : refs)
      out_.Empty("speciesReference", {{"species", species}, {"stoichiometry", stoichiometry}});
    out_.Close();
  }

  // A coefficient that does not parse as a number counts as 1.
  static double Coefficient(const TReactant* r) { return ParseFloat(r->StoichiometricCoefficient()).value_or(1); }

  // Products: the coefficient plus those of the substrates of the same name
  // (a substrate that is also a product is not consumed in a scheme).
  std::vector<std::pair<std::string, std::string>> Products(const std::vector<SymbolKey>& products,
                                                           const std::vector<SymbolKey>& substrates) {
    std::vector<std::pair<std::string, std::string>> refs;
    for (SymbolKey k : products) {
      const TReactant* p = FindReactant(s_, k);
      double c = Coefficient(p);
      for (SymbolKey sk : substrates)
        if (sk != kNoSymbol && Target(sk) == Target(k)) c += Coefficient(FindReactant(s_, sk));
      refs.push_back({Id(k), FormatGeneral(c)});
    }
    return refs;
  }

  void WriteReactions() {
    std::vector<TReaction*> list;
    for (TReaction* r : reactions_) {
      const TMathematicalEquation* eq = AsEquation(r);
      // These equations go out as rules or events instead; always-executing events have the Event
      // role and are skipped here as well.
      if (eq && (eq->Role == EquationRole::AlgebraicEquation || eq->Role == EquationRole::Event || IsRateRule(eq))) continue;
      list.push_back(r);
    }
    if (list.empty()) return;
    out_.Open("listOfReactions");
    for (TReaction* r : list) {
      out_.Open("reaction", {{"metaid", Metaid()},
                             {"id", "r" + std::to_string(position_.at(r->Key))},
                             {"name", r->SymbolName},
                             {"reversible", "false"}});
      if (const TMassAction* ma = AsMassAction(r)) {
        std::vector<std::pair<std::string, std::string>> reactants;
        // The mass-action law: for substrates s1 (coefficient 1) and s3 (coefficient 2) of
        // reaction 2, it is RC_r2*s1*s3^2.
        std::string law = "RC_r" + std::to_string(position_.at(r->Key));
        for (SymbolKey k : ma->Substrates) {
          const double c = Coefficient(FindReactant(s_, k));
          reactants.push_back({Id(k), FormatGeneral(c)});
          law += "*" + Id(k) + (c != 1 ? "^" + FormatGeneral(c) : "");
        }
        SpeciesReferences("listOfReactants", reactants);
        SpeciesReferences("listOfProducts", Products(ma->Products, ma->Substrates));
        out_.Open("kineticLaw", {{"metaid", Metaid()}});
        out_.Math(EquationToMathML(law));
        out_.Open("listOfParameters");
        const std::string rc = "RC_r" + std::to_string(position_.at(r->Key));
        out_.Parameter({{"metaid", Metaid()},
                                 {"id", rc},
                                 {"name", rc},
                                 {"value", ma->LocalParameters.empty() ? "0" : ma->LocalParameters[0].Value}});
        out_.Close();
        out_.Close();
      } else {
        const TMathematicalEquation& eq = *AsEquation(r);
        std::vector<std::pair<std::string, std::string>> reactants;
        for (SymbolKey k : eq.Substrates) reactants.push_back({Id(k), FormatGeneral(Coefficient(FindReactant(s_, k)))});
        SpeciesReferences("listOfReactants", reactants);
        SpeciesReferences("listOfProducts", Products(eq.Products, eq.Substrates));
        std::vector<std::string> modifiers;
        for (SymbolKey k : eq.Modifiers)
          if (k != kNoSymbol && !IsValueSymbol(Target(k))) modifiers.push_back(Id(k));
        if (!modifiers.empty()) {
          out_.Open("listOfModifiers");
          for (const std::string& m : modifiers) out_.Empty("modifierSpeciesReference", {{"species", m}});
          out_.Close();
        }
        out_.Open("kineticLaw", {{"metaid", Metaid()}});
        // Only a switch with a trigger becomes piecewise; otherwise the main equation is written
        // alone.
        out_.Math(eq.BiochemicalSwitch && !eq.TriggerEquation.empty() ? Piecewise(eq, false)
                                                                       : MathOf(eq, eq.MathematicalEquation, false));
        if (!eq.LocalParameters.empty()) {
          out_.Open("listOfParameters");
          for (const TKineticVariable& v : eq.LocalParameters)
            out_.Parameter({{"metaid", Metaid()}, {"id", v.Name}, {"name", v.Name}, {"value", v.Value}});
          out_.Close();
        }
        out_.Close();
      }
      out_.Close();
    }
    out_.Close();
  }

  void WriteEvents() {
    std::vector<TMathematicalEquation*> events;
    for (TReaction* r : reactions_)
      if (TMathematicalEquation* eq = AsEquation(r); eq && eq->Role == EquationRole::Event && eq->Execute != "Always")
        events.push_back(eq);
    if (events.empty()) return;
    out_.Open("listOfEvents");
    for (TMathematicalEquation* eq : events) {
      out_.Open("event", {{"metaid", Metaid()},
                          {"id", "e" + std::to_string(position_.at(eq->Key))},
                          {"name", eq->SymbolName},
                          {"useValuesFromTriggerTime", eq->UseValuesFromTriggerTime ? "true" : "false"}});
      out_.Open("trigger");
      // The trigger goes out as MathML even when it is constant, unlike the switch conditions
      // written by Trigger.
      out_.Math(MathOf(*eq, eq->TriggerEquation, true));
      out_.Close();
      out_.Open("delay");
      // A delay written as a number is that number; an expression goes out as one.
      const std::string delay = eq->DelayEquation.empty() ? "0" : eq->DelayEquation;
      const auto number = ParseFloat(delay);
      // A numeric delay is written in normalised form, so "5.0" and "5" come out alike.
      out_.Math(number ? EquationToMathML(FormatGeneral(*number)) : MathOf(*eq, delay, true));
      out_.Close();
      out_.Open("listOfEventAssignments");
      for (SymbolKey product : eq->Products) {
        out_.Open("eventAssignment", {{"variable", Id(product)}});
        // Every product is assigned the value of the same equation.
        out_.Math(MathOf(*eq, eq->MathematicalEquation, true));
        out_.Close();
      }
      out_.Close();
      out_.Close();
    }
    out_.Close();
  }

  TReactionScheme& s_;
  const TSBMLComponents* last_;
  TSBMLInformation& info_;
  XmlOut out_;
  int metaid_ = 0;
  std::vector<TReactant*> variables_, compartments_, parameters_, species_;
  std::vector<TReaction*> reactions_;
  std::map<SymbolKey, int> number_, position_;
};

}  // namespace

std::string CheckSbmlExport(TReactionScheme& scheme) {
  // The checks run in a fixed order, and the first refusal found is the only message returned.
  for (TReactant* r : CollectReactantSymbols(scheme))
    if (IsSignalType(r->SymbolType)) return "\r\nThe signal symbols cannot use in SBML.\t";
  const std::vector<TReaction*> reactions = CollectReactionSymbols(scheme);
  for (TReaction* r : reactions)
    if (const TMathematicalEquation* eq = AsEquation(r); eq && !eq->Switchers.empty())
      return "\r\nThe biochemical switch symbols cannot use in SBML.\t";
  for (TReaction* r : reactions)
    if (const TMathematicalEquation* eq = AsEquation(r)) {
      const std::string upper = ToUpperAscii(eq->MathematicalEquation + " " + eq->TriggerEquation + " " + eq->ElseEquation);
      for (const char* word : {"ROUND", "RANDU", "RANDG"})
        if (ContainsWord(upper, word)) return "\r\nROUND, RANDU and RANDG cannot use in SBML.\t";
    }
  for (TReaction* r : reactions)
    if (const TMathematicalEquation* eq = AsEquation(r);
        eq && eq->Role == EquationRole::Event && eq->Execute == "Always" && eq->ElseEquation.empty())
      return "\r\nThe event symbols that always execute cannot use in SBML.\t";
  // An initial value goes into a number attribute: a text that is no number
  // ("unknown", an expression) cannot be written.
  for (TReactant* r : CollectReactantSymbols(scheme))
    if (!IsShortcutType(r->SymbolType) && !r->LocalParameters.empty() && !ParseFloat(r->LocalParameters[0].Value))
      return MsgIncorrectValue("The " + r->LocalParameters[0].Name + " of [" + r->SymbolName + "]");
  try {
    // The derivation runs on a copy, so the open scheme is left unchanged; only its message is
    // kept.
    TReactionScheme copy = scheme;
    TDerivedModel model;
    DeriveEquations(copy, DeriveOptions{}, model);
  } catch (const UserError& e) {
    return e.what();
  }
  return "";
}

std::string WriteSbmlDocument(TReactionScheme& scheme, const std::string& modelName, const TSBMLComponents* lastImport,
                              TSBMLInformation& info) {
  // A fresh Exporter per call, so metaids and symbol numbers always start at 1.
  return Exporter(scheme, lastImport, info).Write(modelName);
}

std::string ConvertSbmlLevel(const std::string& text, unsigned level, unsigned version) {
  std::unique_ptr<SBMLDocument> doc(readSBMLFromString(text.c_str()));
  if (!doc || !doc->getModel()) throw std::runtime_error("libsbml cannot read the written document");
  // The true argument asks for a strict conversion. On failure, the first message of error
  // severity or worse is added to the reason.
  if (!doc->setLevelAndVersion(level, version, true)) {
    std::string why = "libsbml cannot convert the document to level " + std::to_string(level) + " version " +
                      std::to_string(version);
    for (unsigned i = 0; i < doc->getNumErrors(); ++i)
      if (doc->getError(i)->getSeverity() >= LIBSBML_SEV_ERROR) {
        why += ": " + doc->getError(i)->getMessage();
        break;
      }
    throw std::runtime_error(why);
  }
  // libsbml returns a malloc'd string, which the caller must release with free.
  std::unique_ptr<char, void (*)(void*)> written(writeSBMLToString(doc.get()), std::free);
  if (!written) throw std::runtime_error("libsbml cannot write the converted document");
  return written.get();
}

SbmlExportResult ExportSbml(TReactionScheme& scheme, const std::string& path, const TSBMLComponents* lastImport,
                            unsigned level, unsigned version) {
  SbmlExportResult result;
  try {
    // The model name is the file name without folder or extension: "/a/b/model.xml" gives "model".
    const std::string name = std::filesystem::path(path).stem().string();
    std::string text = WriteSbmlDocument(scheme, name, lastImport, result.Info);
    // Level 2 version 4 is written directly; any other pair goes through libsbml.
    if (level != 2 || version != 4) text = ConvertSbmlLevel(text, level, version);
    WriteFileAtomically(path, text);
    result.Ok = true;
  } catch (const std::exception& e) {
    // Errors from every step above, including writing and converting, end here: Ok stays false and
    // the information lines hold the reason.
    result.Info.Red("Exporting SBML is failed.");
    // Why: a folder that does not exist, a read-only file, a full disk.
    result.Info.Red(FoldMessage(e.what()));
  }
  return result;
}

}  // namespace zymo

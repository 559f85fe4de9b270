/*
 * Loads an SBML file into the import model TSBMLComponents and writes the user's lines into
 * TSBMLInformation. LoadSbmlComponents checks the raw XML with pugixml, reads it with libsbml,
 * flattens hierarchical models and rewrites the model, then fills units, compartments, species,
 * parameters, rules, reactions and events in a fixed order. Later steps depend on earlier ones:
 * cycle refusal guards the recursive evaluation, and rule indices set by ApplyRules decide what
 * the text contexts substitute. Several MathContext subclasses decide how an identifier becomes
 * text while mathematics is translated or evaluated. Refused models end the load through Refuse or
 * a thrown SbmlImportError.
 */
#include "interchange/SbmlLoad.h"

#include "interchange/SbmlImport.h"

#include <sbml/SBMLTypes.h>
#include <sbml/conversion/ConversionProperties.h>

#include <pugixml.hpp>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "base/NumberFormat.h"
#include "interchange/SbmlAlgebraicRules.h"
#include "interchange/SbmlFastReactions.h"
#include "interchange/SbmlDelays.h"
#include "interchange/SbmlRateOf.h"
#include "interchange/SbmlStoichiometry.h"

namespace zymo {

// Brings the libsbml names into scope, so Model, Reaction, Species and the AST types below are
// used unqualified.
LIBSBML_CPP_NAMESPACE_USE

const char* const kSbmlImportPreamble[3] = {
    "Zymoscope does not support every feature of SBML, so the model described in the document cannot always be "
    "reproduced completely.",
    "The concentration and time are treated as non-dimensional number in Zymoscope, and then the definitions of the "
    "unit are set to default. Moreover, the initial amounts are converted to the initial concentration.",
    "Please modify the imported reaction scheme as needs come up.\r\n"};

// Any text other than the two exact names, the empty string included, selects AllParameters.
SbmlParameterMode ParseParameterMode(const std::string& text) {
  if (text == "Incorporate") return SbmlParameterMode::Incorporate;
  if (text == "NonConstantParameters") return SbmlParameterMode::NonConstantParameters;
  return SbmlParameterMode::AllParameters;
}

// Inverse of ParseParameterMode; AllParameters, and any other value, gives "AllParameters".
const char* ParameterModeText(SbmlParameterMode mode) {
  switch (mode) {
    case SbmlParameterMode::Incorporate: return "Incorporate";
    case SbmlParameterMode::NonConstantParameters: return "NonConstantParameters";
    default: return "AllParameters";
  }
}

namespace {

// The first element with the id: by the index when it covers the list (one
// entry per element, so no id appears twice), else by a search.
template <class T>
const T* FindById(const std::vector<T>& list, const std::unordered_map<std::string, size_t>& index, const std::string& id) {
  // Index builds one entry per distinct id and keeps the first, so equal sizes mean no id repeats.
  // The stored position is checked against the list before it is trusted.
  if (index.size() == list.size()) {
    const auto it = index.find(id);
    if (it == index.end()) return nullptr;
    if (it->second < list.size() && list[it->second].Id == id) return &list[it->second];
  }
  // Linear search returns the first element with the id, matching the first-wins choice made when
  // indexing.
  for (const T& x : list)
    if (x.Id == id) return &x;
  return nullptr;
}

template <class T>
void Index(const std::vector<T>& list, std::unordered_map<std::string, size_t>& index) {
  index.clear();
  // emplace does not overwrite, so a repeated id keeps its first position and leaves the index
  // smaller than the list, which turns FindById to the search.
  for (size_t i = 0; i < list.size(); ++i) index.emplace(list[i].Id, i);
}

}  // namespace

// Each finder looks up one list through its own index; lookups work before IndexIds too, through
// the search.
const TSBMLCompartment* TSBMLComponents::FindCompartment(const std::string& id) const {
  return FindById(Compartments, CompartmentIndex, id);
}
const TSBMLSpecies* TSBMLComponents::FindSpecies(const std::string& id) const { return FindById(Species, SpeciesIndex, id); }
const TSBMLParameter* TSBMLComponents::FindParameter(const std::string& id) const {
  return FindById(Parameters, ParameterIndex, id);
}
// Must run again whenever elements are appended to the three lists, or their lookups fall back to
// the linear search.
void TSBMLComponents::IndexIds() {
  Index(Compartments, CompartmentIndex);
  Index(Species, SpeciesIndex);
  Index(Parameters, ParameterIndex);
}
// True when there is no compartment, or exactly one that is constant, has size 1 and no rule.
// TextContext then writes every compartment as "1".
bool TSBMLComponents::UnitCompartmentOnly() const {
  return Compartments.empty() ||
         (Compartments.size() == 1 && Compartments[0].Constant && Compartments[0].Size == 1 && Compartments[0].Rule < 0);
}


// Wraps anything that is not a non-negative number, so substituted text keeps its meaning inside a
// larger expression: "-2" becomes "(-2)", and "a-b - x" becomes "(a-b) - x" as intended, while "3"
// stays "3".
std::string ValueOperand(const std::string& text) {
  const auto v = ParseFloat(text);
  return v && *v >= 0 ? text : "(" + text + ")";
}

namespace {

std::string Num(double v) { return FormatGeneral(v); }

// " Unit: " and the unit, or nothing when the element names none.
std::string UnitSuffix(const std::string& units) { return units.empty() ? "" : " Unit: " + units; }

// FormatGeneral gives "0" for zero; it is written "0.0", the same text used for a species without
// any initial value.
std::string ValueTextOf(double v) {
  const std::string t = FormatGeneral(v);
  return t == "0" ? "0.0" : t;
}

bool Given(double v) { return IsGivenNumber(v); }

// Maps for evaluating initial assignments: everything becomes its value.
class InitialAssignmentContext final : public MathContext {
 public:
  // Evaluates mathematics at time 0 with the current initial values of the components. Both
  // references must outlive the context.
  InitialAssignmentContext(const TSBMLComponents& c, TRandom& random) : c_(c), random_(random) {}
  // Reaction ids come first, so a reaction's id means its flux even when a parameter of that id
  // exists, as AddFluxParameters creates.
  std::string MapIdentifier(const std::string& id) override {
    if (const Model* model = c_.Document ? c_.Document->getModel() : nullptr)
      if (const Reaction* reaction = model->getReaction(id)) return FluxValue(*reaction);
    // A variable of an assignment rule has the rule's value at every time;
    // each rule is evaluated once per context (a chain of rules reading the
    // one before twice would otherwise cost 2^n evaluations).
    if (const auto known = ruleValues_.find(id); known != ruleValues_.end()) return known->second;
    // The rule is evaluated through this same context, so the identifiers it reads resolve
    // recursively; value_ is read right after the call, before any other evaluation overwrites it.
    for (const TSBMLRule& r : c_.Rules)
      if (r.Kind == "assignmentRule" && r.Variable == id) {
        NumericValue(r);
        std::string operand = value_ == kMarkerText ? "" : ValueOperand(value_);
        // An empty operand makes the evaluation that reads it fail. At depth 0 it is the rule's
        // own result and is cached; deeper down it may only reflect the depth cap reached in this
        // chain, so it is not cached.
        if (!operand.empty() || depth_ == 0) ruleValues_.emplace(id, operand);  // no value deep down may be the depth's
        return operand;
      }
    // Compartment sizes are always positive after ReadCompartments, so a plain number is returned
    // without parentheses.
    if (const auto* x = c_.FindCompartment(id)) return Num(x->Size);
    // A parameter without a value stays its id, so the text cannot evaluate to a number.
    if (const auto* p = c_.FindParameter(id)) return p->Value.empty() ? id : ValueOperand(p->Value);
    // A nullptr log keeps the recalculation lines of SpeciesInitialValue out of the evaluation.
    if (const auto* s = c_.FindSpecies(id)) return ValueOperand(SpeciesInitialValue(c_, *s, nullptr).Text);
    if (const Model* model = c_.Document ? c_.Document->getModel() : nullptr) {
      // A species reference's id is its stoichiometry; a reaction's id its
      // flux (the kinetic law at the initial values).
      if (const SimpleSpeciesReference* ref = model->getSpeciesReference(id))
        if (const auto* species = dynamic_cast<const SpeciesReference*>(ref))
          return Num(species->isSetStoichiometry() ? species->getStoichiometry() : 1.0);
      if (const Reaction* reaction = model->getReaction(id)) return FluxValue(*reaction);
    }
    return id;
  }
  // Every read of time inside initial mathematics is time 0.
  std::string MapTime() override { return "0"; }

 private:
  // Stores the rule's value in value_, or kMarkerText when it has none.
  void NumericValue(const TSBMLRule& r);
  std::string FluxValue(const Reaction& reaction);
  const TSBMLComponents& c_;
  TRandom& random_;
  // Result of the latest NumericValue; shared across recursion, so it is read immediately after
  // each call.
  std::string value_;
  // Nesting of rule and flux evaluations; both caps (64 and 8) count on this one counter.
  int depth_ = 0;
  // Cache filled by MapIdentifier, living as long as the context; ApplyInitialAssignments makes a
  // new context per assignment, so values changed in between are read fresh.
  std::map<std::string, std::string> ruleValues_;  // rule variable -> its operand at time 0
};

// Maps for evaluating a rule to a number: constants become their values,
// everything else empty text (the evaluation then fails).
class NumericRuleContext final : public MathContext {
 public:
  // Numbers only for constants: a non-constant compartment or parameter, or a parameter without a
  // value, becomes empty text so the evaluation fails. Ids of anything else, species included,
  // stay names.
  explicit NumericRuleContext(const TSBMLComponents& c) : c_(c) {}
  std::string MapIdentifier(const std::string& id) override {
    if (const auto* x = c_.FindCompartment(id)) return x->Constant ? Num(x->Size) : "";
    if (const auto* p = c_.FindParameter(id)) return p->Constant && !p->Value.empty() ? ValueOperand(p->Value) : "";
    return id;
  }

 private:
  const TSBMLComponents& c_;
};

// Translation lines go to `info`, so callers that only want a value pass a scratch log. Callers
// compare the result with kMarkerText to detect a value that cannot be computed.
std::string EvaluateMath(const ASTNode* math, MathContext& context, const TSBMLComponents& c, TSBMLInformation& info,
                         TRandom& random) {
  return EvaluateImportedText(OperatorWording(TranslateMath(math, context, c.Functions, info)), random);
}

// The kinetic law's local parameters first, then the initial values.
class KineticLawContext final : public MathContext {
 public:
  // Takes the outer context's Name, so lines written while the law is translated name the same
  // element.
  KineticLawContext(const ::KineticLaw& law, MathContext& outer) : law_(law), outer_(outer) { Name = outer.Name; }
  // Level 3 local parameters, then Level 2 parameters of the law, shadow the model's ids of the
  // same name; everything else is resolved by the outer context.
  std::string MapIdentifier(const std::string& id) override {
    for (unsigned i = 0; i < law_.getNumLocalParameters(); ++i)
      if (law_.getLocalParameter(i)->getId() == id) return Num(law_.getLocalParameter(i)->getValue());
    for (unsigned i = 0; i < law_.getNumParameters(); ++i)
      if (law_.getParameter(i)->getId() == id) return Num(law_.getParameter(i)->getValue());
    return outer_.MapIdentifier(id);
  }
  std::string MapTime() override { return outer_.MapTime(); }

 private:
  const ::KineticLaw& law_;
  MathContext& outer_;
};

// A reaction whose flux is read at time 0: its kinetic law evaluated with the initial values of
// everything it reads.
std::string InitialAssignmentContext::FluxValue(const Reaction& reaction) {
  const ::KineticLaw* law = reaction.getKineticLaw();
  // A reaction without a kinetic law has flux 0.
  if (!law || !law->isSetMath()) return "0";
  // Counts on the shared depth_, so a flux nested deeper than eight evaluations, rules included,
  // gives an empty operand and the reading evaluation fails.
  if (++depth_ > 8) return "";  // reactions whose fluxes read each other: no value
  KineticLawContext context(*law, *this);
  TSBMLInformation scratch;
  std::string value;
  try {
    // A scratch log keeps translation lines of the flux out of the user's log; a failed
    // translation becomes the marker and then an empty operand.
    value = EvaluateMath(law->getMath(), context, c_, scratch, random_);
  } catch (const SbmlImportError&) {
    value = kMarkerText;
  }
  --depth_;
  return value == kMarkerText ? "" : ValueOperand(value);
}

void InitialAssignmentContext::NumericValue(const TSBMLRule& r) {
  // The rule at time 0: its mathematics with the initial values (which may be
  // other rules' or initial assignments' in turn; cycles were refused before).
  TSBMLInformation scratch;
  // The cap of 64 nested rule evaluations bounds the recursion of rules reading rules; past it the
  // rule has no value.
  if (++depth_ > 64) {
    value_ = kMarkerText;
  } else {
    try {
      value_ = EvaluateMath(r.Math, *this, c_, scratch, random_);
    } catch (const SbmlImportError&) {
      value_ = kMarkerText;
    }
  }
  --depth_;
}

// The translation of rules, event assignments and events: constants become
// their values (with a blue line), the rest stay names (free names).
class TextContext final : public MathContext {
 public:
  // The kind chooses the wording of Where() and, for constant parameters without a value, whether
  // the error says "global kinetic parameter" (rules) or "kinetic parameter".
  enum class Kind { Rule, EventAssignment, Event };
  TextContext(const TSBMLComponents& c, TSBMLInformation& info, Kind kind, std::string label)
      : c_(c), info_(info), kind_(kind), label_(std::move(label)) {
    Name = label_;
  }
  // In AllParameters mode nothing is substituted except compartments under UnitCompartmentOnly;
  // the names stay free. In the other two modes, constants without a rule are replaced by their
  // values. For example, with Incorporate a constant k of value "-0.5" becomes "(-0.5)" and one
  // blue line.
  std::string MapIdentifier(const std::string& id) override {
    const bool all = c_.Mode == SbmlParameterMode::AllParameters;
    if (const auto* x = c_.FindCompartment(id)) {
      // Checked before the mode, so a single unit compartment becomes "1" in every mode.
      if (c_.UnitCompartmentOnly()) return "1";
      if (!all && x->Constant && x->Rule < 0) {
        // Size 1 is substituted silently; other sizes are reported once per id in this context.
        if (x->Size != 1 && reported_.insert(id).second)
          info_.Blue("The size of the compartment [" + id + "] in " + Where() +
                     " is evaluated and converted to the constant value " + Num(x->Size) + ".");
        return Num(x->Size);
      }
    } else if (const auto* p = c_.FindParameter(id)) {
      if (!all && p->Constant && p->Rule < 0) {
        // A constant parameter without a value cannot be incorporated, so the model is refused
        // here rather than left as a free name.
        if (p->Value.empty()) {
          const std::string who = kind_ == Kind::Rule ? "global kinetic parameter" : "kinetic parameter";
          Refuse(info_, "Error: The " + who + " [" + id + "] in " + Where() + " must be a constant for Zymoscope.",
                 "Unspported functions.");
        }
        if (reported_.insert(id).second)
          info_.Blue("The global kinetic parameter [" + id + "] in " + Where() +
                     " is evaluated and converted to the constant value " + p->Value + ".");
        return ValueOperand(p->Value);
      }
    }
    // Every unsubstituted id is recorded, so callers know which names the translated text still
    // needs; ReadEvents and RefuseSimultaneousEventOrders read these sets.
    FreeNames.insert(id);
    return id;
  }

 private:
  // Per context, so each rule, event or event assignment reports its own constants once.
  std::set<std::string> reported_;  // a constant used twice is reported once
  std::string Where() const {
    switch (kind_) {
      case Kind::Rule: return "the rule definition [" + label_ + "]";
      case Kind::EventAssignment: return "the event assignment [E_" + label_ + "]";
      default: return "the event [" + label_ + "]";
    }
  }
  const TSBMLComponents& c_;
  TSBMLInformation& info_;
  Kind kind_;
  std::string label_;
};

// Algebraic rules are only listed, with the values they involve.
class AlgebraicContext final : public MathContext {
 public:
  // Translates an algebraic rule for display only. Species appear by name in brackets, parameter
  // values are collected in the rule's ValueLines, and a compartment of positive size lists its
  // species' initial amounts.
  AlgebraicContext(const TSBMLComponents& c, TSBMLInformation& info, TSBMLRule& rule) : c_(c), info_(info), rule_(rule) {}
  std::string MapIdentifier(const std::string& id) override {
    if (const auto* x = c_.FindCompartment(id)) {
      // Each occurrence in the rule writes these lines again, as does each parameter occurrence
      // below.
      if (x->Size > 0) {
        info_.Green("The size of the compartment [" + id +
                    "] is defined by the algebraic rule. The initial concentration must be recalculate manually.");
        for (const auto& s : c_.Species)
          if (s.Compartment == id)
            info_.Green("The initial amount of [" + s.Id + "] = " +
                        (Given(s.InitialAmount) ? Num(s.InitialAmount) : std::string("0.0")) + ".");
      }
    } else if (const auto* p = c_.FindParameter(id)) {
      rule_.ValueLines.push_back("Value: " + id + " = " + p->Value);
    } else if (const auto* s = c_.FindSpecies(id)) {
      return "[" + s->Name + "]";
    }
    return id;
  }

 private:
  const TSBMLComponents& c_;
  TSBMLInformation& info_;
  TSBMLRule& rule_;
};

// Unset exponent and multiplier become 1 and unset scale 0, so each unit reads as kind^1 scaled by
// 10^0 times 1 unless the document says otherwise.
void ReadUnits(const Model& m, TSBMLComponents& c, TSBMLInformation& info) {
  for (unsigned i = 0; i < m.getNumUnitDefinitions(); ++i) {
    const UnitDefinition* d = m.getUnitDefinition(i);
    TSBMLUnitDefinition def{d->getId(), d->getName().empty() ? d->getId() : d->getName(), {}};
    info.Black("Unit definition: " + def.Name);
    for (unsigned j = 0; j < d->getNumUnits(); ++j) {
      const Unit* u = d->getUnit(j);
      TSBMLUnit unit{UnitKind_toString(u->getKind()), u->isSetExponent() ? u->getExponentAsDouble() : 1,
                     u->isSetMultiplier() ? u->getMultiplier() : 1, u->isSetScale() ? u->getScale() : 0};
      info.Black("Unit: kind = " + unit.Kind + ", exponent = " + Num(unit.Exponent) + ", scale = " +
                 std::to_string(unit.Scale) + ", multiplier = " + Num(unit.Multiplier));
      def.Units.push_back(unit);
    }
    c.UnitDefinitions.push_back(std::move(def));
  }
}

// Falls back to the id when the element has no name, so log lines always name something.
template <typename T>
std::string NameOf(const T* x) {
  return x->getName().empty() ? x->getId() : x->getName();
}

// A size that is not above zero, or not a number, becomes 1 with a green note. Every compartment
// therefore has a positive size that later divisions and checks can use.
void ReadCompartments(const Model& m, TSBMLComponents& c, TSBMLInformation& info) {
  for (unsigned i = 0; i < m.getNumCompartments(); ++i) {
    const Compartment* x = m.getCompartment(i);
    TSBMLCompartment k;
    k.Id = x->getId();
    k.Name = NameOf(x);
    if (x->isSetSpatialDimensions()) k.SpatialDimensions = x->getSpatialDimensionsAsDouble();
    if (x->isSetSize()) k.Size = x->getSize();
    k.Units = x->getUnits();
    k.Constant = x->getConstant();
    // Written with the possibly unset default in mind: the comparison fails for any non-positive
    // value.
    if (k.Size > 0) {
      info.Black("The size of the compartment [" + k.Name + "] is " + Num(k.Size) + "." + UnitSuffix(k.Units));
    } else {
      k.Size = 1;
      info.Green("The size of the compartment [" + k.Name + "] is not defined. The value is set to 1.0.");
    }
    c.Compartments.push_back(std::move(k));
  }
}

// Unset initial amount and concentration keep the struct defaults, and only given values are
// logged.
void ReadSpecies(const Model& m, TSBMLComponents& c, TSBMLInformation& info) {
  for (unsigned i = 0; i < m.getNumSpecies(); ++i) {
    const Species* x = m.getSpecies(i);
    TSBMLSpecies s;
    s.Id = x->getId();
    s.Name = NameOf(x);
    s.Compartment = x->getCompartment();
    if (x->isSetInitialAmount()) s.InitialAmount = x->getInitialAmount();
    if (x->isSetInitialConcentration()) s.InitialConcentration = x->getInitialConcentration();
    if (x->isSetSubstanceUnits()) s.SubstanceUnits = x->getSubstanceUnits();
    s.HasOnlySubstanceUnits = x->getHasOnlySubstanceUnits();
    s.BoundaryCondition = x->getBoundaryCondition();
    s.Constant = x->getConstant();
    s.ConversionFactor = x->getConversionFactor();
    if (Given(s.InitialAmount))
      info.Black("The initial amount of the species [" + s.Name + "] is " + Num(s.InitialAmount) + "." +
                 UnitSuffix(s.SubstanceUnits));
    if (Given(s.InitialConcentration))
      info.Black("The initial concentration of the species [" + s.Name + "] is " + Num(s.InitialConcentration) + ".");
    c.Species.push_back(std::move(s));
  }
}

// An unset value is stored as empty text, which the contexts treat as "no value". The last field
// -1 means the parameter has no rule.
void ReadParameters(const Model& m, TSBMLComponents& c) {
  for (unsigned i = 0; i < m.getNumParameters(); ++i) {
    const Parameter* x = m.getParameter(i);
    c.Parameters.push_back({x->getId(), NameOf(x), x->isSetValue() ? ShortestNumberText(x->getValue()) : "",
                            x->getUnits(), x->getConstant(), -1});
  }
}

// Initial assignments, evaluated until the values settle (an assignment may
// use a value that a later one sets); only the last round reports.
// The names a piece of mathematics reads (walked without recursion).
std::vector<std::string> NamesIn(const ASTNode* math) {
  // Collects every name in the tree with an explicit stack, so deep mathematics cannot exhaust the
  // call stack. Repeated names appear repeatedly, and the order is not the document order.
  std::vector<std::string> names;
  std::vector<const ASTNode*> todo;
  if (math) todo.push_back(math);
  while (!todo.empty()) {
    const ASTNode* n = todo.back();
    todo.pop_back();
    if (n->getType() == AST_NAME && n->getName()) names.emplace_back(n->getName());
    for (unsigned i = 0; i < n->getNumChildren(); ++i) todo.push_back(n->getChild(i));
  }
  return names;
}

// Assignment rules and initial assignments that depend on each other in a
// circle (p1 = p2 + 1, p2 = p1 + 1) have no solution: refused with the ids.
void RefuseAssignmentCycles(const TSBMLComponents& c, TSBMLInformation& info) {
  // The graph has one node per assignment-rule variable or initial-assignment symbol, with edges
  // to the names its mathematics reads. An initial assignment's reads replace a rule's for the
  // same id. Names that are neither kind of node are leaves and cannot close a cycle.
  std::map<std::string, std::vector<std::string>> reads;
  for (const TSBMLRule& r : c.Rules)
    if (r.Kind == "assignmentRule") reads[r.Variable] = NamesIn(r.Math);
  for (const TSBMLInitialAssignment& a : c.InitialAssignments) reads[a.Symbol] = NamesIn(a.Math);
  enum class Mark { New, Open, Done };
  std::map<std::string, Mark> mark;
  // Each unvisited node starts a walk; Done nodes were fully explored without a cycle, so they are
  // skipped.
  for (const auto& [start, unused] : reads) {
    if (mark[start] != Mark::New) continue;
    // Depth-first with an explicit stack of (id, next edge); `path` is the open chain.
    std::vector<std::pair<std::string, size_t>> stack{{start, 0}};
    mark[start] = Mark::Open;
    while (!stack.empty()) {
      auto& [id, edge] = stack.back();
      const auto found = reads.find(id);
      // All edges of this node are explored: it is finished and leaves the open chain.
      if (found == reads.end() || edge >= found->second.size()) {
        mark[id] = Mark::Done;
        stack.pop_back();
        continue;
      }
      // Copied because the emplace below may reallocate the stack and invalidate `id` and `edge`.
      const std::string next = found->second[edge++];
      if (!reads.count(next)) continue;
      // Reaching a node still open is a back edge. The chain from that node to the top of the
      // stack is the cycle: for p1 = p2 + 1 and p2 = p1 + 1 the stack is p1, p2, and the message
      // reads "p1 -> p2 -> p1". A rule p = p + 1 gives "p -> p".
      if (mark[next] == Mark::Open) {
        std::string cycle;
        bool in = false;
        for (const auto& [open, unusedEdge] : stack) {
          in |= open == next;
          if (in) cycle += open + " -> ";
        }
        Refuse(info, "Error: The assignments of [" + next + "] depend on each other in a circle: " + cycle + next + ".",
               "Incorrect value.");
      }
      if (mark[next] == Mark::New) {
        mark[next] = Mark::Open;
        stack.emplace_back(next, 0);
      }
    }
  }
}

void ApplyInitialAssignments(TSBMLComponents& c, TSBMLInformation& info, TRandom& random) {
  // One round per assignment, at least one, settles a chain in which each assignment reads one set
  // later in the loop order. For example, with a = 2*b listed before b = 3, round 1 gives b = 3,
  // and round 2 gives a = 6.
  const size_t rounds = std::max<size_t>(1, c.InitialAssignments.size());
  for (size_t round = 1; round <= rounds; ++round) {
    const bool last = round == rounds;
    TSBMLInformation scratch;
    // Only the last round writes to the user's log; earlier rounds write to a scratch log so no
    // line appears twice.
    TSBMLInformation& out = last ? info : scratch;
    auto value = [&](const TSBMLInitialAssignment& a) {
      InitialAssignmentContext context(c, random);
      context.Name = a.Symbol;
      return EvaluateMath(a.Math, context, c, out, random);
    };
    // Failures in earlier rounds are expected while values are still unset and are swallowed; in
    // the last round they end the load.
    auto attempt = [&](auto&& body) {
      try {
        body();
      } catch (const SbmlImportError&) {
        if (last) throw;
      }
    };
    // Parameters are assigned first, then compartments, then species, in each round. A species
    // assignment reading a compartment set in the same round sees the new size.
    for (auto& p : c.Parameters)
      for (const auto& a : c.InitialAssignments)
        if (a.Symbol == p.Id) attempt([&] {
            const std::string v = value(a);
            const std::string head = "The global kinetic parameter [" + p.Name + "] is calculated by the initial assignment. ";
            // The marker means the value cannot be computed; infinite and NaN results are kept,
            // with a blue line.
            if (v == kMarkerText) Refuse(out, "Error: " + head + "However, the value is an incorrect value.", "Incorrect value.");
            p.Value = v;
            if (v == "INF") out.Blue(head + "However, the value is infinity.");
            else if (v == "-INF") out.Blue(head + "However, the value is -infinity.");
            else if (v == "NAN") out.Blue(head + "However, the value is not a number.");
            else out.Black(head + "The value is set to " + v + ".");
          });
    for (auto& x : c.Compartments)
      for (const auto& a : c.InitialAssignments)
        if (a.Symbol == x.Id) attempt([&] {
            const std::string v = value(a);
            const auto number = EvaluatedNumber(v);
            const std::string head = "The size of the compartment [" + x.Name + "] is calculated by the initial assignment. ";
            // A compartment size must be a positive number, matching the rule in ReadCompartments;
            // zero, negative or non-numeric results are refused.
            if (!number || !(*number > 0))
              Refuse(out, "Error: " + head + "However, the value is an incorrect value.", "Incorrect value.");
            x.Size = *number;
            out.Black(head + "The value is set to " + v + ".");
          });
    for (auto& s : c.Species)
      for (const auto& a : c.InitialAssignments)
        if (a.Symbol == s.Id) attempt([&] {
            const std::string v = value(a);
            const auto number = EvaluatedNumber(v);
            // The value is the species' amount when it is held as one, else its concentration.
            if (s.HasOnlySubstanceUnits) {
              const std::string head = "The initial amount of the species [" + s.Name + "] is calculated by the initial assignment. ";
              if (!number) Refuse(out, "Error: " + head + "However, the value is an incorrect value.", "Incorrect value.");
              s.InitialAmount = *number;
              s.InitialConcentration = kNotANumber;
              out.Black(head + "The value is set to " + Num(*number) + ".");
            } else {
              const std::string head =
                  "The initial concentration of the species [" + s.Name + "] is calculated by the initial assignment. ";
              if (!number) Refuse(out, "Error: " + head + "However, the value is an incorrect value.", "Incorrect value.");
              s.InitialConcentration = *number;
              s.InitialAmount = kNotANumber;
              out.Black(head + "The value is set to " + v + ".");
            }
          });
  }
}

// Mathematics at time 0 with the initial values (rules and initial
// assignments read as there); the marker text when it has no value.
std::string EvaluateAtTimeZero(const ASTNode* math, const TSBMLComponents& c, const std::string& name, TRandom& random) {
  // Used where a rule's value is needed with everything, not only constants, at its initial value;
  // translation lines go to a scratch log.
  InitialAssignmentContext context(c, random);
  context.Name = name;
  TSBMLInformation scratch;
  try {
    return EvaluateMath(math, context, c, scratch, random);
  } catch (const SbmlImportError&) {
    return std::string(kMarkerText);
  }
}

void ApplyRules(TSBMLComponents& c, TSBMLInformation& info, TRandom& random) {
  // Evaluates a rule with constants only; anything non-constant makes the result kMarkerText.
  auto numeric = [&](const TSBMLRule& r) {
    NumericRuleContext context(c);
    context.Name = r.Variable;
    TSBMLInformation scratch;
    try {
      return EvaluateMath(r.Math, context, c, scratch, random);
    } catch (const SbmlImportError&) {
      return std::string(kMarkerText);
    }
  };
  // Rule indices are positions in c.Rules, which already hold the flux rules from
  // AddFluxParameters. A rule index >= 0 later tells TextContext and ConstantStoichiometry that
  // the element changes over time.
  for (auto& p : c.Parameters)
    for (size_t i = 0; i < c.Rules.size(); ++i) {
      const TSBMLRule& r = c.Rules[i];
      if (r.Variable != p.Id) continue;
      const std::string head = "The global kinetic parameter [" + p.Name + "] is calculated ";
      // A rate rule keeps the declared value as the initial one, and the parameter becomes
      // dynamic.
      if (r.Kind == "rateRule") {
        p.Rule = static_cast<int>(i);
        info.Black(head + "dynamically by the rate rule. The initial value is set to " + p.Value + ".");
      } else if (r.Kind == "assignmentRule") {
        const std::string v = numeric(r);
        // Only a constant parameter whose rule evaluates from constants is fixed to that value
        // without a rule. A non-constant one stays dynamic even then, taking the value as its
        // initial one: a flux parameter whose law is the constant 2 gets Rule set and Value "2".
        if (p.Constant && v != kMarkerText) {
          p.Value = v;
          info.Black(head + "by the assignment rule. The value is set to " + v + ".");
        } else {
          p.Rule = static_cast<int>(i);
          if (v != kMarkerText) p.Value = v;
          info.Black(head + "dynamically by the assignment rule.");
        }
      }
    }
  for (auto& x : c.Compartments)
    for (size_t i = 0; i < c.Rules.size(); ++i) {
      const TSBMLRule& r = c.Rules[i];
      if (r.Variable != x.Id) continue;
      const std::string head = "The size of the compartment [" + x.Name + "] is calculated ";
      if (r.Kind == "rateRule") {
        x.Rule = static_cast<int>(i);
        info.Black(head + "dynamically by the rate rule. The initial value is set to " + Num(x.Size) + ".");
      } else if (r.Kind == "assignmentRule") {
        // For example, V = 2*k with constant k = "3" gives 6. A constant V is fixed at size 6; a
        // non-constant V gets the rule and 6 as its initial size.
        const auto v = EvaluatedNumber(numeric(r));
        if (x.Constant && v && *v > 0) {
          x.Size = *v;
          info.Black(head + "by the assignment rule. The value is set to " + Num(*v) + ".");
        } else {
          x.Rule = static_cast<int>(i);
          // The size at time 0 (the rule with the initial values): the species'
          // initial concentrations are of that size, not of the declared one.
          const auto initial = v ? v : EvaluatedNumber(EvaluateAtTimeZero(r.Math, c, r.Variable, random));
          if (initial && *initial > 0) x.Size = *initial;
          info.Black(head + "dynamically by the assignment rule.");
        }
      }
    }
  for (auto& s : c.Species)
    for (size_t i = 0; i < c.Rules.size(); ++i) {
      const TSBMLRule& r = c.Rules[i];
      // Algebraic rules do not mark a species; rate and assignment rules do, and only an
      // assignment rule with a constant value replaces the initial value.
      if (r.Variable != s.Id || r.Kind == "algebraicRule") continue;
      s.Rule = static_cast<int>(i);
      if (r.Kind != "assignmentRule") continue;
      const auto v = EvaluatedNumber(numeric(r));
      if (!v) continue;
      if (s.HasOnlySubstanceUnits) {
        // Only the concentration case is logged.
        s.InitialAmount = *v, s.InitialConcentration = kNotANumber;
      } else {
        s.InitialConcentration = *v, s.InitialAmount = kNotANumber;
        info.Black("The initial concentration of the species [" + s.Name +
                   "] is calculated by the assignment rule. The value is set to " + Num(*v) + ".");
      }
    }
}

// Declared here because AddFluxParameters uses it before its definition below.
void CollectNames(const ASTNode* n, std::set<std::string>& names, bool& time);

// A reaction whose flux a rule, an event or another kinetic law reads: the
// flux becomes a parameter of the reaction's id set by an assignment rule, the
// kinetic law with its local parameters as numbers.
void AddFluxParameters(const Model& m, TSBMLComponents& c, TSBMLInformation& info) {
  // Starts from the fluxes the caller asked for, then adds every name read by rules, event
  // triggers, delays, priorities, event assignments and kinetic laws. The time flag is collected
  // but not used here.
  std::set<std::string> read = c.FluxesWanted;
  bool time = false;
  for (const TSBMLRule& r : c.Rules) CollectNames(r.Math, read, time);
  for (unsigned i = 0; i < m.getNumEvents(); ++i) {
    const Event* e = m.getEvent(i);
    if (e->isSetTrigger()) CollectNames(e->getTrigger()->getMath(), read, time);
    if (e->isSetDelay()) CollectNames(e->getDelay()->getMath(), read, time);
    if (e->isSetPriority()) CollectNames(e->getPriority()->getMath(), read, time);
    for (unsigned j = 0; j < e->getNumEventAssignments(); ++j) CollectNames(e->getEventAssignment(j)->getMath(), read, time);
  }
  for (unsigned i = 0; i < m.getNumReactions(); ++i)
    if (const ::KineticLaw* law = m.getReaction(i)->getKineticLaw()) CollectNames(law->getMath(), read, time);
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    const Reaction* reaction = m.getReaction(i);
    const ::KineticLaw* law = reaction->getKineticLaw();
    // Only reactions whose id is read and that have a kinetic law with mathematics get a flux
    // parameter.
    if (!read.count(reaction->getId()) || !law || !law->isSetMath()) continue;
    // A deep copy is edited, so the document's own kinetic law is left unchanged. c.OwnedMath
    // keeps the copy alive, because the rule below holds only its raw pointer.
    auto math = std::shared_ptr<ASTNode>(law->getMath()->deepCopy());
    auto local = [&](const ::Parameter* p) {
      ASTNode value(AST_REAL);
      value.setValue(p->getValue());
      math->replaceArgument(p->getId(), &value);
    };
    // Local parameters are replaced by their numbers in the copy, because outside the kinetic law
    // their ids would mean something else or nothing.
    for (unsigned j = 0; j < law->getNumLocalParameters(); ++j) local(law->getLocalParameter(j));
    for (unsigned j = 0; j < law->getNumParameters(); ++j) local(law->getParameter(j));
    c.OwnedMath.push_back(math);
    const std::string name = reaction->getId() + "_flux";
    // Non-constant with no value: ApplyRules later gives it the rule index, and a value when the
    // law evaluates from constants.
    c.Parameters.push_back({reaction->getId(), name, "", "", false, -1});
    TSBMLRule rule;
    rule.Kind = "assignmentRule";
    rule.Variable = reaction->getId();
    rule.Math = math.get();
    c.Rules.push_back(std::move(rule));
    info.Black("The flux of the reaction [" + NameOf(reaction) + "] is read by other mathematics: the global kinetic parameter [" +
               name + "] holds it (its kinetic law as an assignment rule).");
  }
  // A species reference's id read elsewhere is its stoichiometry: a constant
  // parameter (an initial assignment to it sets it as any parameter's); one
  // that rules or events change is a dynamic stoichiometry, refused where the
  // reaction is read.
  std::set<std::string> changed;
  for (const TSBMLRule& r : c.Rules) changed.insert(r.Variable);
  for (unsigned i = 0; i < m.getNumEvents(); ++i)
    for (unsigned j = 0; j < m.getEvent(i)->getNumEventAssignments(); ++j)
      changed.insert(m.getEvent(i)->getEventAssignment(j)->getVariable());
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    const Reaction* reaction = m.getReaction(i);
    for (const ListOf* list : {reaction->getListOfReactants(), reaction->getListOfProducts()})
      for (unsigned j = 0; j < list->size(); ++j) {
        const auto* ref = dynamic_cast<const SpeciesReference*>(list->get(j));
        // Skipped: references without an id, ids nobody reads, ids a rule or event assigns
        // (ReadReference refuses those where the reaction is read), and ids already a parameter.
        if (!ref || ref->getId().empty() || !read.count(ref->getId()) || changed.count(ref->getId()) ||
            c.FindParameter(ref->getId()))
          continue;
        // A stoichiometry attribute left unset is taken as 1.
        c.Parameters.push_back({ref->getId(), ref->getId(), Num(ref->isSetStoichiometry() ? ref->getStoichiometry() : 1.0), "",
                                true, -1});
        info.Black("The stoichiometry of the species [" + ref->getSpecies() + "] in the reaction [" + NameOf(reaction) +
                   "] is read by other mathematics: the global kinetic parameter [" + ref->getId() + "] holds it.");
      }
  }
  // Parameters were appended, so the index no longer matches the list and lookups would use the
  // linear search until re-indexed.
  c.IndexIds();
}

void TranslateRules(TSBMLComponents& c, TSBMLInformation& info) {
  const FunctionTable& functions = c.Functions;
  for (TSBMLRule& r : c.Rules) {
    // Algebraic rules are not imported as mathematics. They are shown in green with
    // OperatorWording applied, and the parameter values the context gathered in ValueLines follow
    // the rule.
    if (r.Kind == "algebraicRule") {
      AlgebraicContext context(c, info, r);
      info.Green("The SBML document contains the algebraic rules. The algebraic rules must be added  manually.");
      r.Text = OperatorWording(TranslateMath(r.Math, context, functions, info));
      info.Green("Algebraic rule: 0 = " + r.Text);
      for (const std::string& line : r.ValueLines) info.Green(line);
      continue;
    }
    // Other rules keep the translated text without OperatorWording, together with the names the
    // text still needs.
    TextContext context(c, info, TextContext::Kind::Rule, r.Variable);
    r.Text = TranslateMath(r.Math, context, functions, info);
    r.FreeNames = context.FreeNames;
  }
}

// The names a math element refers to, and whether it reads the time.
void CollectNames(const ASTNode* n, std::set<std::string>& names, bool& time) {
  // Recursive, unlike NamesIn. Names are inserted into a set, so each appears once; the time flag
  // is set when the csymbol for time occurs.
  if (!n) return;
  if (n->getType() == AST_NAME && n->getName()) names.insert(n->getName());
  if (n->getType() == AST_NAME_TIME) time = true;
  for (unsigned i = 0; i < n->getNumChildren(); ++i) CollectNames(n->getChild(i), names, time);
}

// Marked [[noreturn]] and calls only Refuse, so every call to it ends the load at that point.
[[noreturn]] void RefuseDynamicStoichiometry(TSBMLInformation& info) {
  Refuse(info, "Error: Zymoscope does not support that the stoichiometric coefficient changes dynamically.",
         "Unsupported function.");
}

// A stoichiometry given as mathematics must be a constant of the model.
double ConstantStoichiometry(const ASTNode* math, TSBMLComponents& c, TSBMLInformation& info, TRandom& random,
                             const std::string& species) {
  // A stoichiometry may read only constants without rules. Time, any species, or a non-constant or
  // rule-driven parameter or compartment is refused. Names that are none of these, such as
  // function arguments, pass this check.
  std::set<std::string> names;
  bool time = false;
  CollectNames(math, names, time);
  if (time) RefuseDynamicStoichiometry(info);
  for (const std::string& n : names) {
    const auto* p = c.FindParameter(n);
    const auto* x = c.FindCompartment(n);
    if (c.FindSpecies(n) || (p && (!p->Constant || p->Rule >= 0)) || (x && (!x->Constant || x->Rule >= 0)))
      RefuseDynamicStoichiometry(info);
  }
  InitialAssignmentContext context(c, random);
  context.Name = species;
  // Zero and negative coefficients are taken as written, as in the attribute.
  const auto v = EvaluatedNumber(EvaluateMath(math, context, c, info, random));
  if (!v) RefuseDynamicStoichiometry(info);
  return *v;
}

TSBMLReactionSpecies ReadReference(const SimpleSpeciesReference* x, const Model& m, TSBMLComponents& c,
                                   TSBMLInformation& info, TRandom& random) {
  TSBMLReactionSpecies r;
  r.Species = x->getSpecies();
  r.Id = x->getId();
  // Only SpeciesReference carries a stoichiometry; modifiers fail this cast and keep the struct
  // defaults.
  if (const auto* ref = dynamic_cast<const SpeciesReference*>(x)) {
    // Level 3 leaves an unset attribute at the struct default; below Level 3 the libsbml value is
    // read even when unset.
    if (ref->isSetStoichiometry() || ref->getLevel() < 3) r.Stoichiometry = ref->getStoichiometry();
    r.Constant = ref->getConstant();
    // The sources are applied in order, and each later one overrides the earlier: the attribute,
    // stoichiometryMath, initial assignments to the reference id, and assignment rules for it. Any
    // other rule, or any event assignment to the id, is refused.
    if (ref->isSetStoichiometryMath())
      r.Stoichiometry = ConstantStoichiometry(ref->getStoichiometryMath()->getMath(), c, info, random, r.Species);
    if (!r.Id.empty()) {
      for (unsigned i = 0; i < m.getNumInitialAssignments(); ++i)
        if (m.getInitialAssignment(i)->getSymbol() == r.Id && m.getInitialAssignment(i)->isSetMath())
          r.Stoichiometry = ConstantStoichiometry(m.getInitialAssignment(i)->getMath(), c, info, random, r.Species);
      for (const TSBMLRule& rule : c.Rules)
        if (rule.Variable == r.Id) {
          if (rule.Kind != "assignmentRule") RefuseDynamicStoichiometry(info);
          r.Stoichiometry = ConstantStoichiometry(rule.Math, c, info, random, r.Species);
        }
      for (unsigned i = 0; i < m.getNumEvents(); ++i)
        for (unsigned j = 0; j < m.getEvent(i)->getNumEventAssignments(); ++j)
          if (m.getEvent(i)->getEventAssignment(j)->getVariable() == r.Id) RefuseDynamicStoichiometry(info);
    }
  }
  // Every reference, modifiers included, must end with a finite stoichiometry.
  if (!std::isfinite(r.Stoichiometry))
    Refuse(info, "Error: The stoichiometric coefficient of [" + r.Species + "] is an incorrect value.", "Incorrect value.");
  return r;
}

void ReadReactions(const Model& m, TSBMLComponents& c, TSBMLInformation& info, TRandom& random) {
  for (unsigned i = 0; i < m.getNumReactions(); ++i) {
    const Reaction* x = m.getReaction(i);
    TSBMLReaction r;
    r.Id = x->getId();
    r.Name = NameOf(x);
    r.Reversible = x->getReversible();
    // The flag is only reported; the reaction is read as written and its kinetic law alone decides
    // the direction.
    if (r.Reversible)
      info.Blue("For the reaction [" + r.Name +
                "], the reversible attribute is set to true. Zymoscope does not support the reversible attribute, "
                "however, Zymoscope can be constructed the reversible reaction from the kinetic law.");
    // A fast reaction still present here was not replaced by ReplaceFastReactions and is refused.
    if (x->isSetFast() && x->getFast())
      Refuse(info, "Error: Zymoscope does not support fast attribute in the reaction [" + r.Name + "].",
             "Unsupported function.");
    for (unsigned j = 0; j < x->getNumReactants(); ++j) r.Reactants.push_back(ReadReference(x->getReactant(j), m, c, info, random));
    for (unsigned j = 0; j < x->getNumProducts(); ++j) r.Products.push_back(ReadReference(x->getProduct(j), m, c, info, random));
    for (unsigned j = 0; j < x->getNumModifiers(); ++j) {
      TSBMLReactionSpecies mod = ReadReference(x->getModifier(j), m, c, info, random);
      // A modifier that is also a reactant is dropped, so the species is listed once, as a
      // reactant.
      bool reactant = false;
      for (const auto& a : r.Reactants) reactant |= a.Species == mod.Species;
      if (!reactant) r.Modifiers.push_back(mod);
    }
    if (const KineticLaw* law = x->getKineticLaw()) {
      // Level 3 kinetic laws hold local parameters and earlier levels hold parameters. Both are
      // stored as constants without rules, with empty text for an unset value.
      const bool l3 = law->getLevel() >= 3;
      const unsigned count = l3 ? law->getNumLocalParameters() : law->getNumParameters();
      for (unsigned j = 0; j < count; ++j) {
        const Parameter* p = l3 ? law->getLocalParameter(j) : law->getParameter(j);
        r.LocalParameters.push_back(
            {p->getId(), NameOf(p), p->isSetValue() ? ShortestNumberText(p->getValue()) : "", p->getUnits(), true, -1});
      }
      // Points into the document that c.Document holds, so it is valid only while that document
      // lives.
      r.Math = law->getMath();
    }
    c.Reactions.push_back(std::move(r));
  }
}

// Removes spaces, so event delay and priority texts carry no blanks.
std::string NoBlanks(std::string s) {
  std::erase(s, ' ');
  return s;
}

// Events of one moment run one after the other. The engine evaluates an
// event's priority after that event's own assignments, and computes
// assignments from the values before the moment's events; SBML evaluates a
// priority before any of them and (useValuesFromTriggerTime false) an
// assignment after the events before it. Where the two could differ (a
// priority or such an assignment reading what an event sets), the model is
// refused rather than run in another order.
void RefuseSimultaneousEventOrders(const TSBMLComponents& c, TSBMLInformation& info) {
  // Simultaneous events need at least two events. setBy keeps the first event assigning each
  // variable, and only that event is named in the message.
  if (c.Events.size() < 2) return;
  std::map<std::string, std::string> setBy;  // variable -> an event assigning it
  for (const TSBMLEvent& e : c.Events)
    for (const TSBMLEventAssignment& a : e.Assignments) setBy.emplace(a.Variable, e.Name);
  for (const TSBMLEvent& e : c.Events) {
    // setBy includes the event's own assignments, so a priority that reads what its own event
    // assigns is refused too.
    for (const std::string& name : e.PriorityNames)
      if (const auto it = setBy.find(name); it != setBy.end())
        Refuse(info,
               "Error: The priority of the event [" + e.Name + "] reads [" + name + "], which the event [" + it->second +
                   "] sets; Zymoscope evaluates a priority after the event's own assignments, so events of one moment "
                   "could run in another order.",
               "Unsupported event order.");
    // Events using values from the trigger time compute assignments from the values before the
    // moment, as the engine does, so only the other events are checked.
    if (e.UseValuesFromTriggerTime) continue;
    // For example, E1 sets x, and E2, without values from the trigger time, assigns y = x + 1:
    // refused, because E2 might read x before or after E1 runs.
    for (const TSBMLEventAssignment& a : e.Assignments)
      for (const std::string& name : a.FreeNames)
        for (const TSBMLEvent& other : c.Events)
          if (&other != &e)
            for (const TSBMLEventAssignment& b : other.Assignments)
              if (b.Variable == name)
                Refuse(info,
                       "Error: The event [" + e.Name + "] assigns from the values when it runs and reads [" + name +
                           "], which the event [" + other.Name + "] sets; Zymoscope computes the assignments of events "
                           "of one moment from the values before them.",
                       "Unsupported event order.");
  }
}

void ReadEvents(const Model& m, TSBMLComponents& c, TSBMLInformation& info, TRandom& random) {
  const FunctionTable& functions = c.Functions;
  for (unsigned i = 0; i < m.getNumEvents(); ++i) {
    const Event* x = m.getEvent(i);
    // Without a trigger (or its mathematics) an event never executes.
    if (!x->isSetTrigger() || !x->getTrigger()->isSetMath()) {
      info.Green("The event [" + (x->getId().empty() ? NameOf(x) : x->getId()) +
                 "] has no trigger condition and never executes; it is not imported.\r\n");
      continue;
    }
    TSBMLEvent e;
    e.Id = x->getId();
    e.Name = NameOf(x);
    // An event without an id gets "event" plus its 1-based position as both id and name, so the
    // third event becomes "event3".
    if (e.Id.empty()) e.Id = e.Name = "event" + std::to_string(i + 1);
    e.UseValuesFromTriggerTime = x->getUseValuesFromTriggerTime();
    TextContext context(c, info, TextContext::Kind::Event, e.Name);
    // The priority uses its own context, so the names it reads can be kept apart as PriorityNames
    // for the order check. The delay and the trigger share `context`.
    TextContext priorityContext(c, info, TextContext::Kind::Event, e.Name);
    auto numberAndText = [&](TextContext& context, const ASTNode* math, double& number, std::string& text) {
      // Absent mathematics gives number 0 and empty text.
      if (!math) {
        number = 0, text.clear();
        return;
      }
      text = NoBlanks(OperatorWording(TranslateMath(math, context, functions, info)));
      // A constant (also a piecewise of constants) is its number; anything
      // else stays an expression, evaluated when the event fires.
      if (const auto v = EvaluatedNumber(EvaluateImportedText(text, random))) {
        number = *v;
        text = FormatGeneral(*v);
      } else {
        number = kNotANumber;
        // Per the message, a ':' left in an expression that does not evaluate is a piecewise that
        // is not constant, which is refused.
        if (text.find(':') != std::string::npos)
          Refuse(info, "Error: Zymoscope does not support piecewise in the delay or priority of the event [" + e.Name + "].",
                 "Unspported functions.");
      }
    };
    if (x->isSetDelay()) numberAndText(context, x->getDelay()->getMath(), e.Delay, e.DelayText);
    if (x->isSetPriority()) numberAndText(priorityContext, x->getPriority()->getMath(), e.Priority, e.PriorityText);
    if (const Trigger* t = x->getTrigger()) {
      e.TriggerText = TranslateCondition(t->getMath(), context, functions, info);
      if (t->isSetInitialValue()) e.InitialValue = t->getInitialValue();
      if (t->isSetPersistent()) e.Persistent = t->getPersistent();
    }
    e.FreeNames = context.FreeNames;
    e.PriorityNames = priorityContext.FreeNames;
    // FreeNames covers the trigger, the delay and the priority together; PriorityNames keeps the
    // priority's alone.
    e.FreeNames.insert(e.PriorityNames.begin(), e.PriorityNames.end());
    for (unsigned j = 0; j < x->getNumEventAssignments(); ++j) {
      const EventAssignment* a = x->getEventAssignment(j);
      // An event assignment without mathematics has no effect and is skipped.
      if (!a->isSetMath()) continue;
      TextContext ac(c, info, TextContext::Kind::EventAssignment, a->getVariable());
      TSBMLEventAssignment assignment;
      assignment.Variable = a->getVariable();
      assignment.Text = TranslateMath(a->getMath(), ac, functions, info);
      assignment.FreeNames = ac.FreeNames;
      e.Assignments.push_back(std::move(assignment));
    }
    c.Events.push_back(std::move(e));
  }
  RefuseSimultaneousEventOrders(c, info);
}

// Limits below which libsbml's recursive reading and freeing are expected to fit on the stack;
// CheckedRoot refuses documents beyond them.
constexpr int kMaxElementDepth = 1000;
// libsbml turns the arguments of an n-ary operator into a chain as deep as
// they are many, freed by recursion: a wide <apply> is as hostile as a deep one.
constexpr size_t kMaxApplyArguments = 1000;

// Measured by ShapeOf before libsbml sees the document.
struct XmlShape {
  int Depth = 0;             // the deepest nesting of elements
  size_t WidestApply = 0;    // the most children of one <apply>
};

// Walks the tree without recursion (pugixml reads without it too).
XmlShape ShapeOf(pugi::xml_node root) {
  XmlShape shape;
  int depth = 0;
  pugi::xml_node n = root;
  while (n) {
    shape.Depth = std::max(shape.Depth, depth);
    const std::string_view name = n.name();
    // Matches <apply> with or without a namespace prefix.
    if (name == "apply" || name.ends_with(":apply")) {
      size_t children = 0;
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) ++children;
      // The first child of <apply> is the operator, so it is not counted:
      // <apply><plus/><ci>a</ci><ci>b</ci><ci>c</ci></apply> has four children and three
      // arguments.
      shape.WidestApply = std::max(shape.WidestApply, children - (children > 0 ? 1 : 0));
    }
    if (n.first_child()) {
      n = n.first_child();
      ++depth;
      continue;
    }
    while (n && !n.next_sibling() && n != root) {
      n = n.parent();
      --depth;
    }
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  return shape;
}

}  // namespace

// A species is read as an amount when it has only substance units, or when its compartment has
// zero spatial dimensions. A missing compartment does not force amounts.
bool HeldAsAmount(const TSBMLComponents& c, const TSBMLSpecies& s) {
  const TSBMLCompartment* x = c.FindCompartment(s.Compartment);
  return s.HasOnlySubstanceUnits || (x && x->SpatialDimensions == 0);
}

// A missing compartment counts as size 1 and is named by the species' compartment id. Log lines
// are written only when `info` is given.
SpeciesValue SpeciesInitialValue(const TSBMLComponents& c, const TSBMLSpecies& s, TSBMLInformation* info) {
  const TSBMLCompartment* x = c.FindCompartment(s.Compartment);
  const double size = x ? x->Size : 1;
  const std::string compartment = x ? x->Name : s.Compartment;
  SpeciesValue out;
  out.Amount = HeldAsAmount(c, s);
  // Amount-held: the amount, else the concentration times the size, else 0.0. Concentration-held:
  // the concentration, else the amount divided by the size, else 0.0. For example, amount 2 in a
  // compartment of size 4, not held as an amount, gives "0.5".
  if (out.Amount) {
    if (Given(s.InitialAmount)) {
      out.Text = ValueTextOf(s.InitialAmount);
    } else if (Given(s.InitialConcentration)) {
      out.Text = ValueTextOf(s.InitialConcentration * size);
      if (info)
        info->Black("The initial concentration of the species [" + s.Name + "] is recalculated by the size of the compartment [" +
                    compartment + "]. The value is set to " + out.Text + ".");
    } else {
      out.Text = "0.0";
    }
  } else if (Given(s.InitialConcentration)) {
    out.Text = ValueTextOf(s.InitialConcentration);
  } else if (Given(s.InitialAmount)) {
    out.Text = ValueTextOf(s.InitialAmount / size);
    // No line when the size is 1, since the value is then unchanged.
    if (info && size != 1)
      info->Black("The initial concentration of the species [" + s.Name +
                  "] is calculated by the initial amount and the size of the compartment [" + compartment +
                  "]. The value is set to " + out.Text + ".");
  } else {
    out.Text = "0.0";
  }
  return out;
}

namespace {

// The document's root after the checks that come before libsbml reads it: an
// XML document without a document type declaration whose root is <sbml> (or
// <sedML>), nested and wide within the limits libsbml's recursion can take.
pugi::xml_node CheckedRoot(const std::string& path, pugi::xml_document& xml) {
  // parse_doctype keeps a document type declaration as a node so that it can be refused below; its
  // entities are never expanded.
  const pugi::xml_parse_result parsed = xml.load_file(path.c_str(), pugi::parse_default | pugi::parse_doctype);
  if (!parsed) throw SbmlImportError("Cannot read " + path + ": " + parsed.description());
  for (const pugi::xml_node n : xml.children())
    if (n.type() == pugi::node_doctype)
      throw SbmlImportError("Cannot read " + path +
                            ": the document has a document type declaration (<!DOCTYPE ...>), which SBML does not use; "
                            "its entities are not read.");
  const pugi::xml_node root = xml.document_element();
  const std::string rootName = root.name();
  // sedML passes here so that LoadSbmlComponents can refuse it with its own message.
  if (rootName != "sbml" && rootName != "sedML")
    throw SbmlImportError("Cannot read " + path + ": it is not an SBML document (its root element is <" + rootName + ">).");
  // libsbml reads nested elements recursively: a hostile nesting depth (or
  // width of an operator) would exhaust the stack there, so it is refused first.
  const XmlShape shape = ShapeOf(root);
  if (shape.Depth > kMaxElementDepth)
    throw SbmlImportError("Cannot read " + path + ": the elements are nested more than " +
                          std::to_string(kMaxElementDepth) + " deep.");
  if (shape.WidestApply > kMaxApplyArguments)
    throw SbmlImportError("Cannot read " + path + ": an operator of the mathematics has " +
                          std::to_string(shape.WidestApply) + " arguments, more than " +
                          std::to_string(kMaxApplyArguments) + ".");
  return root;
}

// The local name of an element or attribute ("comp:source" -> "source").
std::string_view LocalName(const char* name) {
  // Text after the first colon; a name without a colon is returned whole.
  const std::string_view n(name);
  const size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Hierarchical models may name other documents as external model definitions.
// The flattening reads them, so each must be a file beside the document
// (a plain file name: no folders, no other schemes) and pass the same checks.
void CheckExternalModels(const std::string& path, const pugi::xml_node root, int depth) {
  // Only direct children of the root are searched for the definitions list. Each external file is
  // checked with CheckedRoot and then recursively, so at most eight levels of files below the
  // document are read. A file that names itself ends with the depth error.
  constexpr int kMaxExternalDepth = 8;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  for (const pugi::xml_node list : root.children()) {
    if (LocalName(list.name()) != "listOfExternalModelDefinitions") continue;
    for (const pugi::xml_node definition : list.children()) {
      std::string source;
      for (const pugi::xml_attribute a : definition.attributes())
        if (LocalName(a.name()) == "source") source = a.value();
      if (source.starts_with("file:")) source = source.substr(5);
      if (source.empty() || source.find('/') != std::string::npos || source.find('\\') != std::string::npos ||
          source.find(':') != std::string::npos || source == "." || source == "..")
        throw SbmlImportError("Cannot read " + path + ": the external model \"" + source +
                              "\" is not a file beside the document.");
      if (depth >= kMaxExternalDepth)
        throw SbmlImportError("Cannot read " + path + ": external models refer to each other more than " +
                              std::to_string(kMaxExternalDepth) + " deep.");
      const std::string file = (folder / source).string();
      pugi::xml_document external;
      CheckExternalModels(file, CheckedRoot(file, external), depth + 1);
    }
  }
}

// A hierarchical model (the comp package) as one flat model, by libsbml's
// flattening converter; refused with libsbml's reason when it cannot be.
void FlattenHierarchy(SBMLDocument& doc, const std::string& path, TSBMLInformation& info) {
  // Documents without the comp package are left as they are, and no line is written.
  if (!doc.isPackageEnabled("comp")) return;
  ConversionProperties properties;
  properties.addOption("flatten comp", true);
  properties.addOption("leave_ports", false);
  // As lenient as the rest of the import: libsbml's validation would refuse
  // documents the import reads (a reaction without "fast", say).
  properties.addOption("performValidation", false);
  // Only errors added by the conversion are searched for a reason; the first error or worse is
  // taken, without its trailing newlines and spaces.
  const unsigned before = doc.getNumErrors();
  if (doc.convert(properties) != LIBSBML_OPERATION_SUCCESS) {
    std::string why;
    for (unsigned i = before; i < doc.getNumErrors() && why.empty(); ++i)
      if (doc.getError(i)->getSeverity() >= LIBSBML_SEV_ERROR) why = doc.getError(i)->getMessage();
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    throw SbmlImportError("Cannot read " + path + ": its hierarchical model cannot be flattened" +
                          (why.empty() ? "." : " (" + why + ")."));
  }
  info.Black("The hierarchical model (its submodels) was flattened into one model.");
}

}  // namespace

// Clears the import model but keeps its mode and the wanted fluxes, which the caller sets before
// loading, and clears the log.
void LoadSbmlComponents(const std::string& path, TSBMLComponents& c, TSBMLInformation& info, TRandom& random) {
  const SbmlParameterMode mode = c.Mode;
  std::set<std::string> fluxes = std::move(c.FluxesWanted);
  c = TSBMLComponents{};
  c.Mode = mode;
  c.FluxesWanted = std::move(fluxes);
  info.Clear();
  {
    // The document is looked at with pugixml first (its DOM is freed before
    // libsbml reads): what is not an SBML document, or would harm libsbml, is
    // refused with the reason alone.
    pugi::xml_document xml;
    // The pugixml DOM lives only inside this block. Preamble lines are written only after the root
    // passes, so a file refused here leaves just the exception's reason.
    const pugi::xml_node root = CheckedRoot(path, xml);
    const std::string rootName = root.name();
    for (const char* line : kSbmlImportPreamble) info.Black(line);
    if (rootName == "sedML")
      Refuse(info, "Error: Zymoscope does not support SED-ML, we will support SED-ML in the next version.",
             "Unsupported function.");
    const auto level = ParseInt(root.attribute("level").value());
    // A missing or unreadable level counts as 0 and is refused.
    if (level.value_or(0) < 2) Refuse(info, "Error: Zymoscope supports SBML level 2 or higher.", "Unsupported Version.");
    const pugi::xml_node model = root.child("model");
    // Looks for the packages by the literal prefixes of the <model> children; a missing <model>
    // has no children and passes.
    for (const char* prefix : {"fbc:", "qual:"})
      for (const pugi::xml_node child : model.children())
        if (std::string_view(child.name()).starts_with(prefix)) {
          const std::string what = prefix[0] == 'f' ? "Flux Balance Constraints" : "Qualitative Models";
          Refuse(info, "Error: Zymoscope does not support " + what + ".", "Unsupported function.");
        }
    CheckExternalModels(path, root, 0);
  }
  // The file name without folder or extension, used as the model's id or name when the document
  // gives none.
  const std::string base = std::filesystem::path(path).stem().string();

  c.Document.reset(readSBMLFromFile(path.c_str()));
  SBMLDocument& doc = *c.Document;
  // Only fatal libsbml errors stop the load; the rest of the import is lenient, as
  // FlattenHierarchy's options are.
  for (unsigned i = 0; i < doc.getNumErrors(); ++i) {
    const SBMLError* e = doc.getError(i);
    if (e->isFatal())
      throw SbmlImportError("Cannot read " + path + ": " + e->getMessage());
  }
  FlattenHierarchy(doc, path, info);
  if (Model* model = doc.getModel()) {
    // These rewrites change the libsbml model in this order before anything is read from it, so
    // all reading below sees the rewritten model.
    RefuseDelaysWithoutAPast(*model, info);
    SeparateVariableStoichiometries(*model, info);
    ReadRuleSetBoundarySpecies(*model, info);
    ReplaceFastReactions(*model, info);
    SolveAlgebraicRules(*model, info);
    ReplaceRatesOf(*model, info);
  }
  const Model* m = doc.getModel();
  // Without a model the components hold only the document and the log lines.
  if (!m) return;
  c.Model.Id = m->getId().empty() ? base : m->getId();
  c.Model.Name = m->getName().empty() ? base : m->getName();
  c.Model.ConversionFactor = m->getConversionFactor();

  ReadUnits(*m, c, info);
  ReadCompartments(*m, c, info);
  ReadSpecies(*m, c, info);
  ReadParameters(*m, c);
  // Indexed before anything looks up these elements: the function definitions, initial assignments
  // and rules read below all resolve ids through these lists.
  c.IndexIds();
  for (unsigned i = 0; i < m->getNumFunctionDefinitions(); ++i) {
    const ::FunctionDefinition* f = m->getFunctionDefinition(i);
    // A repeated function id keeps the last definition read.
    c.Functions[f->getId()] = ReadFunctionDefinition(f->getMath());
  }
  // An initial assignment, rule or event assignment without mathematics has no
  // effect (SBML Level 3 Version 2 allows leaving it out): it is skipped.
  for (unsigned i = 0; i < m->getNumInitialAssignments(); ++i)
    if (m->getInitialAssignment(i)->isSetMath())
      c.InitialAssignments.push_back({m->getInitialAssignment(i)->getSymbol(), m->getInitialAssignment(i)->getMath()});
  for (unsigned i = 0; i < m->getNumRules(); ++i) {
    const Rule* r = m->getRule(i);
    if (!r->isSetMath()) continue;
    TSBMLRule rule;
    rule.Kind = r->isAssignment() ? "assignmentRule" : r->isRate() ? "rateRule" : "algebraicRule";
    rule.Variable = r->getVariable();
    rule.Math = r->getMath();
    c.Rules.push_back(std::move(rule));
  }
  // The order matters. Flux parameters and rules must exist before the cycle check, which must
  // refuse cycles before the recursive evaluation of initial assignments. Rules then override
  // those values and set the rule indices, which the translation of rules, stoichiometries and
  // events reads.
  AddFluxParameters(*m, c, info);
  RefuseAssignmentCycles(c, info);
  ApplyInitialAssignments(c, info, random);
  ApplyRules(c, info, random);
  TranslateRules(c, info);
  ReadReactions(*m, c, info, random);
  ReadEvents(*m, c, info, random);
  // Constraints are not imported; a green note tells the user they were dropped.
  if (m->getNumConstraints() > 0)
    info.Green("The SBML document contains Constraints that were ignored. Please modify the imported reaction scheme as "
               "needs come up.\r\n");
}

}  // namespace zymo

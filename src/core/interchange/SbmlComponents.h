#pragma once
// The import model: every component of an SBML document that the import
// reads, with values evaluated and mathematics translated to import text.
// libsbml reads the document; these records are what the import builds on.
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "interchange/ConstantEvaluation.h"
#include "interchange/SbmlMath.h"

#include <sbml/common/libsbml-namespace.h>

LIBSBML_CPP_NAMESPACE_BEGIN
class SBMLDocument;
class ASTNode;
LIBSBML_CPP_NAMESPACE_END

namespace zymo {

// The parameter modes of the import, tried from the configured one onwards.
enum class SbmlParameterMode : uint8_t { Incorporate, NonConstantParameters, AllParameters };
SbmlParameterMode ParseParameterMode(const std::string& text);  // any other text: AllParameters
const char* ParameterModeText(SbmlParameterMode mode);

struct TSBMLModel {
  std::string Id, Name, ConversionFactor;
};

struct TSBMLUnit {
  std::string Kind;
  double Exponent = 1, Multiplier = 1;
  int Scale = 0;
};

struct TSBMLUnitDefinition {
  std::string Id, Name;
  std::vector<TSBMLUnit> Units;
};

struct TSBMLCompartment {
  std::string Id, Name, Units;
  double SpatialDimensions = 3, Size = kNotANumber;
  bool Constant = true;
  int Rule = -1;  // the rule that defines it
};

struct TSBMLSpecies {
  std::string Id, Name, Compartment, SubstanceUnits = "substance", ConversionFactor;
  double InitialAmount = kNotANumber, InitialConcentration = kNotANumber;
  bool HasOnlySubstanceUnits = false, BoundaryCondition = false, Constant = false;
  int Rule = -1;
};

struct TSBMLParameter {
  std::string Id, Name, Value, Units;
  bool Constant = true;
  int Rule = -1;
};

struct TSBMLInitialAssignment {
  std::string Symbol;
  const ASTNode* Math = nullptr;
};

struct TSBMLRule {
  std::string Kind;  // "assignmentRule", "rateRule" or "algebraicRule"
  std::string Variable;
  const ASTNode* Math = nullptr;
  std::string Text;  // translated with the rule mapping
  std::set<std::string> FreeNames;
  std::vector<std::string> ValueLines;  // algebraic rules
};

struct TSBMLReactionSpecies {
  std::string Species, Id;
  double Stoichiometry = 1;
  bool Constant = true;
};

struct TSBMLEventAssignment {
  std::string Variable, Text;
  std::set<std::string> FreeNames;
};

struct TSBMLEvent {
  std::string Id, Name;
  bool UseValuesFromTriggerTime = true, InitialValue = true, Persistent = true;
  double Delay = 0, Priority = 0;
  std::string DelayText, PriorityText, TriggerText;
  std::set<std::string> FreeNames;  // of trigger, delay and priority
  std::set<std::string> PriorityNames;  // of the priority alone
  std::vector<TSBMLEventAssignment> Assignments;
};

struct TSBMLReaction {
  std::string Id, Name;
  bool Reversible = false;
  std::vector<TSBMLReactionSpecies> Reactants, Products, Modifiers;
  std::vector<TSBMLParameter> LocalParameters;
  const ASTNode* Math = nullptr;
};

struct TSBMLComponents {
  TSBMLModel Model;
  std::vector<TSBMLUnitDefinition> UnitDefinitions;
  FunctionTable Functions;  // the function definitions by id: parameters and body, for TranslateMath
  std::vector<TSBMLRule> Rules;
  std::vector<TSBMLInitialAssignment> InitialAssignments;
  std::vector<TSBMLCompartment> Compartments;
  std::vector<TSBMLParameter> Parameters;
  std::vector<TSBMLSpecies> Species;
  std::vector<TSBMLReaction> Reactions;
  std::vector<TSBMLEvent> Events;
  SbmlParameterMode Mode = SbmlParameterMode::Incorporate;
  // The document libsbml read; the Math pointers above point into it.
  std::shared_ptr<SBMLDocument> Document;
  // Mathematics made by the import (a flux's kinetic law with its local
  // parameters as numbers); rules point into it.
  std::vector<std::shared_ptr<ASTNode>> OwnedMath;
  // Reactions whose flux the caller wants as a value (as when other mathematics reads it).
  std::set<std::string> FluxesWanted;

  // By id: through the index once IndexIds has run (and the lists have not
  // grown since), by a search before.
  const TSBMLCompartment* FindCompartment(const std::string& id) const;
  const TSBMLSpecies* FindSpecies(const std::string& id) const;
  const TSBMLParameter* FindParameter(const std::string& id) const;
  void IndexIds();
  std::unordered_map<std::string, size_t> CompartmentIndex, SpeciesIndex, ParameterIndex;
  // At most one compartment, constant, of size exactly 1: it gets no symbol
  // and kinetic laws see it as the number 1.
  bool UnitCompartmentOnly() const;
};

}  // namespace zymo

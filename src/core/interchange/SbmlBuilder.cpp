/*
 * Turns a TextModel into an SBML Level 3 Version 1 string with one constant three-dimensional
 * compartment, species in it with initial concentrations, constant parameters, and one reaction
 * per text reaction. Each reaction's equation is split at its arrow, and each side is parsed by
 * Side into species and coefficients. Each rate is parsed as infix against the model built so far.
 * Ids are checked before they are set. Unreadable input throws std::invalid_argument with a
 * message naming the equation, rate, id or size at fault.
 */
#include "interchange/SbmlBuilder.h"

#include <sbml/SBMLTypes.h>
#include <sbml/math/L3Parser.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>

#include "base/NumberFormat.h"
#include "base/Text.h"

namespace zymo {

LIBSBML_CPP_NAMESPACE_USE

namespace {

// The first character must be a letter or _, and the rest letters, digits or _; "" fails.
bool IsId(const std::string& id) {
  if (id.empty() || !(std::isalpha(static_cast<unsigned char>(id[0])) || id[0] == '_')) return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

void CheckId(const std::string& id, const std::string& what) {
  if (!IsId(id)) throw std::invalid_argument("\"" + id + "\" is no id for " + what + " (a letter or _, then letters, digits, _).");
}

// "2 A + B": (species, coefficient) pairs.
std::vector<std::pair<std::string, double>> Side(const std::string& text, const std::string& equation) {
  std::vector<std::pair<std::string, double>> out;
  // An empty side, as in a sink "A -> " or a source " -> A", gives no pairs.
  if (TrimSpaces(text).empty()) return out;
  size_t start = 0;
  // Terms are split at each '+': "2 A + B" gives ("A", 2) and then ("B", 1); a trailing "A +"
  // leaves an empty term, which CheckId refuses.
  while (start <= text.size()) {
    const size_t plus = text.find('+', start);
    std::string term = TrimSpaces(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    double coefficient = 1;
    // A term with a blank reads as coefficient then species; !(x > 0) also refuses zero, negative
    // and NaN coefficients.
    if (const size_t blank = term.find_first_of(" \t"); blank != std::string::npos) {
      const auto number = ParseFloat(term.substr(0, blank));
      if (!number || !(*number > 0)) throw std::invalid_argument("The reaction \"" + equation + "\" cannot be read at \"" + term + "\".");
      coefficient = *number;
      term = TrimSpaces(term.substr(blank + 1));
    }
    CheckId(term, "a species in \"" + equation + "\"");
    out.emplace_back(term, coefficient);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return out;
}

}  // namespace

std::string SbmlFromText(const TextModel& text) {
  // !(size > 0) also catches NaN, and isfinite catches infinity.
  if (!(text.CompartmentSize > 0) || !std::isfinite(text.CompartmentSize))
    throw std::invalid_argument("The volume must be a number greater than 0, not " + FormatGeneral(text.CompartmentSize) + ".");
  SBMLDocument doc(3, 1);
  Model* model = doc.createModel();
  model->setId("model");
  // The compartment's id is one no species or parameter has.
  std::set<std::string> taken;
  for (const auto& [id, value] : text.Species) taken.insert(id);
  for (const auto& [id, value] : text.Parameters) taken.insert(id);
  std::string cellId = "cell";
  // The compartment id is tried as cell, then cell_1, cell_2 and so on until no species or
  // parameter uses it.
  for (int k = 1; taken.count(cellId); ++k) cellId = "cell_" + std::to_string(k);
  Compartment* cell = model->createCompartment();
  cell->setId(cellId);
  cell->setSize(text.CompartmentSize);
  cell->setConstant(true);
  cell->setSpatialDimensions(3.0);
  std::set<std::string> species;
  for (const auto& [id, value] : text.Species) {
    CheckId(id, "a species");
    Species* s = model->createSpecies();
    s->setId(id);
    s->setCompartment(cellId);
    s->setInitialConcentration(value);
    s->setHasOnlySubstanceUnits(false);
    s->setBoundaryCondition(false);
    s->setConstant(false);
    species.insert(id);
  }
  for (const auto& [id, value] : text.Parameters) {
    CheckId(id, "a parameter");
    Parameter* p = model->createParameter();
    p->setId(id);
    p->setValue(value);
    p->setConstant(true);
  }
  int n = 0;
  for (const TextReaction& r : text.Reactions) {
    // "<->" is searched first because it contains "->"; splitting at "->" alone would leave a "<"
    // at the end of the left side.
    const size_t both = r.Equation.find("<->");
    const bool reversible = both != std::string::npos;
    const size_t arrow = reversible ? both : r.Equation.find("->");
    const size_t arrowLength = reversible ? 3 : 2;
    if (arrow == std::string::npos)
      throw std::invalid_argument("The reaction \"" + r.Equation + "\" has no \"->\" or \"<->\".");
    Reaction* reaction = model->createReaction();
    std::string reactionId = "R" + std::to_string(++n);
    while (taken.count(reactionId) || reactionId == cellId) reactionId = "R" + std::to_string(++n);
    reaction->setId(reactionId);
    reaction->setReversible(reversible);
    reaction->setFast(false);
    for (int side = 0; side < 2; ++side)
      for (const auto& [id, coefficient] :
           Side(side == 0 ? r.Equation.substr(0, arrow) : r.Equation.substr(arrow + arrowLength), r.Equation)) {
        // Every species in an equation must be declared in text.Species.
        if (!species.count(id)) throw std::invalid_argument("The reaction \"" + r.Equation + "\" names [" + id + "], which is no species.");
        SpeciesReference* ref = side == 0 ? reaction->createReactant() : reaction->createProduct();
        ref->setSpecies(id);
        ref->setStoichiometry(coefficient);
        ref->setConstant(true);
      }
    // Read with the model, so that an id such as time, pi or avogadro names
    // the model's species or parameter rather than the constant or symbol.
    const std::unique_ptr<ASTNode> rate(SBML_parseL3FormulaWithModel(r.Rate.c_str(), model));
    if (!rate) throw std::invalid_argument("The rate \"" + r.Rate + "\" of \"" + r.Equation + "\" cannot be read.");
    reaction->createKineticLaw()->setMath(rate.get());
  }
  // writeSBMLToString returns a malloc'd buffer, so it is released with free; a null result gives
  // an empty string.
  const std::unique_ptr<char, decltype(&free)> written(writeSBMLToString(&doc), &free);
  return written ? std::string(written.get()) : std::string();
}

}  // namespace zymo

#pragma once
// A small model written in text (reactions such as "E + S -> ES" with a rate
// law in infix, species with initial concentrations, parameters) as an SBML
// Level 3 document, which the import then reads like any other.
#include <string>
#include <utility>
#include <vector>

namespace zymo {

struct TextReaction {
  std::string Equation;  // "2 A + B -> C", "A -> " (a sink), " -> A" (a source), "A <-> B" (reversible: the rate is net)
  std::string Rate;      // the kinetic law in amounts per time, infix ("k1*A*B")
};

struct TextModel {
  std::vector<std::pair<std::string, double>> Species;     // id, initial concentration
  std::vector<std::pair<std::string, double>> Parameters;  // id, value
  std::vector<TextReaction> Reactions;
  double CompartmentSize = 1.0;
};

// The SBML text (one compartment "cell", or "cell_1", ... where a species or
// parameter is named so, of the given size). Throws std::invalid_argument
// naming the reaction whose equation or rate cannot be read, an id SBML does
// not accept, or a size that is no number greater than 0.
std::string SbmlFromText(const TextModel& model);

}  // namespace zymo

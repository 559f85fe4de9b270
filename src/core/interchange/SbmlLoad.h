#pragma once
// Loading an SBML document into the import model: libsbml reads the file,
// then the values are evaluated and rules and events translated.
#include <string>

#include "interchange/SbmlComponents.h"
#include "interchange/SbmlInformation.h"
#include "interchange/SbmlMath.h"

namespace zymo {

// Fills `c` from the document at `path` in mode `c.Mode`; every refusal writes
// its red line and throws SbmlImportError.
void LoadSbmlComponents(const std::string& path, TSBMLComponents& c, TSBMLInformation& info, TRandom& random);

// The import text of a number as the value of a parameter or size: in
// parentheses when it does not read as a number of at least 0.
std::string ValueOperand(const std::string& text);

// The initial value text of a species (concentration, or amount where the
// species is held as an amount) and whether it is held as an amount.
struct SpeciesValue {
  std::string Text;
  bool Amount = false;
};
SpeciesValue SpeciesInitialValue(const TSBMLComponents& c, const TSBMLSpecies& s, TSBMLInformation* info);

// A species is held as an amount when its mathematics means the amount
// (hasOnlySubstanceUnits) or its compartment has no size (0 dimensions).
bool HeldAsAmount(const TSBMLComponents& c, const TSBMLSpecies& s);

}  // namespace zymo

#pragma once
// The SBML import: reads a document with libsbml into the import model and
// builds a reaction scheme of one layer from it, trying the parameter modes
// from the configured one to "AllParameters" until one attempt succeeds.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "interchange/SbmlComponents.h"
#include "interchange/SbmlInformation.h"
#include "model/ReactionScheme.h"

namespace zymo {

struct SbmlImportResult {
  bool Ok = false;
  std::string Error;           // the error text of the last failed attempt ("No Species.", ...)
  TSBMLInformation Info;       // the lines of the last attempt
  TSBMLComponents Components;  // the import model of the last attempt
  SbmlParameterMode Mode = SbmlParameterMode::Incorporate;  // of the successful attempt
  std::string Caption;         // "Zymoscope - file.xml (model name)"
  // The symbol built for each SBML species, compartment and parameter id.
  std::map<std::string, SymbolKey> SymbolOf;
};

// Imports `path` into `scheme` (cleared first; left with one empty layer when
// every attempt fails).
// `fluxes`: reactions whose flux must be a value of the scheme (a parameter
// of the reaction's id), as when other mathematics reads it.
SbmlImportResult ImportSbml(const std::string& path, TReactionScheme& scheme, SbmlParameterMode configured,
                            const std::set<std::string>& fluxes = {});

// The three black lines every load starts with.
extern const char* const kSbmlImportPreamble[3];

}  // namespace zymo

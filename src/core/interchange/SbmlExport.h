#pragma once
// The SBML export: the open scheme as an SBML level 2 version 4 document, all
// mathematics as MathML, with a report in the SBML information lines.
#include <string>

#include "interchange/SbmlComponents.h"
#include "interchange/SbmlInformation.h"
#include "model/ReactionScheme.h"

namespace zymo {

// The refusals tested before the save dialog, in order (signals, switchers,
// ROUND/RANDU/RANDG, events that always execute without an else equation,
// then the derivation's own message). Empty when the scheme can be exported.
std::string CheckSbmlExport(TReactionScheme& scheme);

struct SbmlExportResult {
  bool Ok = false;
  TSBMLInformation Info;
};

// Writes the document to `path` (atomically: a failure leaves no new file
// and any earlier file as it was). `lastImport` is the import model of the
// SBML document most recently imported in this run (its conversion factors
// are written again), or null.
// The document is written as level 2 version 4 and converted by libsbml when
// another level and version are asked for (3.1 or 3.2).
SbmlExportResult ExportSbml(TReactionScheme& scheme, const std::string& path, const TSBMLComponents* lastImport,
                            unsigned level = 2, unsigned version = 4);

// A level 2 version 4 document's text as another level and version (libsbml's
// strict conversion); throws std::runtime_error with libsbml's reason when the
// document cannot be converted.
std::string ConvertSbmlLevel(const std::string& text, unsigned level, unsigned version);

// The document text itself (UTF-8, two-space indentation, CR LF); throws
// std::runtime_error with the reason when it cannot be written.
std::string WriteSbmlDocument(TReactionScheme& scheme, const std::string& modelName, const TSBMLComponents* lastImport,
                              TSBMLInformation& info);

}  // namespace zymo

#pragma once
// The MATLAB / GNU Octave export: the derived model of a scheme as a script
// (parameters, initial state, an ode23s call, a plot) and a function file with
// the right-hand side.
#include <string>

#include "model/ReactionScheme.h"

namespace zymo {

// The refusals, in order (signals, switcher slots, events, compartments);
// empty when the scheme can be exported.
std::string CheckMatlabExport(const TReactionScheme& scheme);

struct MatlabFiles {
  std::string BaseName;      // the chosen name without folder, extension and blanks
  std::string ScriptPath;    // folder + base name + the chosen extension
  std::string FunctionPath;  // folder + base name + "_ODE.m"
  std::string Script, Function;
};

// Derives the model and builds both files for the chosen path, end time T and
// plot points P. Throws UserError (a derivation failure, an initial value
// that is no number, a translation failure).
// A name MATLAB/Octave can call: a letter, then letters, digits and
// underscores (short enough for "_ODE" to be added).
bool IsMatlabIdentifier(const std::string& name);
// The script's name: the file name without folder, extension and blanks.
std::string MatlabBaseName(const std::string& path);
// The refusal of a file name whose base name is no identifier ("" when it is one).
std::string CheckMatlabFileName(const std::string& path);

MatlabFiles BuildMatlabFiles(TReactionScheme& scheme, const std::string& chosenPath, double endTime, int plotPoints);

// Writes both files (each atomically), the script first.
void SaveMatlabFiles(const MatlabFiles& files);

}  // namespace zymo

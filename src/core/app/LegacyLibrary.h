#pragma once
// The legacy text library (UserDef.rtl): one scrambled comma-text line per
// reaction-step definition, converted once into a library document.
#include <string>

namespace zymo {

inline const char* const kMsgLegacyLibraryError = "\r\nFile I/O error.\t";

// The library document of the legacy lines: layer "User Defined Symbols",
// entries ordered by type name. Throws UserError "\r\nFile I/O error.\t" for a
// malformed line.
std::string ConvertLegacyLibrary(const std::string& bytes);

}  // namespace zymo

#pragma once
// Start-up and shut-down services of the application: the standard-symbols and
// library documents, autosave and recovery, the clean-up of temporary files.
#include <string>
#include <vector>

#include "base/Prompt.h"
#include "model/ReactionScheme.h"
#include "model/SymbolLibraries.h"

namespace zymo {

inline const char* const kAutosaveFile = "Autosave.zsm";
inline const char* const kClipboardFile = "Clipboard.zsm";

inline const char* const kMsgAutosaveError = "\r\nFile I/O Error in AutoSave.\t";
inline const char* const kMsgRecoveryQuestion =
    "\r\nAn autosaved reaction scheme document is found.\t\r\nCould you load the autosaved reaction scheme document ?";
inline const char* const kMsgNotAZymoscopeDocument = "\r\nThis document is not a Zymoscope document.\t";
inline const char* const kMsgNotZymoscopeOrSbml = "\r\nThis document is not a Zymoscope document or a SBML document.\t";
inline const char* const kMsgTemporaryFilesError = "\r\nFile I/O error.\t";
inline const char* const kMsgNoTemporaryFolder = "\r\nThe temporary folder is not found.\t\r\nApplication will terminate.\t";

inline std::string MsgUnhandled(const std::string& what) {
  return "\r\nAn anticipated error: " + what + "\t\r\nApplication will terminate.\t";
}

// The palette entries of the standard-symbols document: the type names of its
// first layer in order, skipping empty types and stopping at "Shortcut".
std::vector<std::string> StandardPaletteEntries(const TSymbolLibrary& standard);

// A library document: created empty when missing (layer `layerName`), an older
// document's "Network" names rewritten to "Layer", then read. Throws
// std::runtime_error when the file cannot be written or read.
TSymbolLibrary LoadLibraryDocument(const std::string& path, const std::string& layerName);
// The empty library document's bytes.
std::string EmptyLibraryDocument(const std::string& layerName);

// Whether the scheme holds any symbol (an empty scheme is never autosaved).
bool HasSymbols(const TReactionScheme& scheme);
// Writes Autosave.zsm into the temporary folder when the scheme holds symbols,
// without touching the file name or the modified flag (the comments count as
// saved). Returns false when there was nothing to save. Throws UserError
// "\r\nFile I/O Error in AutoSave.\t" on failure.
bool WriteAutosave(TReactionScheme& scheme, const std::string& temporaryFolder);
bool AutosaveExists(const std::string& temporaryFolder);
void DeleteAutosave(const std::string& temporaryFolder);

// Deletes Clipboard.zsm, the compiled modules' files and VL.CSV. Returns false
// when one of them could not be deleted.
bool CleanUpTemporaryFiles(const std::string& temporaryFolder);

// The window caption: "Zymoscope - " + file name (+ " [Read Only]"), or
// "Zymoscope" without a file or for the autosave document.
std::string WindowCaption(const std::string& fileName, bool readOnly, const std::string& temporaryFolder);

}  // namespace zymo

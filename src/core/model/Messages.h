/*
 * User-facing message texts of the reaction scheme model: fixed texts as inline constants and
 * small builders that splice a name or value into fixed wording. Most texts begin with a CRLF
 * break and many end in a tab, so several can be joined into one dialog message. The builders
 * return std::string and the fixed texts are const char*.
 */
#pragma once
// User-facing texts of the reaction scheme model and its documents.
#include <string>

namespace zymo {

inline const char* const kMsgTargetNotFound = "\r\nThe target reactant cannot find !!\t";

// The name goes between the square brackets exactly as passed, with no trimming or escaping.
inline std::string MsgNameAlreadyUsed(const std::string& name) {
  return "\r\nThe symbol name [" + name + "] has already used.\t";
}
// The row's display name starts the sentence, e.g. "Concentration" gives "\r\nConcentration is an
// incorrect value.\t".
inline std::string MsgIncorrectValue(const std::string& rowName) {
  return "\r\n" + rowName + " is an incorrect value.\t";
}
// ... with a line saying what the row accepts.
inline std::string MsgIncorrectValue(const std::string& rowName, const std::string& accepted) {
  // Reuses the one-argument text and appends the accepted line, so both forms share the same first
  // line.
  return MsgIncorrectValue(rowName) + "\r\nAccepted: " + accepted + ".\t";
}

// The document-level I/O texts. The loader and merger append a line break, the underlying error's
// text and a tab. Merging a file that cannot be read shows the merge text on its own.
inline const char* const kMsgLoadDocumentError = "\r\nFile I/O Error in LoadReactionSchemeDocument.\t";
inline const char* const kMsgSaveDocumentError = "\r\nFile I/O Error in SaveReactionSchemeDocument.\t";
inline const char* const kMsgMergeDocumentError = "\r\nFile I/O Error in MergeReactionSchemeDocument.\t";
// Layer-level texts have no trailing tab. The layer reader adds a tab, a CRLF and the
// MsgWhereReadingFailed detail after the load, merge or paste text.
inline const char* const kMsgLoadEditAreaError = "\r\nFile I/O Error in LoadEditArea.";
inline const char* const kMsgSaveEditAreaError = "\r\nFile I/O Error in SaveEditArea.";
inline const char* const kMsgMergeEditAreaError = "\r\nFile I/O Error in MergeEditArea.";
inline const char* const kMsgLoadSelectionsError = "\r\nFile I/O Error in LoadSelections.";
inline const char* const kMsgSaveUndoInfoError = "\r\nFile I/O Error in SaveUndoOnlyInfomation.";
inline const char* const kMsgSaveClipboardError = "\r\nFile I/O Error in SaveClipboard.";
inline const char* const kMsgPasteError = "\r\nFile I/O Error.";
inline const char* const kMsgSetModifiedTypeError = "\r\nFile I/O Error in SetModifiedIniDataSymbolType.\t";

// Where reading a layer failed: the element and line, the symbol's name, and why.
inline std::string MsgWhereReadingFailed(const std::string& where, const std::string& symbol, const std::string& why) {
  // An empty `where` means no failing element is known, so the text names the layer as a whole.
  // For example, where "X", symbol "A" and why "bad" give "At X (symbol [A]): bad.\t", and with no
  // symbol the bracket part is left out.
  std::string text = where.empty() ? std::string("In the layer") : "At " + where;
  if (!symbol.empty()) text += " (symbol [" + symbol + "])";
  return text + ": " + why + ".\t";
}

// A multi-line question whose lines are joined by tab and CRLF pairs; unlike most texts, it has no
// trailing tab.
inline const char* const kMsgMergeConfirmation =
    "\r\nAre you sure merge an existing reaction scheme document ?\t\r\n\t\r\n"
    "If reactant symbols with the same name exist, the reactant symbol in the reaction \t\r\n"
    "scheme being merged is automatically replaced with a shortcut symbol.\t\r\n"
    "If reaction step symbols with the same name exist, a prime (') is added to the \t\r\n"
    "symbol name of the reaction step symbol in the reaction scheme being merged.\t\r\n"
    "If the setting values of global variables contained in the merged symbols differ, \t\r\n"
    "the values in the reaction scheme being created take precedence.";

// Asked once for each library type whose stored definition no longer matches a loaded symbol. Yes
// leads to the time-stamped renaming in SetModifiedIniDataSymbolType, and Cancel abandons the
// layer being read.
inline std::string MsgDefinitionDiffers(const std::string& name) {
  return "\r\nThe definition of symbol named [" + name + "] is different from the defined one in Zymoscope.\t" +
         "\r\nIt is thought that it was changed after saving the Zymoscope document." +
         "\r\nAre you sure Zymoscope changes the reaction-step name of these symbols [" + name +
         " time stamp] ?" + "\r\nBy selecting [Cancel], loading the Zymoscope document can be canceled.";
}

// An empty file name stands for a document never saved, so generic wording replaces the quoted
// name.
inline std::string MsgSaveChanges(const std::string& fileName) {
  return "\r\nDo you want to save changes made to " +
         (fileName.empty() ? std::string("a new reaction scheme document") : "'" + fileName + "'") + " ?\t";
}

}  // namespace zymo

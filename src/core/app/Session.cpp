/*
 * Start-up and shut-down helpers. They derive the palette from the standard library and load
 * library documents, creating or upgrading them first. They write, check and delete the autosave
 * in the temporary folder, delete leftover temporary files and build the window caption. Every
 * file write goes through WriteFileAtomically, so a failed write leaves the previous file in
 * place.
 */
#include "app/Session.h"

#include <filesystem>

#include "base/FileIo.h"
#include "base/UserError.h"
#include "model/DocumentXml.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo {
namespace fs = std::filesystem;

std::vector<std::string> StandardPaletteEntries(const TSymbolLibrary& standard) {
  std::vector<std::string> entries;
  for (const TLibraryEntry& e : standard.Entries) {
    // "Shortcut" ends the palette: nothing after it is used. An empty type is only skipped.
    if (e.SymbolType() == "Shortcut") break;
    if (e.SymbolType().empty()) continue;
    entries.push_back(e.SymbolType());
  }
  return entries;
}

std::string EmptyLibraryDocument(const std::string& layerName) {
  pugi::xml_document doc;
  xml::NewSingleLayerDocument(doc, layerName);
  return xml::Serialize(doc);
}

TSymbolLibrary LoadLibraryDocument(const std::string& path, const std::string& layerName) {
  // A missing file is created first, so the read below always finds one; a failed write throws.
  if (!FileExists(path)) WriteFileAtomically(path, EmptyLibraryDocument(layerName));
  std::string bytes = ReadFileBytes(path);
  pugi::xml_document doc;
  xml::Parse(doc, bytes);
  // The older format is recognised by a ListOfNetworks child of the root, matched
  // case-insensitively.
  if (xml::ChildNoCase(xml::Root(doc), "ListOfNetworks")) {
    // An older library: every "Network" becomes "Layer", line by line.
    std::string rewritten;
    // Every occurrence in the whole text is replaced, so ListOfNetworks becomes ListOfLayers. The
    // step of 7 is the length of "Network". The rewritten file is saved, so the next load skips
    // this branch.
    size_t p = 0;
    for (size_t hit; (hit = bytes.find("Network", p)) != std::string::npos; p = hit + 7)
      rewritten += bytes.substr(p, hit - p) + "Layer";
    rewritten += bytes.substr(p);
    WriteFileAtomically(path, rewritten);
    bytes = rewritten;
  }
  return ReadSymbolLibrary(bytes);
}

bool HasSymbols(const TReactionScheme& scheme) {
  for (const TLayer& layer : scheme.Layers)
    if (!layer.Reactants.empty() || !layer.Reactions.empty()) return true;
  return false;
}

bool WriteAutosave(TReactionScheme& scheme, const std::string& folder) {
  // An empty scheme leaves any earlier autosave untouched.
  if (!HasSymbols(scheme)) return false;
  const std::string path = folder + kAutosaveFile;
  try {
    // Replaced atomically, never deleted first: a crash while saving keeps the last autosave.
    WriteFileAtomically(path, WriteReactionSchemeDocument(scheme));
  } catch (const std::exception&) {
    // Any write failure becomes the autosave UserError.
    throw UserError(kMsgAutosaveError);
  }
  scheme.Comments.Modified = false;
  return true;
}

bool AutosaveExists(const std::string& folder) { return FileExists(folder + kAutosaveFile); }

void DeleteAutosave(const std::string& folder) { RemoveFileIfExists(folder + kAutosaveFile); }

bool CleanUpTemporaryFiles(const std::string& folder) {
  bool ok = true;
  for (const char* name : {kClipboardFile, "SDE.c", "SDE.o", "SDE.so", "ARE.c", "ARE.o", "ARE.so", "EVE.c", "EVE.o",
                           "EVE.so", "VL.CSV"}) {
    const std::string path = folder + name;
    std::error_code ec;
    // Files that are absent do not count as failures. One failed removal marks the result false,
    // but the loop still tries the rest.
    if (fs::exists(path, ec) && !fs::remove(path, ec)) ok = false;
  }
  return ok;
}

std::string WindowCaption(const std::string& fileName, bool readOnly, const std::string& temporaryFolder) {
  // The autosave is recognised by comparing the full path built the same way as in WriteAutosave.
  if (fileName.empty() || fileName == temporaryFolder + kAutosaveFile) return "Zymoscope";
  return "Zymoscope - " + fs::path(fileName).filename().string() + (readOnly ? " [Read Only]" : "");
}

}  // namespace zymo

#pragma once
// Conversion of version-1 documents (.zsw) into a current document. The record
// layout is described in docs/FORMATS.md.
#include <string>

namespace zymo {

// Returns the bytes of a reaction scheme document with one layer named
// `layerName` ("Layer 1" when empty). Throws UserError
// "\r\nFile I/O Error in LoadReactionSchemeDocument.\t" on a malformed record.
std::string ConvertVersion1Document(const std::string& bytes, const std::string& layerName);

// The layer name of a converted file: the file name without folder and extension.
std::string Version1LayerName(const std::string& path);

}  // namespace zymo

#pragma once
// Helpers of the document reader and writer over pugixml: case-insensitive
// look-up, typed attribute reading with the document's failure rules, and the
// writer that produces the stored byte form (BOM, CR LF, two-space indent).
#include <pugixml.hpp>

#include <stdexcept>
#include <string>

namespace zymo::xml {

// A malformed part of a document (a missing or non-numeric required integer,
// an absent child). Caught by the document operation that met it.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Top-level look-up, case-insensitive.
pugi::xml_node ChildNoCase(pugi::xml_node parent, const char* name);
pugi::xml_attribute AttributeNoCase(pugi::xml_node node, const char* name);
bool HasAttribute(pugi::xml_node node, const char* name);

// Attribute text ("" when missing).
std::string Text(pugi::xml_node node, const char* name);
// Required integer attribute: throws FormatError when missing or not a number.
int RequiredInt(pugi::xml_node node, const char* name);
int IntOr(pugi::xml_node node, const char* name, int fallback);
// Lenient boolean: "True"/"False" in any case or a number (non-zero true).
bool BoolOr(pugi::xml_node node, const char* name, bool fallback);
bool ParseBoolLenient(const std::string& text, bool fallback);
double FloatOr(pugi::xml_node node, const char* name, double fallback);

// The element text of a node (its first text or CDATA child).
std::string ElementText(pugi::xml_node node);

// Exact-name child at a position: throws FormatError when there is none.
pugi::xml_node ChildAt(pugi::xml_node parent, int position);

const char* BoolText(bool value);
void SetText(pugi::xml_node node, const std::string& text);

// A new document with the declaration and the root element.
pugi::xml_node NewDocument(pugi::xml_document& doc);
// A new document with one layer (ListOfLayers / LayerData with LayerID 1);
// returns the layer's node.
pugi::xml_node NewSingleLayerDocument(pugi::xml_document& doc, const std::string& layerName);
// The stored byte form of a document.
std::string Serialize(const pugi::xml_document& doc);
// Parses bytes; throws FormatError on malformed XML or a missing root.
void Parse(pugi::xml_document& doc, const std::string& bytes);
pugi::xml_node Root(const pugi::xml_document& doc);

inline constexpr const char* kRootName = "Zymoscope_Document";

}  // namespace zymo::xml

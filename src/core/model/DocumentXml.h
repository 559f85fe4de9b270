#pragma once
// Helpers of the document reader and writer over pugixml: case-insensitive
// look-up, typed attribute reading with the document's failure rules, and the
// writer that produces the stored byte form (BOM, CR LF, two-space indent).
#include <pugixml.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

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

// The element children of a node one after the other, so that reading n
// counted children costs n steps, not n squared.
class ChildCursor {
 public:
  explicit ChildCursor(pugi::xml_node parent) : parent_(parent), next_(FirstElement(parent.first_child())) {}
  // The next element child: throws FormatError when there is none.
  pugi::xml_node Next();

 private:
  static pugi::xml_node FirstElement(pugi::xml_node from);
  pugi::xml_node parent_;
  pugi::xml_node next_;
};

// "element <Name>, line N" for messages that say where a document is wrong;
// the line is counted in `source`, the bytes the node was parsed from.
std::string Where(pugi::xml_node node, std::string_view source);
// The 1-based line of a byte offset.
int LineOfOffset(std::string_view source, ptrdiff_t offset);

const char* BoolText(bool value);
void SetText(pugi::xml_node node, const std::string& text);

// A new document with the declaration and the root element.
pugi::xml_node NewDocument(pugi::xml_document& doc);
// A new document with one layer (ListOfLayers / LayerData with LayerID 1);
// returns the layer's node.
pugi::xml_node NewSingleLayerDocument(pugi::xml_document& doc, const std::string& layerName);
// The stored byte form of a document.
std::string Serialize(const pugi::xml_document& doc);
// Parses bytes; throws FormatError (saying where) on malformed XML, a missing
// root or a root other than kRootName. Invalid UTF-8 and characters that XML
// does not allow (control-character references) become U+FFFD, so that every
// text read can be written back as well-formed XML.
void Parse(pugi::xml_document& doc, const std::string& bytes);
// Replaces, in every name, value and attribute below `node`, what Parse replaces.
void SanitizeTree(pugi::xml_node node);
// The text with invalid UTF-8 and characters XML does not allow replaced by U+FFFD.
std::string ValidXmlText(std::string_view text);
pugi::xml_node Root(const pugi::xml_document& doc);

inline constexpr const char* kRootName = "Zymoscope_Document";
// A comment line that a CDATA section cannot hold (it contains "]]>").
inline constexpr const char* kCommentLineElement = "Line";

}  // namespace zymo::xml

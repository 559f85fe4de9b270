/*
 * Wraps pugixml for the document reader and writer. It reads names and attributes without letter
 * case, turns attribute text into typed values with fallbacks or FormatError, and walks counted
 * children with ChildCursor. It writes documents with a BOM, two-space indent and CR LF line ends.
 * Parse and Serialize both pass the tree through SanitizeTree, so stored text is valid UTF-8 made
 * of XML-allowed characters.
 */
#include "model/DocumentXml.h"

#include <algorithm>
#include <cstdint>

#include "base/NumberFormat.h"
#include "base/Text.h"

namespace zymo::xml {

// The first matching element wins; text, comment and other non-element children are skipped.
pugi::xml_node ChildNoCase(pugi::xml_node parent, const char* name) {
  for (pugi::xml_node child : parent.children())
    if (child.type() == pugi::node_element && EqualsNoCase(child.name(), name)) return child;
  return {};
}

pugi::xml_attribute AttributeNoCase(pugi::xml_node node, const char* name) {
  for (pugi::xml_attribute a : node.attributes())
    if (EqualsNoCase(a.name(), name)) return a;
  return {};
}

bool HasAttribute(pugi::xml_node node, const char* name) { return static_cast<bool>(AttributeNoCase(node, name)); }

// A missing attribute is a null pugixml attribute, whose value is an empty string.
std::string Text(pugi::xml_node node, const char* name) { return AttributeNoCase(node, name).value(); }

// A missing attribute gives empty text, so it fails the same way as a non-numeric one.
int RequiredInt(pugi::xml_node node, const char* name) {
  const auto value = ParseInt(Text(node, name));
  if (!value) throw FormatError(std::string("attribute ") + name + " of " + node.name() + " is not a whole number");
  return *value;
}

int IntOr(pugi::xml_node node, const char* name, int fallback) { return ParseInt(Text(node, name)).value_or(fallback); }

// The words are tried before numbers: "0.0" is false, "2" is true, and "yes" gives the fallback.
bool ParseBoolLenient(const std::string& text, bool fallback) {
  if (EqualsNoCase(text, "True")) return true;
  if (EqualsNoCase(text, "False")) return false;
  if (const auto number = ParseFloat(text)) return *number != 0;
  return fallback;
}

bool BoolOr(pugi::xml_node node, const char* name, bool fallback) {
  const pugi::xml_attribute a = AttributeNoCase(node, name);
  return a ? ParseBoolLenient(a.value(), fallback) : fallback;
}

double FloatOr(pugi::xml_node node, const char* name, double fallback) {
  return ParseFloat(Text(node, name)).value_or(fallback);
}

// Only the first text or CDATA child counts; text after a child element is ignored.
std::string ElementText(pugi::xml_node node) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return child.value();
  return {};
}

pugi::xml_node ChildCursor::FirstElement(pugi::xml_node from) {
  while (from && from.type() != pugi::node_element) from = from.next_sibling();
  return from;
}

// The following element is found ahead of time, so each call walks only the siblings between two
// elements.
pugi::xml_node ChildCursor::Next() {
  if (!next_) throw FormatError(std::string(parent_.name()) + " has fewer children than it counts");
  const pugi::xml_node current = next_;
  next_ = FirstElement(next_.next_sibling());
  return current;
}

int LineOfOffset(std::string_view source, ptrdiff_t offset) {
  if (offset < 0) return 0;
  const size_t end = std::min(source.size(), static_cast<size_t>(offset));
  return 1 + static_cast<int>(std::count(source.begin(), source.begin() + static_cast<ptrdiff_t>(end), '\n'));
}

std::string Where(pugi::xml_node node, std::string_view source) {
  std::string where = std::string("element <") + node.name() + ">";
  const int line = LineOfOffset(source, node.offset_debug());
  if (line > 0 && !source.empty()) where += ", line " + std::to_string(line);
  return where;
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

// Empty text adds no child, which leaves the element empty.
void SetText(pugi::xml_node node, const std::string& text) {
  if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

pugi::xml_node NewDocument(pugi::xml_document& doc) {
  // Reset drops any earlier contents before the declaration is added.
  doc.reset();
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  return doc.append_child(kRootName);
}

pugi::xml_node NewSingleLayerDocument(pugi::xml_document& doc, const std::string& layerName) {
  pugi::xml_node layers = NewDocument(doc).append_child("ListOfLayers");
  layers.append_attribute("NumberOfLayers") = 1;
  pugi::xml_node layer = layers.append_child("LayerData");
  layer.append_attribute("LayerID") = 1;
  layer.append_attribute("LayerName") = layerName.c_str();
  return layer;
}

namespace {
// Turns every "\n" of pugixml's output into "\r\n".
class CrLfWriter final : public pugi::xml_writer {
 public:
  explicit CrLfWriter(std::string& out) : out_(out) {}
  // pugixml writes bare "\n"; each one becomes CR LF as the bytes stream through.
  void write(const void* data, size_t size) override {
    const char* p = static_cast<const char*>(data);
    for (size_t i = 0; i < size; ++i) {
      if (p[i] == '\n') out_ += '\r';
      out_ += p[i];
    }
  }

 private:
  std::string& out_;
};
}  // namespace

std::string Serialize(const pugi::xml_document& doc) {
  SanitizeTree(doc);  // never write a file that cannot be read back
  std::string out;
  CrLfWriter writer(out);
  doc.save(writer, "  ", pugi::format_indent | pugi::format_write_bom, pugi::encoding_utf8);
  return out;
}

namespace {

// The length of the valid UTF-8 sequence at text[i] of a character that XML
// allows, or 0.
size_t ValidXmlCharacter(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i);
  // Single bytes are allowed for tab, LF, CR and 0x20 upward; other control characters return 0.
  if (c < 0x80) return c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D ? 1 : 0;
  size_t length = 0;
  uint32_t code = 0;
  // The lead byte fixes the length; a stray continuation byte or a byte 0xF8 or above as lead
  // returns 0.
  if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07;
  else return 0;
  // A sequence cut off by the end of the text is rejected.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by length: C0 80 decodes to 0, below 0x80, so the overlong form is rejected.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF) return 0;           // overlong or beyond Unicode
  if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;  // not XML characters
  return length;
}

bool IsValidXmlText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = ValidXmlCharacter(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string ValidXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = ValidXmlCharacter(text, i);
    // One bad byte becomes one U+FFFD and scanning resumes at the next byte: E2 82 'A' yields two
    // replacements, then 'A'.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

void SanitizeTree(pugi::xml_node top) {
  // Names and values are rewritten only when invalid, so valid strings are not touched.
  const auto fix = [](const char* text, auto set) {
    if (!IsValidXmlText(text)) set(ValidXmlText(text).c_str());
  };
  // Walks the tree without recursion: documents may nest deeply.
  pugi::xml_node node = top;
  while (node) {
    fix(node.name(), [&](const char* t) { node.set_name(t); });
    fix(node.value(), [&](const char* t) { node.set_value(t); });
    for (pugi::xml_attribute a : node.attributes()) {
      fix(a.name(), [&](const char* t) { a.set_name(t); });
      fix(a.value(), [&](const char* t) { a.set_value(t); });
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != top && !node.next_sibling()) node = node.parent();
    if (!node || node == top) break;
    node = node.next_sibling();
  }
}

void Parse(pugi::xml_document& doc, const std::string& bytes) {
  // The declaration is kept, and whitespace-only text that is an element's only child is kept too;
  // the encoding is detected from the bytes.
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size(),
                      pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
                      pugi::encoding_auto);
  if (!result)
    throw FormatError(std::string("malformed XML: ") + result.description() + ", line " +
                      std::to_string(LineOfOffset(bytes, result.offset)));
  const pugi::xml_node root = Root(doc);
  if (!root) throw FormatError("the document has no root element");
  if (!EqualsNoCase(root.name(), kRootName))
    throw FormatError(std::string("the root element is <") + ValidXmlText(root.name()) + ">, not <" + kRootName + ">");
  SanitizeTree(doc);
}

pugi::xml_node Root(const pugi::xml_document& doc) { return doc.document_element(); }

}  // namespace zymo::xml

#include "model/DocumentXml.h"

#include "base/NumberFormat.h"
#include "base/Text.h"

namespace zymo::xml {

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

std::string Text(pugi::xml_node node, const char* name) { return AttributeNoCase(node, name).value(); }

int RequiredInt(pugi::xml_node node, const char* name) {
  const auto value = ParseInt(Text(node, name));
  if (!value) throw FormatError(std::string("attribute ") + name + " of " + node.name() + " is not a whole number");
  return *value;
}

int IntOr(pugi::xml_node node, const char* name, int fallback) { return ParseInt(Text(node, name)).value_or(fallback); }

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

std::string ElementText(pugi::xml_node node) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) return child.value();
  return {};
}

pugi::xml_node ChildAt(pugi::xml_node parent, int position) {
  int i = 0;
  for (pugi::xml_node child : parent.children()) {
    if (child.type() != pugi::node_element) continue;
    if (i++ == position) return child;
  }
  throw FormatError(std::string(parent.name()) + " has fewer children than it counts");
}

const char* BoolText(bool value) { return value ? "True" : "False"; }

void SetText(pugi::xml_node node, const std::string& text) {
  if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

pugi::xml_node NewDocument(pugi::xml_document& doc) {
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
  std::string out;
  CrLfWriter writer(out);
  doc.save(writer, "  ", pugi::format_indent | pugi::format_write_bom, pugi::encoding_utf8);
  return out;
}

void Parse(pugi::xml_document& doc, const std::string& bytes) {
  const pugi::xml_parse_result result =
      doc.load_buffer(bytes.data(), bytes.size(),
                      pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single,
                      pugi::encoding_auto);
  if (!result) throw FormatError(std::string("malformed XML: ") + result.description());
  if (!Root(doc)) throw FormatError("the document has no root element");
}

pugi::xml_node Root(const pugi::xml_document& doc) { return doc.document_element(); }

}  // namespace zymo::xml

/*
 * Converts the legacy library text into a library document. Each non-empty line is unscrambled by
 * XorLegacyLine and split into comma fields at fixed positions. Each variable-length list
 * (substrates, modifiers, locals, products) starts with a count field, and that many fields follow
 * it. Definitions are stably sorted by type name and written as SymbolData elements of a single
 * layer. A field missing from a line, or a count out of range, throws UserError with
 * kMsgLegacyLibraryError.
 */
#include "app/LegacyLibrary.h"

#include <algorithm>
#include <vector>

#include "base/LegacyText.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "model/DocumentXml.h"

namespace zymo {
namespace {

// Field positions of a legacy line.
constexpr size_t kType = 0, kName = 1, kLeft = 2, kTop = 3, kEquation = 4, kSubstrates = 5, kModifiers = 24,
                 kLocals = 52, kLocalNames = 53, kLocalValues = 62, kProducts = 71;

// The fields of one line. Type() indexes directly because ConvertLegacyLibrary keeps only lines
// that reach kEquation.
struct Definition {
  std::vector<std::string> f;
  const std::string& Type() const { return f[kType]; }
};

// Bounds-checked field access: a line that is too short becomes the library error rather than an
// out-of-range read.
const std::string& At(const std::vector<std::string>& f, size_t i) {
  if (i >= f.size()) throw UserError(kMsgLegacyLibraryError);
  return f[i];
}

// A count must parse as an integer in 0..limit. With limit 18, "19", "-1" or non-numeric text all
// throw.
int Count(const std::vector<std::string>& f, size_t i, int limit) {
  const auto v = ParseInt(At(f, i));
  if (!v || *v < 0 || *v > limit) throw UserError(kMsgLegacyLibraryError);
  return *v;
}

// The IDs sit right after the count, at countAt+1 to countAt+n. The limits match the layout:
// substrates 5 plus 18 slots end at 23, before the modifier count at 24. Modifiers 24 plus 27 end
// at 51, before kLocals at 52. A non-numeric ID becomes 0.
void References(pugi::xml_node symbol, const char* list, const char* count, const char* item,
                const std::vector<std::string>& f, size_t countAt, int limit, bool modifiers) {
  const int n = Count(f, countAt, limit);
  pugi::xml_node node = symbol.append_child(list);
  node.append_attribute(count) = n;
  for (int i = 0; i < n; ++i) {
    pugi::xml_node r = node.append_child(item);
    r.append_attribute("SymbolID") = ParseInt(At(f, countAt + 1 + static_cast<size_t>(i))).value_or(0);
    if (modifiers) r.append_attribute("ModifierType") = "UserDefined";
  }
}

}  // namespace

std::string ConvertLegacyLibrary(const std::string& bytes) {
  std::vector<Definition> definitions;
  for (const std::string& line : SplitLines(bytes)) {
    if (line.empty()) continue;
    Definition d{SplitCommaText(XorLegacyLine(line))};
    // The result is discarded; the call only rejects lines with fewer than five fields.
    At(d.f, kEquation);
    definitions.push_back(std::move(d));
  }
  // A stable sort keeps the file order among definitions with the same type name.
  std::stable_sort(definitions.begin(), definitions.end(),
                   [](const Definition& a, const Definition& b) { return a.Type() < b.Type(); });
  pugi::xml_document doc;
  pugi::xml_node layer = xml::NewSingleLayerDocument(doc, "User Defined Symbols");
  for (const Definition& d : definitions) {
    const auto& f = d.f;
    // The product count is read first because the symbol size field follows the product IDs. For
    // example, 3 products put the size at 71+1+3 = 75; unparseable text there gives 50.
    const int products = Count(f, kProducts, 26);
    pugi::xml_node s = layer.append_child("SymbolData");
    s.append_attribute("SymbolType") = f[kType].c_str();
    s.append_attribute("SymbolID") = 0;
    s.append_attribute("SymbolName") = At(f, kName).c_str();
    s.append_attribute("SymbolSize") = ParseInt(At(f, kProducts + 1 + static_cast<size_t>(products))).value_or(50);
    s.append_attribute("Left") = ParseInt(At(f, kLeft)).value_or(0);
    s.append_attribute("Top") = ParseInt(At(f, kTop)).value_or(0);
    const int locals = Count(f, kLocals, 9);
    pugi::xml_node list = s.append_child("ListOfLocalKineticVariables");
    list.append_attribute("NumberOfLocalKineticVariables") = locals;
    // Names occupy fields 53..61 and values 62..70, nine slots each, which matches the limit of 9
    // on kLocals.
    for (int i = 0; i < locals; ++i) {
      pugi::xml_node v = list.append_child("LocalKineticVariable");
      v.append_attribute("Name") = At(f, kLocalNames + static_cast<size_t>(i)).c_str();
      v.append_attribute("Value") = At(f, kLocalValues + static_cast<size_t>(i)).c_str();
      v.append_attribute("AllowMinusQuantity") = "True";
    }
    pugi::xml_node equation = s.append_child("MathematicalEquation");
    xml::SetText(equation, f[kEquation]);
    equation.append_attribute("Type") = "Reaction Step";
    References(s, "ListOfSubstrates", "NumberOfSubstrates", "Substrate", f, kSubstrates, 18, false);
    References(s, "ListOfModifiers", "NumberOfModifiers", "Modifier", f, kModifiers, 27, true);
    References(s, "ListOfProducts", "NumberOfProducts", "Product", f, kProducts, 26, false);
  }
  return xml::Serialize(doc);
}

}  // namespace zymo

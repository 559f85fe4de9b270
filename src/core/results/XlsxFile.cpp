// .xlsx workbooks: written by libxlsxwriter, read with minizip and pugixml
// (the workbook's sheet list, the shared strings and each sheet's cells).
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "base/FileIo.h"
#include "base/TempFolder.h"
#include "results/Workbook.h"
#include "results/XlsxLibraries.h"

namespace zymo {
namespace {

// The RGB of the fill, used with a solid pattern.
constexpr uint32_t kFillColour = 0xFFFF99;  // palette colour 43

// One lxw_format per distinct CellFormat, cached in `formats`, so equal cell formats share it;
// each carries the book's font and size.
lxw_format* FormatFor(const XlsxWriterLibrary& lxw, lxw_workbook* wb, std::map<CellFormat, lxw_format*>& formats, const Workbook& book,
                      const CellFormat& f) {
  const auto found = formats.find(f);
  if (found != formats.end()) return found->second;
  lxw_format* format = lxw.workbook_add_format(wb);
  lxw.format_set_font_name(format, book.FontName.c_str());
  lxw.format_set_font_size(format, book.FontSize);
  switch (f.Horizontal) {
    case HorizontalAlign::Left: lxw.format_set_align(format, LXW_ALIGN_LEFT); break;
    case HorizontalAlign::Center: lxw.format_set_align(format, LXW_ALIGN_CENTER); break;
    case HorizontalAlign::Right: lxw.format_set_align(format, LXW_ALIGN_RIGHT); break;
    default: break;
  }
  // Vertical centring is applied by its own call after the horizontal alignment.
  if (f.VerticalCenter) lxw.format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
  if (f.Fill) {
    lxw.format_set_pattern(format, LXW_PATTERN_SOLID);
    lxw.format_set_bg_color(format, kFillColour);
  }
  if (!f.NumberFormat.empty()) lxw.format_set_num_format(format, f.NumberFormat.c_str());
  formats[f] = format;
  return format;
}

// Turns a libxlsxwriter error code into a WorkbookError with its message.
void Check(const XlsxWriterLibrary& lxw, lxw_error error, const std::string& path) {
  if (error != LXW_NO_ERROR) throw WorkbookError(path + ": " + lxw.lxw_strerror(error));
}

}  // namespace

std::string XlsxBytes(const Workbook& book, const std::string& path) {
  // The folder is held in an optional so its constructor's exception can be rethrown as a
  // WorkbookError with the path.
  std::optional<ScratchFolder> scratch;
  try {
    scratch.emplace(PrivateTempFolder());
  } catch (const std::exception& e) {
    throw WorkbookError(path + ": " + e.what());
  }
  const XlsxWriterLibrary& lxw = LoadXlsxWriter(path);
  const std::string temporary = scratch->Path() + "book.xlsx";
  lxw_workbook_options options{};
  // libxlsxwriter writes its temporary files in the same scratch folder; the option field is a
  // non-const char pointer.
  options.tmpdir = const_cast<char*>(scratch->Path().c_str());
  lxw_workbook* wb = lxw.workbook_new_opt(temporary.c_str(), &options);
  if (!wb) throw WorkbookError(path + ": the workbook cannot be created");
  // The workbook's first format is its default: the default font.
  if (lxw_format* standard = STAILQ_FIRST(wb->formats)) {
    lxw.format_set_font_name(standard, book.FontName.c_str());
    lxw.format_set_font_size(standard, book.FontSize);
  }
  std::map<CellFormat, lxw_format*> formats;
  try {
    for (size_t s = 0; s < book.Sheets.size(); ++s) {
      const Sheet& sheet = book.Sheets[s];
      // A null name lets libxlsxwriter choose the sheet's default name.
      lxw_worksheet* ws = lxw.workbook_add_worksheet(wb, sheet.Name.empty() ? nullptr : sheet.Name.c_str());
      if (!ws) throw WorkbookError(path + ": the sheet name \"" + sheet.Name + "\" cannot be used");
      for (const auto& [row, height] : sheet.RowHeights) Check(lxw, lxw.worksheet_set_row(ws, static_cast<lxw_row_t>(row), height, nullptr), path);
      for (const auto& [column, width] : sheet.ColumnWidths)
        Check(lxw, lxw.worksheet_set_column(ws, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width, nullptr), path);
      for (const auto& [at, cell] : sheet.Cells) {
        lxw_format* f = FormatFor(lxw, wb, formats, book, cell.Format);
        const auto row = static_cast<lxw_row_t>(at.first);
        const auto column = static_cast<lxw_col_t>(at.second);
        switch (cell.Type) {
          case Cell::Kind::Number: Check(lxw, lxw.worksheet_write_number(ws, row, column, cell.Number, f), path); break;
          case Cell::Kind::Text: Check(lxw, lxw.worksheet_write_string(ws, row, column, cell.Text.c_str(), f), path); break;
          case Cell::Kind::Empty: Check(lxw, lxw.worksheet_write_blank(ws, row, column, f), path); break;
        }
      }
      if (static_cast<int>(s) == book.ActiveSheet) lxw.worksheet_activate(ws);
    }
  } catch (...) {
    lxw.workbook_close(wb);
    throw;
  }
  Check(lxw, lxw.workbook_close(wb), path);
  // libxlsxwriter writes only to a file, so the finished workbook is read back from the scratch
  // folder.
  return ReadFileBytes(temporary);
}

namespace {

// An open .xlsx package whose parts are read with a size limit. Read with
// minizip, which libxlsxwriter loads anyway.
class Package {
 public:
  explicit Package(const std::string& path) : minizip_(LoadMiniZip(path)), path_(path) {
    zip_ = minizip_.unzOpen64(path.c_str());
    if (!zip_) throw WorkbookError(path + ": not a zip archive, or the archive is damaged");
  }
  ~Package() {
    if (zip_) minizip_.unzClose(zip_);
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // The third argument makes the name lookup case-sensitive.
  bool Has(const std::string& name) { return minizip_.unzLocateFile(zip_, name.c_str(), 1) == UNZ_OK; }

  // The part unpacked, refused beyond the limit whatever the directory claims;
  // a part whose checksum does not match is damaged.
  std::string Read(const std::string& name) {
    if (minizip_.unzLocateFile(zip_, name.c_str(), 1) != UNZ_OK || minizip_.unzOpenCurrentFile(zip_) != UNZ_OK)
      throw WorkbookError(path_ + ": the part " + name + " is missing or unreadable");
    std::string bytes;
    char buffer[65536];
    // Closes the open part before throwing so the archive stays usable by the destructor.
    auto refuse = [&](const std::string& why) {
      minizip_.unzCloseCurrentFile(zip_);
      throw WorkbookError(path_ + ": " + why);
    };
    for (;;) {
      const int n = minizip_.unzReadCurrentFile(zip_, buffer, sizeof buffer);
      if (n < 0) refuse("the part " + name + " is damaged");
      if (n == 0) break;
      // Checked against what actually unpacks, not the size the zip directory claims.
      if (bytes.size() + static_cast<size_t>(n) > kMaxWorkbookPartBytes)
        refuse("the part " + name + " unpacks to more than " + std::to_string(kMaxWorkbookPartBytes >> 20) + " MiB");
      // Parts read more than once (sheets that name one part) count each time.
      totalBytes_ += static_cast<uint64_t>(n);
      if (totalBytes_ > kMaxWorkbookTotalBytes)
        refuse("the workbook unpacks to more than " + std::to_string(kMaxWorkbookTotalBytes >> 20) + " MiB");
      bytes.append(buffer, static_cast<size_t>(n));
    }
    // minizip reports a checksum mismatch when the part is closed.
    if (minizip_.unzCloseCurrentFile(zip_) != UNZ_OK) throw WorkbookError(path_ + ": the part " + name + " is damaged");
    return bytes;
  }

  pugi::xml_document Xml(const std::string& name) {
    const std::string bytes = Read(name);
    // A parsed element costs far more than its text: count them first.
    if (static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '<')) > kMaxWorkbookXmlElements)
      throw WorkbookError(path_ + ": the part " + name + " has more than " + std::to_string(kMaxWorkbookXmlElements) +
                          " elements");
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size())) throw WorkbookError(path_ + ": the part " + name + " is no XML");
    return doc;
  }

 private:
  const MiniZipLibrary& minizip_;
  std::string path_;
  unzFile zip_ = nullptr;
  uint64_t totalBytes_ = 0;
};

// "B12" -> row 11, column 1.
bool CellReference(std::string_view ref, int& row, int& column) {
  size_t i = 0;
  long c = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c <= kMaxWorkbookColumns) c = c * 26 + (ref[i++] - 'A' + 1);
  long r = 0;
  const size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && r <= kMaxWorkbookRows) r = r * 10 + (ref[i++] - '0');
  if (digits == 0 || i == digits || i != ref.size() || c < 1 || c > kMaxWorkbookColumns || r < 1 || r > kMaxWorkbookRows)
    return false;
  row = static_cast<int>(r - 1);
  column = static_cast<int>(c - 1);
  return true;
}

// Concatenates the direct <t> text and the <t> of each <r> run; other children are ignored.
std::string InlineText(pugi::xml_node is) {
  std::string text;
  for (pugi::xml_node t : is.children())
    if (std::string_view(t.name()) == "t") text += t.text().get();
    else if (std::string_view(t.name()) == "r") text += t.child("t").text().get();
  return text;
}

}  // namespace

Workbook ReadXlsx(const std::string& path) {
  Package package(path);
  Workbook book;
  const pugi::xml_document workbook = package.Xml("xl/workbook.xml");
  std::map<std::string, std::string> targets;
  // Relationship targets are relative to xl/ unless they start with '/', which makes them
  // package-absolute.
  if (package.Has("xl/_rels/workbook.xml.rels")) {
    const pugi::xml_document rels = package.Xml("xl/_rels/workbook.xml.rels");
    for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
      std::string target = r.attribute("Target").value();
      if (target.starts_with("/")) target = target.substr(1);
      else target = "xl/" + target;
      targets[r.attribute("Id").value()] = target;
    }
  }
  std::vector<std::string> strings;
  if (package.Has("xl/sharedStrings.xml")) {
    const pugi::xml_document shared = package.Xml("xl/sharedStrings.xml");
    for (pugi::xml_node si : shared.child("sst").children("si")) {
      if (strings.size() >= kMaxWorkbookCells) throw WorkbookError(path + ": too many shared strings");
      strings.push_back(InlineText(si));
    }
  }
  size_t cells = 0;
  int index = 0;
  for (pugi::xml_node s : workbook.child("workbook").child("sheets").children("sheet")) {
    Sheet sheet;
    sheet.Name = s.attribute("name").value();
    ++index;
    // Without a matching relationship, the part is guessed from the sheet's position: the third
    // sheet reads sheet3.xml.
    std::string part = "xl/worksheets/sheet" + std::to_string(index) + ".xml";
    if (const auto t = targets.find(s.attribute("r:id").value()); t != targets.end()) part = t->second;
    const pugi::xml_document xml = package.Xml(part);
    for (pugi::xml_node row : xml.child("worksheet").child("sheetData").children("row"))
      for (pugi::xml_node c : row.children("c")) {
        int r = 0, col = 0;
        if (!CellReference(c.attribute("r").value(), r, col))
          throw WorkbookError(path + ": a cell of the sheet \"" + sheet.Name + "\" has no valid position");
        // Cells are counted across all sheets.
        if (++cells > kMaxWorkbookCells) throw WorkbookError(path + ": more than " + std::to_string(kMaxWorkbookCells) + " cells");
        const std::string_view type = c.attribute("t").value();
        const char* value = c.child("v").text().get();
        if (type == "s") {
          // An empty value or an index past the shared strings is rejected rather than read out of
          // range.
          const auto k = std::strtoul(value, nullptr, 10);
          if (*value == '\0' || k >= strings.size())
            throw WorkbookError(path + ": a cell of the sheet \"" + sheet.Name + "\" refers to a shared string that does not exist");
          sheet.PutText(r, col, strings[k]);
        } else if (type == "inlineStr") {
          sheet.PutText(r, col, InlineText(c.child("is")));
        } else if (type == "str" || type == "e" || type == "b") {
          sheet.PutText(r, col, value);
        } else if (*value) {
          double number = 0;
          const auto parsed = std::from_chars(value, value + strlen(value), number);
          if (parsed.ec == std::errc() && *parsed.ptr == '\0') sheet.PutNumber(r, col, number);
          else sheet.PutText(r, col, value);
        }
      }
    book.Sheets.push_back(std::move(sheet));
  }
  return book;
}

}  // namespace zymo

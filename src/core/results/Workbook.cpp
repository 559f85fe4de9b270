/*
 * Keeps cells in a map ordered by row, then column, and returns each cell as text the way a read
 * would. Whole workbooks go to the .xlsx or .xls writer or reader chosen by the path's extension.
 */
#include "results/Workbook.h"

#include <charconv>

#include "base/FileIo.h"
#include "base/Text.h"

namespace zymo {

HorizontalAlign HorizontalFromCode(int code) {
  switch (code) {
    // Only 22 and 23 have their own alignment; 20 and any other code give General.
    case 22: return HorizontalAlign::Center;
    case 23: return HorizontalAlign::Right;
    default: return HorizontalAlign::General;
  }
}

void Sheet::PutNumber(int row, int column, double value, const CellFormat& format) {
  // operator[] creates the cell or overwrites an existing one, format included.
  Cell& c = Cells[{row, column}];
  c.Type = Cell::Kind::Number;
  c.Number = value;
  c.Format = format;
}

void Sheet::PutText(int row, int column, const std::string& text, const CellFormat& format) {
  Cell& c = Cells[{row, column}];
  c.Type = Cell::Kind::Text;
  c.Text = text;
  c.Format = format;
}

void Sheet::PutEmpty(int row, int column, const CellFormat& format) {
  Cell& c = Cells[{row, column}];
  c.Type = Cell::Kind::Empty;
  c.Format = format;
}

std::string Sheet::Text(int row, int column) const {
  const auto found = Cells.find({row, column});
  if (found == Cells.end()) return "";
  const Cell& c = found->second;
  if (c.Type == Cell::Kind::Text) return c.Text;
  if (c.Type == Cell::Kind::Empty) return "";
  char buf[64];
  // to_chars without a format gives the shortest text that reads back as the same double, so 0.1
  // stays 0.1.
  const auto r = std::to_chars(buf, buf + sizeof buf, c.Number);
  return std::string(buf, r.ptr);
}

// Keys order by row first, so the last key has the highest row.
int Sheet::Rows() const { return Cells.empty() ? 0 : Cells.rbegin()->first.first + 1; }

namespace {
bool EndsWithNoCase(const std::string& path, const char* ext) {
  const std::string e(ext);
  return path.size() >= e.size() && EqualsNoCase(std::string_view(path).substr(path.size() - e.size()), e);
}
}  // namespace

bool IsXlsxPath(const std::string& path) { return EndsWithNoCase(path, ".xlsx"); }
bool IsXlsPath(const std::string& path) { return EndsWithNoCase(path, ".xls"); }

void WriteWorkbook(const Workbook& book, const std::string& path) {
  std::string bytes;
  // The bytes are built before the file is touched, so an unknown extension leaves the path alone.
  // Write failures come back as WorkbookError carrying the caught message.
  if (IsXlsxPath(path)) bytes = XlsxBytes(book, path);
  else if (IsXlsPath(path)) bytes = XlsBytes(book, path);
  else throw WorkbookError(path + ": not a workbook name (.xlsx or .xls)");
  try {
    WriteFileAtomically(path, bytes);
  } catch (const std::exception& e) {
    throw WorkbookError(e.what());
  }
}

Workbook ReadWorkbook(const std::string& path) {
  if (IsXlsxPath(path)) return ReadXlsx(path);
  if (IsXlsPath(path)) return ReadXls(path);
  throw WorkbookError(path + ": not a workbook name (.xlsx or .xls)");
}

}  // namespace zymo

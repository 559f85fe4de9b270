#pragma once
// Spreadsheet workbooks (.xlsx and .xls) as plain data: sheets of cells with
// the formats the result, dataset and symbol-list layouts use, written and
// read by the format the file name's extension selects.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zymo {

// A failure to read or write a workbook; the message names the file.
class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class HorizontalAlign : uint8_t { General, Left, Center, Right };

// The horizontal alignment codes the layouts use: 22 centred (headings and
// names), 23 right (numbers, "unknown"), 20 the spreadsheet's own (numbers).
HorizontalAlign HorizontalFromCode(int code);

struct CellFormat {
  HorizontalAlign Horizontal = HorizontalAlign::General;
  bool VerticalCenter = false;
  bool Fill = false;         // palette colour 43 (light yellow, #FFFF99)
  std::string NumberFormat;  // empty: General
  bool operator<(const CellFormat& o) const {
    return std::tie(Horizontal, VerticalCenter, Fill, NumberFormat) <
           std::tie(o.Horizontal, o.VerticalCenter, o.Fill, o.NumberFormat);
  }
  bool operator==(const CellFormat&) const = default;
};

struct Cell {
  enum class Kind : uint8_t { Empty, Number, Text };
  Kind Type = Kind::Empty;
  double Number = 0;
  std::string Text;  // Text cells; what a read gives for every cell
  CellFormat Format;
};

struct Sheet {
  std::string Name;
  std::map<std::pair<int, int>, Cell> Cells;  // (row, column) -> cell
  std::map<int, double> RowHeights;           // points
  std::map<int, double> ColumnWidths;         // characters

  void PutNumber(int row, int column, double value, const CellFormat& format = {});
  void PutText(int row, int column, const std::string& text, const CellFormat& format = {});
  void PutEmpty(int row, int column, const CellFormat& format);
  // The cell's text as a reader gives it: "" for an empty cell, numbers in
  // the shortest form that reads back as the same double.
  std::string Text(int row, int column) const;
  int Rows() const;  // one past the last row with a cell
};

struct Workbook {
  std::vector<Sheet> Sheets;
  int ActiveSheet = 0;
  std::string FontName = "Tahoma";
  double FontSize = 8;
};

// Limits of what is read: beyond them a workbook is refused. They bound the
// memory and time of a read whatever a file claims (a few hundred MiB at most).
constexpr int kMaxWorkbookRows = 1048576;
constexpr int kMaxWorkbookColumns = 16384;
constexpr uint64_t kMaxWorkbookPartBytes = 128ull << 20;   // one unpacked part of a .xlsx
constexpr uint64_t kMaxWorkbookTotalBytes = 256ull << 20;  // every part read, together
constexpr size_t kMaxWorkbookXmlElements = 4000000;        // elements of one part, counted before parsing
constexpr size_t kMaxWorkbookCells = 2000000;              // cells (and shared strings) of a workbook

bool IsXlsxPath(const std::string& path);  // ".xlsx", any letter case
bool IsXlsPath(const std::string& path);   // ".xls", any letter case

// Writes by the extension (.xlsx or .xls), atomically, keeping a replaced
// file's mode. Throws WorkbookError.
void WriteWorkbook(const Workbook& book, const std::string& path);
// Reads the values (as texts) of every sheet. Throws WorkbookError.
Workbook ReadWorkbook(const std::string& path);

// The two formats.
std::string XlsxBytes(const Workbook& book, const std::string& path);
Workbook ReadXlsx(const std::string& path);
std::string XlsBytes(const Workbook& book, const std::string& path);
Workbook ReadXls(const std::string& path);

}  // namespace zymo

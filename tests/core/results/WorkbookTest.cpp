// Workbooks: our writers read back by our readers and by independent ones
// (openpyxl for .xlsx, xlrd for .xls, LibreOffice when present), workbooks of
// other writers read by ours, the layouts, and hostile files refused.
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "base/FileIo.h"
#include "results/Workbook.h"
#include "results/WorkbookLayouts.h"

namespace zymo {
namespace {

namespace fs = std::filesystem;

// Runs a Python program with the system interpreter (where Debian's
// python3-openpyxl and python3-xlrd live) and gives its output.
std::string Python(const std::string& program, int* status = nullptr) {
  // The script's name carries the process id, so test processes running side by side use separate
  // files; the file is removed after the run.
  const fs::path script = fs::temp_directory_path() / ("zymo-wb-" + std::to_string(::getpid()) + ".py");
  WriteFileAtomically(script.string(), program);
  // stderr is merged into the pipe, so a Python traceback ends up in the returned text and in any
  // failure message.
  FILE* pipe = ::popen(("/usr/bin/python3 " + script.string() + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
  // pclose gives the child's wait status, so 0 means the interpreter exited with 0; -1 marks a
  // pipe that could not be opened.
  const int rc = pipe ? ::pclose(pipe) : -1;
  // A caller that asks for the status judges it itself; otherwise a nonzero status fails the test
  // and shows the output.
  if (status) *status = rc;
  else EXPECT_EQ(rc, 0) << out;
  fs::remove(script);
  return out;
}

// Gives each test a folder in the system temp directory, named by process id and removed with its
// contents afterwards.
class WorkbookFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("zymo-workbook-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Path(const std::string& name) { return (dir / name).string(); }
  fs::path dir;
};

// A result table of two sheets: time, A and B at three points, the third
// sheet point missing; times as small as 0.002 keep their full value.
Workbook SampleResults() {
  // Of the eight names only Time, A and B become columns, as the three columns found by the
  // readers below show.
  TDerivedModel model;
  model.N = 2;
  model.VariableNames = {"Time", "A", "B", "CHKMAL_E", "CHKMAL_ES", "CHKMAL_EP", "CHKMAL_P", "CHKMAL_S"};
  TResultTable table;
  // Two sheets, each of three time points.
  table.AllocateResults(2, model.StateSize(), 3);
  for (int s = 0; s < 2; ++s)
    for (int p = 0; p < 3; ++p) {
      // Times are 0, 0.002 and 0.004; A is 1/3, 1/4 and 1/5; B is 1e-7, 2e-7 and 3e-7. The
      // exception is the last point of the second sheet, which is missing.
      table.SetResultValue(s, 0, 0.002 * p, p);
      table.SetResultValue(s, 1, 1.0 / (p + 3), p);
      table.SetResultValue(s, 2, s == 1 && p == 2 ? kMissingValue : 1e-7 * (p + 1), p);
    }
  // Each sheet is named by the matching label.
  return ResultWorkbook(table, model, {"k1 = 0.5", "k1 = 1"});
}

TEST_F(WorkbookFiles, ResultsRoundTripThroughOurReaders) {
  const Workbook book = SampleResults();
  // r.XLS shows that an upper-case extension is accepted; an extension of neither kind, .csv
  // below, throws WorkbookError.
  for (const char* name : {"r.xlsx", "r.XLS"}) {
    WriteWorkbook(book, Path(name));
    const Workbook back = ReadWorkbook(Path(name));
    ASSERT_EQ(back.Sheets.size(), 2u) << name;
    EXPECT_EQ(back.Sheets[0].Name, "k1 = 0.5");
    EXPECT_EQ(back.Sheets[1].Name, "k1 = 1");
    EXPECT_EQ(back.Sheets[0].Text(0, 2), "B");
    EXPECT_EQ(back.Sheets[0].Text(3, 0), "0.004") << name;  // the full time, not "0.000"
    EXPECT_EQ(back.Sheets[0].Text(2, 1), "0.25") << name;
    EXPECT_EQ(back.Sheets[1].Rows(), 3) << name;  // the missing point ends the sheet
  }
  EXPECT_THROW(WriteWorkbook(book, Path("r.csv")), WorkbookError);
}

TEST_F(WorkbookFiles, OpenpyxlReadsValuesAndStyles) {
  WriteWorkbook(SampleResults(), Path("r.xlsx"));
  const std::string out = Python("import openpyxl\nwb = openpyxl.load_workbook('" + Path("r.xlsx") + "')\n"
                                 "ws = wb['k1 = 0.5']\n"
                                 "print(wb.sheetnames)\n"
                                 "print(ws['A1'].value, ws['C1'].value, ws['A3'].value, repr(ws['B4'].value))\n"
                                 "a, b = ws['A2'], ws['B2']\n"
                                 "print(a.number_format, b.number_format, a.fill.fgColor.rgb, b.fill.fill_type)\n"
                                 "print(ws['A1'].alignment.horizontal, b.alignment.horizontal, b.alignment.vertical)\n"
                                 "print(ws.row_dimensions[1].height, a.font.name, a.font.sz)\n");
  // The output pins the layout. Time cells use #0.000 and carry fill FFFFFF99, while value cells
  // use #.0000000E+0 with no fill. Headings are centered, and values are right-aligned and
  // vertically centered. The first row is 21.75 points high, and the font is Tahoma at 8.
  EXPECT_EQ(out,
            "['k1 = 0.5', 'k1 = 1']\n"
            "Time B 0.002 0.2\n"
            "#0.000 #.0000000E+0 FFFFFF99 None\n"
            "center right center\n"
            "21.75 Tahoma 8.0\n");
}

TEST_F(WorkbookFiles, XlrdReadsValuesAndStyles) {
  WriteWorkbook(SampleResults(), Path("r.xls"));
  const std::string out = Python(
      "import xlrd\nb = xlrd.open_workbook('" + Path("r.xls") + "', formatting_info=True)\n"
      "s = b.sheet_by_index(0)\n"
      "print(b.sheet_names(), s.nrows, s.ncols, b.sheet_by_index(1).nrows)\n"
      "print(s.cell_value(0, 0), s.cell_value(2, 0), repr(s.cell_value(3, 1)))\n"
      "xf = b.xf_list[s.cell_xf_index(1, 0)]\n"
      "print(b.format_map[xf.format_key].format_str, xf.background.pattern_colour_index, xf.alignment.hor_align)\n"
      "print(s.rowinfo_map[1].height, s.colinfo_map[0].width, b.font_list[0].name, b.font_list[0].height)\n");
  // The second sheet has 3 rows because its last point is missing. Row height 435 in twentieths of
  // a point is the same 21.75 points as the .xlsx, and font height 160 is the same size 8. Column
  // width 5120 is in 1/256ths of a character.
  EXPECT_EQ(out,
            "['k1 = 0.5', 'k1 = 1'] 4 3 3\n"
            "Time 0.002 0.2\n"
            "#0.000 43 3\n"
            "435 5120 Tahoma 160\n");
}

TEST_F(WorkbookFiles, OurReadersReadOtherWriters) {
  Python("import openpyxl, xlwt\n"
         "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'\n"
         "ws.append(['Time', 'A']); ws.append([0, 1.5]); ws.append([1, 'x'])\n"
         "wb.save('" + Path("o.xlsx") + "')\n"
         "b = xlwt.Workbook(); s = b.add_sheet('Data'); s.write(0, 0, 'Time'); s.write(1, 0, 0.25); s.write(1, 1, 'y')\n"
         "b.save('" + Path("w.xls") + "')\n");
  // Numbers written elsewhere read back as their shortest text, 1.5 and 0.25, and text cells as
  // their string.
  const Workbook x = ReadWorkbook(Path("o.xlsx"));
  ASSERT_EQ(x.Sheets.size(), 1u);
  EXPECT_EQ(x.Sheets[0].Name, "Data");
  EXPECT_EQ(x.Sheets[0].Text(1, 1), "1.5");
  EXPECT_EQ(x.Sheets[0].Text(2, 1), "x");
  const Workbook w = ReadWorkbook(Path("w.xls"));
  ASSERT_EQ(w.Sheets.size(), 1u);
  EXPECT_EQ(w.Sheets[0].Text(0, 0), "Time");
  EXPECT_EQ(w.Sheets[0].Text(1, 0), "0.25");
  EXPECT_EQ(w.Sheets[0].Text(1, 1), "y");
}

TEST_F(WorkbookFiles, HostileWorkbooksAreRefused) {
  WriteWorkbook(SampleResults(), Path("good.xlsx"));
  WriteWorkbook(SampleResults(), Path("good.xls"));
  // Halves of valid files, text that is no workbook and hand-built zip packages each set off one
  // refusal.
  const std::string xlsx = ReadFileBytes(Path("good.xlsx")), xls = ReadFileBytes(Path("good.xls"));
  WriteFileAtomically(Path("truncated.xlsx"), xlsx.substr(0, xlsx.size() / 2));
  WriteFileAtomically(Path("truncated.xls"), xls.substr(0, xls.size() / 2));
  WriteFileAtomically(Path("garbage.xls"), "not a workbook at all");
  // A part that unpacks beyond the limit, a cell beyond the sheet, a shared
  // string that does not exist.
  Python("import zipfile\n"
         "def book(name, sheet, shared=None, bomb=False):\n"
         "    z = zipfile.ZipFile('" + dir.string() + "/' + name, 'w', zipfile.ZIP_DEFLATED)\n"
         "    z.writestr('xl/workbook.xml', '<workbook><sheets><sheet name=\"S\" r:id=\"rId1\" "
         "xmlns:r=\"r\"/></sheets></workbook>')\n"
         "    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
         "    if shared: z.writestr('xl/sharedStrings.xml', shared)\n"
         "    z.writestr('xl/worksheets/sheet1.xml', sheet + (' ' * (140 << 20) if bomb else ''))\n"
         "    z.close()\n"
         "cells = lambda c: '<worksheet><sheetData><row>' + c + '</row></sheetData></worksheet>'\n"
         "book('bomb.xlsx', cells('<c r=\"A1\"><v>1</v></c>'), bomb=True)\n"
         "book('huge.xlsx', cells('<c r=\"XFE1048577\"><v>1</v></c>'))\n"
         "book('shared.xlsx', cells('<c r=\"A1\" t=\"s\"><v>7</v></c>'), '<sst><si><t>a</t></si></sst>')\n"
         // Cheap to store, costly to read: 5 million empty shared strings, and
         // 3,000 sheets that all name one part of 1,000 cells.
         "book('strings.xlsx', cells('<c r=\"A1\"><v>1</v></c>'), '<sst>' + '<si><t/></si>' * 5000000 + '</sst>')\n"
         "z = zipfile.ZipFile('" + dir.string() + "/sheets.xlsx', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('xl/workbook.xml', '<workbook><sheets>' + '<sheet name=\"S\" r:id=\"rId1\" xmlns:r=\"r\"/>' * 3000 + "
         "'</sheets></workbook>')\n"
         "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
         "z.writestr('xl/worksheets/sheet1.xml', cells(''.join('<c r=\"A%d\"><v>1</v></c>' % (i + 1) for i in range(1000))))\n"
         "z.close()\n");
  // The padding is 140 MiB of spaces that compresses below 1 MiB, so the test depends on the 128
  // MiB unpack limit and not on file size.
  EXPECT_LT(fs::file_size(dir / "bomb.xlsx"), 1u << 20);
  // One changed byte of our own workbook (a cell's column far outside the
  // sheet) made the .xls library write outside its arrays.
  fs::copy_file(std::string(ZYMO_DATA_DIR) + "/../tests/data/corpus/workbook/damaged_cell_column.xls", dir / "damaged.xls");
  const struct {
    const char* Name;
    const char* Why;
  } cases[] = {
      {"truncated.xlsx", ""},
      {"truncated.xls", ""},
      {"garbage.xls", "not a readable Excel 97 workbook"},
      {"damaged.xls", "not a readable Excel 97 workbook (the file is damaged)"},
      {"bomb.xlsx", "unpacks to more than 128 MiB"},
      {"huge.xlsx", "has no valid position"},
      {"shared.xlsx", "refers to a shared string that does not exist"},
      {"strings.xlsx", "the part xl/sharedStrings.xml has more than 4000000 elements"},
      {"sheets.xlsx", "more than 2000000 cells"},
  };
  // Each refusal must be a WorkbookError naming the file and containing the reason, which is empty
  // for the truncated files. XFE1048577 lies past the last column XFD and the last row 1048576.
  // Shared string 7 does not exist when there is one string. 5,000,000 strings exceed the
  // 4,000,000 limit, and 3,000 sheets of 1,000 cells make 3,000,000, beyond 2,000,000.
  for (const auto& c : cases) {
    try {
      ReadWorkbook(Path(c.Name));
      ADD_FAILURE() << c.Name << " was read";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.Why), std::string::npos) << e.what();
    }
  }
}

TEST(WorkbookLayouts, DatasetsAndSymbolList) {
  const std::vector<std::string> columns{"Time", "A", "B"};
  // Headings differ in case from columns, a text cell and a negative number sit among the values,
  // and the text "min" in the time column is followed by one more row. Only two data rows are
  // read, so the min row and the row after it are left out.
  Workbook book;
  Sheet data;
  data.Name = "Run 1";
  data.PutText(0, 0, "TIME"), data.PutText(0, 1, "a"), data.PutText(0, 2, "B");
  data.PutNumber(1, 0, 0), data.PutNumber(1, 1, 1.5), data.PutNumber(1, 2, -2);
  data.PutNumber(2, 0, 1), data.PutText(2, 1, "x"), data.PutNumber(2, 2, 0.25);
  data.PutText(3, 0, "min");
  data.PutNumber(4, 0, 9);
  Sheet skipped;  // cell A2 empty
  skipped.Name = "Notes";
  skipped.PutText(0, 0, "Time");
  book.Sheets = {data, skipped};
  // Headings come back in the spelling of columns, and Notes gives no dataset.
  const DatasetsRead read = ReadDatasets(book, columns);
  EXPECT_EQ(read.Error, "");
  ASSERT_EQ(read.Sets.size(), 1u);
  EXPECT_EQ(read.Sets[0].Name, "Run 1");
  EXPECT_EQ(read.Sets[0].Rows, (std::vector<std::vector<std::string>>{{"Time", "A", "B"}, {"0", "1.5", ""}, {"1", "", "0.25"}}));
  EXPECT_EQ(read.CellsLeftEmpty, 2);  // -2 and "x"
  EXPECT_EQ(DatasetReadWarning(read), "2 cells holding text, a negative number, NAN or INF treated as missing");
  {  // not-a-number cells, and rows past the limit of 65536
    // Rows 0 to 65539 are written, and 65536 are kept counting the heading, so 4 are reported past
    // the limit. NaN, INFINITY and the text NAN make 3 cells left empty.
    Workbook tall;
    Sheet sheet;
    sheet.Name = "Tall";
    sheet.PutText(0, 0, "Time"), sheet.PutText(0, 1, "A"), sheet.PutText(0, 2, "B");
    for (int r = 1; r < 65540; ++r) sheet.PutNumber(r, 0, r);
    sheet.PutNumber(1, 1, std::nan("")), sheet.PutNumber(1, 2, INFINITY), sheet.PutText(2, 1, "NAN");
    tall.Sheets = {sheet};
    const DatasetsRead t = ReadDatasets(tall, columns);
    ASSERT_EQ(t.Sets.size(), 1u);
    EXPECT_EQ(t.Sets[0].Rows.size(), 65536u);
    EXPECT_EQ(t.Sets[0].Rows[1], (std::vector<std::string>{"1", "", ""}));
    EXPECT_EQ(t.CellsLeftEmpty, 3);
    EXPECT_EQ(t.RowsBeyondLimit, 4);
    EXPECT_EQ(DatasetReadWarning(t),
              "3 cells holding text, a negative number, NAN or INF treated as missing; 4 rows past row 65536 ignored");
  }

  {  // columns placed by their headings: another order, a subset, an empty column
    // Column 1 has no heading, so its 7 is dropped; b fills B and A stays empty.
    Workbook reordered;
    Sheet sheet;
    sheet.Name = "Reordered";
    sheet.PutText(0, 0, "Time"), sheet.PutText(0, 2, "b");
    sheet.PutNumber(1, 0, 0), sheet.PutNumber(1, 1, 7), sheet.PutNumber(1, 2, 3);
    reordered.Sheets = {sheet};
    const DatasetsRead r = ReadDatasets(reordered, columns);
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Sets[0].Rows[1], (std::vector<std::string>{"0", "", "3"}));
  }

  // A heading outside columns gives the first error. Once the first heading is also wrong, the
  // first-column message is returned together with the heading it found.
  book.Sheets[0].PutText(0, 2, "C");
  EXPECT_EQ(ReadDatasets(book, columns).Error, "\r\nReactant name C does not exist in the reaction scheme !!\t");
  book.Sheets[0].PutText(0, 0, "t");
  EXPECT_EQ(ReadDatasets(book, columns).Error,
            "\r\nThe data name of first column need to be'Time'!!\t\r\nThe first column is named \"t\".\t");

  // Empty strings are written as absent cells, and a value that is not a number throws
  // WorkbookError.
  const Workbook written = DatasetWorkbook(read.Sets, columns.size());
  EXPECT_EQ(written.Sheets[0].Text(2, 2), "0.25");
  EXPECT_EQ(written.Sheets[0].Cells.count({1, 2}), 0u);  // an empty cell stays empty
  EXPECT_THROW(DatasetWorkbook({{"Bad", {{"Time"}, {"abc"}}}}, 1), WorkbookError);

  // Numeric text becomes a number cell, unknown is right-aligned like a number, and name cells are
  // centered and filled.
  const Workbook list = SymbolListWorkbook(
      {{"Reactant", {{"Name", "Concentration", "Signal"}, {"A", "unknown", "Signal Generator"}, {"B", "2", "x"}}}});
  const Sheet& s = list.Sheets[0];
  EXPECT_EQ(s.Name, "Reactant");
  EXPECT_EQ(s.Cells.at({2, 1}).Type, Cell::Kind::Number);
  EXPECT_EQ(s.Cells.at({1, 1}).Format.Horizontal, HorizontalAlign::Right);   // "unknown"
  EXPECT_EQ(s.Cells.at({1, 0}).Format.Horizontal, HorizontalAlign::Center);  // a name
  EXPECT_TRUE(s.Cells.at({1, 0}).Format.Fill);
  EXPECT_EQ(s.Cells.count({2, 2}), 0u);  // the column stops at "Signal Generator"
}

// Skipped without soffice. Otherwise each format is converted to CSV headlessly, with HOME set to
// the test folder so LibreOffice's user files land there. The CSV must start with the heading row
// and hold the full time 0.004.
TEST_F(WorkbookFiles, LibreOfficeOpensOurWorkbooks) {
  if (std::system("command -v soffice > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
  const Workbook book = SampleResults();
  for (const char* name : {"lo.xlsx", "lo.xls"}) {
    WriteWorkbook(book, Path(name));
    const std::string command = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                                "' soffice --headless --convert-to csv --outdir out '" + Path(name) + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << name;
    const std::string csv = ReadFileBytes((dir / "out" / (fs::path(name).stem().string() + ".csv")).string());
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "Time,A,B") << name;
    EXPECT_NE(csv.find("0.004,"), std::string::npos) << name << ": " << csv;
  }
}

}  // namespace
}  // namespace zymo

#pragma once
// The libraries of .xlsx files, loaded at the first workbook written or read:
// libxlsxwriter (with the libcrypto it pulls in) and minizip. Linked, they
// would cost every start of the command line about 2 ms, also for the
// commands that never touch a workbook. Opened by their sonames, so the
// program never holds a second copy of them (libsbml carries its own zip
// functions under the same names).
#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <string>

namespace zymo {

// The functions called, under their own names.
#define ZYMO_XLSXWRITER_FUNCTIONS(X)                                                                              \
  X(workbook_new_opt) X(workbook_add_format) X(workbook_add_worksheet) X(workbook_close) X(format_set_font_name)      \
  X(format_set_font_size) X(format_set_align) X(format_set_pattern) X(format_set_bg_color) X(format_set_num_format) \
  X(worksheet_set_row) X(worksheet_set_column) X(worksheet_write_number) X(worksheet_write_string)                  \
  X(worksheet_write_blank) X(worksheet_activate) X(lxw_strerror)
#define ZYMO_MINIZIP_FUNCTIONS(X) \
  X(unzOpen64) X(unzClose) X(unzLocateFile) X(unzOpenCurrentFile) X(unzReadCurrentFile) X(unzCloseCurrentFile)

#define ZYMO_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
struct XlsxWriterLibrary {
  ZYMO_XLSXWRITER_FUNCTIONS(ZYMO_LIBRARY_MEMBER)
};
struct MiniZipLibrary {
  ZYMO_MINIZIP_FUNCTIONS(ZYMO_LIBRARY_MEMBER)
};
#undef ZYMO_LIBRARY_MEMBER

// The loaded library (loaded once per process, then shared read-only); throws
// WorkbookError naming `path` when it cannot be loaded.
const XlsxWriterLibrary& LoadXlsxWriter(const std::string& path);
const MiniZipLibrary& LoadMiniZip(const std::string& path);

}  // namespace zymo

// .xls workbooks (Excel 97, BIFF8): written by our own small writer into a
// compound file of one "Workbook" stream, read by FreeXL.
#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "base/IsolatedCall.h"
#include "results/Workbook.h"

namespace zymo {
namespace {

// The limits of a BIFF8 sheet: row and column indices are written as 16-bit fields, and both the
// writer and the FreeXL reader refuse anything beyond them.
constexpr int kMaxRows = 65536, kMaxColumns = 256;
// Written into the pattern colour field of every filled cell XF.
constexpr uint16_t kFillIndex = 43;  // palette colour 43
// XF ids are handed out from 16 in first-seen order, so exactly 15 style XFs and one default cell
// XF must be written before the cell XFs for the ids to line up.
constexpr int kFirstCellXf = 16;     // XFs 0-14 style, 15 the default cell format

// A little-endian byte builder: each wider write appends its low half first, so U16(0x1234)
// appends 0x34 then 0x12.
class Bytes {
 public:
  void U8(uint8_t v) { data += static_cast<char>(v); }
  void U16(uint16_t v) { U8(static_cast<uint8_t>(v)), U8(static_cast<uint8_t>(v >> 8)); }
  void U32(uint32_t v) { U16(static_cast<uint16_t>(v)), U16(static_cast<uint16_t>(v >> 16)); }
  // The IEEE bits are copied out and written low word first, giving the little-endian double a
  // NUMBER record holds.
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U32(static_cast<uint32_t>(bits)), U32(static_cast<uint32_t>(bits >> 32));
  }
  void Raw(const std::string& s) { data += s; }
  std::string data;
};

// UTF-8 to UTF-16LE code units (invalid bytes become U+FFFD).
std::u16string Utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp = 0xFFFD;
    // The sequence length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
    // gives 3 and 11110xxx gives 4; a continuation byte or a 0xF8+ byte gives 0. For example, 0xC3
    // >> 5 == 6 gives 2.
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A bad lead byte or a sequence cut off by the end of the text consumes a single byte, so the
    // next byte is tried as a new lead.
    if (n == 0 || i + static_cast<size_t>(n) > text.size()) {
      ++i;
    } else {
      // The mask keeps the lead byte's payload bits: for n = 2 it is 0x7F >> 2 = 0x1F, so "é" (C3
      // A9) becomes (0x03 << 6) | 0x29 = 0xE9.
      cp = n == 1 ? c : c & (0x7F >> n);
      for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
      i += static_cast<size_t>(n);
    }
    // Code points above the BMP become a surrogate pair: U+1F600 gives 0xF600 after the
    // subtraction, then 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// Every BIFF record is its type, its body length as 16 bits, then the body.
void Record(Bytes& out, uint16_t type, const Bytes& body) {
  out.U16(type);
  out.U16(static_cast<uint16_t>(body.data.size()));
  out.Raw(body.data);
}

// A string with a 8-bit (short) or 16-bit length, stored as UTF-16.
void String(Bytes& b, const std::u16string& s, bool shortLength) {
  // The length counts UTF-16 code units, not bytes; the flag byte 1 that follows marks the
  // characters as uncompressed 16-bit.
  if (shortLength) b.U8(static_cast<uint8_t>(s.size()));
  else b.U16(static_cast<uint16_t>(s.size()));
  b.U8(1);
  for (char16_t c : s) b.U16(static_cast<uint16_t>(c));
}

// The version is BIFF8 (0x0600); kind 0x0005 opens the workbook globals and 0x0010 a worksheet, as
// used below.
void Bof(Bytes& out, uint16_t kind) {
  Bytes b;
  b.U16(0x0600), b.U16(kind), b.U16(0x0DBB), b.U16(0x07CC), b.U32(0), b.U32(6);
  Record(out, 0x0809, b);
}

// An empty-bodied record that closes the globals and each sheet substream.
void Eof(Bytes& out) { Record(out, 0x000A, {}); }

// Horizontal alignment goes in bits 0-2 (0 is general) and vertical in bits 4-6. For example,
// Center with VerticalCenter gives 2 | 1 << 4 = 0x12.
uint16_t AlignmentBits(const CellFormat& f) {
  uint8_t h = 0;
  switch (f.Horizontal) {
    case HorizontalAlign::Left: h = 1; break;
    case HorizontalAlign::Center: h = 2; break;
    case HorizontalAlign::Right: h = 3; break;
    default: break;
  }
  const uint8_t v = f.VerticalCenter ? 1 : 2;  // centre or bottom
  return static_cast<uint16_t>(h | (v << 4));
}

// Builds the 20-byte BIFF8 XF body; all XFs use font 0, so the book font applies everywhere.
void Xf(Bytes& out, uint16_t format, bool style, const CellFormat& f) {
  Bytes b;
  b.U16(0);  // font 0
  b.U16(format);
  b.U16(style ? 0xFFF5 : 0x0001);  // style XF (parent none) or locked cell XF of style 0
  b.U8(static_cast<uint8_t>(AlignmentBits(f)));
  b.U8(0);
  b.U8(0);
  b.U8(style ? 0 : 0xF8);  // a cell XF sets its own number format, font, alignment, border, pattern
  b.U32(0);
  b.U32(f.Fill ? (1u << 26) : 0);  // solid pattern
  // The foreground colour index sits in bits 0-6 and the background in bits 7-13. Filled cells
  // take kFillIndex as foreground, and unfilled ones take 64.
  b.U16(f.Fill ? static_cast<uint16_t>(kFillIndex | (65 << 7)) : static_cast<uint16_t>(64 | (65 << 7)));
  Record(out, 0x00E0, b);
}

// The compound file around one "Workbook" stream (512-byte sectors, no mini stream).
std::string CompoundFile(std::string stream) {
  // The stream is padded to whole 512-byte sectors and to at least 4096 bytes, the mini-stream
  // cutoff written in the header, so it belongs in regular sectors. For example, 5000 bytes become
  // 5120, which is still raised to 4096 × 2 = 8 sectors' minimum of 4096 bytes.
  const size_t size = std::max<size_t>(4096, (stream.size() + 511) / 512 * 512);
  stream.resize(size, '\0');
  // Sectors 0..n-1 hold the stream; the directory, the FAT sectors and the DIFAT sectors follow in
  // that order.
  const uint32_t n = static_cast<uint32_t>(size / 512);
  uint32_t fat = 1, difat = 0;
  // Iterated to a fixed point because the FAT must also map its own sectors and the DIFAT's: there
  // are 128 entries per FAT sector, the header lists 109 FAT sectors, and each DIFAT sector lists
  // 127 more. For n = 8: f = (8+1+1+0+127)/128 = 1, so fat = 1 and difat = 0 hold at once.
  for (;;) {
    const uint32_t f = (n + 1 + fat + difat + 127) / 128;
    const uint32_t d = f > 109 ? (f - 109 + 126) / 127 : 0;
    if (f == fat && d == difat) break;
    fat = f, difat = d;
  }
  const uint32_t dirSector = n, firstFat = n + 1, firstDifat = n + 1 + fat;
  // The end-of-chain and free markers; 0xFFFFFFFD and 0xFFFFFFFC below mark FAT and DIFAT sectors.
  const uint32_t end = 0xFFFFFFFE, free = 0xFFFFFFFF;
  std::vector<uint32_t> table(static_cast<size_t>(fat) * 128, free);
  // The stream is one chain of consecutive sectors, each pointing to the next.
  for (uint32_t i = 0; i < n; ++i) table[i] = i + 1 < n ? i + 1 : end;
  table[dirSector] = end;
  for (uint32_t i = 0; i < fat; ++i) table[firstFat + i] = 0xFFFFFFFD;
  for (uint32_t i = 0; i < difat; ++i) table[firstDifat + i] = 0xFFFFFFFC;

  Bytes h;
  h.Raw(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  h.Raw(std::string(16, '\0'));
  // Minor and major version (3), byte-order mark, sector shift 9 (512 bytes) and mini-sector shift
  // 6.
  h.U16(0x003E), h.U16(0x0003), h.U16(0xFFFE), h.U16(9), h.U16(6);
  h.Raw(std::string(6, '\0'));
  // No directory-sector count (version 3), the FAT count, the directory start, the 4096
  // mini-stream cutoff, and an empty mini FAT.
  h.U32(0), h.U32(fat), h.U32(dirSector), h.U32(0), h.U32(4096), h.U32(end), h.U32(0);
  h.U32(difat ? firstDifat : end), h.U32(difat);
  // The header's 109 slots list the first FAT sectors; the rest are free.
  for (uint32_t i = 0; i < 109; ++i) h.U32(i < fat ? firstFat + i : free);

  Bytes dir;
  // Each directory entry is 128 bytes: the name padded to 64, its byte length including the
  // terminator, the type, colour 1, no siblings, the child, zeroed class, state and times, then
  // start and size.
  auto entry = [&](const std::u16string& name, uint8_t type, uint32_t child, uint32_t start, uint32_t bytes) {
    const size_t at = dir.data.size();
    for (char16_t c : name) dir.U16(static_cast<uint16_t>(c));
    dir.data.resize(at + 64, '\0');
    dir.U16(name.empty() ? 0 : static_cast<uint16_t>((name.size() + 1) * 2));
    dir.U8(type), dir.U8(1);
    dir.U32(0xFFFFFFFF), dir.U32(0xFFFFFFFF), dir.U32(child);
    dir.Raw(std::string(16 + 4 + 16, '\0'));
    dir.U32(start), dir.U32(bytes), dir.U32(0);
  };
  // The root storage has the Workbook stream (entry 1) as its only child and no mini-stream start;
  // two empty entries fill the 512-byte directory sector.
  entry(u"Root Entry", 5, 1, end, 0);
  entry(u"Workbook", 2, 0xFFFFFFFF, 0, static_cast<uint32_t>(size));
  entry(u"", 0, 0xFFFFFFFF, 0, 0);
  entry(u"", 0, 0xFFFFFFFF, 0, 0);

  // The output order matches the sector numbering: the header (which is not a sector), the stream,
  // the directory, the FAT, then the DIFAT.
  Bytes body;
  body.Raw(h.data);
  body.Raw(stream);
  body.Raw(dir.data);
  for (uint32_t v : table) body.U32(v);
  // Each DIFAT sector carries the next 127 FAT locations past the header's 109, and its last word
  // chains to the next DIFAT sector or ends the chain.
  for (uint32_t i = 0; i < difat; ++i) {
    for (uint32_t k = 0; k < 127; ++k) {
      const uint32_t index = 109 + i * 127 + k;
      body.U32(index < fat ? firstFat + index : free);
    }
    body.U32(i + 1 < difat ? firstDifat + i + 1 : end);
  }
  return body.data;
}

}  // namespace

// The first pass rejects bad names and positions and numbers every distinct number format (from
// 164) and cell format (from 16) in first-seen order, before any record is written.
std::string XlsBytes(const Workbook& book, const std::string& path) {
  // Formats: custom number formats from 164, cell XFs from 16.
  std::map<std::string, uint16_t> numberFormats;
  std::map<CellFormat, uint16_t> xfs;
  for (const Sheet& s : book.Sheets) {
    // An .xls sheet name is limited to 31 UTF-16 units and cannot be empty.
    if (s.Name.empty() || Utf16(s.Name).size() > 31) throw WorkbookError(path + ": the sheet name \"" + s.Name + "\" cannot be used");
    for (const auto& [at, cell] : s.Cells) {
      if (at.first < 0 || at.first >= kMaxRows || at.second < 0 || at.second >= kMaxColumns)
        throw WorkbookError(path + ": an .xls sheet holds at most 65536 rows and 256 columns");
      if (!cell.Format.NumberFormat.empty() && !numberFormats.count(cell.Format.NumberFormat))
        numberFormats.emplace(cell.Format.NumberFormat, static_cast<uint16_t>(164 + numberFormats.size()));
      if (!xfs.count(cell.Format)) xfs.emplace(cell.Format, static_cast<uint16_t>(kFirstCellXf + xfs.size()));
    }
  }
  if (xfs.size() > 4000) throw WorkbookError(path + ": too many cell formats");

  Bytes globals;
  Bof(globals, 0x0005);
  {
    Bytes b;
    // CODEPAGE record.
    b.U16(1200);  // UTF-16
    Record(globals, 0x0042, b);
  }
  {
    // WINDOW1 record; it names the active sheet, which the file opens on.
    Bytes b;
    b.U16(0), b.U16(0), b.U16(0x4000), b.U16(0x2000), b.U16(0x0038);
    b.U16(static_cast<uint16_t>(book.ActiveSheet)), b.U16(0), b.U16(1), b.U16(0x0258);
    Record(globals, 0x003D, b);
  }
  for (int i = 0; i < 5; ++i) {  // font 4 is never used by Excel; all are the default font
    Bytes b;
    // The font height is in twentieths of a point, so a FontSize of 10 becomes 200.
    b.U16(static_cast<uint16_t>(std::lround(book.FontSize * 20))), b.U16(0), b.U16(0x7FFF), b.U16(400), b.U16(0);
    b.U8(0), b.U8(0), b.U8(0), b.U8(0);
    String(b, Utf16(book.FontName), true);
    Record(globals, 0x0031, b);
  }
  // FORMAT records come out in text order, but each carries its own id, so the order does not
  // matter.
  for (const auto& [text, id] : numberFormats) {
    Bytes b;
    b.U16(id);
    String(b, Utf16(text), false);
    Record(globals, 0x041E, b);
  }
  // 15 style XFs, then the default cell XF at index 15, so the first cell XF lands at
  // kFirstCellXf.
  for (int i = 0; i < 15; ++i) Xf(globals, 0, true, {});
  Xf(globals, 0, false, {});
  std::vector<std::pair<uint16_t, CellFormat>> ordered;
  for (const auto& [f, id] : xfs) ordered.push_back({id, f});
  // The ids were taken from the map in first-seen order; sorting by id writes each XF at the index
  // its id claims.
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [id, f] : ordered) Xf(globals, f.NumberFormat.empty() ? 0 : numberFormats.at(f.NumberFormat), false, f);
  {
    Bytes b;
    b.U16(0x8000), b.U8(0), b.U8(0xFF);  // built-in style "Normal" on XF 0
    Record(globals, 0x0293, b);
  }
  // BOUNDSHEET records carry the sheets' stream offsets: written after the sheets are laid out.
  std::vector<size_t> boundsheetAt;
  for (const Sheet& s : book.Sheets) {
    // Points past the 4-byte record header to the stream offset, written as 0 for now and patched
    // once the sheet's BOF position is known.
    boundsheetAt.push_back(globals.data.size() + 4);
    Bytes b;
    b.U32(0), b.U8(0), b.U8(0);
    String(b, Utf16(s.Name), true);
    Record(globals, 0x0085, b);
  }
  Eof(globals);

  Bytes stream;
  stream.Raw(globals.data);
  for (size_t i = 0; i < book.Sheets.size(); ++i) {
    const Sheet& s = book.Sheets[i];
    const uint32_t offset = static_cast<uint32_t>(stream.data.size());
    std::memcpy(&stream.data[boundsheetAt[i]], &offset, 4);  // little-endian hosts only (x86-64, arm64)
    Bof(stream, 0x0010);
    // COLINFO widths are in 1/256 of a character width, so 12.5 becomes 3200; 15 is the default
    // cell XF.
    for (const auto& [column, width] : s.ColumnWidths) {
      if (column < 0 || column >= kMaxColumns) throw WorkbookError(path + ": a column beyond the .xls limit");
      Bytes b;
      b.U16(static_cast<uint16_t>(column)), b.U16(static_cast<uint16_t>(column));
      b.U16(static_cast<uint16_t>(std::lround(width * 256))), b.U16(15), b.U16(0), b.U16(0);
      Record(stream, 0x007D, b);
    }
    // DIMENSIONS holds one past the last used row and column; a sheet with no cells keeps -1 and
    // writes 0.
    int lastRow = -1, lastColumn = -1;
    for (const auto& [at, cell] : s.Cells) lastRow = std::max(lastRow, at.first), lastColumn = std::max(lastColumn, at.second);
    {
      Bytes b;
      b.U32(0), b.U32(static_cast<uint32_t>(lastRow + 1)), b.U16(0), b.U16(static_cast<uint16_t>(lastColumn + 1)), b.U16(0);
      Record(stream, 0x0200, b);
    }
    // ROW heights are in twentieths of a point, so kWorkbookRowHeight 21.75 becomes 435.
    for (const auto& [row, height] : s.RowHeights) {
      if (row < 0 || row >= kMaxRows) throw WorkbookError(path + ": a row beyond the .xls limit");
      Bytes b;
      b.U16(static_cast<uint16_t>(row)), b.U16(0), b.U16(static_cast<uint16_t>(lastColumn + 1));
      b.U16(static_cast<uint16_t>(std::lround(height * 20))), b.U16(0), b.U16(0), b.U16(0x0140), b.U16(15);
      Record(stream, 0x0208, b);
    }
    // NUMBER, LABEL or BLANK, each with the XF its format was given in the first pass.
    for (const auto& [at, cell] : s.Cells) {
      Bytes b;
      b.U16(static_cast<uint16_t>(at.first)), b.U16(static_cast<uint16_t>(at.second)), b.U16(xfs.at(cell.Format));
      switch (cell.Type) {
        case Cell::Kind::Number:
          b.F64(cell.Number);
          Record(stream, 0x0203, b);
          break;
        case Cell::Kind::Text: {
          std::u16string text = Utf16(cell.Text);
          // A LABEL holds at most 255 characters; longer texts are cut to that length.
          if (text.size() > 255) text.resize(255);
          String(b, text, false);
          Record(stream, 0x0204, b);
          break;
        }
        case Cell::Kind::Empty: Record(stream, 0x0201, b); break;
      }
    }
    {
      Bytes b;
      // WINDOW2; 0x06B6 adds the selected and displayed flags for the active sheet only.
      b.U16(static_cast<int>(i) == book.ActiveSheet ? 0x06B6 : 0x00B6), b.U16(0), b.U16(0), b.U32(64), b.U16(0), b.U16(0), b.U32(0);
      Record(stream, 0x023E, b);
    }
    Eof(stream);
  }
  return CompoundFile(std::move(stream.data));
}

namespace {

// FreeXL trusts the records of a file: a damaged one (a cell outside the
// sheet's dimensions, say) makes it write outside its arrays. It therefore
// reads in a child process, which sends the cells back in this form.
void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

// Fails without consuming anything when fewer than 4 bytes remain.
bool GetU32(std::string_view& in, uint32_t& v) {
  if (in.size() < sizeof v) return false;
  std::memcpy(&v, in.data(), sizeof v);
  in.remove_prefix(sizeof v);
  return true;
}

// Layout: the sheet count, then per sheet the name length and name and the cell count, then per
// cell the row, the column, and 'N' with 8 raw bytes or 'T' with a length and the text. Both ends
// use the host's byte order.
std::string PackCells(const Workbook& book) {
  std::string out;
  PutU32(out, static_cast<uint32_t>(book.Sheets.size()));
  for (const Sheet& sheet : book.Sheets) {
    PutU32(out, static_cast<uint32_t>(sheet.Name.size()));
    out += sheet.Name;
    PutU32(out, static_cast<uint32_t>(sheet.Cells.size()));
    for (const auto& [at, cell] : sheet.Cells) {
      PutU32(out, static_cast<uint32_t>(at.first));
      PutU32(out, static_cast<uint32_t>(at.second));
      if (cell.Type == Cell::Kind::Number) {
        out += 'N';
        out.append(reinterpret_cast<const char*>(&cell.Number), sizeof cell.Number);
      } else {
        out += 'T';
        PutU32(out, static_cast<uint32_t>(cell.Text.size()));
        out += cell.Text;
      }
    }
  }
  return out;
}

// Every length is checked against the bytes left, so a short buffer fails instead of over-reading;
// any tag but 'N' is read as text, and leftover bytes also mean failure.
bool UnpackCells(std::string_view in, Workbook& book) {
  uint32_t sheets = 0;
  if (!GetU32(in, sheets)) return false;
  for (uint32_t s = 0; s < sheets; ++s) {
    Sheet sheet;
    uint32_t length = 0, cells = 0;
    if (!GetU32(in, length) || in.size() < length) return false;
    sheet.Name.assign(in.substr(0, length));
    in.remove_prefix(length);
    if (!GetU32(in, cells)) return false;
    for (uint32_t c = 0; c < cells; ++c) {
      uint32_t row = 0, column = 0;
      if (!GetU32(in, row) || !GetU32(in, column) || in.empty()) return false;
      const char kind = in[0];
      in.remove_prefix(1);
      if (kind == 'N') {
        double v = 0;
        if (in.size() < sizeof v) return false;
        std::memcpy(&v, in.data(), sizeof v);
        in.remove_prefix(sizeof v);
        sheet.PutNumber(static_cast<int>(row), static_cast<int>(column), v);
      } else {
        if (!GetU32(in, length) || in.size() < length) return false;
        sheet.PutText(static_cast<int>(row), static_cast<int>(column), std::string(in.substr(0, length)));
        in.remove_prefix(length);
      }
    }
    book.Sheets.push_back(std::move(sheet));
  }
  return in.empty();
}

Workbook ReadXlsInProcess(const std::string& path) {
  const void* handle = nullptr;
  const int opened = freexl_open(path.c_str(), &handle);
  // Closes the handle on every exit, including the throws below.
  struct Closer {
    const void* h;
    ~Closer() {
      if (h) freexl_close(h);
    }
  } closer{handle};  // FreeXL is closed after a failed open too
  if (opened != FREEXL_OK) throw WorkbookError(path + ": not a readable Excel 97 workbook (FreeXL error " + std::to_string(opened) + ")");
  unsigned int sheets = 0;
  if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) throw WorkbookError(path + ": no sheets");
  Workbook book;
  size_t cells = 0;
  for (unsigned int i = 0; i < sheets; ++i) {
    Sheet sheet;
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) == FREEXL_OK && name) sheet.Name = name;
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(i)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
      throw WorkbookError(path + ": the sheet \"" + sheet.Name + "\" cannot be read");
    // The sheet's claimed size is checked before the row × column loop runs over it.
    if (rows > static_cast<unsigned>(kMaxRows) || columns > kMaxColumns)
      throw WorkbookError(path + ": the sheet \"" + sheet.Name + "\" is larger than an .xls sheet can be");
    for (unsigned int r = 0; r < rows; ++r)
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue value;
        // Cells FreeXL cannot return are skipped rather than failing the sheet.
        if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) continue;
        switch (value.type) {
          case FREEXL_CELL_INT: sheet.PutNumber(static_cast<int>(r), c, value.value.int_value); break;
          case FREEXL_CELL_DOUBLE: sheet.PutNumber(static_cast<int>(r), c, value.value.double_value); break;
          case FREEXL_CELL_TEXT:
          case FREEXL_CELL_SST_TEXT:
          // Dates and times keep the text FreeXL gives for them, not a number.
          case FREEXL_CELL_DATE:
          case FREEXL_CELL_DATETIME:
          case FREEXL_CELL_TIME: sheet.PutText(static_cast<int>(r), c, value.value.text_value ? value.value.text_value : ""); break;
          default: continue;
        }
        // The count runs over all sheets, capping the whole workbook at kMaxWorkbookCells.
        if (++cells > kMaxWorkbookCells) throw WorkbookError(path + ": more than " + std::to_string(kMaxWorkbookCells) + " cells");
      }
    book.Sheets.push_back(std::move(sheet));
  }
  return book;
}

}  // namespace

Workbook ReadXls(const std::string& path) {
  std::string error;
  // The read and the packing run in RunIsolated; only the packed bytes come back to this process.
  const std::optional<std::string> cells = RunIsolated([&] { return PackCells(ReadXlsInProcess(path)); }, error);
  if (!cells) {
    // With no cells, a message starting "the work needs more than" is reported as too large, any
    // other message is passed on, and an empty one means the child ended without one.
    if (error.starts_with("the work needs more than")) throw WorkbookError(path + ": too large to read (" + error + ")");
    if (!error.empty()) throw WorkbookError(error);
    throw WorkbookError(path + ": not a readable Excel 97 workbook (the file is damaged)");
  }
  Workbook book;
  if (!UnpackCells(*cells, book)) throw WorkbookError(path + ": not a readable Excel 97 workbook");
  return book;
}

}  // namespace zymo

/*
 * Keeps an INI file in memory as ordered sections of ordered key/value entries, and loads and
 * saves it as text. Section and key names are compared without regard to case. SectionFor keeps
 * each section name once, so loading, reading and writing all reach the same entry. Values are
 * held as text: the typed readers parse them and fall back when an entry is missing or unparsable,
 * and the typed writers format them. Changes reach the disk only through Save.
 */
#include "app/IniFile.h"

#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Text.h"

namespace zymo {

namespace {
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
}  // namespace

void TIniFileCompo::Load() {
  sections_.clear();
  try {
    LoadFromText(ReadFileBytes(path_));
  } catch (const std::exception&) {
    // A file that cannot be read or parsed leaves no sections, so every read returns its fallback.
    sections_.clear();
  }
}

void TIniFileCompo::LoadFromText(const std::string& text) {
  sections_.clear();
  Section* current = nullptr;
  for (const std::string& raw : SplitLines(text)) {
    const std::string line = Trim(raw);
    // Blank lines and lines that start with ';' are skipped.
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      // A repeated header, in any case, continues the earlier section.
      current = &SectionFor(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t eq = line.find('=');
    // Entries before the first header and lines without '=' are dropped.
    if (!current || eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    // The value keeps blanks just after '=', but not at the end of the line, since Trim already
    // removed those. A repeated key keeps the later value.
    const std::string value = line.substr(eq + 1);
    bool replaced = false;
    for (Entry& e : current->entries)
      if (EqualsNoCase(e.key, key)) e.value = value, replaced = true;
    if (!replaced) current->entries.push_back({key, value});
  }
}

std::string TIniFileCompo::ToText() const {
  std::string out;
  for (const Section& s : sections_) {
    // Written with CRLF line ends and a blank line after each section.
    out += "[" + s.name + "]\r\n";
    for (const Entry& e : s.entries) out += e.key + "=" + e.value + "\r\n";
    out += "\r\n";
  }
  return out;
}

void TIniFileCompo::Save() const { WriteFileAtomically(path_, ToText()); }

const TIniFileCompo::Entry* TIniFileCompo::Find(const std::string& section, const std::string& key) const {
  for (const Section& s : sections_)
    if (EqualsNoCase(s.name, section))
      for (const Entry& e : s.entries)
        if (EqualsNoCase(e.key, key)) return &e;
  return nullptr;
}

TIniFileCompo::Section& TIniFileCompo::SectionFor(const std::string& section) {
  for (Section& s : sections_)
    if (EqualsNoCase(s.name, section)) return s;
  sections_.push_back({section, {}});
  return sections_.back();
}

bool TIniFileCompo::HasKey(const std::string& section, const std::string& key) const {
  return Find(section, key) != nullptr;
}

std::string TIniFileCompo::ReadString(const std::string& section, const std::string& key,
                                      const std::string& fallback) const {
  const Entry* e = Find(section, key);
  return e ? e->value : fallback;
}

int TIniFileCompo::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
  const Entry* e = Find(section, key);
  return e ? ParseInt(e->value).value_or(fallback) : fallback;
}

bool TIniFileCompo::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  const Entry* e = Find(section, key);
  if (!e) return fallback;
  const auto v = ParseInt(e->value);
  // Only integers count: "1" or "-3" gives true, "0" gives false, and text such as "true" gives
  // the fallback.
  return v ? *v != 0 : fallback;
}

double TIniFileCompo::ReadFloat(const std::string& section, const std::string& key, double fallback) const {
  const Entry* e = Find(section, key);
  return e ? ParseFloat(e->value).value_or(fallback) : fallback;
}

void TIniFileCompo::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section& s = SectionFor(section);
  for (Entry& e : s.entries)
    if (EqualsNoCase(e.key, key)) {
      e.value = value;
      return;
    }
  // A new key goes to the end of its section, just as SectionFor puts a new section at the end.
  s.entries.push_back({key, value});
}

void TIniFileCompo::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFileCompo::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFileCompo::WriteFloat(const std::string& section, const std::string& key, double value) {
  // Written in FormatGeneral form and read back with ParseFloat.
  WriteString(section, key, FormatGeneral(value));
}

void TIniFileCompo::EraseSection(const std::string& section) {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (EqualsNoCase(sections_[i].name, section)) {
      // SectionFor keeps section names unique, so removing the first match removes the whole
      // section.
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

}  // namespace zymo

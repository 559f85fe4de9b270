#pragma once
// An INI file kept in memory: case-insensitive sections and keys, typed access,
// written in one piece (atomically) when asked, normally once at exit.
#include <string>
#include <vector>

namespace zymo {

class TIniFileCompo {
 public:
  TIniFileCompo() = default;
  explicit TIniFileCompo(std::string path) : path_(std::move(path)) {}

  // Reads the file; a missing or unreadable file gives an empty content.
  void Load();
  void LoadFromText(const std::string& text);
  // Writes the whole content to the path (temporary file + rename). Throws
  // std::runtime_error when it cannot.
  void Save() const;
  std::string ToText() const;

  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }

  bool HasKey(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& fallback) const;
  int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
  // Booleans are integers: non-zero is true; unreadable text gives the fallback.
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;
  // Floats are general decimal text; unreadable text gives the fallback.
  double ReadFloat(const std::string& section, const std::string& key, double fallback) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void WriteFloat(const std::string& section, const std::string& key, double value);
  void EraseSection(const std::string& section);

 private:
  struct Entry {
    std::string key, value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Entry* Find(const std::string& section, const std::string& key) const;
  Section& SectionFor(const std::string& section);

  std::string path_;
  std::vector<Section> sections_;
};

}  // namespace zymo

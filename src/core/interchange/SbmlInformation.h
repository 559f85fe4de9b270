#pragma once
// The SBML information log: the lines an import or export writes for the user,
// each in one of four colours (black plain text, blue values, red errors,
// green notes). The GUI shows it as a window, the CLI prints it.
#include <string>
#include <vector>

namespace zymo {

enum class InfoColour : uint8_t { Black, Blue, Red, Green };

struct InfoLine {
  InfoColour Colour = InfoColour::Black;
  std::string Text;
  bool operator==(const InfoLine&) const = default;
};

class TSBMLInformation {
 public:
  void Clear() { lines_.clear(); }
  void Add(InfoColour colour, std::string text) { lines_.push_back({colour, std::move(text)}); }
  void Black(std::string text) { Add(InfoColour::Black, std::move(text)); }
  void Blue(std::string text) { Add(InfoColour::Blue, std::move(text)); }
  void Red(std::string text) { Add(InfoColour::Red, std::move(text)); }
  void Green(std::string text) { Add(InfoColour::Green, std::move(text)); }
  const std::vector<InfoLine>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }

 private:
  std::vector<InfoLine> lines_;
};

}  // namespace zymo

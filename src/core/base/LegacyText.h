#pragma once
// Line-scrambled comma text of the version-1 files (documents and the text library).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zymo {

// The one-byte exclusive-or key of version-1 files. Every byte of a line except
// the line terminators is XOR-ed with it.
// Chosen so that no printable character or UTF-8 byte scrambles into a CR or
// LF (only the control characters 0x12 and 0x15 do), keeping one record a line.
inline constexpr uint8_t kLegacyXorKey = 0x1F;

// Scrambling and unscrambling are the same operation.
std::string XorLegacyLine(std::string_view line, uint8_t key = kLegacyXorKey);

// Comma text: fields separated by ","; a field holding ",", a blank or a double
// quote is enclosed in double quotes, with inner quotes doubled.
std::vector<std::string> SplitCommaText(std::string_view line);
std::string JoinCommaText(const std::vector<std::string>& fields);

}  // namespace zymo

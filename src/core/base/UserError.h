#pragma once
#include <stdexcept>
#include <string>

namespace zymo {

// A failure whose what() is the exact user-facing text (with its "\r\n" and "\t").
// The GUI shows it in a message box, the CLI prints it folded to plain lines.
class UserError : public std::runtime_error {
 public:
  explicit UserError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace zymo

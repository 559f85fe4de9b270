#pragma once
// Classes of calculation faults and the words shown for them.
#include <cstdint>
#include <string>

namespace zymo {

enum class ErrorClass : uint8_t {
  DivideByZero = 0,
  IntegerDivideByZero = 1,
  Overflow = 2,
  Underflow = 3,
  InvalidOperation = 4,
  OutOfRange = 5,
  Mathematical = 6,
  Conversion = 7,
  RangeFault = 8,
  Stability = 9,
  None = 10,
};

// The text the results dialog appends after "Calculation error !!" (with its two
// leading blanks).
inline std::string ErrorClassText(ErrorClass c) {
  switch (c) {
    case ErrorClass::DivideByZero: return "  Floating-point divide-by-zero errors";
    case ErrorClass::IntegerDivideByZero: return "  Integer divide-by-zero errors";
    case ErrorClass::Overflow: return "  Floating-point register overflows";
    case ErrorClass::Underflow: return "  Too small to be represented with a floating-point variable";
    case ErrorClass::InvalidOperation: return "  Undefined floating-point operations such as 0/0";
    case ErrorClass::OutOfRange: return "  Out of range parameters in mathematical functions";
    case ErrorClass::Mathematical: return "  Mathematical errors";
    case ErrorClass::RangeFault: return "  Out of range values";
    case ErrorClass::Stability: return "  Stability check errors";
    default: return "  The calculation cannot be unconvergenced";
  }
}

}  // namespace zymo

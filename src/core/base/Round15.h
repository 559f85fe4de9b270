#pragma once
// Rounding of computed values to 15 significant digits, exactly as writing the
// value in the general form with 15 digits and reading it back would give.

namespace zymo {

// Fast: exact double-double scaling with a fall-back to the reference for values
// too close to a decimal or binary tie to decide, for subnormal and extreme
// magnitudes. -0 becomes +0; infinities and NaN are returned unchanged.
double RoundTo15(double value);

// Reference: formats with 15 significant digits and parses the text back.
double RoundTo15Reference(double value);

}  // namespace zymo

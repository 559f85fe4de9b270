#pragma once
// Cheap access to the floating-point exception flags around one evaluation.
// On x86-64 the arithmetic runs in SSE, so the flags live in MXCSR; the x87
// status word is read too, because some library functions use the x87 unit.
#include <cfenv>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace zymo {

inline constexpr int kFpInvalid = FE_INVALID;
inline constexpr int kFpDivideByZero = FE_DIVBYZERO;
inline constexpr int kFpOverflow = FE_OVERFLOW;

#if defined(__x86_64__)
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08, "x86 flag layout");

inline unsigned short X87StatusWord() {
  unsigned short sw;
  __asm__ volatile("fnstsw %0" : "=am"(sw));
  return sw;
}

inline void ClearFpFlags() {
  _mm_setcsr(_mm_getcsr() & ~0x3Fu);
  if (X87StatusWord() & 0x3F) __asm__ volatile("fnclex");
}

inline int TestFpFlags(int mask) { return static_cast<int>((_mm_getcsr() | X87StatusWord()) & static_cast<unsigned>(mask)); }
#else
inline void ClearFpFlags() { std::feclearexcept(FE_ALL_EXCEPT); }
inline int TestFpFlags(int mask) { return std::fetestexcept(mask); }
#endif

}  // namespace zymo

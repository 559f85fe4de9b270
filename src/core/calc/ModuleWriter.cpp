/*
 * Generates the C text of one compiled module. It writes a fixed preamble of helpers (a tick
 * count, factorial, uniform and Gaussian random numbers, an error mask), then the exported head
 * for the kind, seeding, one block per rate term, mass balance, algebraic equation or event, and
 * an ending that returns -1 when a math flag was raised. `Lines` collects the text. Throughout the
 * body c[0], and d[0] for derivatives, holds the index of the expression being computed and is set
 * back to -1 once all are done.
 */
#include "calc/ModuleWriter.h"

#include <vector>

namespace zymo {
namespace {

class Lines {
 public:
  Lines& operator<<(const std::string& line) {
    text_ += line + "\r\n";
    return *this;
  }
  std::string Text() const { return text_; }

 private:
  std::string text_;
};

// The clock-based seed is used only when the caller passes a negative seed in c[2]; the mix of
// tick counts differs per kind.
const char* Seeding(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::SDE: return "            srand(10*GetTickCount()+GetTickCount());";
    case ModuleKind::ARE: return "            srand(20*GetTickCount()+GetTickCount());";
    default: return "            srand(30*GetTickCount()+GetTickCount());";
  }
}

const char* Head(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::SDE: return "DLLEXPORT int CalcSDE(int *c, int *d, double *t, double *df, double *X, double *k)";
    case ModuleKind::ARE: return "DLLEXPORT int CalcARE(int *c, double *AX, double *X, double *k)";
    default: return "DLLEXPORT int CalcEVE(int *c, int *ET, double *EM, double *EE, double *X, double *k)";
  }
}

void Preamble(Lines& l, ModuleKind kind) {
  l << "#define _POSIX_C_SOURCE 199309L" << "#include <fenv.h>" << "#include <math.h>" << "#include <stdlib.h>"
    << "#include <time.h>" << "";
  l << "#define PI 3.141592653589793" << "";
  l << "static unsigned long GetTickCount(void)" << "{" << "    struct timespec ts;"
    << "    clock_gettime(CLOCK_MONOTONIC, &ts);"
    << "    return (unsigned long)ts.tv_sec * 1000UL + (unsigned long)(ts.tv_nsec / 1000000);" << "}" << "";
  // As the interpreter: 32-bit wrapping products, 0 from 34! on (the product
  // holds 2^32 as a factor), and an invalid operation for infinities and NaN,
  // so huge arguments never loop for billions of steps.
  l << "int fact(double n)" << "{" << "    int i, ni, nr = 1;"
    << "    if (!isfinite(n)) {" << "        feraiseexcept(FE_INVALID);" << "        return 0;" << "    }"
    << "    if (n < 1) return 1;" << "    if (n >= 34) return 0;"
    << "    ni = ceil(n);" << "    for(i = 1; i <= ni; i++) {"
    << "        nr = nr * i;" << "    }" << "    return nr;" << "}" << "";
  // Three rand() draws are chained, each adding finer digits. The +0.5 keeps the result strictly
  // inside (0, 1), so log(randu()) in randg never sees 0.
  l << "double randu(void)" << "{" << "    double m, a;" << "    m = RAND_MAX + 1.0;" << "    a = (rand() + 0.5)/m;"
    << "    a = (rand() + a)/m;" << "    a = (rand() + a)/m;" << "    return a;" << "}" << "";
  // Box–Muller: two uniforms give one standard normal value.
  l << "double randg(void)" << "{" << "    double a;" << "    a = sqrt(-2*log(randu()))*cos(2*PI*randu());"
    << "    return a;" << "}" << "";
  l << "#define MATH_ERRORS (FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW)" << "";
  l << "#define DLLEXPORT __attribute__((visibility(\"default\")))" << "";
  l << Head(kind);
  // The fault flag lives in the call: runs on several threads may share one
  // loaded module, and a flag at file scope would let their calls clear or
  // raise each other's.
  l << "{" << "    int EMathError = 0;" << "";
  // c[1] is 0 until the first call of a run. A negative c[2] seeds from the clock, otherwise c[2]
  // is the seed, so a fixed seed repeats the random numbers. Setting c[1] to 1 keeps later calls
  // on the same sequence.
  l << "    if (c[1] == 0) {" << "        if (c[2] < 0) {" << Seeding(kind) << "        } else {"
    << "            srand((unsigned)c[2]);" << "        }" << "        c[1] = 1;" << "    }" << "";
  // The flags are cleared before the body so that the test in Ending sees only this call's
  // arithmetic.
  l << "    feclearexcept(MATH_ERRORS);" << "";
}

void Ending(Lines& l) {
  l << "    if (fetestexcept(MATH_ERRORS)) EMathError = -1;";
  l << "    return (EMathError);" << "}";
}

std::string N(size_t n) { return std::to_string(n); }

}  // namespace

const char* ModuleName(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::SDE: return "SDE";
    case ModuleKind::ARE: return "ARE";
    default: return "EVE";
  }
}

std::string WriteModuleSource(ModuleKind kind, const TDerivedModel& m) {
  Lines l;
  Preamble(l, kind);
  if (kind == ModuleKind::SDE) {
    for (size_t n = 0; n < m.RateTermsC.size(); ++n) {
      l << "    c[0] = " + N(n) + ";";
      // A switch condition of exactly "1" is always on, so the rate term is written without an if.
      if (m.SwitchConditions[n] == "1") {
        l << "    t[" + N(n) + "] = " + m.RateTermsC[n] + ";";
      } else {
        l << "    if (" + m.SwitchConditionsC[n] + ") {" << "        t[" + N(n) + "] = " + m.RateTermsC[n] + ";"
          << "    } else {" << "        t[" + N(n) + "] = " + m.AlternativeTermsC[n] + ";" << "    }";
      }
    }
    l << "    c[0] = -1;" << "";
    // Each derivative goes to df at its own position, with d[0] naming the equation being
    // computed.
    for (size_t n = 0; n < m.MassBalanceEquationsForCompilation.size(); ++n)
      l << "    d[0] = " + N(n) + ";" << "    df[" + N(n) + "] = " + m.MassBalanceEquationsForCompilation[n] + ";";
    l << "    d[0] = -1;" << "";
  } else if (kind == ModuleKind::ARE) {
    for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) {
      // AX and c[0] are indexed by the equation's target variable, not by its position in the
      // list.
      const std::string n = std::to_string(rule.Variable);
      l << "    c[0] = " + n + ";" << "    AX[" + n + "] = " + rule.CText + ";";
    }
    l << "    c[0] = -1;" << "";
  } else {
    for (size_t n = 0; n < m.Changes.Events.size(); ++n) {
      const TEventData& e = m.Changes.Events[n];
      // ET[n] becomes 1 or 0 from the trigger; EM[n] is computed only when it is 1, and EE[n] only
      // when it is 0 and an else text exists.
      l << "    c[0] = " + N(n) + ";" << "    if (" + e.TriggerC + ") {" << "        ET[" + N(n) + "] = 1;" << "    } else {"
        << "        ET[" + N(n) + "] = 0;" << "    }" << "    if (ET[" + N(n) + "] == 1) {"
        << "        EM[" + N(n) + "] = " + e.EquationC + ";";
      // Without an else text the block closes here and EE[n] is left as the caller had it.
      if (e.ElseC.empty()) {
        l << "    }";
      } else {
        l << "    }" << " else {" << "        EE[" + N(n) + "] = " + e.ElseC + ";" << "    }";
      }
    }
    l << "    c[0] = -1;" << "";
  }
  Ending(l);
  return l.Text();
}

}  // namespace zymo

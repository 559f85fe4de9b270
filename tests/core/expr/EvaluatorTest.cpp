#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "base/Round15.h"
#include "expr/CompiledExpression.h"
#include "expr/ExpressionCheck.h"

namespace zymo::expr {
namespace {

struct Tables {
  std::vector<double> X{2.5, 3.0, 4.0}, k{0, 2.0, 0.5}, t{7.0};
  TRandom random{1};
  ValueTables Get() { return {X, k, t, &random}; }
};

// nullopt: syntax error
std::optional<double> Eval(const std::string& text) {
  Tables tables;
  try {
    return EvaluateText(text, tables.Get());
  } catch (const SyntaxError&) {
    return std::nullopt;
  }
}

struct Case {
  const char* text;
  std::optional<double> value;
};

TEST(Evaluator, LanguageTable) {
  const Case cases[] = {
      {"1+2*3", 7},
      {"1-2-3", -4},
      {"2^3^2", 512},
      {"-2^2", -4},
      {"2**3", 8},
      {"1=2=3", std::nullopt},
      {"a < b > c", std::nullopt},
      {"1 = 2 <> 3", std::nullopt},
      {"1<2 and 3>4", 0},
      {"-7 mod 3", -1},
      {"7 MOD -3", 1},
      {"ROUND(-2.5)", -3},
      {"round(2.5)", 3},
      {"FACT(3.2)", 24},
      {"FACT(0)", 1},
      {"fact(12)", 479001600},
      {"fact(13)", 1932053504},  // 32-bit arithmetic: 13! wraps
      {"fact(40)", 0},
      {"not 2", 0},
      {"2 xor 0", 1},
      {"2 xor 3", 0},
      {"not 1 < 2", 1},
      {"X[0]", 2.5},
      {"X[1]*k[1]+t[0]", 13},
      {"x[1]", std::nullopt},
      {"X [1]", std::nullopt},
      {"K[1]", std::nullopt},
      {".5", std::nullopt},
      {"1.", std::nullopt},
      {"1/3", 0.333333333333333},
      {"1.5E-3*2", 0.003},
      {"2^-1", 0.5},
      {"2^-1^2", 0.5},  // 2^(-(1^2))
      {"-2*3", -6},
      {"1 < 2 = 1", 1},  // (1 < 2) = 1
      {"1 = 2 < 3", 1},  // 1 = (2 < 3)
      {"1 or 0 and 0", 1},
      {"1 and 1 xor 1", 0},
      {"not 0 ^ 2", 1},
      {"--2", 2},
      {"+-+2", -2},
      {"abs(-3)+sqrt(16)+exp(0)+log(1)+log10(100)", 10},
      {"ceil(1.2)+floor(-1.2)", 0},
      {"sin(0)+cos(0)+tan(0)+asin(0)+acos(1)+atan(0)", 1},
      {"PI", 3.14159265358979},
      {"pi*2", 6.28318530717959},
      {"TIME", 1},
      {"time*3", 3},
      {"LOG10(1000)", 3},
      {"ABS 3", std::nullopt},
      {"abs(1,2)", std::nullopt},
      {"()", std::nullopt},
      {"(1", std::nullopt},
      {"1)", std::nullopt},
      {"1 2", std::nullopt},
      {"1 == 1", std::nullopt},
      {"1 != 2", std::nullopt},
      {"1e999", std::nullopt},
      {"X[99]", std::nullopt},  // beyond the table: the reference cannot be read
      {"", std::nullopt},
      {"$", std::nullopt},
      // The conditional: only the branch taken is computed (1/0 is no fault there).
      {"IF(1 < 2; 3; 1/0)", 3},
      {"if(0; 1/0; 4)", 4},
      {"IF(X[0] > 2; IF(X[1] > 3; 1; 2); 5) * 10", 20},
      {"2 + IF(2; X[1]; 0) * k[1]", 8},
      {"IF(0; 1; IF(0; 2; IF(1; 3; 4)))", 3},
      {"-IF(1; 2; 3)^2", -4},
      {"IF(1; 2)", std::nullopt},
      {"IF(1, 2, 3)", std::nullopt},
      {"IF 1; 2; 3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = Eval(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << (v ? *v : 0);
    if (c.value) {
      EXPECT_EQ(*v, *c.value);
    }
  }
}

// A history that answers X[i] at time s as 100 i + s (and says when it was asked).
struct LinearHistory final : IStateHistory {
  double ValueAt(uint32_t index, double time, double nowTime, double now) const override {
    lastNow = now, lastNowTime = nowTime;
    return 100.0 * index + time;
  }
  mutable double lastNow = 0, lastNowTime = 0;
};

// DELAY(value; delay) reads the run's past of a state value at time X[0] -
// delay; a delay of 0, a constant or no history give the value now; a
// negative delay is a fault; DELAY of an expression is refused; "delay"
// not followed by "(" stays a name.
TEST(Evaluator, DelayedValuesComeFromTheHistory) {
  Tables tables;  // X[0] = 2.5 is the time
  LinearHistory history;
  ValueTables withHistory = tables.Get();
  withHistory.History = &history;
  EXPECT_EQ(EvaluateText("DELAY(X[2]; 0.5)", withHistory), 202.0);
  EXPECT_EQ(history.lastNow, 4.0);
  EXPECT_EQ(history.lastNowTime, 2.5);
  EXPECT_EQ(EvaluateText("2 * delay (X[1]; k[2]) + 1", withHistory), 2 * 102.0 + 1);
  EXPECT_EQ(EvaluateText("DELAY(X[1]; 0)", withHistory), 3.0);
  EXPECT_EQ(EvaluateText("DELAY(k[1]; 1)", withHistory), 2.0);
  EXPECT_EQ(EvaluateText("DELAY(X[1]; 1)", tables.Get()), 3.0);  // no history: the start
  EXPECT_THROW(EvaluateText("DELAY(X[1]; -1)", withHistory), EvaluationFault);
  EXPECT_THROW(EvaluateText("DELAY(X[1] + 1; 1)", withHistory), SyntaxError);
  EXPECT_THROW(EvaluateText("DELAY(X[1], 1)", withHistory), SyntaxError);
  TRandom random(1);
  const CheckResult named = Check("delay * 2 + delay(SA; 1)", random);
  EXPECT_TRUE(named.SyntaxOk);
  EXPECT_EQ(named.Record.Names, (std::vector<std::string>{"delay"}));
  EXPECT_TRUE(named.Record.Substrates[0]);
}

TEST(Evaluator, LineEnds) {
  Tables tables;
  // Two lines produce two numbers written one after the other.
  EXPECT_EQ(EvaluateToText("1+1\r\n3\r", tables.Get()), "23");
  EXPECT_EQ(EvaluateToText("1\n\r2\r\n", tables.Get()), "12");
  // A last line without a terminator is incomplete.
  EXPECT_THROW(EvaluateToText("1+1", tables.Get()), SyntaxError);
  EXPECT_THROW(EvaluateToText("\r", tables.Get()), SyntaxError);
  EXPECT_THROW(EvaluateToText("1\r\r", tables.Get()), SyntaxError);  // an empty line
}

TEST(Evaluator, FaultsCarryTheirClass) {
  struct FaultCase {
    const char* text;
    ErrorClass expected;
  };
  const FaultCase cases[] = {
      {"1/0", ErrorClass::DivideByZero},
      {"k[0]/k[0]", ErrorClass::InvalidOperation},
      {"sqrt(-1)", ErrorClass::InvalidOperation},
      {"log(0)", ErrorClass::InvalidOperation},
      {"log10(-2)", ErrorClass::InvalidOperation},
      {"exp(1000)", ErrorClass::Overflow},
      {"10^400", ErrorClass::Overflow},
      {"1e300*1e300", ErrorClass::Overflow},
      {"(-8)^(1/3)", ErrorClass::InvalidOperation},
      {"0^-1", ErrorClass::DivideByZero},
      {"asin(2)", ErrorClass::OutOfRange},
      {"acos(-1.5)", ErrorClass::OutOfRange},
      {"5 mod 0", ErrorClass::DivideByZero},
      {"(1/0)*0", ErrorClass::DivideByZero},
      {"exp(1000)-exp(1000)", ErrorClass::Overflow},
      {"1/0 + asin(3)", ErrorClass::DivideByZero},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.text);
    Tables tables;
    try {
      EvaluateText(c.text, tables.Get());
      ADD_FAILURE() << "no fault";
    } catch (const EvaluationFault& f) {
      EXPECT_EQ(f.errorClass, c.expected);
    }
  }
  // An overflow the rest of the text turns into a finite value is the limit
  // the arithmetic reaches (the logistic function far from its midpoint).
  for (const auto& [text, value] : std::vector<std::pair<const char*, double>>{
           {"1/(1+exp(1000))", 0.0}, {"2 - 1/(1+exp(800))", 2.0}, {"atan(exp(1000))", 1.5707963267949}}) {
    Tables tables;
    EXPECT_EQ(EvaluateText(text, tables.Get()), value) << text;
  }
  // Faults of one evaluation do not leak into the next.
  Tables tables;
  const CompiledExpression divide = CompiledExpression::Compile("1/X[0]\r");
  tables.X[0] = 0;
  EXPECT_THROW(divide.Value(tables.Get()), EvaluationFault);
  tables.X[0] = 4;
  EXPECT_EQ(divide.Value(tables.Get()), 0.25);
  try {
    EvaluateText("1/0", tables.Get());
  } catch (const EvaluationFault& f) {
    EXPECT_STREQ(f.what(), "Floating-point divide-by-zero errors");
  }
}

TEST(Evaluator, RandomNumbersComeFromTheRunsGenerator) {
  Tables a, b;
  a.random.Seed(42);
  b.random.Seed(42);
  const CompiledExpression compiled = CompiledExpression::Compile("RANDU + 10*randg\r");
  TRandom mirror(42);
  const double u = mirror.Uniform();
  const double g = mirror.Normal(0, 1);
  const double first = compiled.Value(a.Get());
  EXPECT_EQ(first, RoundTo15Reference(u + 10 * g));
  EXPECT_EQ(first, compiled.Value(b.Get()));  // same seed, same draws
  EXPECT_NE(compiled.Value(a.Get()), first);  // a new evaluation draws again
}

TEST(Evaluator, CacheCompilesOnce) {
  ExpressionCache cache;
  Tables tables;
  EXPECT_EQ(cache.Evaluate("(k[1] * X[1] * X[2]^2)", tables.Get()), 96);
  tables.X[1] = 1;
  EXPECT_EQ(cache.Evaluate("(k[1] * X[1] * X[2]^2)", tables.Get()), 32);
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_THROW(cache.Get("(k[1] *"), SyntaxError);
  EXPECT_EQ(cache.Size(), 1u);
}

// Batches evaluate the common one-line shapes (products of k and X, signed
// sums of t) in a loop of their own: the same values and outcomes as the
// checked evaluation, unrounded and rounded, a reference out of range included.
TEST(Evaluator, BatchesGiveTheCheckedValues) {
  Tables tables;
  tables.X = {1e-130, 3.0, 4.0 / 3.0, 0.1};
  tables.t = {7.0 / 3.0, -1e-200, 0.3, 2.0};
  for (const char* text : {"(k[2] * X[2] * X[3])", "k[1]", "X[3]", "0.25", "- t[0] + t[1] - t[3]", "+ t[2] - t[0]",
                           "-(k[2] * X[0] * X[3])", "(k[2] * X[1]) + t[2]", "k[1] * X[2]^2", "(k[2] * X[7])",
                           "t[0] - t[9]", "-t[1]", "k[1] * -X[1]"}) {
    SCOPED_TRACE(text);
    const CompiledExpression e = CompiledExpression::Compile(std::string(text) + "\r");
    double checked = 0, batch = 0, unrounded = 0;
    const EvalOutcome c = e.Evaluate(tables.Get(), checked);
    const EvalOutcome b = e.EvaluateInBatch(tables.Get(), batch);
    const EvalOutcome u = e.EvaluateUnrounded(tables.Get(), unrounded);
    EXPECT_EQ(b.Status, c.Status);
    EXPECT_EQ(u.Status, c.Status);
    if (c.Status != EvalStatus::Ok) continue;
    EXPECT_EQ(batch, checked);
    double rounded = unrounded;
    ASSERT_TRUE(RoundBatch(&rounded, 1));
    EXPECT_EQ(rounded, checked);
  }
}

TEST(Evaluator, DeepNestingIsRefusedNotCrashing) {
  std::string deep(100000, '(');
  deep += "1";
  deep += std::string(100000, ')');
  EXPECT_FALSE(Eval(deep).has_value());
  std::string fine(500, '(');
  fine += "1";
  fine += std::string(500, ')');
  EXPECT_EQ(Eval(fine), 1);
}

TEST(CheckMode, RecordsNamesAndLettersAndAvoidsFaults) {
  TRandom random(5);
  const CheckResult r = Check("(Vmax * SA) / (Km + sa + mb) + a,b - Vmax + GA + log(TIME)", random);
  ASSERT_TRUE(r.SyntaxOk);
  EXPECT_FALSE(r.Fault.has_value());
  EXPECT_EQ(r.Record.Names, (std::vector<std::string>{"Vmax", "Km", "a,b"}));
  EXPECT_TRUE(r.Record.Substrates[0]);
  EXPECT_TRUE(r.Record.Modifiers[1]);
  EXPECT_FALSE(r.Record.Substrates[1]);
  EXPECT_FALSE(r.Record.Modifiers[6]);  // GA marks nothing
  // Names are worth 1..2, so a quotient of names never divides by zero.
  const CheckResult q = Check("k / (Km - Km2 + 1) / log(x)", random);
  EXPECT_TRUE(q.SyntaxOk);
  EXPECT_FALSE(q.Fault.has_value());
  EXPECT_GT(q.Value, 0);
  EXPECT_FALSE(Check("Vmax *", random).SyntaxOk);
  EXPECT_FALSE(Check("SA SB", random).SyntaxOk);
  // Keywords win over names of the same length; longer names are names.
  const CheckResult k = Check("SIN(SAB) + ORB + MOD2", random);
  ASSERT_TRUE(k.SyntaxOk);
  EXPECT_EQ(k.Record.Names, (std::vector<std::string>{"SAB", "ORB", "MOD2"}));
  EXPECT_FALSE(k.Record.Substrates[0]);
}

TEST(CheckMode, SlotsPastTheAlphabetByNumber) {
  TRandom random(5);
  const CheckResult r = Check("S[27] * m[40] + S[2]", random);
  ASSERT_TRUE(r.SyntaxOk);
  EXPECT_TRUE(r.Record.Substrates[26]);
  EXPECT_TRUE(r.Record.Substrates[1]);  // S[2] is SB
  EXPECT_TRUE(r.Record.Modifiers[39]);
  EXPECT_FALSE(r.Record.Substrates[0]);
  EXPECT_TRUE(r.Record.Names.empty());
  for (const char* bad : {"S[0]", "S[]", "S[4294967296]", "G[1]"}) EXPECT_FALSE(Check(bad, random).SyntaxOk) << bad;
}

}  // namespace
}  // namespace zymo::expr

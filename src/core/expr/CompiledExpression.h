#pragma once
// Evaluation of expression texts: a text is parsed once into a compact postfix
// program; evaluating it again costs only the arithmetic and the rounding of
// the result to 15 significant digits.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ErrorClass.h"
#include "base/Random.h"
#include "expr/ExpressionTree.h"

namespace zymo::expr {

// The past of a run's state, for delayed values.
class IStateHistory {
 public:
  virtual ~IStateHistory() = default;
  // X[index] at `time`, which lies before `nowTime`, where its value is `now`.
  virtual double ValueAt(uint32_t index, double time, double nowTime, double now) const = 0;
};

// The value tables an index-form text reads: X (state, X[0] is time), k
// (parameters) and t (rate terms), the run's random generator, and the run's
// history (without one, a delayed value is the value now: at the start).
struct ValueTables {
  std::span<const double> X;
  std::span<const double> k;
  std::span<const double> t;
  TRandom* Random = nullptr;
  const IStateHistory* History = nullptr;
};

// The index of a Delay instruction whose operand is a constant.
inline constexpr uint32_t kConstantDelayed = 0xFFFFFFFFu;

enum class EvalStatus : uint8_t { Ok, SyntaxError, Fault };

struct EvalOutcome {
  EvalStatus Status = EvalStatus::Ok;
  ErrorClass Class = ErrorClass::None;  // for Fault
};

// An arithmetic fault of an evaluation, with its class.
class EvaluationFault : public std::runtime_error {
 public:
  explicit EvaluationFault(ErrorClass c) : std::runtime_error(ErrorClassText(c).substr(2)), errorClass(c) {}
  ErrorClass errorClass;
};

class CompiledExpression {
 public:
  // Parses a text in the evaluator's language. The text is scanner input: each
  // line must end in a line terminator. Throws SyntaxError.
  static CompiledExpression Compile(std::string_view text);
  static CompiledExpression FromTree(const ExpressionTree& tree);
  // One subtree (nodes first .. root of one line) as an expression of its own.
  static CompiledExpression FromSubtree(const ExpressionTree& tree, int32_t first, int32_t root);

  // Evaluates without throwing (for the integrator's hot loop). `value` is the
  // output number: each line's value in the general form with 15 digits, read back.
  EvalOutcome Evaluate(const ValueTables& tables, double& value) const noexcept;
  // Evaluates and throws SyntaxError or EvaluationFault.
  double Value(const ValueTables& tables) const;

  // For a batch of evaluations that clears the floating-point flags once
  // before and tests them once after: evaluates a one-line expression without
  // touching the flags. The value is Evaluate's whenever the batch raised no
  // flag; any other outcome (and a raised flag) means: evaluate again with
  // Evaluate, which finds the fault and its class.
  EvalOutcome EvaluateInBatch(const ValueTables& tables, double& value) const noexcept;
  // The same without the rounding to 15 digits: the caller rounds the values
  // of a batch together (RoundBatch), before anything reads them.
  EvalOutcome EvaluateUnrounded(const ValueTables& tables, double& value) const noexcept;
  // Reads a term value t[n].
  bool ReadsTerms() const;
  // The indices n of the state values X[n] it reads.
  std::vector<uint32_t> StateReads() const;
  // One line, no random draws: evaluating it twice gives the same result, so a
  // batch may be evaluated again one by one.
  bool Repeatable() const;

  size_t Size() const { return code_.size(); }
  // Whether it reads delayed values, and the shortest constant delay (0: none).
  bool ReadsDelays() const { return delays_; }
  double ShortestDelay() const { return shortestDelay_; }
  double LongestDelay() const { return longestDelay_; }
  bool AllDelaysConstant() const { return constantDelays_; }

 private:
  enum class Op : uint8_t;
  struct Instruction {
    Op op;
    uint32_t index;
    double value;
  };
  void Emit(const ExpressionTree& tree, int32_t first, int32_t root);
  void Fuse();
  template <class Push>
  void EmitNode(const Node& n, uint32_t& depth, Push& push);
  void FindChain();
  EvalOutcome EvaluateLine(size_t& pc, const ValueTables& tables, double* stack, double& value) const noexcept;
  // A chain's value, or false when a reference lies outside its table.
  bool EvaluateChain(const ValueTables& tables, double& value) const noexcept;

  std::vector<Instruction> code_;
  uint32_t lines_ = 0;
  uint32_t maxDepth_ = 0;
  // A chain: one line whose value never needs a second stack entry (a number
  // or reference, then negations and products with X or k, sums and
  // differences with t: rate constants times concentrations, sums of rate
  // terms). Batches compute it in a loop of its own, the same operations in
  // the same order; the sizes its references need are checked once.
  bool chain_ = false;
  uint32_t chainX_ = 0, chainK_ = 0, chainT_ = 0;
  bool delays_ = false, constantDelays_ = true;
  double shortestDelay_ = 0, longestDelay_ = 0;
};

// Rounds the unrounded values of a batch in place to 15 digits, as
// EvaluateInBatch would have; false when a finite value overflows in the
// rounding (the batch is then evaluated again one by one).
bool RoundBatch(double* values, size_t count) noexcept;

// Compiled expressions of one run, keyed by text (without the line end that
// evaluation appends). Not shared between runs or threads.
class ExpressionCache {
 public:
  // Compiles on first use; throws SyntaxError.
  const CompiledExpression& Get(const std::string& text);
  double Evaluate(const std::string& text, const ValueTables& tables) { return Get(text).Value(tables); }
  size_t Size() const { return cache_.size(); }
  void Clear() { cache_.clear(); }

 private:
  std::unordered_map<std::string, CompiledExpression> cache_;
};

// Evaluate (text): appends "\r", scans, parses and computes afresh (no cache).
double EvaluateText(std::string_view text, const ValueTables& tables);

// The evaluator's output text: each line's value in the general form, joined.
std::string EvaluateToText(std::string_view text, const ValueTables& tables);

}  // namespace zymo::expr

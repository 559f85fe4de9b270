#pragma once
// The derived model's texts compiled once for a run and evaluated by the
// expression interpreter (interpreter mode).
#include <span>
#include <string>
#include <vector>

#include "derive/DerivedModel.h"
#include "expr/CompiledExpression.h"

namespace zymo {

// Where an evaluation fault happened: a rate term (reaction position) or a
// mass-balance equation (state index); -1 when none.
struct EvalLocation {
  int Term = -1;
  int Equation = -1;
};

struct EvalFailure {
  expr::EvalStatus Status = expr::EvalStatus::Ok;
  ErrorClass Class = ErrorClass::None;
  bool Ok() const { return Status == expr::EvalStatus::Ok; }
};

// Evaluates the derivative vector of the model. Interpreted and compiled models
// implement it, so the integrator never knows which one it drives.
class IDerivativeEvaluator {
 public:
  virtual ~IDerivativeEvaluator() = default;
  // Fills t (rates) and df (derivatives, df[0] = 1) from X and k.
  virtual EvalFailure Derivatives(std::span<const double> X, std::span<const double> k, std::span<double> t,
                                  std::span<double> df, EvalLocation& location) = 0;
};

// By term: no text of the model reads its value t[p] (an algebraic equation's
// own term: the run sets its target by the equation); all false when a text
// cannot be read.
std::vector<bool> UnreadTerms(const TDerivedModel& m);

// Whether any text of the model reads a delayed value, and the shortest
// constant delay among them (0: none): the run keeps its history then, and
// steps no longer than that delay, so a delayed value lies in the past.
struct DelayFacts {
  bool Any = false;
  double Shortest = 0;
  double Longest = 0;        // of the constant delays
  bool AllConstant = true;   // every delay a number: the past beyond Longest is never read
};
DelayFacts DelaysOf(const TDerivedModel& m);

class InterpretedModel final : public IDerivativeEvaluator {
 public:
  // The model's texts are compiled at the first evaluation (a run of compiled
  // mode may never need them); one the derivation would not have produced
  // makes every evaluation fail with a syntax error.
  explicit InterpretedModel(const TDerivedModel& model) : model_(&model) {}

  EvalFailure Derivatives(std::span<const double> X, std::span<const double> k, std::span<double> t,
                          std::span<double> df, EvalLocation& location) override;

  // Evaluates only the given terms (into t) and then the given equations (state
  // indices, into df), in one batch; every other value of t must be current.
  // False when a floating-point flag was raised or a text cannot be evaluated
  // in a batch: then evaluate everything with Derivatives, which names the fault.
  bool PartialDerivatives(std::span<const double> X, std::span<const double> k, std::span<double> t,
                          std::span<double> df, const std::vector<int>& terms, const std::vector<int>& equations);

  // Evaluates one index-form text (compiled and cached on first use).
  EvalFailure Evaluate(const std::string& text, std::span<const double> X, std::span<const double> k,
                       std::span<const double> t, double& value);

  void SetRandom(TRandom* random) { random_ = random; }
  // The run's past, read by delayed values (none: they read the value now).
  void SetHistory(const expr::IStateHistory* history) { history_ = history; }

  // Makes a conditional term use its rate (1) or its alternative (0) whatever
  // its condition says, or (-1) follow its condition again.
  void HoldCondition(size_t term, int held) {
    if (Compiled()) terms_[term].Held = static_cast<int8_t>(held);
  }

 private:
  struct Term {
    expr::CompiledExpression Rate, Condition, Alternative;
    bool Unconditional = true;
    int8_t Held = -1;
  };
  // By term: no text of the model reads its value t[p] (all false when a text cannot be read).
  std::vector<bool> unreadTerms_;
  void FindUnreadTerms();
  const TDerivedModel* model_;
  enum class Programs : uint8_t { NotYet, Ready, Failed } programs_ = Programs::NotYet;
  bool Compiled();
  void Compile();
  std::vector<Term> terms_;
  // A term's value: its condition (evaluated by `decide`) chooses the rate or
  // the alternative, evaluated by `evaluate` (checked, within a batch, or
  // unrounded within a batch).
  using Evaluation = expr::EvalOutcome (expr::CompiledExpression::*)(const expr::ValueTables&, double&) const noexcept;
  static expr::EvalOutcome TermValue(const Term& term, const expr::ValueTables& tables, Evaluation decide,
                                     Evaluation evaluate, double& value);
  std::vector<expr::CompiledExpression> equations_;  // per state index; empty program for "0.0"
  std::vector<bool> zero_;
  // Every text repeatable: the floating-point flags are tested once per
  // evaluation of the whole right-hand side, and term by term only when one
  // was raised (to name the term and the fault).
  bool batch_ = false;
  // No rate reads a term value: a batch rounds the terms together once all
  // are computed, then the equations (several roundings in flight at once,
  // where one after each evaluation waits for the last).
  bool roundTogether_ = false;
  // The terms and equations (all, or those listed) as one batch; false when a
  // flag was raised or an evaluation failed.
  bool Batch(std::span<const double> X, std::span<const double> k, std::span<double> t, std::span<double> df,
             const std::vector<int>* terms, const std::vector<int>* equations);
  expr::ExpressionCache cache_;
  TRandom* random_ = nullptr;
  const expr::IStateHistory* history_ = nullptr;
};

}  // namespace zymo

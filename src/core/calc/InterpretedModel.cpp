#include "calc/InterpretedModel.h"

#include "base/FloatingPointFlags.h"

namespace zymo {

using expr::CompiledExpression;
using expr::EvalOutcome;
using expr::EvalStatus;

bool InterpretedModel::Compiled() {
  if (programs_ == Programs::NotYet) {
    try {
      Compile();
      programs_ = Programs::Ready;
    } catch (const expr::SyntaxError&) {
      programs_ = Programs::Failed;
    }
  }
  return programs_ == Programs::Ready;
}

void InterpretedModel::Compile() {
  const TDerivedModel& model = *model_;
  for (size_t n = 0; n < model.RateTerms.size(); ++n) {
    Term term;
    term.Rate = CompiledExpression::Compile(model.RateTerms[n] + "\r");
    term.Unconditional = model.SwitchConditions[n] == "1";
    if (!term.Unconditional) {
      term.Condition = CompiledExpression::Compile(model.SwitchConditions[n] + "\r");
      term.Alternative = CompiledExpression::Compile(model.AlternativeTerms[n] + "\r");
    }
    terms_.push_back(std::move(term));
  }
  for (const std::string& eq : model.MassBalanceEquations) {
    const bool zero = eq == "0.0";
    zero_.push_back(zero);
    equations_.push_back(zero ? CompiledExpression{} : CompiledExpression::Compile(eq + "\r"));
  }
  batch_ = true;
  for (const Term& term : terms_)
    batch_ = batch_ && term.Rate.Repeatable() &&
             (term.Unconditional || (term.Condition.Repeatable() && term.Alternative.Repeatable()));
  for (size_t i = 0; i < equations_.size(); ++i) batch_ = batch_ && (zero_[i] || equations_[i].Repeatable());
}

EvalOutcome InterpretedModel::TermValue(const Term& term, const expr::ValueTables& tables, Evaluation evaluate,
                                        double& value) {
  if (term.Unconditional) return (term.Rate.*evaluate)(tables, value);
  if (term.Held >= 0) return ((term.Held == 1 ? term.Rate : term.Alternative).*evaluate)(tables, value);
  double condition = 0;
  const EvalOutcome outcome = (term.Condition.*evaluate)(tables, condition);
  if (outcome.Status != EvalStatus::Ok) return outcome;
  return ((condition == 1 ? term.Rate : term.Alternative).*evaluate)(tables, value);
}

bool InterpretedModel::DerivativesInBatch(std::span<const double> X, std::span<const double> k, std::span<double> t,
                                          std::span<double> df) {
  const expr::ValueTables tables{X, k, t, random_};
  ClearFpFlags();
  for (size_t p = 0; p < terms_.size(); ++p)
    if (TermValue(terms_[p], tables, &CompiledExpression::EvaluateInBatch, t[p]).Status != EvalStatus::Ok) return false;
  df[0] = 1;
  for (size_t i = 1; i < df.size() && i < equations_.size(); ++i) {
    if (zero_[i]) {
      df[i] = 0;
      continue;
    }
    if (equations_[i].EvaluateInBatch(tables, df[i]).Status != EvalStatus::Ok) return false;
  }
  return !TestFpFlags(kFpDivideByZero | kFpOverflow | kFpInvalid);
}

bool InterpretedModel::PartialDerivatives(std::span<const double> X, std::span<const double> k, std::span<double> t,
                                          std::span<double> df, const std::vector<int>& terms,
                                          const std::vector<int>& equations) {
  if (!Compiled() || !batch_) return false;
  const expr::ValueTables tables{X, k, t, random_};
  ClearFpFlags();
  for (int p : terms)
    if (TermValue(terms_[static_cast<size_t>(p)], tables, &CompiledExpression::EvaluateInBatch, t[static_cast<size_t>(p)])
            .Status != EvalStatus::Ok)
      return false;
  for (int i : equations) {
    const size_t ii = static_cast<size_t>(i);
    if (zero_[ii]) {
      df[ii] = 0;
      continue;
    }
    if (equations_[ii].EvaluateInBatch(tables, df[ii]).Status != EvalStatus::Ok) return false;
  }
  return !TestFpFlags(kFpDivideByZero | kFpOverflow | kFpInvalid);
}

EvalFailure InterpretedModel::Derivatives(std::span<const double> X, std::span<const double> k, std::span<double> t,
                                          std::span<double> df, EvalLocation& location) {
  if (!Compiled()) return {EvalStatus::SyntaxError, ErrorClass::None};
  if (batch_ && DerivativesInBatch(X, k, t, df)) {
    location = {};
    return {};
  }
  const expr::ValueTables tables{X, k, t, random_};
  for (size_t p = 0; p < terms_.size(); ++p) {
    location.Term = static_cast<int>(p);
    double value = 0;
    const EvalOutcome outcome = TermValue(terms_[p], tables, &CompiledExpression::Evaluate, value);
    if (outcome.Status != EvalStatus::Ok) return {outcome.Status, outcome.Class};
    t[p] = value;
  }
  location.Term = -1;
  df[0] = 1;
  for (size_t i = 1; i < df.size() && i < equations_.size(); ++i) {
    if (zero_[i]) {
      df[i] = 0;
      continue;
    }
    location.Equation = static_cast<int>(i);
    const EvalOutcome outcome = equations_[i].Evaluate(tables, df[i]);
    if (outcome.Status != EvalStatus::Ok) return {outcome.Status, outcome.Class};
  }
  location.Equation = -1;
  return {};
}

EvalFailure InterpretedModel::Evaluate(const std::string& text, std::span<const double> X, std::span<const double> k,
                                       std::span<const double> t, double& value) {
  const CompiledExpression* compiled = nullptr;
  try {
    compiled = &cache_.Get(text);
  } catch (const expr::SyntaxError&) {
    return {EvalStatus::SyntaxError, ErrorClass::None};
  }
  const EvalOutcome outcome = compiled->Evaluate({X, k, t, random_}, value);
  return {outcome.Status, outcome.Class};
}

}  // namespace zymo

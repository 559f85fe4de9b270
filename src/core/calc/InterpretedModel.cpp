#include "calc/InterpretedModel.h"

#include "base/FloatingPointFlags.h"

#include <algorithm>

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
  roundTogether_ = batch_ && std::none_of(terms_.begin(), terms_.end(), [](const Term& term) {
                     return term.Rate.ReadsTerms() || term.Condition.ReadsTerms() || term.Alternative.ReadsTerms();
                   });
}

EvalOutcome InterpretedModel::TermValue(const Term& term, const expr::ValueTables& tables, Evaluation decide,
                                        Evaluation evaluate, double& value) {
  if (term.Unconditional) return (term.Rate.*evaluate)(tables, value);
  if (term.Held >= 0) return ((term.Held == 1 ? term.Rate : term.Alternative).*evaluate)(tables, value);
  double condition = 0;
  const EvalOutcome outcome = (term.Condition.*decide)(tables, condition);
  if (outcome.Status != EvalStatus::Ok) return outcome;
  return ((condition == 1 ? term.Rate : term.Alternative).*evaluate)(tables, value);
}

// The terms (all, or those listed) within a batch; rounded together when no
// rate reads a term value. A condition decides on its rounded value.
bool InterpretedModel::BatchTerms(const expr::ValueTables& tables, std::span<double> t, const std::vector<int>* which) {
  const Evaluation evaluate = roundTogether_ ? &CompiledExpression::EvaluateUnrounded : &CompiledExpression::EvaluateInBatch;
  const auto one = [&](size_t p) {
    return TermValue(terms_[p], tables, &CompiledExpression::EvaluateInBatch, evaluate, t[p]).Status == EvalStatus::Ok;
  };
  if (!which) {
    for (size_t p = 0; p < terms_.size(); ++p)
      if (!one(p)) return false;
    return !roundTogether_ || expr::RoundBatch(t.data(), terms_.size());
  }
  for (int p : *which)
    if (!one(static_cast<size_t>(p))) return false;
  if (roundTogether_)
    for (int p : *which)
      if (!expr::RoundBatch(&t[static_cast<size_t>(p)], 1)) return false;
  return true;
}

// The equations from index 1 on (all, or those listed) within a batch, after the terms.
bool InterpretedModel::BatchEquations(const expr::ValueTables& tables, std::span<double> df, const std::vector<int>* which) {
  const Evaluation evaluate = roundTogether_ ? &CompiledExpression::EvaluateUnrounded : &CompiledExpression::EvaluateInBatch;
  const auto one = [&](size_t i) {
    if (zero_[i]) {
      df[i] = 0;
      return true;
    }
    return (equations_[i].*evaluate)(tables, df[i]).Status == EvalStatus::Ok;
  };
  if (!which) {
    const size_t end = std::min(df.size(), equations_.size());
    for (size_t i = 1; i < end; ++i)
      if (!one(i)) return false;
    return !roundTogether_ || end <= 1 || expr::RoundBatch(&df[1], end - 1);
  }
  for (int i : *which)
    if (!one(static_cast<size_t>(i))) return false;
  if (roundTogether_)
    for (int i : *which)
      if (!expr::RoundBatch(&df[static_cast<size_t>(i)], 1)) return false;
  return true;
}

bool InterpretedModel::DerivativesInBatch(std::span<const double> X, std::span<const double> k, std::span<double> t,
                                          std::span<double> df) {
  const expr::ValueTables tables{X, k, t, random_};
  ClearFpFlags();
  if (!BatchTerms(tables, t, nullptr)) return false;
  df[0] = 1;
  if (!BatchEquations(tables, df, nullptr)) return false;
  return !TestFpFlags(kFpDivideByZero | kFpOverflow | kFpInvalid);
}

bool InterpretedModel::PartialDerivatives(std::span<const double> X, std::span<const double> k, std::span<double> t,
                                          std::span<double> df, const std::vector<int>& terms,
                                          const std::vector<int>& equations) {
  if (!Compiled() || !batch_) return false;
  const expr::ValueTables tables{X, k, t, random_};
  ClearFpFlags();
  if (!BatchTerms(tables, t, &terms) || !BatchEquations(tables, df, &equations)) return false;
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
    const EvalOutcome outcome = TermValue(terms_[p], tables, &CompiledExpression::Evaluate, &CompiledExpression::Evaluate, value);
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

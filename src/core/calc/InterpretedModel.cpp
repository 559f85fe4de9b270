/*
 * Compiles the derived model's rate terms, switch conditions, alternatives and mass-balance
 * equations once, at first use, and evaluates them with the expression interpreter. Derivatives
 * first tries a batch, which tests the floating-point flags once for the whole right-hand side. If
 * that fails, it evaluates again term by term so that the fault and its location are named.
 * PartialDerivatives reuses the batch for listed subsets only. The free functions UnreadTerms and
 * DelaysOf scan every text of the model for term reads and delayed values.
 */
#include "calc/InterpretedModel.h"

#include "base/FloatingPointFlags.h"

#include <algorithm>
#include <limits>

#include "expr/IndexReferences.h"

namespace zymo {

using expr::CompiledExpression;
using expr::EvalOutcome;
using expr::EvalStatus;

// A SyntaxError marks the programs Failed for good, so later calls do not retry the compilation.
// Any other exception leaves the state NotYet.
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
    // A condition text of exactly "1" makes the term unconditional, and its Condition and
    // Alternative stay empty programs.
    term.Unconditional = model.SwitchConditions[n] == "1";
    if (!term.Unconditional) {
      term.Condition = CompiledExpression::Compile(model.SwitchConditions[n] + "\r");
      term.Alternative = CompiledExpression::Compile(model.AlternativeTerms[n] + "\r");
    }
    terms_.push_back(std::move(term));
  }
  for (const std::string& eq : model.MassBalanceEquations) {
    // An equation of "0.0" gets no program. Batch and Derivatives write 0 into df for it directly.
    const bool zero = eq == "0.0";
    zero_.push_back(zero);
    equations_.push_back(zero ? CompiledExpression{} : CompiledExpression::Compile(eq + "\r"));
  }
  FindUnreadTerms();
  // Batching is allowed only when every compiled text is Repeatable. Zero equations count as
  // repeatable.
  batch_ = true;
  for (const Term& term : terms_)
    batch_ = batch_ && term.Rate.Repeatable() &&
             (term.Unconditional || (term.Condition.Repeatable() && term.Alternative.Repeatable()));
  for (size_t i = 0; i < equations_.size(); ++i) batch_ = batch_ && (zero_[i] || equations_[i].Repeatable());
  // Rounding is deferred until all terms are computed, so a rate that read another term would see
  // it unrounded. One such read anywhere disables rounding together.
  roundTogether_ = batch_ && std::none_of(terms_.begin(), terms_.end(), [](const Term& term) {
                     return term.Rate.ReadsTerms() || term.Condition.ReadsTerms() || term.Alternative.ReadsTerms();
                   });
}

std::vector<bool> UnreadTerms(const TDerivedModel& m) {
  // Every term starts unread. Each 't' reference clears the entry it names, and an index past the
  // end is ignored.
  std::vector<bool> unread(m.RateTerms.size(), true);
  auto reads = [&](const std::string& text) {
    const bool readable = expr::ForEachIndexReference(text, [&](char letter, size_t index) {
      if (letter == 't' && index < unread.size()) unread[index] = false;
    });
    // A text whose references cannot be read marks every term as read, so no term fault is ever
    // excused by Derivatives.
    if (!readable) unread.assign(m.RateTerms.size(), false);
  };
  for (const auto* texts :
       {&m.MassBalanceEquations, &m.RateTerms, &m.SwitchConditions, &m.AlternativeTerms, &m.EquationFactors})
    for (const std::string& text : *texts) reads(text);
  for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) reads(rule.IndexText);
  for (const TEventData& d : m.Changes.Events)
    for (const std::string* text : d.IndexTexts()) reads(*text);
  return unread;
}

DelayFacts DelaysOf(const TDerivedModel& m) {
  DelayFacts facts;
  auto look = [&](const std::string& text) {
    // A textual check comes first, so only texts that may read a delay are compiled. Texts that
    // fail to compile are skipped.
    if (!expr::ReadsDelay(text)) return;
    try {
      const CompiledExpression compiled = CompiledExpression::Compile(text + "\r");
      if (!compiled.ReadsDelays()) return;
      facts.Any = true;
      const double d = compiled.ShortestDelay();
      // Only positive delays count, and 0 means none has been found yet. Example: delays of 2 and
      // then 0.5 give a Shortest of 2, then min(2, 0.5) = 0.5.
      if (d > 0) facts.Shortest = facts.Shortest > 0 ? std::min(facts.Shortest, d) : d;
      facts.Longest = std::max(facts.Longest, compiled.LongestDelay());
      facts.AllConstant = facts.AllConstant && compiled.AllDelaysConstant();
    } catch (const expr::SyntaxError&) {
    }
  };
  for (const auto* texts : {&m.MassBalanceEquations, &m.RateTerms, &m.SwitchConditions, &m.AlternativeTerms})
    for (const std::string& text : *texts) look(text);
  for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules) look(rule.IndexText);
  for (const TEventData& d : m.Changes.Events)
    for (const std::string* text : d.IndexTexts()) look(*text);
  return facts;
}

void InterpretedModel::FindUnreadTerms() {
  unreadTerms_ = UnreadTerms(*model_);
  // Terms beyond those that UnreadTerms covered are padded as read (false).
  unreadTerms_.resize(terms_.size(), false);
}

EvalOutcome InterpretedModel::TermValue(const Term& term, const expr::ValueTables& tables, Evaluation decide,
                                        Evaluation evaluate, double& value) {
  if (term.Unconditional) return (term.Rate.*evaluate)(tables, value);
  // A held term ignores its condition: 1 picks the rate and 0 the alternative.
  if (term.Held >= 0) return ((term.Held == 1 ? term.Rate : term.Alternative).*evaluate)(tables, value);
  double condition = 0;
  const EvalOutcome outcome = (term.Condition.*decide)(tables, condition);
  if (outcome.Status != EvalStatus::Ok) return outcome;
  // Only a condition of exactly 1 picks the rate. Any other value, such as 0.5 or NaN, picks the
  // alternative.
  return ((condition == 1 ? term.Rate : term.Alternative).*evaluate)(tables, value);
}

namespace {

// Evaluates the entries from `first` to `end` (or those listed) by `one`, then
// rounds them when `round` (they were left unrounded).
template <class One>
bool EvaluateEach(One one, std::span<double> values, size_t first, size_t end, const std::vector<int>* listed, bool round) {
  // A range is rounded as one slice after all its entries are evaluated. Listed entries are
  // rounded one at a time. The first failed evaluation stops the loop.
  if (!listed) {
    for (size_t i = first; i < end; ++i)
      if (!one(i)) return false;
    // An empty range, such as equations over a df of size 1, needs no rounding.
    return !round || end <= first || expr::RoundBatch(&values[first], end - first);
  }
  for (int i : *listed)
    if (!one(static_cast<size_t>(i))) return false;
  if (round)
    for (int i : *listed)
      if (!expr::RoundBatch(&values[static_cast<size_t>(i)], 1)) return false;
  return true;
}

}  // namespace

bool InterpretedModel::Batch(std::span<const double> X, std::span<const double> k, std::span<double> t,
                             std::span<double> df, const std::vector<int>* terms, const std::vector<int>* equations) {
  const expr::ValueTables tables{X, k, t, random_, history_};
  // A condition decides on its rounded value; rates and equations are rounded
  // together afterwards when no rate reads a term value.
  const Evaluation evaluate = roundTogether_ ? &CompiledExpression::EvaluateUnrounded : &CompiledExpression::EvaluateInBatch;
  const auto term = [&](size_t p) {
    // Conditions always use EvaluateInBatch, so they decide on a rounded value even when rates
    // stay unrounded.
    return TermValue(terms_[p], tables, &CompiledExpression::EvaluateInBatch, evaluate, t[p]).Status == EvalStatus::Ok;
  };
  const auto equation = [&](size_t i) {
    if (zero_[i]) {
      df[i] = 0;
      return true;
    }
    return (equations_[i].*evaluate)(tables, df[i]).Status == EvalStatus::Ok;
  };
  // The flags are cleared here and tested once after every entry is done, so a flag raised
  // anywhere fails the whole batch.
  ClearFpFlags();
  // Only a full evaluation sets df[0]. A partial one leaves it as it is.
  if (!equations) df[0] = 1;
  if (!EvaluateEach(term, t, 0, terms_.size(), terms, roundTogether_) ||
      !EvaluateEach(equation, df, 1, std::min(df.size(), equations_.size()), equations, roundTogether_))
    return false;
  return !TestFpFlags(kFpDivideByZero | kFpOverflow | kFpInvalid);
}

bool InterpretedModel::PartialDerivatives(std::span<const double> X, std::span<const double> k, std::span<double> t,
                                          std::span<double> df, const std::vector<int>& terms,
                                          const std::vector<int>& equations) {
  // This returns false when the programs failed to compile or cannot batch, and the caller then
  // falls back to Derivatives.
  return Compiled() && batch_ && Batch(X, k, t, df, &terms, &equations);
}

EvalFailure InterpretedModel::Derivatives(std::span<const double> X, std::span<const double> k, std::span<double> t,
                                          std::span<double> df, EvalLocation& location) {
  if (!Compiled()) return {EvalStatus::SyntaxError, ErrorClass::None};
  // When the batch fails, the checked pass below overwrites whatever the batch had already
  // written.
  if (batch_ && Batch(X, k, t, df, nullptr, nullptr)) {
    location = {};
    return {};
  }
  const expr::ValueTables tables{X, k, t, random_, history_};
  for (size_t p = 0; p < terms_.size(); ++p) {
    // The location is set before each evaluation, so a returned failure points at this term.
    location.Term = static_cast<int>(p);
    double value = 0;
    const EvalOutcome outcome = TermValue(terms_[p], tables, &CompiledExpression::Evaluate, &CompiledExpression::Evaluate, value);
    // Only a Fault is excused, and only for an unread term. Other statuses still end the
    // evaluation.
    if (outcome.Status == EvalStatus::Fault && unreadTerms_[p]) {
      // A term nothing reads (an algebraic equation's own value, which the
      // run sets by the equation) cannot stop the run: it is undefined there.
      t[p] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    if (outcome.Status != EvalStatus::Ok) return {outcome.Status, outcome.Class};
    t[p] = value;
  }
  location.Term = -1;
  df[0] = 1;
  // Zero equations are skipped without updating the location.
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
    // The first use compiles the text and caches it, and a syntax error is reported as a status
    // rather than thrown.
    compiled = &cache_.Get(text);
  } catch (const expr::SyntaxError&) {
    return {EvalStatus::SyntaxError, ErrorClass::None};
  }
  const EvalOutcome outcome = compiled->Evaluate({X, k, t, random_, history_}, value);
  return {outcome.Status, outcome.Class};
}

}  // namespace zymo

#include "calc/CheckSystemSolver.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "derive/DeriveEquations.h"
#include "derive/DerivedModel.h"
#include "expr/ExpressionLexer.h"
#include "expr/IndexReferences.h"

namespace zymo {

namespace {

// False when the text reads an index from `first` on or holds a token whose value jumps.
bool SmoothWithoutCheckReads(std::string_view text, size_t first) {
  using expr::TokenKind;
  if (expr::IsPlainArithmetic(text)) {
    bool readsCheck = false;
    const bool wellFormed = expr::ForEachIndexReference(text, [&](char letter, size_t index) {
      readsCheck = readsCheck || (letter == 'X' && index >= first);
    });
    if (wellFormed) return !readsCheck;
  }
  const std::string normalized = expr::NormalizeLineEnds(text);
  expr::ExpressionLexer lexer(normalized, expr::LexerMode::Translator);
  for (expr::Token t = lexer.Next(); t.kind != TokenKind::End; t = lexer.Next()) {
    switch (t.kind) {
      case TokenKind::XRef:
        if (t.index >= first) return false;
        break;
      case TokenKind::Eq: case TokenKind::Ne: case TokenKind::Lt: case TokenKind::Gt: case TokenKind::Le:
      case TokenKind::Ge: case TokenKind::Mod: case TokenKind::And: case TokenKind::Or: case TokenKind::Not:
      case TokenKind::Xor: case TokenKind::RandU: case TokenKind::RandG: case TokenKind::Illegal: case TokenKind::Other:
        return false;
      case TokenKind::Function: {
        const auto f = static_cast<expr::Function>(t.index);
        if (f == expr::Function::Ceil || f == expr::Function::Floor || f == expr::Function::Round || f == expr::Function::Fact)
          return false;
        break;
      }
      default: break;
    }
  }
  return true;
}

}  // namespace

bool CanIntegrateCheckSystemApart(const TDerivedModel& m) {
  if (m.StateSize() <= CheckSystemSolver::kSize + 1) return false;  // no model variable
  const size_t first = static_cast<size_t>(m.StateSize() - CheckSystemSolver::kSize);
  const auto smooth = [&](const std::string& text) { return SmoothWithoutCheckReads(text, first); };
  for (size_t n = 0; n < m.RateTerms.size(); ++n)
    if (m.SwitchConditions[n] != "1" || !smooth(m.RateTerms[n])) return false;
  for (size_t i = 0; i < first && i < m.MassBalanceEquations.size(); ++i)
    if (!smooth(m.MassBalanceEquations[i])) return false;
  return true;
}

CheckSystemSolver::CheckSystemSolver(const TDerivedModel& model, const std::vector<double>& k, double relativeTolerance,
                                     double absoluteTolerance)
    : k_(k), state_(static_cast<size_t>(model.StateSize()), 0.0),
      first_(static_cast<size_t>(model.StateSize() - kSize)), relativeTolerance_(relativeTolerance),
      absoluteTolerance_(absoluteTolerance), end_(kSize) {
  // The derivation's own check lines are computed directly (they are the same
  // mass-action system in every model); other texts through the evaluator.
  const std::vector<std::string> standard = CheckSystemLines(model.N, model.LastParameter);
  direct_ = std::equal(standard.begin(), standard.end(), model.MassBalanceEquations.begin() + static_cast<std::ptrdiff_t>(first_),
                       model.MassBalanceEquations.end());
  constants_ = static_cast<size_t>(model.LastParameter) + 1;
  if (!direct_)
    for (size_t i = first_; i < state_.size(); ++i)
      lines_.push_back(expr::CompiledExpression::Compile(model.MassBalanceEquations[i] + "\r"));
  CvodeSolver::Settings settings;
  settings.RelativeTolerance = relativeTolerance;
  settings.AbsoluteTolerance = absoluteTolerance;
  solver_ = std::make_unique<CvodeSolver>(kSize, [this](double t, const double* y, double* ydot) { return Rates(t, y, ydot); },
                                          settings);
}

bool CheckSystemSolver::Rates(double t, const double* y, double* ydot) {
  if (direct_) {
    // E + S <-> ES' (a, b), ES' -> E + P (c), P + E <-> ES (d, f), ES -> E + S (g),
    // term by term as the lines read.
    const double* c = k_.data() + constants_;
    const double e = y[0], es = y[1], ep = y[2], p = y[3], s = y[4];
    ydot[0] = -c[0] * e * s + c[1] * ep + c[2] * ep - c[3] * p * e + c[4] * es + c[5] * es;
    ydot[1] = c[3] * p * e - c[4] * es - c[5] * es;
    ydot[2] = c[0] * e * s - c[1] * ep - c[2] * ep;
    ydot[3] = c[2] * ep - c[3] * p * e + c[4] * es;
    ydot[4] = -c[0] * e * s + c[1] * ep + c[5] * es;
    return std::isfinite(ydot[0] + ydot[1] + ydot[2] + ydot[3] + ydot[4]);
  }
  state_[0] = t;
  std::copy(y, y + kSize, state_.begin() + static_cast<std::ptrdiff_t>(first_));
  const expr::ValueTables tables{state_, k_, {}, nullptr};
  for (int i = 0; i < kSize; ++i)
    if (lines_[static_cast<size_t>(i)].Evaluate(tables, ydot[i]).Status != expr::EvalStatus::Ok) return false;
  return true;
}

bool CheckSystemSolver::ReplaysFrom(double t, const double* values) const {
  // The constants are compared too: the standard lines read them from k,
  // which an estimation writes between runs.
  return direct_ && !start_.empty() && t == startTime_ && std::equal(start_.begin(), start_.begin() + kSize, values) &&
         std::equal(start_.begin() + kSize, start_.end(), k_.begin() + static_cast<std::ptrdiff_t>(constants_));
}

bool CheckSystemSolver::Restart(double t, const double* values) {
  time_ = t;
  std::copy(values, values + kSize, end_.begin());
  replay_ = 0;
  live_ = true;
  if (ReplaysFrom(t, values)) return true;
  startTime_ = t;
  start_.assign(values, values + kSize);
  if (direct_) start_.insert(start_.end(), k_.begin() + static_cast<std::ptrdiff_t>(constants_),
                             k_.begin() + static_cast<std::ptrdiff_t>(constants_ + 6));
  stops_.clear();
  stopValues_.clear();
  return solver_->Restart(t, values);
}

// A stop away from the recorded ones: CVODE again from the start through the
// stops replayed so far (the same values), the rest of the record dropped.
bool CheckSystemSolver::Rerun() {
  if (!solver_->Restart(startTime_, start_.data())) return false;
  double values[kSize];
  for (size_t i = 0; i < replay_; ++i)
    if (!solver_->Advance(stops_[i], values)) return false;
  stops_.resize(replay_);
  stopValues_.resize(replay_ * kSize);
  return true;
}

bool CheckSystemSolver::AdvanceTo(double t, double* values) {
  if (t > time_) {
    if (replay_ < stops_.size() && stops_[replay_] == t) {
      const auto at = stopValues_.begin() + static_cast<std::ptrdiff_t>(replay_ * kSize);
      std::copy(at, at + kSize, end_.begin());
      live_ = false;
    } else {
      // The check system's own steps (it is apart only where nothing changes
      // the state from outside), stopping at t.
      const bool stepped = (replay_ >= stops_.size() || Rerun()) && solver_->Advance(t, end_.data());
      if (!stepped) {
        start_.clear();  // a failed CVODE is no record to go on from
        return false;
      }
      live_ = true;
      if (direct_ && replay_ == stops_.size() && !start_.empty()) {
        stops_.push_back(t);
        stopValues_.insert(stopValues_.end(), end_.begin(), end_.end());
      }
      // A run of very many rows keeps no record (a next run integrates afresh).
      if (stops_.size() > kRecordedStops) {
        start_.clear();
        stops_ = {};
        stopValues_ = {};
      }
    }
    ++replay_;
    time_ = t;
  }
  std::copy(end_.begin(), end_.end(), values);
  return true;
}

bool CheckSystemSolver::Interpolate(double t, double* values) {
  if (t >= time_) return AdvanceTo(t, values);
  return live_ && solver_->Interpolate(t, values);
}

}  // namespace zymo

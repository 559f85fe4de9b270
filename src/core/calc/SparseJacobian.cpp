/*
 * Holds a Jacobian's sparsity pattern in compressed columns, always with the diagonal. The
 * constructor also greedily colours the columns into groups that share no row, so Difference fills
 * every column of a group from one right-hand-side call. Factor builds I + c J and factorises it
 * with KLU, and Solve reuses that factorisation, so Factor must succeed before Solve. The symbolic
 * analysis made at the first Factor is kept for the object's life, since the pattern is fixed at
 * construction. The free functions derive the row pattern, and each group's terms and equations,
 * from a derived model's index-form texts.
 */
#include "calc/SparseJacobian.h"

#include <suitesparse/klu.h>

#include <algorithm>
#include <string>

#include "derive/DerivedModel.h"
#include "expr/IndexReferences.h"

namespace zymo {

// The numeric factorisation is freed before the symbolic analysis it was made from.
struct SparseJacobian::Klu {
  klu_common common{};
  klu_symbolic* symbolic = nullptr;
  klu_numeric* numeric = nullptr;
  ~Klu() {
    if (numeric) klu_free_numeric(&numeric, &common);
    if (symbolic) klu_free_symbolic(&symbolic, &common);
  }
};

SparseJacobian::SparseJacobian(int size, const std::vector<std::vector<int>>& rows)
    : n_(size), klu_(std::make_unique<Klu>()) {
  // The rows are transposed into columns. Column j listed in row i adds i to rowsOf[j], and each
  // column also gets its own diagonal row. For example, rows = {{1},{}} gives rowsOf[0] = {0} and
  // rowsOf[1] = {0,1}.
  std::vector<std::vector<int>> rowsOf(static_cast<size_t>(n_));
  for (int i = 0; i < n_; ++i) {
    for (int j : rows[static_cast<size_t>(i)]) rowsOf[static_cast<size_t>(j)].push_back(i);
    rowsOf[static_cast<size_t>(i)].push_back(i);
  }
  // n_ + 1 offsets: column j's entries are rowIndex_[columnStart_[j]] up to, but not including,
  // rowIndex_[columnStart_[j+1]].
  columnStart_.assign(1, 0);
  for (std::vector<int>& column : rowsOf) {
    std::sort(column.begin(), column.end());
    // Duplicates arise when a row lists a column twice or lists its own diagonal.
    column.erase(std::unique(column.begin(), column.end()), column.end());
    rowIndex_.insert(rowIndex_.end(), column.begin(), column.end());
    columnStart_.push_back(static_cast<int>(rowIndex_.size()));
  }
  // values_ holds J and matrix_ holds I + c J. Both use the same entry order as rowIndex_.
  values_.assign(rowIndex_.size(), 0.0);
  matrix_.assign(rowIndex_.size(), 0.0);
  // Greedy colouring: a column joins the first group none of whose rows it touches.
  std::vector<std::vector<char>> taken;
  // taken[g][r] marks row r as used by a column of group g. In the example above, column 0 (row 0)
  // opens group 0. Column 1 touches row 0 as well, so it opens group 1.
  for (int j = 0; j < n_; ++j) {
    const std::vector<int>& column = rowsOf[static_cast<size_t>(j)];
    size_t g = 0;
    while (g < groups_.size() &&
           std::any_of(column.begin(), column.end(), [&](int r) { return taken[g][static_cast<size_t>(r)] != 0; }))
      ++g;
    if (g == groups_.size()) {
      groups_.emplace_back();
      taken.emplace_back(static_cast<size_t>(n_), 0);
    }
    groups_[g].push_back(j);
    for (int r : column) taken[g][static_cast<size_t>(r)] = 1;
  }
  klu_defaults(&klu_->common);
}

SparseJacobian::~SparseJacobian() = default;

bool SparseJacobian::Difference(std::vector<double>& x, const double* f0, const std::function<double(int)>& increment,
                                const GroupRhs& rhs, std::vector<double>& f, double* values) const {
  // base keeps the unmoved state so each group's columns are restored exactly, not by subtracting
  // the increment.
  std::vector<double> moved(static_cast<size_t>(n_)), base(x.begin(), x.end());
  for (size_t g = 0; g < groups_.size(); ++g) {
    const std::vector<int>& group = groups_[g];
    for (int j : group) {
      const size_t jj = static_cast<size_t>(j);
      moved[jj] = increment(j);
      x[jj] = base[jj] + moved[jj];
    }
    // No two columns of a group share a row, so every row read below changes through one moved
    // column only. (f[i] - f0[i]) / moved[j] is therefore that single entry's difference quotient.
    const bool ok = rhs(x, f, g);
    for (int j : group) {
      const size_t jj = static_cast<size_t>(j);
      // The state is restored before ok is checked, so a failing rhs still leaves x as given.
      // Values written by earlier groups remain.
      x[jj] = base[jj];
      if (!ok) continue;
      for (int p = columnStart_[jj]; p < columnStart_[jj + 1]; ++p) {
        const size_t i = static_cast<size_t>(rowIndex_[static_cast<size_t>(p)]);
        values[p] = (f[i] - f0[i]) / moved[jj];
      }
    }
    if (!ok) return false;
  }
  return true;
}

// Each entry p of column j adds values_[p] * x[j] to row rowIndex_[p]. y is accumulated into, not
// cleared.
void SparseJacobian::MultiplyAdd(const double* x, double* y) const {
  for (int j = 0; j < n_; ++j)
    for (int p = columnStart_[static_cast<size_t>(j)]; p < columnStart_[static_cast<size_t>(j) + 1]; ++p)
      y[rowIndex_[static_cast<size_t>(p)]] += values_[static_cast<size_t>(p)] * x[j];
}

namespace {
// Below this reciprocal condition estimate a refactorisation is replaced by a
// full one with fresh pivots.
constexpr double kRefactorMinimumRcond = 1e-10;
}  // namespace

bool SparseJacobian::Factor(double c) {
  // The diagonal is always in the pattern, so the identity's 1 always has an entry to land in.
  for (int j = 0; j < n_; ++j)
    for (int p = columnStart_[static_cast<size_t>(j)]; p < columnStart_[static_cast<size_t>(j) + 1]; ++p)
      matrix_[static_cast<size_t>(p)] = c * values_[static_cast<size_t>(p)] + (rowIndex_[static_cast<size_t>(p)] == j ? 1.0 : 0.0);
  // The ordering (AMD) depends on the pattern only: analysed once, at the first factorisation.
  if (!klu_->symbolic) klu_->symbolic = klu_analyze(n_, columnStart_.data(), rowIndex_.data(), &klu_->common);
  // A failed analysis leaves symbolic null, so the next Factor tries the analysis again.
  if (!klu_->symbolic) return false;
  // The pattern never changes: later factorisations reuse the pivot order of
  // the last full one, unless the matrix has become ill-conditioned under it.
  if (klu_->numeric) {
    // klu_rcond stores its estimate in common.rcond. A failed refactorisation, a failed estimate,
    // or an estimate at or below the threshold falls through to a full factorisation.
    if (klu_refactor(columnStart_.data(), rowIndex_.data(), matrix_.data(), klu_->symbolic, klu_->numeric, &klu_->common) &&
        klu_rcond(klu_->symbolic, klu_->numeric, &klu_->common) && klu_->common.rcond > kRefactorMinimumRcond)
      return true;
    // With the old factorisation freed, a failing klu_factor leaves numeric null, so Solve then
    // returns false.
    klu_free_numeric(&klu_->numeric, &klu_->common);
  }
  klu_->numeric = klu_factor(columnStart_.data(), rowIndex_.data(), matrix_.data(), klu_->symbolic, &klu_->common);
  return klu_->numeric != nullptr;
}

bool SparseJacobian::Solve(double* b) {
  if (!klu_->numeric) return false;
  // One right-hand side of length n_ is overwritten by the solution.
  return klu_solve(klu_->symbolic, klu_->numeric, n_, 1, b, &klu_->common) != 0;
}

namespace {

// The indices of `letter`[i] references in an index-form text.
std::vector<int> References(const std::string& text, char letter) {
  std::vector<int> out;
  expr::ForEachIndexReference(text, [&](char l, size_t index) {
    // Matches are kept in text order with repeats; callers sort them.
    if (l == letter) out.push_back(static_cast<int>(index));
  });
  return out;
}

}  // namespace

namespace {
void SortUnique(std::vector<int>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}
}  // namespace

// Each term's reads are the X references of its rate, switch condition and alternative texts.
// SwitchConditions and AlternativeTerms are indexed by the term number, so each needs at least as
// many entries as RateTerms.
std::vector<std::vector<int>> TermReads(const TDerivedModel& m) {
  std::vector<std::vector<int>> termReads(m.RateTerms.size());
  for (size_t n = 0; n < m.RateTerms.size(); ++n) {
    for (const std::string* text : {&m.RateTerms[n], &m.SwitchConditions[n], &m.AlternativeTerms[n]})
      for (int x : References(*text, 'X')) termReads[n].push_back(x);
    SortUnique(termReads[n]);
  }
  return termReads;
}

std::vector<GroupEvaluation> GroupEvaluations(const SparseJacobian& pattern, const TDerivedModel& m,
                                              const std::vector<std::vector<int>>& reads, int first) {
  // One term that references a t[...] anywhere empties the whole result, even if no group moves
  // what it reads.
  for (const std::string& term : m.RateTerms) {
    bool readsTerm = false;
    expr::ForEachIndexReference(term, [&](char letter, size_t) { readsTerm = readsTerm || letter == 't'; });
    if (readsTerm) return {};
  }
  const int size = pattern.Size();
  std::vector<std::vector<int>> termsOf(static_cast<size_t>(size));  // by column
  // State index x becomes column x - first, so with first = 1, X[3] is column 2. Reads outside the
  // pattern's columns, such as time, are dropped.
  for (size_t n = 0; n < reads.size(); ++n)
    for (int x : reads[n])
      if (x >= first && x < size + first) termsOf[static_cast<size_t>(x - first)].push_back(static_cast<int>(n));
  std::vector<GroupEvaluation> out;
  for (const std::vector<int>& group : pattern.Groups()) {
    GroupEvaluation w;
    for (int j : group) {
      const std::vector<int>& terms = termsOf[static_cast<size_t>(j)];
      w.Terms.insert(w.Terms.end(), terms.begin(), terms.end());
      // The equations are a group's rows turned back into state indices by adding first.
      for (int p = pattern.ColumnStart()[static_cast<size_t>(j)]; p < pattern.ColumnStart()[static_cast<size_t>(j) + 1]; ++p)
        w.Equations.push_back(pattern.RowIndex()[static_cast<size_t>(p)] + first);
    }
    // Columns of one group can share terms and rows, hence the deduplication.
    SortUnique(w.Terms);
    SortUnique(w.Equations);
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<std::vector<int>> JacobianPattern(const TDerivedModel& m, int first, double density) {
  return JacobianPattern(m, TermReads(m), first, density);
}

std::vector<std::vector<int>> JacobianPattern(const TDerivedModel& m, const std::vector<std::vector<int>>& termReads,
                                              int first, double density) {
  // For example, a StateSize of 11 with first = 1 gives 10 rows and columns for state indices
  // 1..10.
  const int size = m.StateSize() - first;
  std::vector<std::vector<int>> rows(static_cast<size_t>(size));
  size_t nonZeros = 0;
  std::vector<int> reads;
  // An algebraic equation's target is computed from what its text reads (in
  // CVODE's right-hand side): reading the target reads those, in turn.
  std::vector<std::vector<int>> ruleReads(static_cast<size_t>(m.StateSize()));
  std::vector<bool> isTarget(static_cast<size_t>(m.StateSize()), false);
  // ruleReads[v] gathers the X references of every algebraic rule targeting v. Rules whose
  // variable is 0 or out of range are ignored.
  for (const TAlgebraicRuleEquationData& rule : m.Changes.AlgebraicRules)
    if (rule.Variable > 0 && rule.Variable < m.StateSize()) {
      isTarget[static_cast<size_t>(rule.Variable)] = true;
      std::vector<int>& to = ruleReads[static_cast<size_t>(rule.Variable)];
      for (int x : References(rule.IndexText, 'X')) to.push_back(x);
    }
  std::vector<bool> seen(static_cast<size_t>(m.StateSize()), false);
  for (int i = first; i < m.StateSize(); ++i) {
    const std::string& line = m.MassBalanceEquations[static_cast<size_t>(i)];
    // A line's reads are its own X references plus those of each rate term t[k] it references.
    // Term indices beyond termReads are skipped.
    reads = References(line, 'X');
    for (int term : References(line, 't'))
      if (static_cast<size_t>(term) < termReads.size())
        reads.insert(reads.end(), termReads[static_cast<size_t>(term)].begin(), termReads[static_cast<size_t>(term)].end());
    if (!m.Changes.AlgebraicRules.empty()) {
      // The loop runs by index because it appends to reads, so a rule whose inputs are again
      // targets is followed transitively. seen keeps each target from being expanded twice in one
      // row, which also stops cycles.
      for (size_t r = 0; r < reads.size(); ++r) {
        const int x = reads[r];
        if (x <= 0 || x >= m.StateSize() || !isTarget[static_cast<size_t>(x)] || seen[static_cast<size_t>(x)]) continue;
        seen[static_cast<size_t>(x)] = true;
        reads.insert(reads.end(), ruleReads[static_cast<size_t>(x)].begin(), ruleReads[static_cast<size_t>(x)].end());
      }
      // Every target marked seen was taken from reads, so clearing over reads resets all the marks
      // for the next line.
      for (int x : reads)
        if (x > 0 && x < m.StateSize()) seen[static_cast<size_t>(x)] = false;
    }
    // Only the reads gathered so far add their compartments; the compartments added are not
    // themselves examined.
    const size_t direct = reads.size();
    for (size_t r = 0; r < direct; ++r) {
      const int x = reads[r];
      if (x > 0 && static_cast<size_t>(x) < m.CompartmentIndex.size() && m.CompartmentIndex[static_cast<size_t>(x)] > 0)
        reads.push_back(m.CompartmentIndex[static_cast<size_t>(x)]);
    }
    SortUnique(reads);
    std::vector<int>& row = rows[static_cast<size_t>(i - first)];
    for (int x : reads)
      if (x >= first && x < m.StateSize()) row.push_back(x - first);
    nonZeros += row.size();
  }
  // For example, size 100 and density 0.1 allow at most 1000 entries; more than that returns an
  // empty pattern.
  if (static_cast<double>(nonZeros) > density * size * size) return {};
  return rows;
}

}  // namespace zymo

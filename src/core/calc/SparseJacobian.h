#pragma once
// A sparse Jacobian for the integrators of large models: the non-zero pattern
// in compressed columns, the groups of columns that share no row (one
// right-hand side evaluates a whole group's finite differences), and the LU
// factorisation of I + c J by KLU (SuiteSparse).
#include <functional>
#include <memory>
#include <vector>

namespace zymo {

class SparseJacobian {
 public:
  // rows[i] = the columns of row i that may be non-zero; the diagonal is added.
  SparseJacobian(int size, const std::vector<std::vector<int>>& rows);
  ~SparseJacobian();
  SparseJacobian(const SparseJacobian&) = delete;
  SparseJacobian& operator=(const SparseJacobian&) = delete;

  int Size() const { return n_; }
  const std::vector<int>& ColumnStart() const { return columnStart_; }  // n + 1 entries
  const std::vector<int>& RowIndex() const { return rowIndex_; }
  const std::vector<std::vector<int>>& Groups() const { return groups_; }
  // The Jacobian's values in compressed-column order.
  std::vector<double>& Values() { return values_; }

  // Forward differences into `values` (compressed-column order): for each
  // group, every column j moves by increment(j) and one call of `rhs` (told
  // the group's index) gives the whole group's columns; only the rows of the
  // group's columns are read from it. `x` is the state (restored afterwards),
  // `f0` the right-hand side there, `f` a work vector. False when `rhs` fails.
  using GroupRhs = std::function<bool(const std::vector<double>& x, std::vector<double>& f, size_t group)>;
  bool Difference(std::vector<double>& x, const double* f0, const std::function<double(int)>& increment,
                  const GroupRhs& rhs, std::vector<double>& f, double* values) const;

  // y += J x.
  void MultiplyAdd(const double* x, double* y) const;
  // Factorises I + c J; false when the matrix is singular.
  bool Factor(double c);
  // Solves (I + c J) x = b in place with the last factorisation.
  bool Solve(double* b);

 private:
  struct Klu;
  int n_ = 0;
  std::vector<int> columnStart_, rowIndex_;
  std::vector<std::vector<int>> groups_;
  std::vector<double> values_, matrix_;
  std::unique_ptr<Klu> klu_;
};

// The Jacobian's pattern of a derived model over its whole state (time at 0):
// row i holds every variable that a rate term of its mass-balance line reads,
// with the compartment of a variable held as an amount. `first` = 1 leaves out
// time (the pattern is then over variables 1..N-1, numbered from 0). Empty
// when more than `density` of the entries could be non-zero.
struct TDerivedModel;
std::vector<std::vector<int>> JacobianPattern(const TDerivedModel& model, int first, double density = 0.1);

// The state indices each rate term reads (its rate, condition and
// alternative), sorted, by term.
std::vector<std::vector<int>> TermReads(const TDerivedModel& model);

// JacobianPattern from the terms' reads computed once (TermReads).
std::vector<std::vector<int>> JacobianPattern(const TDerivedModel& model, const std::vector<std::vector<int>>& termReads,
                                              int first, double density = 0.1);

// What a group of columns changes (column j is state index j + first, as in
// JacobianPattern): the rate terms that read one of its columns and the
// equations (state indices) of its columns' rows. With every other term at
// its value at the unmoved state, evaluating just these gives those rows'
// right-hand sides exactly. Empty when a rate term reads another (t[i]).
struct GroupEvaluation {
  std::vector<int> Terms, Equations;
};
std::vector<GroupEvaluation> GroupEvaluations(const SparseJacobian& pattern, const TDerivedModel& model,
                                              const std::vector<std::vector<int>>& termReads, int first);

}  // namespace zymo

// The interpreted right-hand side in batches: the Jacobian's column groups
// evaluated in part give the same numbers on their rows as a whole right-hand
// side, and a whole batch the numbers of each text evaluated on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "CalcTesting.h"
#include "calc/InterpretedModel.h"
#include "calc/SparseJacobian.h"
#include "expr/CompiledExpression.h"

namespace zymo {
namespace {

using namespace testing;

// A ring of 12 species with reversible mass-action steps, a bimolecular step
// across it and a Michaelis-Menten step (a rate law of two letters).
std::unique_ptr<SchemeBuilder> Network() {
  auto b = std::make_unique<SchemeBuilder>();
  std::vector<SymbolKey> s;
  for (int i = 0; i < 12; ++i) s.push_back(b->Reactant("S" + std::to_string(10 + i), "Reactant", 0, "1"));
  for (int i = 0; i < 12; ++i) {
    const SymbolKey forward = b->MassAction("f" + std::to_string(i), "1.5");
    Connect(*b, i == 0 ? s[0] : b->Shortcut("S" + std::to_string(10 + i)), forward, PortKind::Substrate);
    Connect(*b, b->Shortcut("S" + std::to_string(10 + (i + 1) % 12)), forward, PortKind::Product);
  }
  const SymbolKey both = b->MassAction("bi", "0.7");
  Connect(*b, b->Shortcut("S13"), both, PortKind::Substrate);
  Connect(*b, b->Shortcut("S18"), both, PortKind::Substrate);
  Connect(*b, b->Shortcut("S20"), both, PortKind::Product);
  const SymbolKey mm = b->Equation("mm", EquationRole::ReactionStep, 1, 1, 0, "2 * SA * MA / (0.5 + SA)", {});
  Connect(*b, b->Shortcut("S15"), mm, PortKind::Substrate);
  Connect(*b, b->Shortcut("S11"), mm, PortKind::Modifier, 0);
  Connect(*b, b->Shortcut("S21"), mm, PortKind::Product);
  return b;
}

TEST(JacobianGroups, APartialEvaluationGivesTheGroupsRowsExactly) {
  auto b = Network();
  const TDerivedModel m = Derive(*b);
  const int size = m.StateSize() - 1;
  const SparseJacobian pattern(size, JacobianPattern(m, 1, 1.0));
  const std::vector<GroupEvaluation> groups = GroupEvaluations(pattern, m, TermReads(m), 1);
  ASSERT_EQ(groups.size(), pattern.Groups().size());
  ASSERT_GT(groups.size(), 1u);

  InterpretedModel model(m);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> value(0.1, 3);
  std::vector<double> base(static_cast<size_t>(m.StateSize()));
  for (double& x : base) x = value(rng);
  std::vector<double> baseTerms(m.RateTerms.size()), df(base.size());
  EvalLocation where;
  ASSERT_TRUE(model.Derivatives(base, m.Parameters, baseTerms, df, where).Ok());

  for (size_t g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE(g);
    std::vector<double> moved = base;
    for (int j : pattern.Groups()[g]) moved[static_cast<size_t>(j) + 1] += 1e-3 * (j + 1);
    std::vector<double> fullTerms(baseTerms.size()), full(base.size()), partTerms = baseTerms, part(base.size(), -1);
    ASSERT_TRUE(model.Derivatives(moved, m.Parameters, fullTerms, full, where).Ok());
    ASSERT_TRUE(model.PartialDerivatives(moved, m.Parameters, partTerms, part, groups[g].Terms, groups[g].Equations));
    // Every row of the group's columns is evaluated, to the same bits.
    for (int j : pattern.Groups()[g])
      for (int p = pattern.ColumnStart()[static_cast<size_t>(j)]; p < pattern.ColumnStart()[static_cast<size_t>(j) + 1]; ++p) {
        const size_t i = static_cast<size_t>(pattern.RowIndex()[static_cast<size_t>(p)]) + 1;
        EXPECT_EQ(part[i], full[i]) << m.VariableNames[i];
      }
    for (size_t t = 0; t < partTerms.size(); ++t) EXPECT_EQ(partTerms[t], fullTerms[t]) << m.ReactionNames[t];
  }
}

// A whole right-hand side in one batch (terms rounded together, or one by one
// where a rate reads a term value) gives the values of evaluating each text on
// its own, in order: the terms, then the equations reading them.
TEST(JacobianGroups, ABatchGivesTheValuesOfEachTextEvaluatedAlone) {
  auto readsTerm = Network();
  const SymbolKey step = readsTerm->Equation("late", EquationRole::ReactionStep, 1, 0, 0, "t[0] * 1E-120 + SA / 3", {});
  Connect(*readsTerm, readsTerm->Shortcut("S12"), step, PortKind::Substrate);
  auto plain = Network();
  for (SchemeBuilder* b : {plain.get(), readsTerm.get()}) {
    const TDerivedModel m = Derive(*b);
    SCOPED_TRACE(b == plain.get() ? "terms rounded together" : "a rate reads a term");
    const bool reads = std::any_of(m.RateTerms.begin(), m.RateTerms.end(),
                                   [](const std::string& term) { return term.find("t[0]") != std::string::npos; });
    ASSERT_EQ(reads, b == readsTerm.get());
    InterpretedModel model(m);
    std::vector<double> x(static_cast<size_t>(m.StateSize()));
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> exponent(-200, 2);
    for (double& v : x) v = std::pow(10.0, exponent(rng));  // tiny values too
    std::vector<double> t(m.RateTerms.size()), df(x.size());
    EvalLocation where;
    ASSERT_TRUE(model.Derivatives(x, m.Parameters, t, df, where).Ok());

    std::vector<double> alone(t.size());
    const expr::ValueTables tables{x, m.Parameters, alone, nullptr};
    for (size_t n = 0; n < t.size(); ++n) {
      alone[n] = expr::CompiledExpression::Compile(m.RateTerms[n] + "\r").Value(tables);
      EXPECT_EQ(t[n], alone[n]) << m.ReactionNames[n];
    }
    for (size_t i = 1; i < df.size(); ++i)
      EXPECT_EQ(df[i], expr::CompiledExpression::Compile(m.MassBalanceEquations[i] + "\r").Value(tables)) << m.VariableNames[i];
  }
}

}  // namespace
}  // namespace zymo

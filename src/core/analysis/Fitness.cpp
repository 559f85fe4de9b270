/*
 * Prepares the estimation's result table and scores parameter vectors against the datasets.
 * TFitness owns one Gear integrator per dataset. It writes a vector's values into the integrators'
 * parameters, simulates each dataset into its own sheet from time point 0, and compares the result
 * with the measurements through ForEachComparison. The comparison yields either the average
 * relative deviation in percent or the relative residuals. TEvaluationPool holds a main TFitness
 * on the caller's table plus one TFitness per extra thread on its own copy of that table.
 * ShareBatch splits each batch among the threads and, through IRemoteEvaluations, other processes;
 * ServeEvaluations is the answering side's loop.
 */
#include "analysis/Fitness.h"

#include "analysis/ParallelRuns.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>

namespace zymo {

void PrepareEstimationTable(const TFitnessSetup& s, TResultTable& table) {
  const TDerivedModel& m = *s.Model;
  const auto& sets = *s.Datasets;
  // Perturbation rows are sized for the dataset that needs the most, using its grid interval
  // EndTime / PlotPoints. A dataset with EndTime 0 adds none.
  int extra = 0;
  for (const TExperimentalDataset& d : sets)
    if (d.EndTime > 0) extra = std::max(extra, PerturbationRows(m, d.EndTime, d.EndTime / s.PlotPoints));
  // Rows are the PlotPoints + 1 grid points plus the extra rows; for example, 100 plot points and
  // 3 extra rows give 104.
  table.AllocateResults(static_cast<int>(sets.size()), m.StateSize(), s.PlotPoints + 1 + extra);
  for (size_t j = 0; j < sets.size(); ++j) {
    const int sheet = static_cast<int>(j);
    // Copies the initial row (index 0) of each dataset column into time point 0, for columns up to
    // m.N.
    for (size_t k = 0; k < sets[j].Values.size() && static_cast<int>(k) <= m.N; ++k)
      table.SetResultValue(sheet, static_cast<int>(k), sets[j].Values[k][0], 0);
    // Leaves only time point 0 filled until a simulation writes the rest.
    table.ClearComputedRows(sheet);
  }
}

void ForEachComparison(const TResultTable& table, int sheet, const TExperimentalDataset& data,
                       const std::function<void(double simulated, double measured)>& compare) {
  // The last time point the simulation reached.
  int last = 0;
  // An entry at p >= 1 that is not missing marks time reached. If none exists, last stays 0 and
  // nothing is compared.
  for (int p = 1; p < table.TimePoints(); ++p)
    if (table.ResultValue(sheet, 0, p) != kMissingValue) last = p;
  if (last == 0) return;
  auto t = [&](int p) { return table.ResultValue(sheet, 0, p); };
  // Column 0 holds times, so comparisons start at column 1 and stay within the table's variables.
  for (size_t a = 1; a < data.Values.size() && static_cast<int>(a) < table.Variables(); ++a) {
    int q = 1;  // the first time point later than the measurement (at most the last)
    // Row 0 is the starting state, so it is never compared.
    for (int r = 1; r < data.Rows; ++r) {
      const double measured = data.Values[a][static_cast<size_t>(r)];
      const double time = data.Values[0][static_cast<size_t>(r)];
      // A measured 0 is skipped because the deviation divides by it.
      if (measured == kMissingValue || measured == 0 || time == kMissingValue) continue;
      // q carries over between rows while their times increase, so a sorted column is walked once.
      if (t(q - 1) > time) q = 1;    // rows out of time order start the walk again
      while (q < last && t(q) <= time) ++q;
      const double y0 = table.ResultValue(sheet, static_cast<int>(a), q - 1);
      const double y1 = table.ResultValue(sheet, static_cast<int>(a), q);
      // On a grid 0, 1, 2 and a time of 1.5, q stops at 2, giving y0 + (y1 - y0) * 0.5. Past the
      // last point, q stays at last and the line through the last two points is extended.
      const double y = y0 + (y1 - y0) * (time - t(q - 1)) / (t(q) - t(q - 1));
      compare(y, measured);
    }
  }
}

void AddDeviations(const TResultTable& table, int sheet, const TExperimentalDataset& data, double& sum, int& count) {
  ForEachComparison(table, sheet, data, [&](double y, double measured) {
    // Each comparison adds its relative deviation, so 0.3 summed over 6 comparisons averages to
    // 0.05.
    sum += std::fabs(y - measured) / measured;
    ++count;
  });
}

TFitness::TFitness(const TFitnessSetup& setup, TResultTable& table) : setup_(setup), table_(table) {
  const auto& sets = *setup.Datasets;
  // All gears share random_, which Simulate reseeds before each run.
  gears_.resize(sets.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    TGearMethod& gear = gears_[i];
    gear.SetModel(*setup.Model);
    TStepSettings settings = setup.Settings;
    const double end = sets[i].EndTime;
    const double interval = end / setup.PlotPoints;
    // The step size is capped at the grid interval; with EndTime 50 and 100 points the interval is
    // 0.5, which replaces a maximum of 1.
    if (interval > 0 && interval < settings.MaxStepSize) settings.MaxStepSize = interval;
    gear.SetSettings(settings);
    gear.SetEndTime(end, interval);
    gear.SetMode(CalculationMode::Estimation);
    gear.SetRandom(&random_);
    gear.ResetTimeLimits(static_cast<int>(sets.size()));
    if (setup.Compiled) gear.SetCompiled(setup.Compiled);
  }
}

bool TFitness::Simulate(const std::vector<double>& values, const StepCheck& check) {
  const auto& sets = *setup_.Datasets;
  // Disallowed negative values are rejected before any simulation runs.
  for (size_t p = 0; p < setup_.Unknowns.size(); ++p)
    if (values[p] < 0 && !setup_.Unknowns[p].AllowMinusQuantity) return false;
  for (size_t i = 0; i < sets.size(); ++i) {
    const int sheet = static_cast<int>(i);
    // The negated test also skips an end time that is NaN.
    if (!(sets[i].EndTime > 0)) continue;  // only the initial row: nothing to simulate
    TGearMethod& gear = gears_[i];
    std::vector<double>& start = gear.InitialState();
    start.resize(static_cast<size_t>(table_.Variables()));
    for (int v = 0; v < table_.Variables(); ++v) start[static_cast<size_t>(v)] = table_.ResultValue(sheet, v, 0);
    for (size_t p = 0; p < setup_.Unknowns.size(); ++p)
      gear.Parameters()[static_cast<size_t>(setup_.Unknowns[p].Index)] = values[p];
    gear.SetProgress(check);
    random_.Seed(setup_.Seed);
    const TRunOutcome outcome = gear.Run(table_, sheet);
    // An abort is thrown out through the pool; any other failed run only makes the vector score
    // kPenalty.
    if (outcome.Result == RunResult::Aborted) throw EstimationAborted();
    if (outcome.Result != RunResult::Completed) return false;
  }
  return true;
}

double TFitness::Evaluate(const std::vector<double>& values, const StepCheck& check) {
  if (!Simulate(values, check)) return kPenalty;
  const auto& sets = *setup_.Datasets;
  double sum = 0;
  int count = 0;
  for (size_t i = 0; i < sets.size(); ++i) AddDeviations(table_, static_cast<int>(i), sets[i], sum, count);
  if (count == 0) return kPenalty;
  // A sum of 0.3 over 6 comparisons gives 5 (percent); an infinite or NaN result becomes kPenalty.
  const double fitness = sum / count * 100;
  return std::isfinite(fitness) ? fitness : kPenalty;
}

TEvaluationPool::TEvaluationPool(const TFitnessSetup& setup, TResultTable& table, int threads)
    : setup_(setup), main_(setup, table) {
  // Compiled modules keep state of their own: evaluations run one at a time.
  threads_ = setup.Compiled ? 1 : ThreadsFor(threads);
  for (int w = 1; w < threads_; ++w) {
    tables_.push_back(std::make_unique<TResultTable>(table));
    workers_.push_back(std::make_unique<TFitness>(setup_, *tables_.back()));
  }
}

TEvaluationPool::~TEvaluationPool() = default;

double TEvaluationPool::Evaluate(const std::vector<double>& values, const StepCheck& check) {
  // Counts one run and evaluates on main_, which writes to the caller's table.
  ++runs_;
  return main_.Evaluate(values, check);
}

bool TFitness::Residuals(const std::vector<double>& values, const StepCheck& check, std::vector<double>& residuals) {
  residuals.clear();
  if (!Simulate(values, check)) return false;
  const auto& sets = *setup_.Datasets;
  bool finite = true;
  for (size_t i = 0; i < sets.size(); ++i)
    ForEachComparison(table_, static_cast<int>(i), sets[i], [&](double y, double measured) {
      // Residuals come out in ForEachComparison's order. One non-finite residual makes the result
      // false, though the vector stays filled.
      residuals.push_back((y - measured) / measured);
      finite = finite && std::isfinite(residuals.back());
    });
  return finite && !residuals.empty();
}

void TEvaluationPool::ShareBatch(const std::vector<std::vector<double>>& vectors, EvaluationKind kind,
                                 const std::function<bool()>& keepGoing,
                                 const std::function<void(TFitness&, size_t, const StepCheck&)>& evaluate,
                                 const std::function<void(bool failed)>& receive) {
  // Every vector of the batch is counted, including the ones other processes evaluate.
  runs_ += static_cast<long long>(vectors.size());
  // This process's share: every item when alone, else every Processes()-th.
  const size_t processes = remote_ ? static_cast<size_t>(remote_->Processes()) : 1;
  std::vector<size_t> mine;
  // With 10 vectors and 3 processes, this process takes 0, 3, 6 and 9; the others take the
  // remaining positions.
  for (size_t k = 0; k < vectors.size(); k += processes) mine.push_back(k);
  if (processes > 1) remote_->Send(vectors, kind);
  std::atomic<bool> stop{false};
  // When any worker throws, stop makes every other worker's integrator fail its next step check,
  // so all end promptly.
  const StepCheck check = [&](double) { return !stop.load() && keepGoing(); };
  std::exception_ptr failure;
  try {
    RunInParallel(static_cast<int>(mine.size()), threads_, [&](int worker, int item) {
      try {
        // Worker 0 uses main_; worker w uses workers_[w - 1] and its own table copy.
        evaluate(worker == 0 ? main_ : *workers_[static_cast<size_t>(worker - 1)], mine[static_cast<size_t>(item)], check);
      } catch (...) {
        stop = true;
        throw;
      }
      return true;
    });
  } catch (...) {
    failure = std::current_exception();
  }
  // The other processes' answers are always collected, so that no reply is left unread.
  if (processes > 1) receive(failure != nullptr);
  // The fault is rethrown only after the remote answers were read.
  if (failure) std::rethrow_exception(failure);
}

std::vector<ResidualsOrNone> TEvaluationPool::ResidualsOfAll(const std::vector<std::vector<double>>& vectors,
                                                             const std::function<bool()>& keepGoing) {
  std::vector<ResidualsOrNone> out(vectors.size());
  ShareBatch(
      vectors, EvaluationKind::Residuals, keepGoing,
      [&](TFitness& fitness, size_t k, const StepCheck& check) {
        std::vector<double> residuals;
        // A failed vector leaves its slot empty.
        if (fitness.Residuals(vectors[k], check, residuals)) out[k] = std::move(residuals);
      },
      [&](bool) { remote_->ReceiveResiduals(out); });
  return out;
}

std::vector<double> TEvaluationPool::EvaluateAll(const std::vector<std::vector<double>>& vectors,
                                                 const std::function<bool()>& keepGoing,
                                                 const std::function<void(size_t, double)>& evaluated) {
  // Positions that no one answers keep kPenalty.
  std::vector<double> fitness(vectors.size(), kPenalty);
  std::mutex lock;
  ShareBatch(
      vectors, EvaluationKind::Fitness, keepGoing,
      [&](TFitness& f, size_t k, const StepCheck& check) {
        fitness[k] = f.Evaluate(vectors[k], check);
        // Each position is written by one worker only, so only the callback needs the lock.
        std::lock_guard guard(lock);
        if (evaluated) evaluated(k, fitness[k]);
      },
      [&](bool failed) {
        remote_->Receive(fitness);
        const size_t processes = static_cast<size_t>(remote_->Processes());
        // Local positions were reported as they finished. Remote positions are reported here, and
        // not at all when this process failed.
        if (!failed && evaluated)
          for (size_t k = 0; k < vectors.size(); ++k)
            if (k % processes != 0) evaluated(k, fitness[k]);
      });
  return fitness;
}

void ServeEvaluations(TEvaluationPool& pool, IEvaluationRequests& requests) {
  std::vector<std::vector<double>> vectors;
  EvaluationKind kind = EvaluationKind::Fitness;
  while (requests.Next(vectors, kind)) {
    // The answering process never aborts on its own and reports no fitness as it goes.
    if (kind == EvaluationKind::Residuals) requests.AnswerResiduals(pool.ResidualsOfAll(vectors, [] { return true; }));
    else requests.Answer(pool.EvaluateAll(vectors, [] { return true; }, nullptr));
  }
}

}  // namespace zymo

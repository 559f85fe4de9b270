/*
 * Runs the virtual lab: RunVirtualLab gives the Gear integrator an output callback. At every
 * output step that callback paces against the control, pauses at the next break point or on
 * request, and appends the state to the log file as one comma-separated line. It then tells the
 * integrator whether to go on. NextBreakPoint chooses the next stop after each pause, and LabLine
 * formats the lines. LabResults later reads that log back into a result table whose time point 0
 * is the initial state.
 */
#include "calc/VirtualLab.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "base/FileIo.h"
#include "base/NumberFormat.h"

namespace zymo {

double NextBreakPoint(const TVLConditions& c, double x) {
  // Sorting a copy makes the first value above x the smallest one. Unset entries are 0, so they
  // are skipped whenever x is at least 0. Example: {5,0,2,0,0} with x=2 gives 5.
  std::array<double, 5> sorted = c.BreakPoints;
  std::sort(sorted.begin(), sorted.end());
  for (double b : sorted)
    if (b > x) return b;
  return kMissingValue;
}

std::string LabLine(const std::vector<double>& state) {
  std::string line;
  for (size_t i = 0; i < state.size(); ++i) line += (i ? "," : "") + FormatGeneral(state[i]);
  return line;
}

TRunOutcome RunVirtualLab(const TDerivedModel& model, const TStepSettings& settings, const std::vector<double>& initial,
                          TRandom& random, ILabControl& control, const std::string& logPath) {
  TRunOutcome outcome;
  std::FILE* log = std::fopen(logPath.c_str(), "wb");
  if (!log) {
    outcome.Result = RunResult::Aborted;
    outcome.Message = "\r\nFile I/O error.\t";
    return outcome;
  }
  TStepSettings s = settings;
  // 30 / 150 gives an output every 0.2 time units. A larger maximum step is cut to that spacing.
  const double interval = kLabEndTime / kLabPlotPoints;
  if (interval < s.MaxStepSize) s.MaxStepSize = interval;
  TResultTable table;
  table.AllocateResults(1, model.StateSize(), 1);
  TGearMethod gear;
  gear.SetModel(model);
  gear.SetSettings(s);
  gear.SetEndTime(kLabEndTime, interval);
  gear.SetMode(CalculationMode::VirtualLab);
  gear.SetRandom(&random);
  gear.InitialState() = initial;
  // A pending break point makes the run unpaced, with no waiting on the timer, until it is
  // reached. Without one, every output step waits for WaitForPace.
  double nextBreak = NextBreakPoint(control.BreakPoints(), 0);
  bool unpaced = nextBreak != kMissingValue;
  bool writeFailed = false;
  gear.SetLabOutput([&](std::vector<double>& state) {
    if (!unpaced) control.WaitForPace();
    const double t = state[0];
    bool pause = false;
    if (unpaced && t >= nextBreak) {
      pause = true;
      nextBreak = kMissingValue;
    }
    control.Output(t, state, unpaced && !pause);
    bool go = true;
    if (pause || control.PauseRequested()) {
      go = control.Paused(t, state);
      nextBreak = NextBreakPoint(control.BreakPoints(), t);
      unpaced = nextBreak != kMissingValue;
    }
    // The line is built after Paused, so values changed during the pause are the ones logged.
    const std::string line = LabLine(state) + "\r\n";
    // Each line is flushed as it is written. A short write or a failed flush stops the integrator
    // by returning false.
    if (std::fwrite(line.data(), 1, line.size(), log) != line.size() || std::fflush(log) != 0) {
      writeFailed = true;
      return false;
    }
    return go && !control.AbortRequested();
  });
  outcome = gear.Run(table, 0);
  // A failed close or an earlier write failure replaces whatever outcome Run gave with the I/O
  // message.
  if (std::fclose(log) != 0) writeFailed = true;
  if (writeFailed) {
    outcome.Result = RunResult::Aborted;
    outcome.Message = "\r\nFile I/O error.\t";
  }
  return outcome;
}

TResultTable LabResults(const std::string& logPath, const std::vector<double>& initial, double& endTime) {
  std::vector<std::string> lines;
  // If reading fails, the exception leaves lines empty, so the table holds only the initial state
  // and endTime stays 0.
  try {
    std::istringstream in(ReadFileBytes(logPath));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(line);
    }
  } catch (const std::exception&) {
  }
  const int variables = static_cast<int>(initial.size());
  TResultTable table;
  table.AllocateResults(1, variables, static_cast<int>(lines.size()) + 1);
  for (int v = 0; v < variables; ++v) table.SetResultValue(0, v, initial[static_cast<size_t>(v)], 0);
  endTime = 0;
  for (size_t p = 0; p < lines.size(); ++p) {
    std::stringstream items(lines[p]);
    std::string item;
    for (int v = 0; v < variables; ++v) {
      // Missing fields and unparsable fields become kMissingValue.
      const bool got = static_cast<bool>(std::getline(items, item, ','));
      table.SetResultValue(0, v, got ? ParseFloat(item).value_or(kMissingValue) : kMissingValue, static_cast<int>(p) + 1);
    }
    endTime = table.ResultValue(0, 0, static_cast<int>(p) + 1);
  }
  return table;
}

}  // namespace zymo

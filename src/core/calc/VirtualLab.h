#pragma once
// The virtual lab: a run without end, paced by the wall clock, that stops at
// break points and on request, takes typed values as perturbations while
// paused, and logs every output step as a line of its output file; the log
// becomes the result table when the lab is closed with "Ok".
#include <array>
#include <string>
#include <vector>

#include "calc/GearMethod.h"
#include "calc/ResultTable.h"

namespace zymo {

inline constexpr double kLabEndTime = 30;  // initial time axis; doubled whenever reached
inline constexpr int kLabPlotPoints = 150;  // output interval 0.2
inline const char* const kLabLogFile = "VL.CSV";

struct TVLConditions {
  std::array<double, 5> BreakPoints{};  // 0: not set
  bool operator==(const TVLConditions&) const = default;
};

// The first break point strictly after x, or kMissingValue.
double NextBreakPoint(const TVLConditions& conditions, double x);

// One log line: the state's components in the general form (15 digits), joined by ",".
std::string LabLine(const std::vector<double>& state);

// What drives a lab run: the window, or a test with a fake clock.
class ILabControl {
 public:
  virtual ~ILabControl() = default;
  // Paced mode: block until the next shot of the pacing timer.
  virtual void WaitForPace() = 0;
  // Every output step: the time, the state (concentrations) and whether the run is unpaced.
  virtual void Output(double time, const std::vector<double>& state, bool unpaced) = 0;
  virtual bool PauseRequested() = 0;
  // Paused at `time`: blocks until "Restart" (true) or "Abort" (false); may
  // change the state's values (perturbations of that output step).
  virtual bool Paused(double time, std::vector<double>& state) = 0;
  virtual bool AbortRequested() = 0;
  // The break points now (they may change while paused).
  virtual TVLConditions BreakPoints() = 0;
};

// Runs the lab until it is aborted or fails, logging into `logPath` (created
// empty). The outcome is aborted (2) or a calculation error (1); a log write
// failure aborts with the message "\r\nFile I/O error.\t".
TRunOutcome RunVirtualLab(const TDerivedModel& model, const TStepSettings& settings, const std::vector<double>& initial,
                          TRandom& random, ILabControl& control, const std::string& logPath);

// "Ok": the result table rebuilt from the log (time point 0 the initial
// state, then one time point per logged line); `endTime` becomes the time of
// the last logged line.
TResultTable LabResults(const std::string& logPath, const std::vector<double>& initial, double& endTime);

}  // namespace zymo

#pragma once
// What the command line asks of a graph. Graphs are drawn by a module of their
// own (zymo_graph.so, with Qt) that is loaded only when a graph is asked for,
// so that the other commands start without loading Qt.
#include <string>
#include <vector>

#include "analysis/EstimationConditions.h"
#include "analysis/ProfileLikelihood.h"
#include "calc/ResultTable.h"
#include "derive/DerivedModel.h"

namespace zymo::cli {

struct GraphRequest {
  const TResultTable* Table = nullptr;
  const TDerivedModel* Model = nullptr;
  double EndTime = 1;
  std::vector<std::string> Names;  // the variables drawn (empty: the graph's own choice)
  std::string Path;                // PNG, JPG, BMP or PDF by extension
  int Width = 1000, Height = 700;
  // A scan's per-reactant view: one line per run (when ScanValues is set).
  const std::vector<std::string>* ScanSheetNames = nullptr;
  std::string ScanTarget;
  const std::vector<double>* ScanValues = nullptr;
  // An estimation's datasets drawn over the fitted curves (when set).
  const std::vector<TExperimentalDataset>* Datasets = nullptr;
  // Profiles of an estimate, a chart each, in place of a time course (when set;
  // Height is then each chart's).
  const std::vector<TProfile>* Profiles = nullptr;
};

// The module's entry point: draws the graph; false with `error` set when it
// could not.
inline constexpr const char* kGraphModuleFile = "zymo_graph.so";
inline constexpr const char* kGraphEntryPoint = "ZymoRenderGraph";
using RenderGraphFunction = bool (*)(const GraphRequest& request, std::string& error);

// Loads the module from beside the running program and draws; false with
// `error` set when the module is missing or the graph could not be drawn.
bool RenderGraph(const GraphRequest& request, std::string& error);

}  // namespace zymo::cli

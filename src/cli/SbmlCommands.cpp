// zymo sbml-import and zymo sbml-run: SBML documents into reaction schemes, and
// their time courses on the grid of an SBML Test Suite settings file.
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <set>
#include <map>
#include <sstream>

#include "base/FileIo.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/UserError.h"
#include "calc/TimeCourseRun.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "interchange/SbmlExport.h"
#include "interchange/SbmlImport.h"
#include "interchange/SbmlLoad.h"
#include "model/ConfigurationDataset.h"
#include "model/ReactionSchemeDocument.h"

namespace zymo::cli {
namespace {

// Black, blue and green lines on stdout, red lines on stderr.
void PrintInformation(const TSBMLInformation& info) {
  for (const InfoLine& line : info.Lines()) {
    // Trailing line feeds and carriage returns are stripped, so each information line ends in
    // exactly one "\n" even when its text already carries one. A line made only of line breaks
    // prints as an empty line.
    std::string text = line.Text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    (line.Colour == InfoColour::Red ? std::cerr : std::cout) << text << "\n";
  }
}

// The default "Incorporate" is the first parameter mode tried. The --parameters check limits the
// text to the three names in `modes`.
struct ImportArgs {
  std::string input, output, mode = "Incorporate";
};

// Exits 2 when the import fails, 1 when the scheme cannot be saved and 0 otherwise. The closing
// message names `result.Mode`, the mode the import reports, not `args.mode`.
int Import(const ImportArgs& args) {
  TReactionScheme scheme;
  const SbmlImportResult result = ImportSbml(args.input, scheme, ParseParameterMode(args.mode));
  // The information lines are printed before the success check, so the lines that explain a failed
  // import still appear.
  PrintInformation(result.Info);
  if (!result.Ok) {
    std::cerr << "The SBML document cannot be imported: " << result.Error << "\n";
    return kExitUsage;
  }
  try {
    SaveReactionSchemeDocument(scheme, args.output);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return kExitFailure;
  }
  std::cerr << "imported in mode " << ParameterModeText(result.Mode) << "; wrote " << args.output << "\n";
  return kExitOk;
}

// The SBML Test Suite settings: "key: value" lines.
std::map<std::string, std::string> ReadSettings(const std::string& path) {
  // Lines without a colon are skipped. Only the first colon splits a line, so a value may itself
  // contain colons. A key that appears twice keeps its last value.
  std::map<std::string, std::string> out;
  std::istringstream in(ReadFileBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Trims spaces, tabs and carriage returns at both ends, and a text of only these becomes
    // empty. For example, "  duration: 5\r" gives the key "duration" and the value "5".
    auto trim = [](std::string s) {
      const size_t b = s.find_first_not_of(" \t\r");
      if (b == std::string::npos) return std::string();
      return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
    };
    out[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
  }
  return out;
}

// Splits at commas, trims only spaces (not tabs) and drops items that are blank. For example, "S1,
// S2,,S3 " gives {"S1", "S2", "S3"}.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t b = item.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    out.push_back(item.substr(b, item.find_last_not_of(' ') - b + 1));
  }
  return out;
}

// The test suite's number form: NaN and INF spelled as its files spell them.
std::string SuiteNumber(double v) {
  // NaN and the infinities are caught before `Shortest`, so the suite's own spellings are written.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  return Shortest(v);
}

// The default parameter mode here is "AllParameters", while sbml-import defaults to "Incorporate".
struct RunArgs {
  std::string input, settings, output, mode = "AllParameters";
};

// Below this relative tolerance steps meet the rounding of the time itself.
constexpr double kTightestRelative = 1e-12;
// A run that took longer (seconds) is not taken again at tighter tolerances.
constexpr double kLongestRunToCheck = 5;

// Two runs' tables agree: same rows, every value of the first `variables`
// columns (the time and the model's own) within absolute + relative x |b|.
bool ResultsAgree(const TResultTable& a, const TResultTable& b, int variables, double absolute, double relative) {
  // The tables disagree at once when their time-point counts differ or when either table has fewer
  // than `variables` columns. Only sheet 0 is compared.
  if (a.TimePoints() != b.TimePoints() || a.Variables() < variables || b.Variables() < variables) return false;
  for (int p = 0; p < a.TimePoints(); ++p)
    for (int v = 0; v < variables; ++v) {
      const double x = a.ResultValue(0, v, p), y = b.ResultValue(0, v, p);
      // Exact equality lets two equal infinities agree, because their difference would be NaN. Two
      // NaNs agree. A NaN on one side only fails the negated test below, so such values disagree.
      if (x == y || (std::isnan(x) && std::isnan(y))) continue;
      // The relative part scales with |b| only, so the test is not symmetric. For example, with
      // absolute 1e-9 and relative 1e-5, the values x = 2.00001 and y = 2 differ by 1e-5, which is
      // at most 1e-9 + 2e-5, so they agree.
      if (!(std::fabs(x - y) <= absolute + relative * std::fabs(y))) return false;
    }
  return true;
}

// Reads the settings and imports the model. It refuses models it cannot run faithfully, runs once,
// tightens the tolerances while the results still move, and then builds one column per requested
// id. Exit 2 means bad settings or an unrunnable model, 1 means a calculation or write error, and
// 0 means written.
int RunSbml(const RunArgs& args) {
  std::map<std::string, std::string> settings;
  try {
    settings = ReadSettings(args.settings);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return kExitUsage;
  }
  const auto start = ParseFloat(settings["start"]);
  const auto duration = ParseFloat(settings["duration"]);
  const auto steps = ParseInt(settings["steps"]);
  // The absolute and relative tolerances may be absent. Their `value_or` defaults below cover
  // that.
  const auto absolute = ParseFloat(settings["absolute"]);
  const auto relative = ParseFloat(settings["relative"]);
  // `!(*duration > 0)` also rejects a NaN duration.
  if (!start || !duration || !steps || *steps < 1 || !(*duration > 0)) {
    std::cerr << args.settings << ": start, duration and steps must be numbers (steps at least 1, duration above 0)\n";
    return kExitUsage;
  }
  if (*start != 0) {
    std::cerr << "runs start at time 0; the settings ask for " << settings["start"] << "\n";
    return kExitUsage;
  }

  TReactionScheme scheme;
  // The columns asked for may name reactions: their fluxes become values.
  const std::vector<std::string> wanted = SplitList(settings["variables"]);
  const SbmlImportResult imported =
      ImportSbml(args.input, scheme, ParseParameterMode(args.mode), std::set<std::string>(wanted.begin(), wanted.end()));
  // Only red lines are shown, all on stderr, unlike sbml-import, which prints every information
  // line.
  for (const InfoLine& line : imported.Info.Lines())
    if (line.Colour == InfoColour::Red) std::cerr << line.Text << "\n";
  if (!imported.Ok) {
    std::cerr << "The SBML document cannot be imported: " << imported.Error << "\n";
    return kExitUsage;
  }
  const TSBMLComponents& c = imported.Components;
  // A single algebraic rule is enough to refuse the whole run.
  for (const TSBMLRule& r : c.Rules)
    if (r.Kind == "algebraicRule") {
      std::cerr << "The model has algebraic rules, which the import lists but cannot compute.\n";
      return kExitUsage;
    }
  // A calculation starts a value written NaN or infinite at 0: that would be another model.
  if (const std::vector<std::string> names = InitialValuesStartingAtZero(scheme); !names.empty()) {
    std::string list;
    // Joins the names as "A, B, C".
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    std::cerr << "The model starts " << list << " at NaN or infinity, which a calculation cannot carry; it is not run.\n";
    return kExitUsage;
  }

  TimeCourseRequest request;
  request.Conditions.EndTime = *duration;
  // The number of plot points is the suite's step count. `MaxStepSize` keeps every solver step
  // within one output interval; for example, duration 10 with 50 steps gives 0.2.
  request.Conditions.PlotPoints = *steps;
  request.Settings.Method = kCvodeMethod;
  // Well inside the tolerances the results are judged by.
  request.Settings.Convergence = std::min(1e-8, relative.value_or(1e-4) * 1e-4);
  request.Settings.AbsoluteTolerance = std::min(1e-12, absolute.value_or(1e-8) * 1e-6);
  request.Settings.MaxStepSize = *duration / *steps;
  // A fixed seed, so every run of this command passes the same seed.
  request.Seed = 1;
  TimeCourseResult result;
  try {
    // Only `UserError` is turned into exit 1 here, and other exceptions leave this function.
    result = RunTimeCourse(scheme, request);
  } catch (const UserError& e) {
    PrintError(e.what());
    return kExitFailure;
  }
  if (result.Outcome.Result != RunResult::Completed) {
    PrintError(ResultLabel(result.Outcome, result.Model) + "\n" + result.Outcome.Message);
    return kExitFailure;
  }
  // As tightly as the comparison needs: the run is taken again at a hundredth
  // of the tolerances until two runs agree well within what the results are
  // judged by (an oscillator's phase error grows with time at any tolerance);
  // the tightest run that completed is written. Long runs are not repeated.
  const double judgedAbsolute = absolute.value_or(1e-8), judgedRelative = relative.value_or(1e-4);
  // The check uses the latest run's time and its convergence. For example, starting at 1e-9, one
  // tighter run at 1e-11 is tried; then 1e-11 / 100 < 1e-12 ends the loop. Starting at 1e-8 allows
  // runs at 1e-10 and 1e-12.
  while (request.Settings.Convergence / 100 >= kTightestRelative && result.Seconds <= kLongestRunToCheck) {
    TimeCourseRequest tighter = request;
    tighter.Settings.Convergence = request.Settings.Convergence / 100;
    tighter.Settings.AbsoluteTolerance = request.Settings.AbsoluteTolerance / 100;
    TimeCourseResult again;
    try {
      again = RunTimeCourse(scheme, tighter);
    } catch (const UserError&) {
      // A failing tighter run ends the loop, and the last completed result is kept.
      break;
    }
    if (again.Outcome.Result != RunResult::Completed) break;
    // `N + 1` covers column 0 (the time) and the model's variables 1 to N. Agreement is required
    // within a tenth of the judged tolerances.
    const bool agree = ResultsAgree(result.Table, again.Table, result.Model.N + 1, 0.1 * judgedAbsolute, 0.1 * judgedRelative);
    // The tighter run replaces the earlier one whether or not they agree, so the table written
    // comes from the tightest completed run.
    result = std::move(again);
    request = tighter;
    if (agree) break;
  }

  const std::vector<std::string> variables = SplitList(settings["variables"]);
  const std::vector<std::string> amounts = SplitList(settings["amount"]);
  // Ids listed under "amount" are written as amounts, and all others are written as read or
  // divided as below.
  auto asAmount = [&](const std::string& id) { return std::find(amounts.begin(), amounts.end(), id) != amounts.end(); };
  const TDerivedModel& m = result.Model;
  // Each column: a function of the time point.
  std::vector<std::function<double(int)>> columns;
  // An id without a symbol must be a parameter, written as its parsed value (NaN if its text does
  // not parse), or a compartment, written as its size. Any other id ends the run with exit 2
  // before anything is written.
  for (const std::string& id : variables) {
    const auto key = imported.SymbolOf.find(id);
    if (key == imported.SymbolOf.end()) {
      double constant = 0;
      if (const auto* p = c.FindParameter(id)) {
        constant = ParseFloat(p->Value).value_or(NAN);
      } else if (const auto* x = c.FindCompartment(id)) {
        constant = x->Size;
      } else {
        std::cerr << "The model has no variable \"" << id << "\" to write.\n";
        return kExitUsage;
      }
      columns.push_back([constant](int) { return constant; });
      continue;
    }
    // `i` is the symbol's column in the result table. `compartment` is the table column of its
    // compartment's size, and 0 means the compartment is not a computed variable.
    const int i = FindReactant(scheme, key->second)->SymbolID;
    const int compartment = m.CompartmentIndex[static_cast<size_t>(i)];
    const bool scaled = compartment > 0 && !m.NoCompartmentScaling[static_cast<size_t>(i)];
    const TSBMLSpecies* species = c.FindSpecies(id);
    // A species whose compartment is not found is treated as sitting in a compartment of size 1.
    double fixedSize = 1;
    if (species)
      if (const auto* x = c.FindCompartment(species->Compartment)) fixedSize = x->Size;
    // The lambdas read `result` by reference. It stays alive and unmoved until the rows below are
    // written.
    auto size = [&, compartment, fixedSize](int p) {
      return compartment > 0 ? result.Table.ResultValue(0, compartment, p) : fixedSize;
    };
    auto value = [&, i](int p) { return result.Table.ResultValue(0, i, p); };
    // Other symbols, such as reaction fluxes asked for by id, are written as the table holds them.
    if (!species) {
      columns.push_back(value);
    } else if (HeldAsAmount(c, *species) || (species->Constant && compartment > 0 && !scaled)) {
      // Held as a fixed number: the amount (a constant species keeps its amount
      // when its compartment changes).
      const bool constant = !HeldAsAmount(c, *species);
      auto amount = [value, size, constant](int p) { return constant ? value(p) * size(0) : value(p); };
      if (asAmount(id)) columns.push_back(amount);
      else columns.push_back([amount, size](int p) { return amount(p) / size(p); });
    } else if (asAmount(id)) {
      // A species held as a concentration and asked for as an amount is multiplied by the current
      // size; for example, 0.5 × 4 = 2.
      columns.push_back([value, size](int p) { return value(p) * size(p); });
    } else {
      columns.push_back(value);
    }
  }
  // The header names the requested ids in their given order, CSV-escaped, after "time".
  std::string out = "time";
  for (const std::string& id : variables) out += "," + CsvField(id);
  out += "\n";
  for (int p = 0; p < result.Table.TimePoints(); ++p) {
    // Column 0 of the table is the time, and each further column is evaluated at the same point p.
    out += SuiteNumber(result.Table.ResultValue(0, 0, p));
    for (const auto& column : columns) out += "," + SuiteNumber(column(p));
    out += "\n";
  }
  try {
    // A write failure gives exit 1.
    WriteFileAtomically(args.output, out);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

struct ExportArgs {
  std::string input, output;
  // Level 2 version 4 is the default. Other pairs are checked in `Export`.
  unsigned level = 2, version = 4;
};

// The scheme is loaded and checked for exportability (exit 2 with the refusal text) before the
// level and version are validated (also exit 2). A failed export prints its information lines and
// gives exit 1.
int Export(const ExportArgs& args) {
  TReactionScheme scheme;
  if (!LoadSchemeForCli(args.input, scheme)) return kExitUsage;
  const std::string refusal = CheckSbmlExport(scheme);
  if (!refusal.empty()) {
    PrintError(refusal);
    return kExitUsage;
  }
  // The only accepted pairs are 2.4, 3.1 and 3.2.
  const bool known = (args.level == 2 && args.version == 4) || (args.level == 3 && (args.version == 1 || args.version == 2));
  if (!known) {
    std::cerr << "--level and --version: 2 4 (default), 3 1 or 3 2\n";
    return kExitUsage;
  }
  const SbmlExportResult result = ExportSbml(scheme, args.output, nullptr, args.level, args.version);
  PrintInformation(result.Info);
  if (!result.Ok) return kExitFailure;
  std::cerr << "wrote " << args.output << "\n";
  return kExitOk;
}

}  // namespace

// Each subcommand's arguments live in a `shared_ptr` held by its callback. The options are bound
// to fields of that struct, so the struct must outlive this function. `exitCode` is captured by
// reference and set by whichever callback runs.
void RegisterSbmlCommands(CLI::App& app, int& exitCode) {
  // This list is shared by both --parameters checks, for import and run.
  const std::vector<std::string> modes{"Incorporate", "NonConstantParameters", "AllParameters"};
  auto* import = app.add_subcommand("sbml-import", "Import an SBML document (level 2 or higher) as a reaction scheme");
  auto importArgs = std::make_shared<ImportArgs>();
  import->add_option("IN", importArgs->input, "SBML document (.xml)")->required();
  import->add_option("OUT", importArgs->output, "reaction scheme document to write (.zsm)")->required();
  import->add_option("--parameters", importArgs->mode,
                     "the first parameter mode to try (default Incorporate; later modes follow when it fails)")
      ->check(CLI::IsMember(modes));
  import->footer("The information lines go to stdout, errors (red lines) to stderr.\n"
                 "Exit codes: 0 imported, 1 cannot write OUT, 2 the document cannot be imported.");
  import->callback([importArgs, &exitCode] { exitCode = Import(*importArgs); });

  auto* exporter = app.add_subcommand("sbml-export", "Write a reaction scheme as an SBML document (level 2 version 4, or 3.1 / 3.2 with --level 3 --version N)");
  auto exportArgs = std::make_shared<ExportArgs>();
  exporter->add_option("FILE", exportArgs->input, "reaction scheme document (.zsm)")->required();
  exporter->add_option("OUT", exportArgs->output, "SBML document to write (.xml)")->required();
  exporter->add_option("--level", exportArgs->level, "SBML level: 2 (default) or 3 (converted by libsbml)");
  exporter->add_option("--version", exportArgs->version, "SBML version: 4 with level 2; 1 or 2 with level 3");
  exporter->footer("The information lines go to stdout, errors (red lines) to stderr.\n"
                   "Exit codes: 0 written, 1 the export failed (no file written), 2 the scheme cannot be exported.");
  exporter->callback([exportArgs, &exitCode] { exitCode = Export(*exportArgs); });

  auto* run = app.add_subcommand("sbml-run", "Import an SBML document and write its time course on a test-suite grid");
  auto runArgs = std::make_shared<RunArgs>();
  run->add_option("MODEL", runArgs->input, "SBML document (.xml)")->required();
  run->add_option("--settings", runArgs->settings, "NNNNN-settings.txt: start, duration, steps, variables, "
                                                   "absolute, relative, amount, concentration")
      ->required();
  run->add_option("--output", runArgs->output, "CSV file to write")->required();
  run->add_option("--parameters", runArgs->mode, "the first parameter mode to try (default AllParameters)")
      ->check(CLI::IsMember(modes));
  run->footer("Exit codes: 0 written, 1 calculation error, 2 the document cannot be imported or simulated faithfully.");
  run->callback([runArgs, &exitCode] { exitCode = RunSbml(*runArgs); });
}

}  // namespace zymo::cli

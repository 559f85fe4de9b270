// The Python module zymoscope._core: ScriptModel bound with pybind11. Results
// come back as numpy arrays; long work runs with the GIL released and stops
// at Ctrl-C (KeyboardInterrupt) or when a progress callback returns False.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <optional>

#include "python/ScriptModel.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace zymo::script {
namespace {

// The engine's progress, seen from Python: at most every 50 ms the GIL is
// taken to look for a pending signal and to call the script's callback.
class ProgressBridge {
 public:
  // Keeps the Python object passed as progress, which may be None; the object is dropped when the
  // binding's stack frame ends.
  explicit ProgressBridge(py::object callback) : callback_(std::move(callback)) {}

  // The closure captures this, so the bridge must outlive every engine call made through it; each
  // binding keeps the bridge on its stack around the call that releases the GIL.
  Progress Function() {
    return [this](double percent) { return Report(percent); };
  }

  // Raises what stopped the work (KeyboardInterrupt, the callback's exception).
  void RaiseIfStopped() {
    // Called with the GIL held after the engine returns. The stored error is moved out and cleared
    // first, so a second call does nothing, and the throw makes pybind11 restore it as the Python
    // exception.
    if (error_) {
      py::error_already_set error = std::move(*error_);
      error_.reset();
      throw error;
    }
  }

 private:
  // Runs on the engine's side without the GIL; returning false asks the engine to stop. The stop
  // and throttle tests come before the GIL is taken, so a throttled report costs only a clock
  // read.
  bool Report(double percent) {
    const auto now = std::chrono::steady_clock::now();
    // Once stopped, every later report asks to stop again without touching Python.
    if (stopped_) return false;
    // Example: a report of 99.7 at t and one of 100 at t + 10 ms; the 99.7 may be throttled, but
    // the 100 is passed on because toldEnd_ is still false, while a second 100 within 50 ms is
    // throttled again.
    const bool end = percent >= 100 && !toldEnd_;  // the end is always told, once
    if (now - last_ < std::chrono::milliseconds(50) && !end) return true;
    toldEnd_ = toldEnd_ || end;
    last_ = now;
    // Taking the GIL only here lets the signal check and the callback run Python code while the
    // engine itself runs without it.
    py::gil_scoped_acquire gil;
    // A pending Ctrl-C makes PyErr_CheckSignals run the Python signal handler, which raises
    // KeyboardInterrupt, and the call returns -1; Stop keeps that error.
    if (PyErr_CheckSignals() != 0) return Stop();
    if (callback_ && !callback_.is_none()) {
      try {
        const py::object answer = callback_(percent);
        // Only the False object stops the work, because is() compares identity with it; None, 0 or
        // any other answer lets the work go on.
        if (answer.is(py::bool_(false))) return stopped_ = true, false;
      } catch (py::error_already_set& e) {
        // The callback's exception is stored instead of being thrown through the engine, and it is
        // raised later by RaiseIfStopped.
        error_.emplace(std::move(e));
        return stopped_ = true, false;
      }
    }
    return true;
  }

  // Takes the pending Python error (the signal handler's KeyboardInterrupt).
  bool Stop() {
    // A default-constructed error_already_set fetches the Python error now pending, here the
    // KeyboardInterrupt raised by the signal check.
    error_.emplace();
    stopped_ = true;
    return false;
  }

  py::object callback_;
  // Holds the Python error that stopped the work until RaiseIfStopped runs with the GIL held; it
  // stays empty when the callback merely answered False.
  std::optional<py::error_already_set> error_;
  // Starts at the clock's epoch, so the first report is normally at least 50 ms past it and goes
  // through.
  std::chrono::steady_clock::time_point last_{};
  bool stopped_ = false;
  bool toldEnd_ = false;
};

// Copies column 0 of the run's table into a 1-D time array and the next Names.size() columns into
// a rows×columns array in row-major order. Example: with names [A, B], row 1's B goes to v[1*2+1]
// = v[3]. Cells the run left empty arrive as NaN through At.
py::dict RunDict(RunResult r) {
  // rows comes from the filled rows of the table, so a run cut short yields fewer rows than asked
  // for.
  const size_t rows = r.Rows, columns = r.Names.size();
  // Both arrays are allocated without initial contents, so the loops below write every cell.
  py::array_t<double> time(rows), values({rows, columns});
  double* t = time.mutable_data();
  double* v = values.mutable_data();
  for (size_t i = 0; i < rows; ++i) {
    t[i] = r.At(i, 0);
    for (size_t c = 0; c < columns; ++c) v[i * columns + c] = r.At(i, c + 1);
  }
  py::dict d("time"_a = time, "names"_a = r.Names, "values"_a = values, "completed"_a = r.Completed,
             "aborted"_a = r.Aborted, "status"_a = r.Status, "message"_a = r.Message, "seconds"_a = r.Seconds);
  // The RunResult is moved into a Python object only after every read through r is done;
  // write_run_workbook later takes this handle back.
  d["handle"] = py::cast(std::move(r));
  return d;
}

// None means no seed. Any other value goes through pybind11's uint32_t conversion, which raises a
// Python error when it fails.
std::optional<uint32_t> SeedArgument(const py::object& seed) {
  if (seed.is_none()) return std::nullopt;
  return seed.cast<uint32_t>();
}

// Reads the keywords shared by run and scan. An unknown key other than progress raises TypeError,
// so a misspelt option is reported; progress itself is taken by ProgressArgument.
void ReadRunOptions(RunOptions& o, const py::kwargs& kw) {
  for (const auto& [key, value] : kw) {
    const std::string k = key.cast<std::string>();
    // A None value leaves the option at its default; this test comes before the unknown-key check,
    // so any key set to None is skipped.
    if (value.is_none()) continue;
    // Each option keeps pybind11's conversion rules: points=2.5 fails the int cast, while end=1 is
    // accepted as a float.
    if (k == "end") o.End = value.cast<double>();
    else if (k == "points") o.Points = value.cast<int>();
    else if (k == "method") o.Method = value.cast<std::string>();
    else if (k == "rtol") o.Tolerance = value.cast<double>();
    else if (k == "atol") o.AbsoluteTolerance = value.cast<double>();
    else if (k == "max_step") o.MaxStep = value.cast<double>();
    else if (k == "seed") o.Seed = SeedArgument(py::reinterpret_borrow<py::object>(value));
    else if (k == "compiled") o.Compiled = value.cast<bool>();
    else if (k == "compiler") o.Compiler = value.cast<std::string>();
    else if (k != "progress") throw py::type_error("unexpected keyword argument '" + k + "'");
  }
}

// The module makes its objects itself (pybind11 allocates them without
// tp_new): one made by Type.__new__ alone would hold no value, and a method
// called on it would read uninitialised memory. Such creation is refused.
PyObject* RefuseNew(PyTypeObject* type, PyObject*, PyObject*) {
  // %s takes the type's tp_name. Returning nullptr with an error set is how a tp_new slot reports
  // failure.
  PyErr_Format(PyExc_TypeError, "%s objects are made by the zymoscope module, not created directly", type->tp_name);
  return nullptr;
}

// Replacing tp_new after the class is built needs PyType_Modified, so that CPython drops the
// lookups it has cached for the type.
void RefuseDirectCreation(const py::handle& type) {
  auto* t = reinterpret_cast<PyTypeObject*>(type.ptr());
  t->tp_new = RefuseNew;
  PyType_Modified(t);
}

// kw is searched first because indexing it with a missing key would fail; an absent progress
// becomes None, which the bridge treats as no callback.
py::object ProgressArgument(const py::kwargs& kw) {
  return kw.contains("progress") ? py::reinterpret_borrow<py::object>(kw["progress"]) : py::none();
}

}  // namespace
}  // namespace zymo::script

PYBIND11_MODULE(_core, m) {
  using namespace zymo::script;
  m.doc() = "The Zymoscope engine: reaction schemes, time courses, scans and estimation.";
  m.attr("__version__") = ZYMO_VERSION;
  // The examples path is the build-time data folder macro with /examples joined to it by string
  // literal concatenation.
  m.attr("examples_folder") = ZYMO_SOURCE_DATA_DIR "/examples";
  // Creates ZymoscopeError as a subclass of RuntimeError; each kind made below has it as a base.
  const py::exception<ScriptError> general(m, "ZymoscopeError", PyExc_RuntimeError);
  // Maps each C++ script error to its Python kind. An exception of any other type escapes the try
  // and is left to pybind11's other translators.
  py::register_exception_translator([](std::exception_ptr p) {
    if (!p) return;
    // The kinds a script catches; each is also a ZymoscopeError.
    const py::module_ core = py::module_::import("zymoscope._core");
    try {
      std::rethrow_exception(p);
    } catch (const ScriptNameError& e) {
      PyErr_SetString(core.attr("NotFoundError").ptr(), e.what());
    } catch (const ScriptValueError& e) {
      PyErr_SetString(core.attr("RefusedValueError").ptr(), e.what());
    } catch (const ScriptFileError& e) {
      PyErr_SetString(core.attr("MissingFileError").ptr(), e.what());
    } catch (const ScriptError& e) {
      PyErr_SetString(core.attr("ZymoscopeError").ptr(), e.what());
    }
  });
  // Each kind is a new class with two bases, ZymoscopeError and a built-in one, so NotFoundError
  // is caught both by except ZymoscopeError and by except KeyError.
  auto kind = [&](const char* name, PyObject* builtin, const char* doc) {
    PyObject* type = PyErr_NewExceptionWithDoc((std::string("zymoscope._core.") + name).c_str(), doc,
                                               py::make_tuple(general, py::handle(builtin)).ptr(), nullptr);
    // A null result means CPython has set an error, and error_already_set carries it out of module
    // initialisation.
    if (!type) throw py::error_already_set();
    // reinterpret_steal takes over the new reference returned by PyErr_NewExceptionWithDoc, so no
    // extra reference is left behind.
    m.add_object(name, py::reinterpret_steal<py::object>(type));
  };
  kind("NotFoundError", PyExc_KeyError, "A name the model does not have (also a KeyError).");
  kind("RefusedValueError", PyExc_ValueError, "A value or setting the program refuses (also a ValueError).");
  kind("MissingFileError", PyExc_FileNotFoundError, "A file that is not there (also a FileNotFoundError).");

  // No methods are bound to _RunHandle. It only carries a RunResult in the "handle" entry of run's
  // dictionary, and direct creation is refused as for Model.
  RefuseDirectCreation(py::class_<RunResult>(m, "_RunHandle"));

  py::class_<ScriptModel> model(m, "Model", "A reaction scheme (see zymoscope.Model for the documented interface).");
  // With tp_new refused, Model instances come from the static functions and __copy__ below.
  RefuseDirectCreation(model);
  model
      .def_static(
          "load",
          [](const std::string& path) {
            // The document is read with the GIL released, so other Python threads keep running;
            // the returned model is converted to Python after the lambda returns, with the GIL
            // held again.
            py::gil_scoped_release release;
            return ScriptModel::Load(path);
          },
          "path"_a, "Reads a reaction scheme document (.zsm).")
      .def_static(
          "import_sbml",
          [](const std::string& path, const std::string& mode) {
            // info is declared outside the try so that its lines are still there when an import
            // error is caught.
            std::vector<std::string> info;
            try {
              py::gil_scoped_release release;
              ScriptModel model = ScriptModel::ImportSbml(path, info, mode);
              // make_tuple builds Python objects, so the GIL is taken back inside the released
              // scope before it is called.
              py::gil_scoped_acquire gil;
              return py::make_tuple(std::move(model), info);
            } catch (const ScriptFileError&) {
              throw;
            } catch (const ScriptError& e) {
              std::string text = e.what();
              for (const std::string& line : info) text += "\n  " + line;
              throw ScriptError(text);
            }
          },
          "path"_a, "mode"_a = "Incorporate", "Imports an SBML document: (model, information lines).")
      .def_static(
          "from_text",
          [](const std::vector<std::pair<std::string, double>>& species,
             const std::vector<std::pair<std::string, double>>& parameters,
             const std::vector<std::pair<std::string, std::string>>& reactions, double size) {
            // Copies the Python lists into a TextModel, one entry per (equation, rate) pair.
            // Unlike load and import_sbml, this work runs with the GIL held.
            zymo::TextModel text;
            text.Species = species;
            text.Parameters = parameters;
            for (const auto& [equation, rate] : reactions) text.Reactions.push_back({equation, rate});
            text.CompartmentSize = size;
            std::vector<std::string> info;
            ScriptModel model = ScriptModel::FromText(text, info);
            return py::make_tuple(std::move(model), info);
          },
          "species"_a, "parameters"_a, "reactions"_a, "size"_a = 1.0,
          "A model from (id, value) lists and (equation, rate) reactions: (model, information lines).")
      // Methods take the model by reference: an instance made by __new__ alone
      // holds none, and pybind11 refuses it instead of calling through null.
      .def("values", [](const ScriptModel& self) { return self.Values(); }, "Every named value as (name, text) pairs.")
      .def("kinds", [](const ScriptModel& self) { return self.Kinds(); }, "The kind of each value, in the order of values().")
      .def("reactions", [](const ScriptModel& self) { return self.Reactions(); }, "The names of the reaction steps.")
      .def("value", [](const ScriptModel& self, const std::string& name) { return self.Value(name); }, "name"_a,
           "The text of one named value.")
      .def("set_value", [](ScriptModel& self, const std::string& name, const std::string& text) { self.SetValue(name, text); },
           "name"_a, "text"_a, "Writes a value as text (a number or \"unknown\").")
      .def("set_number", [](ScriptModel& self, const std::string& name, double value) { self.SetNumber(name, value); },
           "name"_a, "value"_a, "Writes a number.")
      .def("variables", [](const ScriptModel& self) { return self.Variables(); },
           "The variables of the derived model, in column order.")
      .def("equations", [](const ScriptModel& self, bool expanded) { return self.Equations(expanded); },
           "expanded"_a = false, "The mass balance equations as text.")
      .def(
          "run",
          [](const ScriptModel& self, const py::kwargs& kw) {
            // Options are read and the bridge is built while the GIL is held, since both touch
            // Python objects; only the engine call runs with it released.
            RunOptions options;
            ReadRunOptions(options, kw);
            ProgressBridge bridge(ProgressArgument(kw));
            // result is declared outside the inner block so it outlives the release; the GIL is
            // taken back when release is destroyed, before RaiseIfStopped touches Python.
            RunResult result;
            {
              py::gil_scoped_release release;
              result = self.Run(options, bridge.Function());
            }
            // A stop by Ctrl-C or by an exception in the callback raises here and the partial
            // result is dropped. A stop caused by the callback returning False raises nothing, and
            // the result is returned.
            bridge.RaiseIfStopped();
            return RunDict(std::move(result));
          },
          "Runs the time course; keyword arguments end, points, method, rtol, atol, max_step, seed, compiled, "
          "compiler, progress.")
      .def(
          "scan",
          [](const ScriptModel& self, const std::string& target, const py::kwargs& kw) {
            // Scan-only keywords are read here, and every other key goes into rest for
            // ReadRunOptions, which refuses unknown ones. progress also lands in rest and is
            // skipped there.
            ScanOptions options;
            options.Target = target;
            py::dict rest;
            bool valuesGiven = false;
            for (const auto& [key, value] : kw) {
              const std::string k = key.cast<std::string>();
              if (value.is_none()) continue;
              if (k == "kind") options.Kind = value.cast<std::string>();
              else if (k == "range") options.Range = value.cast<std::string>();
              else if (k == "minimum") options.Minimum = py::str(value).cast<std::string>();
              else if (k == "maximum") options.Maximum = py::str(value).cast<std::string>();
              else if (k == "values") options.Values = value.cast<std::vector<double>>(), valuesGiven = true;
              else if (k == "runs") options.Runs = value.cast<int>();
              else if (k == "threads") options.Threads = value.cast<int>();
              else rest[key] = value;
            }
            // Because this comes after the loop, giving values makes the range "specify" whatever
            // range was passed.
            if (valuesGiven) options.Range = "specify";
            ReadRunOptions(options, py::kwargs(rest));
            ProgressBridge bridge(ProgressArgument(kw));
            ScanResult r;
            {
              py::gil_scoped_release release;
              r = self.Scan(options, bridge.Function());
            }
            bridge.RaiseIfStopped();
            // Shapes the flat values as runs × rows × columns, the order in which Scan lays them
            // out: (run * Rows + row) * Columns + column.
            py::array_t<double> values({r.Runs, r.Rows, r.Columns});
            std::copy(r.Values.begin(), r.Values.end(), values.mutable_data());
            return py::dict("scan_values"_a = r.ScanValues, "names"_a = r.Names, "labels"_a = r.Labels,
                            "values"_a = values, "failures"_a = r.Failures, "completed"_a = r.Completed,
                            "status"_a = r.Status, "seconds"_a = r.Seconds);
          },
          "target"_a,
          "Scans a value; keyword arguments kind, range, minimum, maximum, values, runs, threads and those of run.")
      .def(
          "estimate",
          [](ScriptModel& self, const py::list& data, const py::kwargs& kw) {
            EstimateOptions options;
            // Set before the keywords are read, so a method keyword replaces it.
            options.Choices.Method = "lm";
            for (const py::handle item : data) {
              DataInput d;
              // A str, or any object with __fspath__ such as a pathlib.Path, is a file path taken
              // through str(); anything else must cast to a (name, headings, columns) tuple, or
              // the cast raises.
              if (py::isinstance<py::str>(item) || py::hasattr(item, "__fspath__")) {
                d.Path = py::str(item).cast<std::string>();
              } else {
                const auto t = item.cast<py::tuple>();  // (name, headings, columns)
                d.Name = t[0].cast<std::string>();
                d.Headings = t[1].cast<std::vector<std::string>>();
                d.Columns = t[2].cast<std::vector<std::vector<double>>>();
              }
              options.Data.push_back(std::move(d));
            }
            // Set only by the apply keyword. It lets Estimate write the estimated values back into
            // this model.
            bool apply = false;
            for (const auto& [key, value] : kw) {
              const std::string k = key.cast<std::string>();
              if (value.is_none()) continue;
              if (k == "method") options.Choices.Method = value.cast<std::string>();
              else if (k == "unknowns") {
                // Each unknown maps to a sequence of which at most the first three entries are
                // read. Each entry is turned to text with str(), and None is left empty, so {"k1":
                // (None, 0, 10)} gives ["", "0", "10"].
                for (const auto& [name, bounds] : value.cast<py::dict>()) {
                  std::array<std::string, 3> parts;
                  const auto list = bounds.cast<py::sequence>();
                  for (size_t i = 0; i < 3 && i < list.size(); ++i)
                    if (!list[i].is_none()) parts[i] = py::str(list[i]).cast<std::string>();
                  options.Choices.Unknowns[name.cast<std::string>()] = parts;
                }
              } else if (k == "starts") options.Choices.Starts = value.cast<int>();
              else if (k == "trials") options.Choices.Trials = value.cast<int>();
              else if (k == "generations") options.Choices.Generations = value.cast<int>();
              else if (k == "allowance") options.Choices.Allowance = value.cast<double>();
              else if (k == "integrator") options.Integrator = value.cast<std::string>();
              else if (k == "rtol") options.Tolerance = value.cast<double>();
              else if (k == "max_step") options.MaxStep = value.cast<double>();
              else if (k == "seed") options.Seed = SeedArgument(py::reinterpret_borrow<py::object>(value));
              else if (k == "threads") options.Threads = value.cast<int>();
              else if (k == "statistics") options.Statistics = value.cast<bool>();
              else if (k == "apply") apply = value.cast<bool>();
              else if (k != "progress") throw py::type_error("unexpected keyword argument '" + k + "'");
            }
            ProgressBridge bridge(ProgressArgument(kw));
            EstimateResult r;
            // The release sits inside the try, so the GIL is back before the handler runs. When
            // the work was stopped by Ctrl-C or by the callback's exception, Estimate fails with
            // an abort error, and that stop cause is raised in its place; any other ScriptError is
            // rethrown.
            try {
              py::gil_scoped_release release;
              r = self.Estimate(options, bridge.Function(), apply);
            } catch (const ScriptError&) {
              bridge.RaiseIfStopped();
              throw;
            }
            // Also covers a stop that did not throw, so a stored callback exception still reaches
            // Python.
            bridge.RaiseIfStopped();
            return py::dict("names"_a = r.Names, "values"_a = r.Values, "standard_errors"_a = r.StandardErrors,
                            "lower"_a = r.Lower, "upper"_a = r.Upper, "correlations"_a = r.Correlations,
                            "average_relative_error"_a = r.AverageRelativeError, "completed"_a = r.Completed,
                            "status"_a = r.Status, "warnings"_a = r.Warnings, "model_runs"_a = r.ModelRuns,
                            "seconds"_a = r.Seconds);
          },
          "data"_a, "Fits the values written \"unknown\" to datasets (paths or (name, headings, columns) tuples).")
      .def("save", [](ScriptModel& self, const std::string& path) { self.Save(path); }, "path"_a,
           "Writes the scheme as a document (.zsm).")
      .def("export_sbml",
           [](ScriptModel& self, const std::string& path, unsigned level, unsigned version) {
             // The level and version pair is checked by ExportSbml; only level 2 version 4 and
             // level 3 versions 1 and 2 are accepted.
             self.ExportSbml(path, level, version);
           },
           "path"_a, "level"_a = 2, "version"_a = 4, "Writes SBML.")
      .def("export_matlab",
           [](ScriptModel& self, const std::string& path, std::optional<double> end, std::optional<int> points) {
             // None for end or points arrives as an empty optional, and the scheme's own time grid
             // is then used for it.
             self.ExportMatlab(path, end, points);
           },
           "path"_a, "end"_a = py::none(), "points"_a = py::none(), "Writes the MATLAB/Octave script and its _ODE function.")
      .def("__copy__", [](const ScriptModel& self) { return ScriptModel(self); });

  // Takes the object found under "handle" in run's result; pybind11 converts it back to the
  // RunResult reference.
  m.def("write_run_workbook", &ScriptModel::WriteRunWorkbook, "handle"_a, "path"_a,
        "Writes a time course as the data window's workbook (.xlsx or .xls).");
}

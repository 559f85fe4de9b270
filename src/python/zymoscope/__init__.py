"""Zymoscope in Python: reaction schemes, time courses, scans and estimation.

    import zymoscope as zs
    model = zs.load("data/examples/enzyme_mechanism.zsm")
    course = model.run(end=20, points=200)
    course["P"]          # numpy array, one value per time point

The engine is the program's own core (no command is run, no CSV is written):
results are numpy arrays, long work runs on all cores with the GIL released,
Ctrl-C stops it with KeyboardInterrupt, and refusals raise ZymoscopeError
with the program's message.
"""
from __future__ import annotations

import os
from collections.abc import MutableMapping
from typing import Callable, Iterable, Iterator, Mapping, Sequence

import numpy as np

import numbers
import pathlib
import re
import tempfile
import types

def _engine_mismatch(folder: str, running: tuple[int, int]) -> str | None:
    """Why the engine cannot load here: built for another Python (from its file's tag), or None."""
    built = sorted(name for name in os.listdir(folder) if name.startswith("_core.") and name.endswith(".so"))
    for name in built:
        tag = name.split(".")[1]  # cpython-311-x86_64-linux-gnu
        parts = tag.split("-")
        if len(parts) > 1 and parts[0] == "cpython" and parts[1].isdigit():
            version = (int(parts[1][0]), int(parts[1][1:]))
            if version != running:
                return (f"zymoscope's engine ({name}) was built for Python {version[0]}.{version[1]}, "
                        f"and this is Python {running[0]}.{running[1]}: run it with that Python "
                        "(Debian's /usr/bin/python3) or build the module for this one")
    return None


try:
    from . import _core
except ImportError as error:
    import sys

    reason = _engine_mismatch(os.path.dirname(__file__), sys.version_info[:2])
    if reason is None:
        raise
    raise ImportError(reason) from error
from ._core import MissingFileError, NotFoundError, RefusedValueError, ZymoscopeError

__version__: str = _core.__version__

__all__ = [
    "Model",
    "RunResult",
    "ScanResult",
    "Estimate",
    "RunFailed",
    "ZymoscopeError",
    "NotFoundError",
    "RefusedValueError",
    "MissingFileError",
    "examples",
    "load",
    "import_sbml",
    "load_sbml_string",
    "from_reactions",
]

Progress = Callable[[float], "bool | None"]


def _real(name: str, value, *, optional: bool = True):
    """A number argument, or a TypeError that names it (not a cast error of the binding)."""
    if value is None and optional:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} takes a number, not {type(value).__name__} {value!r}")
    return float(value)


def _whole(name: str, value, *, optional: bool = True):
    """A count argument (an int, or a float without a fraction), or a TypeError that names it."""
    if value is None and optional:
        return None
    if isinstance(value, numbers.Integral) and not isinstance(value, bool):
        return int(value)
    if isinstance(value, numbers.Real) and not isinstance(value, bool) and float(value).is_integer():
        return int(value)
    raise TypeError(f"{name} takes a whole number, not {type(value).__name__} {value!r}")


def _number_or_text(text: str):
    try:
        return float(text)
    except ValueError:
        return text


class RunFailed(ZymoscopeError):
    """A run that stopped with a calculation error; result holds the rows up to where it stopped."""

    def __init__(self, message: str, result: "RunResult"):
        super().__init__(message)
        self.result = result


class RunResult:
    """A time course.

    time: 1-D array of the output times; names: the variables; values: 2-D
    array with one row per time point and one column per variable.
    result["S"] is the column of S. A run that fails raises RunFailed (its
    result attribute holds the rows up to the failure); a run the progress
    callback stopped returns with completed False and aborted True.
    """

    def __init__(self, d: dict):
        self.time: np.ndarray = d["time"]
        self.names: list[str] = list(d["names"])
        self.values: np.ndarray = d["values"]
        self.completed: bool = d["completed"]
        self.aborted: bool = d["aborted"]
        self.status: str = d["status"]
        self.message: str = d["message"]
        self.seconds: float = d["seconds"]
        self._handle = d["handle"]

    def __getitem__(self, name: str) -> np.ndarray:
        try:
            return self.values[:, self.names.index(name)]
        except ValueError:
            raise KeyError(f"no variable {name!r}; the variables are {', '.join(self.names)}") from None

    def __repr__(self) -> str:
        return f"<RunResult {len(self.time)} points x {len(self.names)} variables: {self.status}>"

    def to_pandas(self):
        """The time course as a pandas DataFrame indexed by time (needs pandas)."""
        import pandas as pd

        return pd.DataFrame(self.values, columns=self.names, index=pd.Index(self.time, name="Time"))

    def plot(self, names: Sequence[str] | None = None, ax=None):
        """Draws the time courses (all variables, or `names`) with matplotlib; returns the axes."""
        import matplotlib.pyplot as plt

        ax = ax if ax is not None else plt.subplots(figsize=(6, 3.5))[1]
        for name in names if names is not None else self.names:
            ax.plot(self.time, self[name], label=name)
        ax.set_xlabel("Time")
        ax.legend()
        return ax

    def save_workbook(self, path: str | os.PathLike) -> None:
        """Writes the data window's workbook (.xlsx or .xls)."""
        _core.write_run_workbook(self._handle, os.fspath(path))


class ScanResult:
    """A parameter scan: one time course per scan value.

    scan_values: 1-D array, in the order the values were given; time: 1-D
    array; values: 3-D array indexed [run, time point, variable]; result["S"]
    is a 2-D array [run, time point]. labels are the sheet captions
    ("k1 = 0.5"). Every run is computed whatever the others do: failures maps
    the index of each run that failed or whose value was refused to the
    reason, and its rows from where it stopped are NaN.
    """

    def __init__(self, d: dict):
        self.scan_values: np.ndarray = np.asarray(d["scan_values"], dtype=float)
        self.names: list[str] = list(d["names"])
        self.labels: list[str] = list(d["labels"])
        data: np.ndarray = d["values"]
        self.time: np.ndarray = data[0, :, 0]
        self.values: np.ndarray = data[:, :, 1:]
        self.failures: dict[int, str] = {i: why for i, why in enumerate(d["failures"]) if why}
        self.completed: bool = d["completed"]
        self.status: str = d["status"]
        self.seconds: float = d["seconds"]

    def __getitem__(self, name: str) -> np.ndarray:
        try:
            return self.values[:, :, self.names.index(name)]
        except ValueError:
            raise KeyError(f"no variable {name!r}; the variables are {', '.join(self.names)}") from None

    def __repr__(self) -> str:
        return f"<ScanResult {len(self.scan_values)} runs x {len(self.time)} points: {self.status}>"

    def plot(self, name: str, ax=None):
        """Draws one variable's time course for every scan value with matplotlib; returns the axes."""
        import matplotlib.pyplot as plt

        ax = ax if ax is not None else plt.subplots(figsize=(6, 3.5))[1]
        for label, curve in zip(self.labels, self[name]):
            ax.plot(self.time, curve, label=label)
        ax.set_xlabel("Time")
        ax.set_ylabel(name)
        ax.legend()
        return ax

    def to_pandas(self):
        """A long DataFrame: the scan value, the time and every variable (needs pandas)."""
        import pandas as pd

        runs, points = self.values.shape[:2]
        frame = pd.DataFrame(self.values.reshape(runs * points, -1), columns=self.names)
        frame.insert(0, "Time", np.tile(self.time, runs))
        frame.insert(0, "value", np.repeat(self.scan_values, points))
        return frame


class Estimate:
    """The outcome of an estimation.

    values, standard_errors: dicts by unknown name; confidence: dict of
    (lower, upper) 95 % intervals; correlations: the matrix between the
    unknowns (order of values; None without statistics); average_relative_error in percent;
    completed is False when the allowance was not reached or a run failed.
    """

    def __init__(self, d: dict):
        names = list(d["names"])
        self.values: dict[str, float] = dict(zip(names, d["values"]))
        self.standard_errors: dict[str, float] = dict(zip(names, d["standard_errors"]))
        self.confidence: dict[str, tuple[float, float]] = {
            n: (lo, hi) for n, lo, hi in zip(names, d["lower"], d["upper"])
        }
        correlations = d["correlations"]
        # The correlations between the estimates (rows and columns in the order of values); None without statistics.
        self.correlations: np.ndarray | None = (np.asarray(correlations, dtype=float).reshape(len(names), len(names))
                                                if len(correlations) == len(names) and names else None)
        self.average_relative_error: float = d["average_relative_error"]
        self.completed: bool = d["completed"]
        self.status: str = d["status"]
        self.warnings: list[str] = list(d["warnings"])
        self.model_runs: int = d["model_runs"]
        self.seconds: float = d["seconds"]

    def __repr__(self) -> str:
        shown = ", ".join(f"{k}={v:.6g}" for k, v in self.values.items())
        return f"<Estimate {shown}; {self.average_relative_error:.3g} %: {self.status}>"


def _dataset(item, index: int):
    """A dataset argument as the core takes it: a path, or (name, headings, columns)."""
    if isinstance(item, (str, os.PathLike)):
        return os.fspath(item)
    name = f"data{index + 1}"
    if hasattr(item, "columns") and hasattr(item, "to_numpy"):  # a pandas DataFrame
        headings = [str(c) for c in item.columns]
        columns = [np.asarray(item[c], dtype=float).tolist() for c in item.columns]
        if "Time" not in headings and item.index.name is not None:
            headings.insert(0, "Time")
            columns.insert(0, np.asarray(item.index, dtype=float).tolist())
        return (name, headings, columns)
    if isinstance(item, tuple) and len(item) == 2 and isinstance(item[0], str):
        name, item = item
    if isinstance(item, Mapping):
        headings = [str(k) for k in item]
        columns = [np.asarray(v, dtype=float).ravel().tolist() for v in item.values()]
        return (name, headings, columns)
    raise TypeError("a dataset is a file path, a mapping of columns ({'Time': ..., 'S': ...}), "
                    "a (name, mapping) pair or a pandas DataFrame")


class _Values(MutableMapping):
    """The model's named values, read and written through to the model."""

    def __init__(self, model: "Model"):
        self._model = model

    def __getitem__(self, name: str) -> "float | str":
        if name not in self._model:
            raise KeyError(name)
        return self._model[name]

    def __setitem__(self, name: str, value: "float | str") -> None:
        self._model[name] = value

    def __delitem__(self, name: str) -> None:
        raise TypeError("a model's values cannot be deleted; write another value instead")

    def __iter__(self) -> Iterator[str]:
        return iter([name for name, _ in self._model._core.values()])

    def __len__(self) -> int:
        return len(self._model._core.values())

    def __repr__(self) -> str:
        return repr({name: _number_or_text(text) for name, text in self._model._core.values()})


class Model:
    """A reaction scheme: load it, read and change its values, run analyses.

    Values are addressed by name: a species' (or parameter or compartment
    symbol's) initial value by its name, a mass-action step's rate constant by
    the step's name, another step's parameter as "step:parameter", a global
    parameter by its name. model["k1"] reads, model["k1"] = 2.0 writes;
    "unknown" marks a kinetic parameter for estimation. A value whose name is
    a Python identifier is also an attribute: model.k1 = 2.0 (and dir(model)
    lists them); model.values is a live mapping of them all.
    """

    _own = frozenset({"sbml_information"})

    def __init__(self, core: _core.Model, information: Sequence[str] = ()):
        object.__setattr__(self, "_core", core)
        object.__setattr__(self, "sbml_information", list(information))

    def __getattr__(self, name: str):
        # Only called when no attribute of the class or instance has the name.
        if name.startswith("__") or "_core" not in self.__dict__:
            raise AttributeError(name)
        if name in self:
            return self[name]
        raise AttributeError(f"the model has no attribute or value named {name!r}")

    def __setattr__(self, name: str, value) -> None:
        if name.startswith("_") or name in Model._own:
            object.__setattr__(self, name, value)
        elif hasattr(Model, name):
            raise AttributeError(f"{name!r} is part of Model's interface; write the value as model[{name!r}] = ...")
        elif name in self:
            self[name] = value
        else:
            raise AttributeError(f"the model has no value named {name!r}; model.values lists the names")

    def __dir__(self) -> list[str]:
        names = [n for n, _ in self._core.values() if n.isidentifier() and not hasattr(Model, n)]
        return sorted(set(super().__dir__()) | set(names))

    # Loading --------------------------------------------------------------
    @classmethod
    def load(cls, path: str | os.PathLike) -> "Model":
        """Reads a reaction scheme document (.zsm)."""
        return cls(_core.Model.load(os.fspath(path)))

    @classmethod
    def import_sbml(cls, path: str | os.PathLike, mode: str = "Incorporate") -> "Model":
        """Imports an SBML document; the import's report is in sbml_information.

        mode: "Incorporate" (constant parameters become the steps' own),
        "NonConstantParameters" or "AllParameters" (a symbol for each).
        """
        core, info = _core.Model.import_sbml(os.fspath(path), mode)
        return cls(core, info)

    @classmethod
    def from_reactions(cls, reactions: Iterable[tuple[str, str]], species: Mapping[str, float],
                       parameters: Mapping[str, float] | None = None, volume: float = 1.0) -> "Model":
        """A small model written in code.

        reactions: (equation, rate) pairs such as ("E + S -> ES", "k1*E*S");
        species: initial concentrations; parameters: constant values; the
        rates are in amounts per time in one compartment of the given volume.
        """
        core, info = _core.Model.from_text(
            [(k, float(v)) for k, v in species.items()],
            [(k, float(v)) for k, v in (parameters or {}).items()],
            [(e, r) for e, r in reactions],
            float(volume),
        )
        return cls(core, info)

    # Values ---------------------------------------------------------------
    @property
    def values(self) -> MutableMapping:
        """Every named value (a number, or "unknown"), read and written through to the model."""
        return _Values(self)

    def _of_kind(self, *kinds: str) -> dict[str, "float | str"]:
        return {name: _number_or_text(text)
                for (name, text), kind in zip(self._core.values(), self._core.kinds()) if kind in kinds}

    @property
    def species(self) -> dict[str, "float | str"]:
        """The species and their initial values (a copy; write through model[...] or model.values)."""
        return self._of_kind("species")

    @property
    def parameters(self) -> dict[str, "float | str"]:
        """Parameter symbols, rate constants, the steps' other parameters ("step:parameter") and
        the global parameters the equations read or that hold another value than 1, with their values."""
        values = self._of_kind("parameter", "rate constant", "kinetic parameter")
        equations = self._core.equations(True)
        for name, value in self._of_kind("global").items():
            if value != 1.0 or re.search(rf"(?<![\w:]){re.escape(name)}(?![\w:])", equations):
                values[name] = value
        return values

    @property
    def compartments(self) -> dict[str, "float | str"]:
        """The compartment symbols and their sizes."""
        return self._of_kind("compartment")

    @property
    def reactions(self) -> list[str]:
        """The names of the reaction steps."""
        return self._core.reactions()

    def __getitem__(self, name: str) -> "float | str":
        return _number_or_text(self._core.value(name))

    def __setitem__(self, name: str, value: "float | str") -> None:
        if isinstance(value, str):
            self._core.set_value(name, value)
        else:
            self._core.set_number(name, float(value))

    def __contains__(self, name: str) -> bool:
        return any(n == name for n, _ in self._core.values())

    @property
    def variables(self) -> list[str]:
        """The variables of the derived model, in the order of result columns."""
        return self._core.variables()

    def equations(self, expanded: bool = False) -> str:
        """The mass balance equations; expanded writes equation symbols' rates out."""
        return self._core.equations(expanded)

    def copy(self) -> "Model":
        """An independent copy (changes to one do not reach the other)."""
        return Model(self._core.__copy__(), self.sbml_information)

    # Analyses -------------------------------------------------------------
    def run(self, end: float | None = None, points: int | None = None, *, method: str | None = None,
            rtol: float | None = None, atol: float | None = None, max_step: float | None = None,
            seed: int | None = None, compiled: bool = False, compiler: str | None = None,
            progress: Progress | None = None) -> RunResult:
        """The time course from 0 to end at points + 1 output times.

        Unset arguments take the document's own (end time, points, method
        "CVODE", "Gear", "Runge-Kutta" or "Euler", tolerance as rtol, maximum
        step). compiled builds the model as C with the system compiler.
        progress(percent) is called now and then; returning False stops the run.
        """
        result = RunResult(self._core.run(end=_real("end", end), points=_whole("points", points), method=method,
                                          rtol=_real("rtol", rtol), atol=_real("atol", atol),
                                          max_step=_real("max_step", max_step), seed=_whole("seed", seed),
                                          compiled=compiled, compiler=compiler, progress=progress))
        if not result.completed and not result.aborted:
            raise RunFailed(f"{result.status} {result.message}".strip(), result)
        return result

    def scan(self, target: str, values: Sequence[float] | None = None, *, minimum: float | None = None,
             maximum: float | None = None, runs: int = 11, range: str = "value", kind: str | None = None,
             end: float | None = None, points: int | None = None, method: str | None = None,
             rtol: float | None = None, max_step: float | None = None, seed: int | None = None,
             threads: int = 0, compiled: bool = False, progress: Progress | None = None) -> ScanResult:
        """One time course per value of target, on all cores (threads=0).

        Give the values, or minimum, maximum and runs with range "value"
        (equal steps), or range "sensitivity" (minimum and maximum in percent
        of the current value). kind picks among same-named targets:
        "initial", "kinetic" or "global".
        """
        listed = None if values is None else [_real("a scan value", v, optional=False) for v in values]
        return ScanResult(self._core.scan(target, values=listed, minimum=_real("minimum", minimum),
                                          maximum=_real("maximum", maximum), runs=_whole("runs", runs, optional=False),
                                          range=range, kind=kind, end=_real("end", end),
                                          points=_whole("points", points), method=method, rtol=_real("rtol", rtol),
                                          max_step=_real("max_step", max_step), seed=_whole("seed", seed),
                                          threads=_whole("threads", threads, optional=False), compiled=compiled,
                                          progress=progress))

    def estimate(self, data, *, unknowns: Mapping[str, Sequence[float | None]] | None = None, method: str = "lm",
                 starts: int = 1, trials: int = 1, generations: int = 1000, allowance: float = 10.0,
                 integrator: str | None = None, rtol: float | None = None, max_step: float | None = None,
                 seed: int | None = None, threads: int = 0, statistics: bool = True, apply: bool = False,
                 progress: Progress | None = None) -> Estimate:
        """Fits the values written "unknown" to measured data.

        data: a file (CSV with the header Time,<variables>, or a workbook), a
        mapping of columns {"Time": [...], "S": [...]} (NaN is missing), a
        pandas DataFrame, or a list of these. unknowns: name -> (guess,
        minimum, maximum), any of them None for the default (1, 0.001, 1000).
        method: "lm" (Levenberg-Marquardt), "powell", "ga" or "hybrid".
        apply writes the estimate into this model.
        """
        items = data if isinstance(data, list) else [data]
        datasets = [_dataset(item, i) for i, item in enumerate(items)]
        guesses = None
        if unknowns is not None:
            guesses = {}
            for name, parts in unknowns.items():
                # A bare number is the guess; else (guess, minimum, maximum), any of them None.
                parts = [parts] if isinstance(parts, numbers.Real) or parts is None else list(parts)
                if len(parts) > 3:
                    raise TypeError(f"unknowns[{name!r}] takes (guess, minimum, maximum), not {len(parts)} values")
                guesses[name] = [None if v is None else repr(_real(f"unknowns[{name!r}]", v, optional=False))
                                 for v in (parts + [None] * 3)[:3]]
        return Estimate(self._core.estimate(datasets, method=method, unknowns=guesses,
                                            starts=_whole("starts", starts, optional=False),
                                            trials=_whole("trials", trials, optional=False),
                                            generations=_whole("generations", generations, optional=False),
                                            allowance=_real("allowance", allowance, optional=False),
                                            integrator=integrator, rtol=_real("rtol", rtol),
                                            max_step=_real("max_step", max_step), seed=_whole("seed", seed),
                                            threads=_whole("threads", threads, optional=False),
                                            statistics=statistics, apply=apply, progress=progress))

    # Files ----------------------------------------------------------------
    def save(self, path: str | os.PathLike) -> None:
        """Writes the scheme as a document (.zsm)."""
        self._core.save(os.fspath(path))

    def export_sbml(self, path: str | os.PathLike, level: int = 2, version: int = 4) -> None:
        """Writes SBML (level 2 version 4, or level 3 version 1 or 2)."""
        self._core.export_sbml(os.fspath(path), level, version)

    def to_sbml(self, level: int = 2, version: int = 4) -> str:
        """The model as an SBML document in a string (as export_sbml writes it)."""
        with tempfile.TemporaryDirectory(prefix="zymoscope-") as folder:
            path = os.path.join(folder, "model.xml")
            self.export_sbml(path, level, version)
            with open(path, encoding="utf-8") as f:
                return f.read()

    def export_matlab(self, path: str | os.PathLike, end: float | None = None, points: int | None = None) -> None:
        """Writes the MATLAB/Octave script (path) and its ODE function (<name>_ODE.m)."""
        self._core.export_matlab(os.fspath(path), _real("end", end), _whole("points", points))

    def __repr__(self) -> str:
        return f"<zymoscope.Model {len(self._core.values())} values>"


def load(path: str | os.PathLike) -> Model:
    """Reads a reaction scheme document (.zsm): Model.load."""
    return Model.load(path)


def import_sbml(path: str | os.PathLike, mode: str = "Incorporate") -> Model:
    """Imports an SBML document: Model.import_sbml."""
    return Model.import_sbml(path, mode)


def load_sbml_string(text: str, mode: str = "Incorporate") -> Model:
    """Imports an SBML document given as a string (a model the document names
    as an external file is looked for beside nothing, so such models need a file)."""
    if not isinstance(text, str):
        raise TypeError(f"load_sbml_string takes the document as str, not {type(text).__name__}")
    with tempfile.TemporaryDirectory(prefix="zymoscope-") as folder:
        path = os.path.join(folder, "model.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return Model.import_sbml(path, mode)


def from_reactions(reactions, species, parameters=None, volume: float = 1.0) -> Model:
    """A small model written in code: Model.from_reactions."""
    return Model.from_reactions(reactions, species, parameters, volume)


def _example_path(name: str) -> pathlib.Path:
    """The path of a bundled example ("enzyme_mechanism.zsm"), from any working folder."""
    path = pathlib.Path(_core.examples_folder) / name
    if not path.is_file():
        raise MissingFileError(f"No example named {name!r}; the examples are {', '.join(_example_names())}")
    return path


def _example_names() -> list[str]:
    folder = pathlib.Path(_core.examples_folder)
    return sorted(p.name for p in folder.iterdir() if p.is_file()) if folder.is_dir() else []


def _load_example(name: str) -> Model:
    """Loads a bundled example: a scheme (.zsm) or an SBML document (.xml)."""
    path = _example_path(name)
    return import_sbml(path) if path.suffix == ".xml" else load(path)


examples = types.SimpleNamespace(path=_example_path, names=_example_names, load=_load_example)
examples.__doc__ = "The bundled examples: examples.names(), examples.path(name), examples.load(name)."

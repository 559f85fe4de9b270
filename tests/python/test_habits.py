"""What a notebook user does out of habit either works or raises: values as
attributes and through a live mapping, scans in the caller's order with
failing points named, failed runs raised, substitutions refused, any species
name in a model written in code, and private types that cannot be made."""
import math
import subprocess

import numpy as np
import pytest

import zymoscope as zs


@pytest.fixture
def enzyme(examples):
    return zs.load(examples / "enzyme_mechanism.zsm")


def test_values_are_attributes_and_a_live_mapping(enzyme):
    enzyme.k1 = 99
    assert enzyme["k1"] == 99.0 and enzyme.k1 == 99.0
    enzyme.values["k1"] = 50
    assert enzyme["k1"] == 50.0
    assert "k1" in dir(enzyme) and "S" in dir(enzyme)
    assert dict(enzyme.values)["S"] == 10.0
    slow = enzyme.run(end=5, points=10)["P"][-1]
    enzyme.k1 = 0.01
    assert enzyme.run(end=5, points=10)["P"][-1] < slow
    with pytest.raises(zs.ZymoscopeError, match="takes a number >= 0"):
        enzyme.S = -2
    with pytest.raises(AttributeError, match="no value named 'nothing'"):
        enzyme.nothing = 1
    with pytest.raises(AttributeError):
        enzyme.nothing
    with pytest.raises(AttributeError, match="part of Model's interface"):
        enzyme.run = 1
    with pytest.raises(KeyError):
        enzyme.values["nothing"]
    with pytest.raises(TypeError):
        del enzyme.values["k1"]


def test_a_scan_keeps_the_callers_order_and_names_failing_points(enzyme):
    single = {v: enzyme.copy() for v in (5.0, 1.0, 2.0)}
    for v, m in single.items():
        m["S"] = v
    scan = enzyme.scan("S", [5, 1, 2], end=2, points=4)
    assert list(scan.scan_values) == [5.0, 1.0, 2.0] and scan.labels == ["S = 5", "S = 1", "S = 2"]
    for i, v in enumerate((5.0, 1.0, 2.0)):
        assert np.allclose(scan["P"][i], single[v].run(end=2, points=4)["P"], rtol=1e-12)

    refused = enzyme.scan("S", [5, -2, 2], end=2, points=4)
    assert not refused.completed and list(refused.failures) == [1]
    assert "takes a number >= 0" in refused.failures[1]
    assert np.isnan(refused["P"][1]).all()
    assert np.allclose(refused["P"][[0, 2]], scan["P"][[0, 2]])

    diverging = enzyme.scan("k1", [5, -2, 2], end=2, points=4)
    assert list(diverging.failures) == [1]
    assert np.isfinite(diverging["P"][[0, 2]]).all()

    many = enzyme.scan("k1", minimum=1, maximum=2, runs=30, end=1, points=2)
    assert len(many.scan_values) == 30 and many.scan_values[-1] == 2.0


@pytest.mark.parametrize("call, words", [
    (lambda m: m.scan("k1", [], end=2), "no values"),
    (lambda m: m.scan("k1", runs=0, end=2), "at least 2 runs"),
    (lambda m: m.run(end=1e-4), "end time must lie in"),
    (lambda m: m.run(atol=-1), "absolute tolerance"),
    (lambda m: m.run(atol=math.nan), "absolute tolerance"),
    (lambda m: m.run(rtol=math.nan), "tolerance must be numbers greater than 0"),
    (lambda m: m.run(compiled=True, compiler="/nonexistent/cc"), "could not be run compiled"),
    (lambda m: m.export_matlab("/tmp/never_written.m", end=math.nan), "end time must lie in"),
])
def test_substitutions_are_refused(enzyme, call, words):
    with pytest.raises(zs.ZymoscopeError, match=words):
        call(enzyme)


def test_an_estimate_with_no_trials_is_refused_and_applies_nothing(enzyme):
    enzyme["k1"] = "unknown"
    data = {"Time": [0.0, 1.0, 2.0], "P": [0.0, 0.5, 0.8]}
    with pytest.raises(zs.ZymoscopeError, match="trials must lie in"):
        enzyme.estimate(data, method="ga", trials=0, apply=True)
    assert enzyme["k1"] == "unknown"


def test_a_failed_run_raises_with_the_rows_it_computed(enzyme):
    with pytest.raises(zs.RunFailed, match="Stability check errors") as failure:
        enzyme.run(end=20, points=10, method="Euler", max_step=1e-6)
    partial = failure.value.result
    assert 0 < len(partial.time) < 11 and partial.time[-1] < 20
    stopped = enzyme.run(end=20, points=10, progress=lambda p: False)
    assert stopped.aborted and not stopped.completed


@pytest.mark.parametrize("name", ["time", "pi", "avogadro", "true", "exponentiale", "cell"])
def test_any_valid_species_name_works_in_a_model_written_in_code(name):
    model = zs.from_reactions([(f"{name} ->", f"k*{name}")], {name: 1.0}, {"k": 1.0})
    course = model.run(end=1, points=2)
    assert course[name][-1] == pytest.approx(math.exp(-1), rel=1e-5)


def test_reversible_reactions_and_bad_volumes_in_a_model_written_in_code():
    model = zs.from_reactions([("A <-> B", "kf*A - kr*B")], {"A": 1.0, "B": 0.0}, {"kf": 2.0, "kr": 1.0})
    end = model.run(end=20, points=2)
    assert end["A"][-1] == pytest.approx(1 / 3, rel=1e-5) and end["B"][-1] == pytest.approx(2 / 3, rel=1e-5)
    for volume in (0.0, -1.0, math.nan):
        with pytest.raises(zs.ZymoscopeError, match="volume must be a number greater than 0"):
            zs.from_reactions([("A ->", "k*A")], {"A": 1.0}, {"k": 1.0}, volume=volume)


def test_private_types_cannot_be_made_directly():
    for private in (zs._core.Model, zs._core._RunHandle):
        with pytest.raises(TypeError):
            private.__new__(private)

    class Derived(zs._core.Model):
        pass

    with pytest.raises(TypeError):
        Derived()


def test_progress_rises_once_from_0_to_100(enzyme, examples):
    def watched(call):
        seen = []
        call(lambda p: seen.append(p))
        assert seen and seen[-1] == 100 and seen[0] < 50
        assert all(a <= b for a, b in zip(seen, seen[1:])), seen
        return seen

    watched(lambda f: enzyme.run(end=20, points=10, progress=f))
    watched(lambda f: enzyme.scan("k1", list(np.linspace(1, 2, 400)), threads=2, progress=f))
    fit = zs.load(examples / "enzyme_fit.zsm")
    seen = watched(lambda f: fit.estimate(examples / "enzyme_fit.csv", method="ga", generations=100, trials=2,
                                          allowance=1e-6, seed=1, progress=f))
    assert max(seen) <= 100


@pytest.mark.parametrize("call, kind, builtin", [
    (lambda m: m["nothing"], zs.NotFoundError, KeyError),
    (lambda m: m.scan("nothing", [1, 2]), zs.NotFoundError, KeyError),
    (lambda m: m.__setitem__("S", -1), zs.RefusedValueError, ValueError),
    (lambda m: m.run(method="RK9"), zs.RefusedValueError, ValueError),
    (lambda m: zs.load("/no/such/scheme.zsm"), zs.MissingFileError, FileNotFoundError),
    (lambda m: zs.import_sbml("/no/such/model.xml"), zs.MissingFileError, FileNotFoundError),
])
def test_refusals_are_the_exceptions_python_users_catch(enzyme, call, kind, builtin):
    with pytest.raises(kind) as caught:
        call(enzyme)
    assert isinstance(caught.value, builtin) and isinstance(caught.value, zs.ZymoscopeError)


@pytest.mark.parametrize("call, words", [
    (lambda m: m.run(points=10.5), "points takes a whole number"),
    (lambda m: m.run(end="20"), "end takes a number, not str"),
    (lambda m: m.scan("k1", ["a", 2]), "a scan value takes a number"),
])
def test_arguments_of_the_wrong_type_are_named(enzyme, call, words):
    with pytest.raises(TypeError, match=words):
        call(enzyme)


def test_the_examples_are_found_from_any_folder_and_a_bare_guess_is_taken(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    assert zs.__version__.count(".") == 2
    assert "enzyme_mechanism.zsm" in zs.examples.names()
    with pytest.raises(FileNotFoundError, match="the examples are"):
        zs.examples.path("nothing.zsm")
    fit = zs.examples.load("enzyme_fit.zsm")
    estimate = fit.estimate(zs.examples.path("enzyme_fit.csv"), unknowns={"k1": 5.0, "k3": (1, 0.1, 100)}, seed=1)
    assert estimate.values["k1"] == pytest.approx(9.98, rel=1e-2)


def test_sbml_goes_in_and_out_as_a_string(enzyme):
    text = enzyme.to_sbml(level=3, version=2)
    assert text.lstrip().startswith("<?xml") and "<sbml" in text
    again = zs.load_sbml_string(text)
    ours = enzyme.run(end=5, points=10)
    theirs = again.run(end=5, points=10)
    assert np.allclose(ours["P"], theirs["P"], rtol=1e-6)
    with pytest.raises(zs.ZymoscopeError):
        zs.load_sbml_string("<sbml>not a model")
    with pytest.raises(TypeError):
        zs.load_sbml_string(b"<sbml/>")


def test_species_parameters_compartments_and_reactions_are_listed(examples):
    enzyme = zs.load(examples / "enzyme_mechanism.zsm")
    assert enzyme.species == {"E": 0.1, "ES": 0.0, "P": 0.0, "S": 10.0}
    assert enzyme.parameters == {"k1": 10.0, "k2": 1.0, "k3": 5.0}  # the 26 unused global slots left out
    assert enzyme.reactions == ["k1", "k2", "k3"] and enzyme.compartments == {}
    enzyme.GB = 3
    assert enzyme.parameters["GB"] == 3.0
    cell = zs.load(examples / "compartment.zsm")
    assert cell.compartments == {"cell": 2.0} and cell.parameters == {"conv:kf": 0.8, "conv:kr": 0.2}


def test_results_draw_themselves(enzyme):
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    course = enzyme.run(end=5, points=10)
    ax = course.plot()
    assert [line.get_label() for line in ax.get_lines()] == course.names
    assert np.array_equal(ax.get_lines()[2].get_ydata(), course["P"])
    scan = enzyme.scan("k1", [1, 2, 3], end=5, points=10)
    ax = scan.plot("P")
    assert [line.get_label() for line in ax.get_lines()] == scan.labels


def test_an_engine_built_for_another_python_is_named(tmp_path):
    (tmp_path / "_core.cpython-311-x86_64-linux-gnu.so").write_bytes(b"")
    reason = zs._engine_mismatch(str(tmp_path), (3, 12))
    assert reason is not None and "built for Python 3.11" in reason and "this is Python 3.12" in reason
    assert zs._engine_mismatch(str(tmp_path), (3, 11)) is None


def test_an_estimate_carries_its_correlations(examples, zymo):
    fit = zs.load(examples / "enzyme_fit.zsm").estimate(examples / "enzyme_fit.csv", method="lm", seed=1)
    c = fit.correlations
    assert c.shape == (2, 2) and np.allclose(np.diag(c), 1) and np.isclose(c[0, 1], c[1, 0], rtol=1e-12)
    cli = subprocess.run([zymo, "estimate", str(examples / "enzyme_fit.zsm"), "--data", str(examples / "enzyme_fit.csv"),
                          "--method", "lm", "--seed", "1"], capture_output=True, text=True, check=True).stdout
    assert f"k1, k3: {c[0, 1]:.3g}" in cli
    assert zs.load(examples / "enzyme_fit.zsm").estimate(examples / "enzyme_fit.csv", method="lm", seed=1,
                                                         statistics=False).correlations is None

"""The module's model: loading, values by name, the runs against the command
line's output, scans against single runs, estimation from files and arrays,
files written, and errors as exceptions."""
import csv
import subprocess
import threading
import time

import numpy as np
import pytest

import zymoscope as zs


def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], np.array([[float(x) if x else np.nan for x in row] for row in rows[1:]])


def test_a_run_equals_the_command_lines_csv_bit_for_bit(examples, zymo, tmp_path):
    for document, method in [("enzyme_mechanism.zsm", "Gear"), ("enzyme_mechanism.zsm", "CVODE"),
                             ("algebra_event_switch.zsm", None), ("signals.zsm", None)]:
        out = tmp_path / "cli.csv"
        args = [zymo, "run", str(examples / document), "--end", "7", "--points", "70", "--output", str(out)]
        if method:
            args += ["--method", method]
        subprocess.run(args, check=True, capture_output=True)
        header, table = read_csv(out)
        course = zs.load(examples / document).run(end=7, points=70, method=method)
        assert course.completed, course.status
        assert header[1:] == course.names
        assert np.array_equal(course.time, table[:, 0]), document
        assert np.array_equal(course.values, table[:, 1:]), (document, method)


def test_values_are_read_and_written_by_name(examples):
    model = zs.load(examples / "enzyme_mechanism.zsm")
    assert model["S"] == 10.0 and model["k1"] == 10.0 and "GA" in model
    before = model.run(end=5, points=10)["P"][-1]
    model["k1"] = 0.1
    assert model["k1"] == 0.1
    assert model.run(end=5, points=10)["P"][-1] < before
    other = model.copy()
    other["S"] = 1.0
    assert model["S"] == 10.0
    model["k3"] = "unknown"
    assert model["k3"] == "unknown"


@pytest.mark.parametrize("name, value, words", [
    ("nothing", 1.0, 'no value named "nothing"'),
    ("S", -1.0, "takes a number >= 0"),
    ("S", "abc", 'takes a number, not "abc"'),
    ("S", "unknown", "only a kinetic or global parameter"),
])
def test_values_the_property_sheet_refuses_raise(examples, name, value, words):
    model = zs.load(examples / "enzyme_mechanism.zsm")
    with pytest.raises(zs.ZymoscopeError, match=words):
        model[name] = value


def test_errors_carry_the_programs_message(examples, tmp_path):
    with pytest.raises(zs.ZymoscopeError, match="cannot open"):
        zs.load(tmp_path / "missing.zsm")
    model = zs.load(examples / "enzyme_fit.zsm")  # k1 and k3 are "unknown"
    with pytest.raises(zs.ZymoscopeError, match="unknown"):
        model.run()
    with pytest.raises(zs.ZymoscopeError, match="none of CVODE"):
        zs.load(examples / "enzyme_mechanism.zsm").run(method="Adams")
    bad = tmp_path / "bad.xml"
    bad.write_text("<sbml><model/>")
    with pytest.raises(zs.ZymoscopeError):
        zs.import_sbml(bad)
    with pytest.raises(KeyError, match="no variable"):
        zs.load(examples / "enzyme_mechanism.zsm").run(end=1, points=2)["Q"]


def test_a_scan_equals_runs_at_each_value(examples):
    model = zs.load(examples / "enzyme_mechanism.zsm")
    scan = model.scan("k1", [0.5, 2.0, 8.0], end=10, points=50, method="Gear")
    assert scan.completed and list(scan.scan_values) == [0.5, 2.0, 8.0]
    assert scan.labels == ["k1 = 0.5", "k1 = 2", "k1 = 8"]
    for k, value in enumerate(scan.scan_values):
        single = model.copy()
        single["k1"] = value
        course = single.run(end=10, points=50, method="Gear")
        np.testing.assert_allclose(scan.values[k], course.values, rtol=1e-12, atol=1e-15)
    ranged = model.scan("S", minimum=1, maximum=5, runs=5, end=1, points=4)
    assert list(ranged.scan_values) == [1, 2, 3, 4, 5]
    assert ranged["S"][:, 0].tolist() == [1, 2, 3, 4, 5]
    with pytest.raises(zs.ZymoscopeError, match="no scan target"):
        model.scan("nothing", [1])


def test_an_estimate_from_a_file_and_from_arrays_agree(examples):
    fit = zs.load(examples / "enzyme_fit.zsm")
    from_file = fit.estimate(examples / "enzyme_fit.csv", seed=1)
    header, table = read_csv(examples / "enzyme_fit.csv")
    columns = {name: table[:, i] for i, name in enumerate(header)}
    from_arrays = fit.estimate(columns, seed=1, unknowns={"k1": (1, None, None)})
    assert from_file.completed and from_arrays.completed
    assert from_file.values == from_arrays.values
    assert from_file.values["k1"] == pytest.approx(10, rel=0.01)
    assert from_file.values["k3"] == pytest.approx(5, rel=0.01)
    lower, upper = from_file.confidence["k1"]
    assert lower < from_file.values["k1"] < upper
    assert from_file.model_runs > 0
    assert fit["k1"] == "unknown"
    fit.estimate(examples / "enzyme_fit.csv", seed=1, apply=True)
    assert fit["k1"] == pytest.approx(from_file.values["k1"], rel=1e-12)
    with pytest.raises(zs.ZymoscopeError, match="no unknown value"):
        zs.load(examples / "enzyme_fit.zsm").estimate(columns, unknowns={"k2": (1, 0.1, 10)})


def test_a_genetic_search_that_stopped_early_says_so_and_gives_no_intervals(examples):
    fit = zs.load(examples / "enzyme_fit.zsm")
    early = fit.estimate(examples / "enzyme_fit.csv", method="ga", allowance=50, generations=100, seed=1)
    assert early.completed
    assert any(w.startswith("Stopped early: the allowance was reached") for w in early.warnings), early.warnings
    assert early.standard_errors == {} and early.confidence == {}


def test_a_model_built_in_code_follows_its_rate_law():
    model = zs.from_reactions([("A -> B", "k*A")], {"A": 1.0, "B": 0.0}, {"k": 0.5})
    course = model.run(end=4, points=8, method="CVODE", rtol=1e-10)
    np.testing.assert_allclose(course["A"], np.exp(-0.5 * course.time), rtol=1e-7)
    np.testing.assert_allclose(course["A"] + course["B"], 1.0, rtol=1e-9)
    with pytest.raises(zs.ZymoscopeError, match="no species"):
        zs.from_reactions([("A -> C", "k*A")], {"A": 1.0}, {"k": 1})
    with pytest.raises(zs.ZymoscopeError, match="cannot be read"):
        zs.from_reactions([("A -> ", "k*(A")], {"A": 1.0}, {"k": 1})


def test_files_written_read_back(examples, tmp_path):
    model = zs.load(examples / "enzyme_mechanism.zsm")
    model["k2"] = 3.0
    model.save(tmp_path / "copy.zsm")
    assert zs.load(tmp_path / "copy.zsm").values == model.values
    model.export_sbml(tmp_path / "copy.xml", level=3, version=2)
    imported = zs.import_sbml(tmp_path / "copy.xml")
    assert imported.sbml_information
    a, b = model.run(end=5, points=5, rtol=1e-10), imported.run(end=5, points=5, method="CVODE", rtol=1e-10)
    np.testing.assert_allclose(b["P"], a["P"], rtol=1e-6)
    model.export_matlab(tmp_path / "enzyme.m", end=5, points=10)
    assert (tmp_path / "enzyme.m").exists() and (tmp_path / "enzyme_ODE.m").exists()
    course = model.run(end=1, points=4)
    course.save_workbook(tmp_path / "course.xlsx")
    openpyxl = pytest.importorskip("openpyxl")
    sheet = openpyxl.load_workbook(tmp_path / "course.xlsx").active
    assert sheet.max_row >= 5
    with pytest.raises(zs.ZymoscopeError, match="workbook"):
        course.save_workbook(tmp_path / "course.txt")


def test_progress_is_reported_and_can_stop_the_work(examples):
    model = zs.load(examples / "enzyme_mechanism.zsm")
    seen = []
    done = model.run(end=50, points=50, method="Runge-Kutta", max_step=1e-4, progress=seen.append)
    assert done.completed and seen
    stopped = model.run(end=50, points=50, method="Runge-Kutta", max_step=1e-4, progress=lambda p: False)
    assert not stopped.completed and "aborted" in stopped.status
    assert len(stopped.time) < 51

    def failing(_):
        raise ValueError("from the callback")

    with pytest.raises(ValueError, match="from the callback"):
        model.run(end=50, points=50, method="Runge-Kutta", max_step=1e-4, progress=failing)


def test_ctrl_c_stops_a_long_run_with_keyboard_interrupt(examples):
    import _thread

    model = zs.load(examples / "enzyme_mechanism.zsm")
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        model.run(end=5000, points=1000, method="Euler", max_step=1e-5)
    assert time.monotonic() - started < 30
    timer.cancel()


def test_a_run_in_one_thread_does_not_block_another(examples):
    model = zs.load(examples / "enzyme_mechanism.zsm")
    ticks = []
    result = {}

    def long_run():
        result["course"] = model.run(end=20, points=20, method="Euler", max_step=1e-5)

    worker = threading.Thread(target=long_run)
    worker.start()
    while worker.is_alive():
        ticks.append(time.monotonic())
        time.sleep(0.01)
    worker.join()
    assert result["course"].completed
    assert len(ticks) > 5  # the main thread ran Python while the engine worked


def test_compiled_mode_equals_the_command_lines(examples, zymo, tmp_path):
    out = tmp_path / "cli.csv"
    subprocess.run([zymo, "run", str(examples / "enzyme_mechanism.zsm"), "--end", "10", "--points", "20",
                    "--method", "Gear", "--compiled", "--output", str(out)], check=True, capture_output=True)
    _, table = read_csv(out)
    model = zs.load(examples / "enzyme_mechanism.zsm")
    compiled = model.run(end=10, points=20, method="Gear", compiled=True)
    assert compiled.completed, compiled.status
    assert np.array_equal(compiled.values, table[:, 1:])
    interpreted = model.run(end=10, points=20, method="Gear")
    np.testing.assert_allclose(compiled.values, interpreted.values, rtol=1e-4, atol=1e-9)


def test_results_as_pandas_frames(examples):
    pd = pytest.importorskip("pandas")
    model = zs.load(examples / "enzyme_mechanism.zsm")
    frame = model.run(end=1, points=4).to_pandas()
    assert list(frame.columns) == ["E", "ES", "P", "S"] and frame.index.name == "Time"
    long = model.scan("k1", [1, 2], end=1, points=4).to_pandas()
    assert len(long) == 10 and list(long.columns[:2]) == ["value", "Time"]
    assert isinstance(long, pd.DataFrame)

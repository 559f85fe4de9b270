#!/usr/bin/env python3
"""The Python module's cost over the C++ core: 1,000 short runs of the enzyme
example through zymoscope and through the core's API in C++
(zymo_bench_core_runs), each the best of nine repetitions taken in turns (so
that both see the same load of the machine). Goal: at most 5 % more time
through Python.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead.py [build]
"""
import pathlib
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build"
sys.path.insert(0, str(BUILD / "python"))
import zymoscope as zs  # noqa: E402

DOCUMENT = ROOT / "data" / "examples" / "enzyme_mechanism.zsm"
RUNS, END, POINTS, REPEATS = 1000, 1.0, 20, 9


def core_seconds(method):
    out = subprocess.run([str(BUILD / "bin" / "zymo_bench_core_runs"), str(DOCUMENT), str(RUNS), str(END),
                          str(POINTS), method], check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1])


def python_seconds(model, method):
    checksum = 0.0
    started = time.perf_counter()
    for _ in range(RUNS):
        checksum += model.run(end=END, points=POINTS, method=method).values[POINTS, 0]
    return time.perf_counter() - started, checksum


print(f"{RUNS} runs of {DOCUMENT.name} to t = {END} at {POINTS} points, best of {REPEATS}")
print("| method | C++ core (s) | Python module (s) | overhead | goal (<= 5 %) |")
print("|---|---|---|---|---|")
for method in ["CVODE", "Gear"]:
    model = zs.load(DOCUMENT)
    core = py = float("inf")
    for _ in range(REPEATS):
        seconds, core_sum = core_seconds(method)
        core = min(core, seconds)
        seconds, py_sum = python_seconds(model, method)
        py = min(py, seconds)
    assert abs(core_sum - py_sum) <= 1e-9 * abs(core_sum), (core_sum, py_sum)  # the same runs
    overhead = py / core - 1
    print(f"| {method} | {core:.3f} | {py:.3f} | {overhead * 100:+.1f} % | {'met' if overhead <= 0.05 else 'not met'} |")

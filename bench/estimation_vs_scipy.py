#!/usr/bin/env python3
"""`zymo estimate --method lm` against scipy's least_squares on E + S <=> ES -> E + P.

For 1, 2 and 3 unknown rate constants (k1; k1, k3; k1, k2, k3) and 1 % and 5 %
relative noise, synthetic S and P data are made from the true values (k1 = 10,
k2 = 1, k3 = 5, E0 = 0.1, S0 = 10) by a tight Radau run. Both methods minimise
the same sum of squared relative residuals from the same start (every unknown
1, bounds 0.1 .. 100, searched by logarithm), and both estimates are scored by
the same Python function. The table gives the model runs of each (scipy's
counted at the residual function, its finite differences included; ours as
zymo prints them, the statistics' runs not counted) and the goals:
our sum of squares within 1 % of the best of the two, in at most 1.5x scipy's runs.

Usage: bench/estimation_vs_scipy.py [--zymo build/bin/zymo]
Needs numpy and scipy (Debian: python3-scipy) for the Python it runs under;
prints a line and exits 0 when they are missing.
"""
import argparse
import pathlib
import re
import subprocess
import sys
import tempfile

try:
    import numpy as np
    from scipy.integrate import solve_ivp
    from scipy.optimize import least_squares
except ImportError as missing:
    print(f"skipped: {missing.name} is not installed (Debian: python3-scipy)")
    sys.exit(0)

ROOT = pathlib.Path(__file__).resolve().parent.parent
TRUTH = {"k1": 10.0, "k2": 1.0, "k3": 5.0}
E0, S0 = 0.1, 10.0
TIMES = np.arange(1.0, 20.0 + 1e-9, 1.0)
CASES = [["k1"], ["k1", "k3"], ["k1", "k2", "k3"]]


def simulate(k, tight=False):
    """S and P at TIMES for the rate constants k (a dict): the data's run by
    Radau at 1e-10, the fits' by LSODA at the tolerance zymo uses (1e-8)."""
    def rhs(_, y):
        e, s, es, _p = y
        v1, v2, v3 = k["k1"] * e * s, k["k2"] * es, k["k3"] * es
        return [-v1 + v2 + v3, -v1 + v2, v1 - v2 - v3, v3]
    sol = solve_ivp(rhs, (0, TIMES[-1]), [E0, S0, 0, 0], method="Radau" if tight else "LSODA", t_eval=TIMES,
                    rtol=1e-10 if tight else 1e-8, atol=1e-13 if tight else 1e-12)
    return sol.y[1], sol.y[3]


def residuals(k, data, tight=False):
    s, p = simulate(k, tight)
    return np.concatenate([(s - data[0]) / data[0], (p - data[1]) / data[1]])


def document(unknowns, folder):
    """The example with the chosen rate constants written "unknown", the others true."""
    text = (ROOT / "data/examples/enzyme_fit.zsm").read_text()
    names = iter(["k1", "k2", "k3"])
    def value(match):
        name = next(names)
        return match.group(1) + ("unknown" if name in unknowns else repr(TRUTH[name])) + '"'
    text = re.sub(r'(Name="Rate Constant" Value=")[^"]*"', value, text)
    path = folder / f"enzyme_{'_'.join(unknowns)}.zsm"
    path.write_text(text)
    return path


def run_zymo(zymo, doc, csv, unknowns):
    args = [zymo, "estimate", str(doc), "--data", str(csv), "--method", "lm", "--integrator", "CVODE",
            "--convergence", "1e-8", "--points-out", "100", "--threads", "1"]
    for u in unknowns:
        args += ["--unknown", f"{u}=1:0.1:100"]
    done = subprocess.run(args, capture_output=True, text=True)
    values = {m.group(1): float(m.group(2)) for m in re.finditer(r"^(k\d) = (\S+)$", done.stdout, re.M)}
    runs = int(re.search(r"Model runs: (\d+)", done.stderr).group(1))
    return values, runs


def run_scipy(data, unknowns):
    calls = 0
    def f(z):
        nonlocal calls
        calls += 1
        k = dict(TRUTH)
        k.update({u: float(np.exp(v)) for u, v in zip(unknowns, z)})
        return residuals(k, data)
    n = len(unknowns)
    # The relative difference step of ours (1e-3 of the value: in logarithms 1e-3).
    fit = least_squares(f, np.zeros(n), bounds=(np.full(n, np.log(0.1)), np.full(n, np.log(100))), diff_step=1e-3)
    return {u: float(np.exp(v)) for u, v in zip(unknowns, fit.x)}, calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--zymo", default=str(ROOT / "build/bin/zymo"))
    args = parser.parse_args()
    rng = np.random.default_rng(7)
    s_true, p_true = simulate(TRUTH, tight=True)
    print("| unknowns | noise | scipy runs | lm runs | runs ratio | scipy SSQ | lm SSQ | lm / best | goals |")
    print("|---|---|---|---|---|---|---|---|---|")
    met = True
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        for noise in (0.01, 0.05):
            data = (s_true * (1 + noise * rng.standard_normal(TIMES.size)),
                    p_true * (1 + noise * rng.standard_normal(TIMES.size)))
            csv = folder / f"noise{noise}.csv"
            rows = ["Time,S,P", f"0,{S0!r},0"] + [f"{t!r},{s!r},{p!r}" for t, s, p in zip(TIMES, *data)]
            csv.write_text("\n".join(rows) + "\n")
            for unknowns in CASES:
                ours, our_runs = run_zymo(args.zymo, document(unknowns, folder), csv, unknowns)
                theirs, their_runs = run_scipy(data, unknowns)
                score = lambda v: float(np.sum(residuals({**TRUTH, **v}, data, tight=True) ** 2))
                ours_ssq, theirs_ssq = score(ours), score(theirs)
                best = min(ours_ssq, theirs_ssq)
                ok = ours_ssq <= 1.01 * best and our_runs <= 1.5 * their_runs
                met = met and ok
                print(f"| {', '.join(unknowns)} | {noise:.0%} | {their_runs} | {our_runs} | {our_runs / their_runs:.2f} "
                      f"| {theirs_ssq:.5g} | {ours_ssq:.5g} | {ours_ssq / best:.4f} | {'met' if ok else 'NOT met'} |")
    print("all goals met" if met else "some goals not met")


if __name__ == "__main__":
    main()

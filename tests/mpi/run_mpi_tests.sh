#!/usr/bin/env bash
# Runs zymo scan and zymo estimate under mpirun and compares them with the
# single-process runs byte for byte; a rank that dies ends the run with a
# non-zero exit and no result file.
# Usage: run_mpi_tests.sh ZYMO EXAMPLES_DIR MPIRUN
set -u
zymo=$1 examples=$2 mpirun=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
mpi() { "$mpirun" --allow-run-as-root --oversubscribe -n "$@"; }

# A scan: 2 and 3 ranks against one process (the points split unevenly over 3).
scan=(scan "$examples/enzyme_mechanism.zsm" --target k1 --range value --min 5 --max 15 --points 7 --end 10 --seed 3 --threads 1)
"$zymo" "${scan[@]}" --output "$work/scan1.csv" 2>/dev/null || fail "single-process scan"
for n in 2 3; do
  mpi "$n" "$zymo" "${scan[@]}" --output "$work/scan$n.csv" 2>"$work/scan$n.err" || { cat "$work/scan$n.err"; fail "scan on $n ranks"; }
  cmp -s "$work/scan1.csv" "$work/scan$n.csv" || fail "scan on $n ranks differs from one process"
done
mpi 2 "$zymo" "${scan[@]}" --output "$work/scan.xlsx" 2>/dev/null || fail "scan workbook on 2 ranks"

# The genetic algorithm, the hybrid and Levenberg-Marquardt (its residual batches) from three starts:
# the same estimate, printed result and time courses on 2 and 3 ranks as in one process.
estimate=(estimate "$examples/enzyme_fit.zsm" --data "$examples/enzyme_fit.csv" --unknown k1=1:0.1:100 --unknown k3=1:0.1:100
          --allowance 0.5 --generations 30 --seed 5 --integrator CVODE --threads 1 --starts 3)
for method in ga hybrid lm; do
  "$zymo" "${estimate[@]}" --method "$method" --output "$work/fit1-$method.csv" >"$work/fit1-$method.txt" 2>/dev/null
  for n in 2 3; do
    mpi "$n" "$zymo" "${estimate[@]}" --method "$method" --output "$work/fit$n-$method.csv" >"$work/fit$n-$method.txt" 2>"$work/fit$n.err"
    cmp -s "$work/fit1-$method.txt" "$work/fit$n-$method.txt" || { cat "$work/fit$n-$method.txt"; fail "$method on $n ranks prints another estimate"; }
    cmp -s "$work/fit1-$method.csv" "$work/fit$n-$method.csv" || fail "$method on $n ranks writes other time courses"
  done
done
grep -q "k1 = " "$work/fit1-ga.txt" || fail "the estimate was not printed"

# A rank killed in the middle of a long estimation: non-zero exit, no result file.
long=(estimate "$examples/enzyme_fit.zsm" --data "$examples/enzyme_fit.csv" --method ga --unknown k1=1:0.1:100
      --unknown k3=1:0.1:100 --allowance 1e-9 --generations 10000 --population 500 --seed 5 --threads 1)
mpi 2 "$zymo" "${long[@]}" --output "$work/dead.csv" >"$work/dead.out" 2>"$work/dead.err" &
launcher=$!
victim=""
for _ in $(seq 1 100); do
  sleep 0.1
  for pid in $(pgrep -f "enzyme_fit.csv --method ga" || true); do
    if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=1"; then victim=$pid; fi
  done
  [ -n "$victim" ] && break
done
if [ -z "$victim" ]; then
  fail "rank 1 of the long estimation was not found"
  kill "$launcher" 2>/dev/null
else
  sleep 0.5
  kill -9 "$victim"
fi
wait "$launcher"
status=$?
[ "$status" -ne 0 ] || fail "a dead rank ended with exit 0"
[ ! -e "$work/dead.csv" ] || fail "a dead rank left a result file"
grep -q "rank 1\|process rank 1\|exited on signal" "$work/dead.err" || { cat "$work/dead.err"; fail "no message names the dead rank"; }

echo "$failures failure(s)"
[ "$failures" -eq 0 ]

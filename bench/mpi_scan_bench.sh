#!/usr/bin/env bash
# A 200-point scan of a 100-reaction Michaelis-Menten network (CVODE, end time
# 20, 200 output points) on 1, 2 and 4 MPI ranks, one thread per rank, each
# timed as a whole command (the best of three); the outputs must be identical.
# Usage: bench/mpi_scan_bench.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/zymo_bench_network" "$work/network.zsm" 100 7
target=$("$build/bin/zymo" scan "$work/network.zsm" --list | awk '$1 == "kinetic" { print $2; exit }')
values=$(python3 -c 'print(",".join(str(0.5 + i * 0.01) for i in range(200)))')
scan=(scan "$work/network.zsm" --target "$target" --range specify --values "$values" --end 20 --points-out 200 --seed 1 --threads 1)
best() {  # the best wall time of three runs of the command, in seconds
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    best=$(python3 -c "t = $end - $start; b = '$best'; print(t if not b else min(t, float(b)))")
  done
  echo "$best"
}
one=$(best "$build/bin/zymo" "${scan[@]}" --output "$work/1.csv")
echo "1 process:  ${one} s"
for n in 2 4; do
  t=$(best mpirun --allow-run-as-root --oversubscribe -n "$n" "$build/bin/zymo" "${scan[@]}" --output "$work/$n.csv")
  cmp -s "$work/1.csv" "$work/$n.csv" || { echo "the scan on $n ranks differs"; exit 1; }
  echo "$n ranks:    ${t} s (speed-up $(python3 -c "print(round($one / $t, 2))"))"
done

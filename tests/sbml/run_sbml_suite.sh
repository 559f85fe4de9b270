#!/usr/bin/env bash
# Runs the SBML Test Suite sample through `zymo sbml-run` with the suite's own
# runner and fails when fewer cases pass than the floor.
#   run_sbml_suite.sh ZYMO SUITE_DIR FLOOR [CASE_LIST [REPORT_TSV]]
# Exit 77 (skipped) when the sample is not there. REPORT_TSV keeps the runner's
# report (case, level, status, message) for scripts/sbml_tags.py.
set -euo pipefail
zymo=$1 suite=$2 floor=$3 list=${4:-$2/cases.txt} keep=${5:-}
if [ ! -f "$suite/run_cases.py" ]; then
  echo "SBML Test Suite sample not found at $suite" >&2
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
report=$(python3 "$suite/run_cases.py" "$suite/cases" "$list" -j 2 --timeout 120 --quiet --out-dir "$out" \
  --report "$out/report.tsv" --cmd "$zymo sbml-run {sbml} --settings {settings} --output {out_csv}" || true)
if [ -n "$keep" ]; then cp "$out/report.tsv" "$keep"; fi
echo "$report"
passed=$(echo "$report" | sed -n 's/^\([0-9]*\) passed, .*/\1/p')
if [ -z "$passed" ] || [ "$passed" -lt "$floor" ]; then
  echo "SBML Test Suite: ${passed:-no} cases passed, the floor is $floor" >&2
  exit 1
fi
echo "SBML Test Suite: $passed cases passed (floor $floor)"

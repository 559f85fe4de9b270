#!/usr/bin/env python3
"""Writes the SBML Test Suite's pass counts by tag into docs/SBML.md.

Usage: scripts/sbml_tags.py REPORT.tsv SUITE_DIR [DOC]

REPORT.tsv is run_cases.py's --report (case, level, status, message); the tags
of each case come from the componentTags and testTags lines of its
cases/NNNNN/NNNNN-model.m. The table replaces what stands between the markers
<!-- sbml-tags:begin --> and <!-- sbml-tags:end --> in DOC (default
docs/SBML.md beside this script's folder); the rest of DOC is left as it is.
"""
import collections
import pathlib
import sys

BEGIN, END = "<!-- sbml-tags:begin -->", "<!-- sbml-tags:end -->"


def case_tags(suite, case):
    model = pathlib.Path(suite) / "cases" / case / f"{case}-model.m"
    tags = []
    try:
        for line in model.read_text(errors="replace").splitlines():
            key, _, value = line.partition(":")
            if key.strip() in ("componentTags", "testTags"):
                tags += [t.strip() for t in value.split(",") if t.strip()]
    except OSError:
        pass
    return tags


def table(report, suite):
    passed = collections.Counter()
    total = collections.Counter()
    cases = 0
    passes = 0
    for line in pathlib.Path(report).read_text().splitlines():
        fields = line.split("\t")
        if len(fields) < 3 or not fields[0].isdigit():
            continue
        case, status = fields[0], fields[2]
        if status == "SKIP":
            continue
        cases += 1
        ok = status == "PASS"
        passes += ok
        for tag in case_tags(suite, case):
            total[tag] += 1
            passed[tag] += ok
    rows = [f"{passes:,} of {cases:,} cases pass. By tag (a case counts under each of its tags), "
            "fewest passing first:", "", "| tag | pass | cases | share |", "|---|---|---|---|"]
    for tag in sorted(total, key=lambda t: (passed[t] / total[t], t)):
        rows.append(f"| {tag} | {passed[tag]} | {total[tag]} | {100 * passed[tag] / total[tag]:.0f} % |")
    return "\n".join(rows)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    report, suite = sys.argv[1], sys.argv[2]
    doc = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else pathlib.Path(__file__).resolve().parent.parent / "docs/SBML.md"
    text = doc.read_text()
    if BEGIN not in text or END not in text:
        print(f"{doc} has no {BEGIN} ... {END} section", file=sys.stderr)
        return 1
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    doc.write_text(head + BEGIN + "\n" + table(report, suite) + "\n" + END + tail)
    print(f"wrote the tag table into {doc}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

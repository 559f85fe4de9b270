#!/usr/bin/env python3
"""Prints why each skipped test was skipped, from ctest's JUnit report.

ctest lists skipped tests without their reason; the reason is in the test's own
output: the message of a GoogleTest GTEST_SKIP (the lines after "Skipped"), or
the last line a script printed before it exited with the skip code.
"""
import sys
import xml.etree.ElementTree as ET


def reason(output: str) -> str:
    lines = [line for line in output.splitlines() if line.strip()]
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            rest = []
            for follow in lines[i + 1:]:
                if follow.startswith("["):
                    break
                rest.append(follow.strip())
            if rest:
                return " ".join(rest)
    return lines[-1].strip() if lines else "(no reason printed)"


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: skipped_tests.py CTEST_JUNIT_XML", file=sys.stderr)
        return 2
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"skipped_tests: cannot read {sys.argv[1]}: {e}", file=sys.stderr)
        return 0
    skipped = [case for case in root.iter("testcase") if case.find("skipped") is not None]
    if skipped:
        print("Skipped tests and why:")
        for case in skipped:
            out = case.findtext("system-out") or ""
            print(f"  {case.get('name')}: {reason(out)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

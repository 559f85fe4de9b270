#!/usr/bin/env python3
"""Runs every `build/bin/zymo ...` command of the README's code blocks as written.

The commands run in a scratch folder that looks like the repository to them:
`data` links to the repository's data, `build/bin` to the built programs, and
`out` is empty. Each must exit 0. Continuation lines (ending in a backslash) are
joined and `# ...` comments dropped, as a shell would.
    readme_commands.py SOURCE_DIR BIN_DIR
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile


def readme_commands(readme_text):
    commands, in_block, pending = [], False, ""
    for line in readme_text.splitlines():
        if line.startswith("```"):
            in_block, pending = not in_block, ""
            continue
        if not in_block:
            continue
        if pending:
            line = pending + " " + line.strip()
            pending = ""
        elif not line.startswith("build/bin/zymo "):
            continue
        if line.rstrip().endswith("\\"):
            pending = line.rstrip()[:-1]
            continue
        commands.append(shlex.split(line, comments=True))
    return commands


def main():
    source, bin_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        commands = readme_commands(f.read())
    if not commands:
        print("no zymo commands found in README.md")
        return 1
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        os.symlink(os.path.join(source, "data"), os.path.join(work, "data"))
        os.makedirs(os.path.join(work, "build"))
        os.symlink(os.path.abspath(bin_dir), os.path.join(work, "build", "bin"))
        os.makedirs(os.path.join(work, "out"))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        for argv in commands:
            shown = " ".join(shlex.quote(a) for a in argv)
            try:
                r = subprocess.run(argv, cwd=work, env=env, capture_output=True, text=True, timeout=300)
            except subprocess.TimeoutExpired:
                print(f"TIMEOUT  {shown}")
                failed += 1
                continue
            if r.returncode != 0:
                failed += 1
                print(f"EXIT {r.returncode}  {shown}\n{r.stderr.strip()}")
            else:
                print(f"ok  {shown}")
    print(f"{len(commands) - failed} of {len(commands)} README commands ran")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

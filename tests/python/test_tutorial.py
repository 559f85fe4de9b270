"""docs/python.md runs as written: its python blocks, in order, in one
namespace, from a folder that holds the project's data/ (files it writes
land there)."""
import os
import re

from conftest import ROOT


def test_the_tutorial_runs_as_written(tmp_path, monkeypatch):
    text = (ROOT / "docs" / "python.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    assert len(blocks) >= 6
    os.symlink(ROOT / "data", tmp_path / "data")
    monkeypatch.chdir(tmp_path)
    namespace = {}
    for i, block in enumerate(blocks):
        exec(compile(block, f"docs/python.md block {i + 1}", "exec"), namespace)
    for written in ["enzyme.png", "scan.png", "enzyme_copy.zsm", "enzyme.xml", "enzyme.m", "enzyme_ODE.m", "enzyme.xlsx"]:
        assert (tmp_path / written).stat().st_size > 0, written
    assert namespace["fit_arrays"].completed

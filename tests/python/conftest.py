import os
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "data" / "examples"


@pytest.fixture
def examples() -> pathlib.Path:
    return EXAMPLES


@pytest.fixture
def zymo() -> str:
    """The zymo command of the same build (for comparisons with the CLI); run
    without ctest, the one in the project's build folder."""
    return os.environ.get("ZYMO_BIN") or str(ROOT / "build" / "bin" / "zymo")

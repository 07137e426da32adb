import os
import sys

import pytest

GENERATOR = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                         "generator")
if GENERATOR not in sys.path:
    sys.path.insert(0, GENERATOR)

TABLE = ["M_Common 2.6.0", "M_CoordinateFrame 5.2.0", "M_Device 11.4.0", "M_Camera 14.2.0"]


@pytest.fixture
def models(tmp_path):
    """Writes a model tree: models({"M_Common/10-a.model": text, ...}) -> its directory."""
    def make(files, table=TABLE):
        root = tmp_path / "model"
        root.mkdir(exist_ok=True)
        (root / "modules.list").write_text("# name version\n" + "\n".join(table) + "\n")
        for rel, text in files.items():
            path = root / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return root
    return make

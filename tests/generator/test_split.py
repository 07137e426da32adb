"""The wrapper split: a change in one module rewrites only the units of the
modules that use it, and the main unit."""
import os
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

from vantrelgen.cli import main as generate

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SWIG_DIR = os.path.join(ROOT, "swig")
SPLIT = os.path.join(SWIG_DIR, "split.py")
pytestmark = pytest.mark.skipif(shutil.which("swig") is None, reason="needs swig")

TABLE = ["M_Common 2.6.0", "M_Device 11.4.0", "M_CoordinateFrame 5.2.0", "M_Camera 14.2.0",
         "M_Alert 6.2.0"]
MODELS = {
    "M_Common/10-time.model": """
        module M_Common;
        struct TimeType { int64_t Seconds; int32_t Nanoseconds; };
        typedef std::vector<TimeType> TimeListType;
        """,
    "M_Device.model": """
        module M_Device;
        enum DeviceStateType { Off, On };
        struct DeviceType { DeviceStateType::Type State; M_Common::TimeType Since; };
        typedef std::vector<DeviceType> DeviceListType;
        interface IService { void SetState(DeviceStateType::Type State); };
        interface IClient { void ReportDevices(const DeviceListType& Devices); };
        """,
    # Uses M_Device: rebuilt with it.
    "M_CoordinateFrame.model": """
        module M_CoordinateFrame;
        struct FrameType { M_Device::DeviceType Device; double Angle; };
        interface IClient { void ReportFrame(const FrameType& Frame); };
        """,
    "M_Camera.model": """
        module M_Camera;
        struct ZoomType { double Level; M_Common::TimeListType Times; };
        typedef std::vector<ZoomType> ZoomListType;
        interface IService { void SetZoom(const ZoomType& Zoom); };
        interface IClient { void ReportZooms(const ZoomListType& Zooms); };
        """,
    "M_Alert.model": """
        module M_Alert;
        struct AlertType { std::string Text; };
        """,
}
# M_Alert is not listed: its code goes with the frame's.
UNITS = """\
# a comment
common: M_Common
device: M_Device
coordinates: M_CoordinateFrame
camera x2: M_Camera
"""
CAMERA = {"part_camera_0.cxx", "part_camera_1.cxx"}
CHANGED = [
    # (module file, edit, units whose text changes, units whose text may change
    # too); the main unit changes with every edit, no other unit may change.
    ("M_Camera.model", ("double Level;", "double Level; bool IsDigital;"), {"part_camera_0.cxx"}, CAMERA),
    # A new record: new types in the type table.
    ("M_Camera.model", ("typedef std::vector<ZoomType>", "struct FocusType { double Distance; };\n"
                        "typedef std::vector<ZoomType>"), CAMERA, CAMERA),
    ("M_Device.model", ("M_Common::TimeType Since;", "M_Common::TimeType Since; bool IsShared;"),
     {"part_device.cxx"}, {"part_coordinates.cxx"}),
    ("M_CoordinateFrame.model", ("double Angle;", "double Angle; double Elevation;"),
     {"part_coordinates.cxx"}, set()),
    ("M_Alert.model", ("std::string Text;", "std::string Text; int32_t Level;"), {"part_frame.cxx"}, set()),
    ("M_Common/10-time.model", ("int32_t Nanoseconds;", "int32_t Nanoseconds; bool IsLocal;"),
     {"part_common.cxx"}, {"part_device.cxx", "part_coordinates.cxx"} | CAMERA),
]


def wrapper_units(models, work):
    """Generates, runs SWIG over the frame and the models, splits: {unit: text}."""
    gen, out = work / "gen", work / "out"
    assert generate(["--models", str(models), "--out", str(gen)]) == 0
    out.mkdir(exist_ok=True)
    wrap = out / "vantrelpython_wrap.cxx"
    subprocess.run(["swig", "-python", "-c++", "-threads", "-DSWIGWORDSIZE64",
                    "-I" + SWIG_DIR, "-I" + str(gen / "swig"), "-I" + os.path.join(ROOT, "platform", "include"),
                    "-I" + str(gen / "include"), "-outdir", str(out), "-o", str(wrap),
                    os.path.join(SWIG_DIR, "swig_main.i")], check=True)
    subprocess.run([sys.executable, os.path.join(SWIG_DIR, "postprocess.py"), str(wrap)], check=True)
    subprocess.run([sys.executable, SPLIT, str(wrap), str(work / "wrap"), str(work / "units.list"),
                    str(gen / "swig" / "modules.deps")], check=True)
    return {p.name: p.read_text() for p in (work / "wrap").iterdir()}


@pytest.fixture(scope="module")
def split_in(tmp_path_factory):
    """split_in(files) -> {unit: text}, always in one directory, so that the
    paths SWIG writes into the wrapper stay the same."""
    work = tmp_path_factory.mktemp("split")
    return lambda files: wrapper_units(write_models(work, files), work)


@pytest.fixture(scope="module")
def before(split_in):
    return split_in(MODELS)


def write_models(work, files):
    root = work / "model"
    root.mkdir(exist_ok=True)
    (root / "modules.list").write_text("# name version\n" + "\n".join(TABLE) + "\n")
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text).lstrip())
    (work / "units.list").write_text(UNITS)
    return root


def test_units_listed_are_written(before, tmp_path):
    (tmp_path / "units.list").write_text(UNITS)
    listed = subprocess.run([sys.executable, SPLIT, "--list-units", str(tmp_path / "units.list")],
                            text=True, capture_output=True)
    expected = ["part_frame.cxx", "part_common.cxx", "part_device.cxx", "part_coordinates.cxx",
                "part_camera_0.cxx", "part_camera_1.cxx", "main.cxx"]
    assert listed.returncode == 0, listed.stderr
    assert listed.stdout.split() == expected
    assert sorted(before) == sorted(expected)


def test_type_table_only_in_main(before):
    size = re.search(r"^swig_type_info \*swig_types\[(\d+)\];$", before["main.cxx"], re.M)
    assert size and f"swig_module_info swig_module = {{swig_types, {int(size[1]) - 1}, 0," in before["main.cxx"]
    for name, text in before.items():
        if name != "main.cxx":
            assert "swig_types[" not in text.replace("swig_types[]", ""), name
            assert "extern swig_type_info *&vantrel_SWIGTYPE_p_" in text, name


def test_unit_holds_only_its_modules(before):
    """A unit's prelude carries only its modules' header code and that of the modules they use."""
    assert '#include "vantrel/M_Camera.h"' in before["part_camera_0.cxx"]
    assert '#include "vantrel/M_Device.h"' not in before["part_camera_0.cxx"]
    assert '#include "vantrel/M_Device.h"' in before["part_coordinates.cxx"]
    assert '#include "vantrel/types/M_Alert.h"' in before["part_frame.cxx"]
    assert "_wrap_M_Alert_AlertType_Text_set" in before["part_frame.cxx"]
    assert '#include "vantrel/all.h"' in before["main.cxx"]
    assert "Swig_var_M_Camera_Version_get(void) {" in before["main.cxx"]


@pytest.mark.parametrize("path, edit, changes, may_change", CHANGED,
                         ids=[f"{c[0]}-{i}" for i, c in enumerate(CHANGED)])
def test_change_rewrites_only_the_users(before, split_in, path, edit, changes, may_change):
    files = dict(MODELS)
    old, new = edit
    assert old in files[path]
    files[path] = files[path].replace(old, new, 1)
    after = split_in(files)
    assert sorted(after) == sorted(before)
    changed = {name for name in before if before[name] != after[name]}
    assert changes | {"main.cxx"} <= changed <= changes | may_change | {"main.cxx"}

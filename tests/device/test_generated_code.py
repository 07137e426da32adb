"""The generator's interface and endpoint code for a module whose interfaces
derive from another module's: it compiles, and the inherited operations come
first in the wire numbering."""
import os
import re
import shutil
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "generator"))

from vantrelgen.errors import ModelError  # noqa: E402
from vantrelgen.emit import render_outputs  # noqa: E402
from vantrelgen.loader import load_models  # noqa: E402

MODELS = {
    "modules.list": "M_Common 2.6.0\nM_Device 11.4.0\nM_Camera 14.2.0\n",
    "M_Common.model": "module M_Common;\nstruct PropertyType { std::string Name; int32_t Value; };\n",
    "M_Device.model": """module M_Device;
interface IService {
    void CmdEnableDevice(bool IsEnabled);
    void CmdSetValue(const std::string& Id, const M_Common::PropertyType& Value);
};
interface IClient { void ReportValue(const std::string& KeyId, const M_Common::PropertyType& Value); };
""",
    "M_Camera.model": """module M_Camera;
enum ZoomKind { Wide, Tele };
interface IService : M_Device::IService { void CmdZoom(double Level, ZoomKind::Type Kind); };
interface IClient : M_Device::IClient { void ReportZoom(double Level); };
option handler_errors = passthrough;
""",
}


def write(root, files):
    root.mkdir(exist_ok=True)
    for name, text in files.items():
        (root / name).write_text(text)
    return str(root)


def test_derived_interfaces_number_inherited_operations_first(tmp_path):
    out = render_outputs(load_models(write(tmp_path / "model", MODELS)))
    camera = out["src/M_Camera.cpp"]
    tables = re.findall(r"names\[\] = \{\n(.*?)\};", camera, re.S)
    assert [re.findall(r'"(\w+)"', t) for t in tables] == [
        ["CmdEnableDevice", "CmdSetValue", "CmdZoom"], ["ReportValue", "ReportZoom"]]
    # The sender of the derived interface sends the inherited operations too.
    assert "void CmdEnableDevice(bool IsEnabled) override" in camera
    header = out["include/vantrel/M_Camera.h"]
    assert "class IService : public M_Device::IService {" in header
    assert "static Service* _internalSwigCreateMonitor(int domain, IService& callbacks);" in header

    # The handler error setting holds for the module's own interface
    # declarations only, and the standard one is back after them.
    swig = out["swig/M_Camera.interfaces.i"]
    director = swig.index("%vantrel_director_exception")
    assert director < swig.index("class IService : public M_Device::IService") < \
        swig.index("%vantrel_standard_exception") < swig.index("class Service {")
    assert "%vantrel_director_exception" not in out["swig/M_Device.interfaces.i"]


@pytest.mark.skipif(not shutil.which("c++"), reason="no C++ compiler")
def test_generated_sources_compile(tmp_path):
    out = render_outputs(load_models(write(tmp_path / "model", MODELS)))
    gen = tmp_path / "gen"
    for rel, text in out.items():
        path = gen / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    includes = [gen / "include"] + [os.path.join(ROOT, p) for p in
                                    ("platform/include", "platform/runtime/include", "platform/vantrel/include")]
    for module in ("M_Device", "M_Camera"):
        proc = subprocess.run(["c++", "-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Werror"]
                              + [f"-I{p}" for p in includes] + [str(gen / "src" / f"{module}.cpp")],
                              capture_output=True, text=True, timeout=120)
        assert proc.returncode == 0, proc.stderr


@pytest.mark.parametrize("camera, line, message", [
    ("module M_Camera;\ninterface IService : M_Device::IService {\n    void CmdEnableDevice(bool On);\n};\n",
     3, "operation 'CmdEnableDevice' of interface 'IService' is already declared by a base"),
    ("module M_Camera;\ninterface IBase { void CmdEnableDevice(bool On); };\n"
     "interface IService : M_Device::IService, IBase { };\n",
     3, "operation 'CmdEnableDevice' is inherited twice by interface 'IService'"),
    ("module M_Camera;\ninterface IService : M_Device::IService, M_Device::IService { };\n",
     2, "base 'M_Device::IService' is listed twice"),
])
def test_inheritance_errors(tmp_path, camera, line, message):
    root = write(tmp_path / "model", dict(MODELS, **{"M_Camera.model": camera}))
    with pytest.raises(ModelError) as info:
        load_models(root)
    assert (info.value.line, info.value.message.split(" (at")[0]) == (line, message)

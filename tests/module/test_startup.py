"""Module constants, the shared type registry and the version variables."""
import subprocess
import sys

import pytest

VERSIONS = {
    "M_Common": "2.6.0", "M_Device": "11.4.0", "M_Camera": "14.2.0",
    "M_Mount": "14.2.0", "M_VideoTrackerCommon": "9.3.0", "M_CoordinateFrame": "5.2.0",
}


def test_constants(raw):
    assert raw.VANTREL_VERSION == "9.10.0"
    assert (raw.VANTREL_VERSION_MAJOR, raw.VANTREL_VERSION_MINOR, raw.VANTREL_VERSION_PATCH) == (9, 10, 0)
    assert raw.SHARED_PTR_DISOWN == 0
    consts = [k for k, v in vars(raw).items() if not callable(v) and not k.startswith("__")]
    assert consts == ["SHARED_PTR_DISOWN", "VANTREL_VERSION", "VANTREL_VERSION_MAJOR",
                      "VANTREL_VERSION_MINOR", "VANTREL_VERSION_PATCH", "cvar"]


def test_type_registry_capsule(raw):
    assert hasattr(sys.modules["swig_runtime_data4"], "type_pointer_capsule")


@pytest.mark.parametrize("module,version", sorted(VERSIONS.items()))
def test_version_variables(raw, module, version):
    first = getattr(raw.cvar, module + "_Version")
    second = getattr(raw.cvar, module + "_Version")
    assert first == second == version
    assert first is not second


def test_version_variables_are_read_only(raw):
    for action in (lambda: setattr(raw.cvar, "M_Device_Version", "1"),
                   lambda: setattr(raw.cvar, "M_Device_Version", None),
                   lambda: delattr(raw.cvar, "M_Device_Version")):
        with pytest.raises(AttributeError, match=r"^Variable M_Device_Version is read-only\.$"):
            action()
    assert raw.cvar.M_Device_Version == "11.4.0"


@pytest.mark.parametrize("name", ["M_Device_version", "__class__", "nothing"])
def test_unknown_variables(raw, name):
    with pytest.raises(AttributeError, match=r"^Unknown C global variable '%s'$" % name):
        getattr(raw.cvar, name)


def test_cvar_text(raw):
    assert repr(raw.cvar) == "<Swig global variables>"
    names = str(raw.cvar)[1:-1].split(", ")
    assert len(names) == 54
    assert names[:2] == ["M_VideoTrackerCommon_Version", "M_CameraManager_Version"]
    assert names[-2:] == ["M_CoordinateFrame_Version", "M_Common_Version"]
    assert str(raw.cvar).startswith("(") and str(raw.cvar).endswith(")")


REGISTRATION = """
import _vantrelpython as m
class P:
    pass
m.Base_swigregister((P,))
try:
    m.Base_swigregister(())
except TypeError as e:
    print(e)
p = P()
first = m.new_Base()
m.Base_swiginit(p, first)
second = m.new_Base()
m.Base_swiginit(p, second)
print(p.this is first)
try:
    m.Base_swiginit(p, 5)
except TypeError as e:
    print(e)
q = P()
m.Base_swiginit(q, 5)
print(q.this)
"""


def test_registration_pair():
    # In a process of its own: registering a stand-in class replaces Base's.
    out = subprocess.run([sys.executable, "-c", REGISTRATION], capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines()[:4] == [
        "swigregister expected 1 arguments, got 0", "True",
        "Attempt to append a non SwigPyObject", "5"]


def test_unregistered_class_gives_bare_pointer_object():
    code = ("import _vantrelpython as m; o = m.new_quarnix_actors_CallbackInfo(); "
            "print(type(m.quarnix_actors_CallbackInfo_current()).__name__)")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    # Without a registered class the runtime knows no destructor, and says so.
    leak = "swig/python detected a memory leak of type 'quarnix::actors::CallbackInfo *', no destructor found."
    lines = out.stdout.splitlines()
    assert lines.count("SwigPyObject") == 1
    assert set(lines) - {"SwigPyObject"} == {leak}


# The module's state is the process's: a second interpreter may not import it,
# before or after the main one did, and the main one's objects stay its own.
SUBINTERPRETER = """
import _interpreters, sys
first = sys.argv[1] == "after"
if first:
    import vantrelpython as vp
sub = _interpreters.create("legacy")
for name in ("_vantrelpython", "vantrelpython", "_vantrelpython"):
    failed = _interpreters.exec(sub, "import " + name)
    print(failed and failed.type.__name__, failed and failed.msg)
_interpreters.destroy(sub)
import vantrelpython as vp
print(type(vp.quarnix_actors_CallbackInfo.current()) is vp.quarnix_actors_CallbackInfo,
      type(vp.M_Device_DeviceStatusType().clone()) is vp.M_Device_DeviceStatusType)
"""


@pytest.mark.parametrize("when", ["before", "after"])
def test_a_subinterpreter_may_not_import_the_module(when):
    out = subprocess.run([sys.executable, "-c", SUBINTERPRETER, when], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    refused = ("ImportError _vantrelpython cannot be imported in a subinterpreter: it holds state of the whole "
               "process (its type table, its endpoints' threads); import it in the main interpreter only")
    assert out.stdout.splitlines() == [refused] * 3 + ["True True"]

"""The /// doc blocks of the model: what the validator refuses, and what the
pages and the index make of them."""
import os
import re

import pytest

from vantrelgen.errors import ModelError
from vantrelgen.loader import load_models
from vantrelgen.reference import render_reference

COMMON = """\
module M_Common;
/// @unit degrees
typedef double AngleDegreesType;
typedef std::vector<AngleDegreesType> AngleDegreesOptionalType;
/// @unit seconds
typedef std::vector<double> TimeSecondsListType;
struct TimeType { int64_t Seconds; };
"""

DEVICE = """\
module M_Device;
struct SettingsType {
    bool IsCmdGoSupported;
    bool IsOn;
};
struct StatusType { M_Common::AngleDegreesType Elevation; bool IsOn; };
interface IService {
%s
    void CmdGo(M_Common::AngleDegreesType Where);
};
interface IClient { void ReportStatus(const StatusType& Status); };
"""


def device(block):
    return {"M_Common.model": COMMON, "M_Device.model": DEVICE % block}


# (files, file of the error, line, message)
ERRORS = [
    (device("    /// @supported IsMissing"), "M_Device.model", 8,
     "'@supported IsMissing' of operation 'CmdGo' names no field of any record of M_Device"),
    (device("    /// @reported Elevation, StatusType.Azimuth"), "M_Device.model", 8,
     "'@reported StatusType.Azimuth' of operation 'CmdGo' names no field of record 'StatusType'"),
    (device("    /// @reported IsOn"), "M_Device.model", 8,
     "'@reported IsOn' of operation 'CmdGo' is a field of SettingsType, StatusType: write Record.Field"),
    (device("    /// @reported NoSuch.IsOn"), "M_Device.model", 8,
     "'@reported NoSuch.IsOn' of operation 'CmdGo': M_Device has no record 'NoSuch'"),
    (device("    /// @reported M_Camera::X.Y"), "M_Device.model", 8,
     "'@reported' of operation 'CmdGo' names module 'M_Camera', which has no model"),
    (device("    /// @reported M_Common::Seconds"), "M_Device.model", 8,
     "'@reported' of operation 'CmdGo' names no field: write Field, Record.Field or M_Other::Record.Field"),
    (device("    /// @supported IsCmdGoSupported"), "M_Device.model", 8,
     "'@supported IsCmdGoSupported' of operation 'CmdGo' repeats what its name gives"),
    (device("    /// @supported SettingsType.IsOn\n    /// @supported SettingsType.IsOn"), "M_Device.model", 9,
     "'@supported SettingsType.IsOn' given twice for operation 'CmdGo'"),
    ({"M_Common.model": COMMON + "/// @unit degrees\n/// @unit radians\ntypedef double A;\n"}, "M_Common.model", 9,
     "tag '@unit' given twice for typedef 'A' (first at line 8)"),
    (device("    /// @param Here the azimuth"), "M_Device.model", 8,
     "'@param Here': operation 'CmdGo' has no parameter 'Here'"),
    (device("    /// @param Where"), "M_Device.model", 8, "'@param Where' of operation 'CmdGo' gives no meaning"),
    (device("    /// @unit degrees"), "M_Device.model", 8,
     "tag '@unit' belongs before a typedef, not operation 'CmdGo'"),
    (device("    /// @units degrees"), "M_Device.model", 8, "unknown tag '@units'"),
    (device("    /// @reported"), "M_Device.model", 8, "tag '@reported' of operation 'CmdGo' is empty"),
    (device("    /// Moves it.\n\n"), "M_Device.model", 8,
     "a doc block stands right above a module line, struct, field, enum, typedef, interface or operation"),
    (device("    /// Moves it.\n    // (and more)"), "M_Device.model", 8,
     "a doc block stands right above a module line"),
    ({"M_Common.model": COMMON + "/// @unit seconds\ntypedef TimeType T;\n"}, "M_Common.model", 8,
     "'@unit' on typedef 'T', which is no number"),
    ({"M_Common.model": COMMON + "/// @unit degrees\ntypedef std::vector<bool> D;\n"}, "M_Common.model", 8,
     "'@unit' on typedef 'D', which is no number"),
    ({"M_Common.model": COMMON + "/// @unit radians\ntypedef AngleDegreesType A;\n"}, "M_Common.model", 8,
     "'@unit' on typedef 'A', which is in degrees already (through 'AngleDegreesType')"),
    ({"M_Common.model": COMMON + "/// @unit text\ntypedef std::string S;\n"}, "M_Common.model", 8,
     "'@unit' on typedef 'S', which is no number"),
    ({"M_Common.model": COMMON + "/// @unit s\nstruct R { int32_t x; };\n"}, "M_Common.model", 8,
     "tag '@unit' belongs before a typedef, not struct 'R'"),
    ({"M_Common.model": COMMON + "/// @value Off stopped\n/// @value On runs\nenum E { On };\n"},
     "M_Common.model", 8, "'@value Off': enumeration 'E' has no value 'Off'"),
    ({"M_Common.model": COMMON + "/// @value On runs\n/// @value On runs\nenum E { On };\n"},
     "M_Common.model", 9, "'@value On' given twice for enumeration 'E'"),
    ({"M_Common.model": COMMON + "enum E {\n  /// runs\n  On };\n"}, "M_Common.model", 9,
     "a doc block stands above an enumeration value: give its meaning as '@value <Name> <meaning>'"),
    ({"M_Common.model": COMMON + "struct R { int32_t x; /// the x\n};\n"}, "M_Common.model", 8,
     "a /// line stands on a line of its own"),
    ({"M_Common.model": COMMON + "/// what\noption null_self = refuse;\n"}, "M_Common.model", 8,
     "a doc block stands right above a module line"),
    ({"M_Common/10-a.model": "/// Shared.\nmodule M_Common;\n",
      "M_Common/20-b.model": "// b\n/// Shared again.\nmodule M_Common;\n"}, "M_Common/20-b.model", 2,
     "module M_Common has a purpose already (at "),
]


@pytest.mark.parametrize("files,where,line,message", ERRORS, ids=[e[3][:40] for e in ERRORS])
def test_doc_block_errors_name_file_and_line(models, files, where, line, message):
    root = models(files, table=["M_Common 2.6.0", "M_Device 1.0.0", "M_Camera 1.0.0"])
    with pytest.raises(ModelError) as info:
        load_models(str(root))
    err = info.value
    assert (os.path.relpath(err.file, root), err.line) == (where, line), err
    assert err.message.startswith(message), err.message


def _pages(models, files):
    return render_reference(load_models(str(models(files, table=["M_Common 2.6.0", "M_Device 1.0.0"]))))


def _row(page, first_cell):
    line = next(l for l in page.splitlines() if l.startswith(f"| {first_cell} |"))
    return [c.strip() for c in line.strip()[1:-1].split(" | ")]


def test_meanings_on_the_pages(models):
    """Purposes, units through typedefs and sequences, the pairing by name and
    the written exceptions, on the items they belong to."""
    pages = _pages(models, {
        "M_Common.model": "// the leading comment\n/// Shared types.\n" + COMMON
                          + "/// A switch.\n/// @value Off stopped\nenum E { On, Off };\n",
        "M_Device.model": DEVICE % "    /// Moves it.\n    /// @param Where the azimuth to reach\n"
                                   "    /// @reported StatusType.Elevation\n    /// @supported SettingsType.IsOn",
    })
    common, dev = pages["M_Common.md"], pages["M_Device.md"]
    assert "\n# M_Common\n\nShared types.\n\n" in common and "the leading comment" not in common
    assert _row(common, "`AngleDegreesOptionalType`")[3] == "degrees"
    assert _row(common, "`TimeSecondsListType`")[3] == "seconds"
    assert _row(common, "0") == ["0", "`On`", ""] and _row(common, "1") == ["1", "`Off`", "stopped"]
    assert "What it is: A switch." in common
    service = dev.split("### M_Device_IService")[1]
    go = _row(service, "1")
    assert go[2] == "`Where`: float, in degrees — the azimuth to reach"
    assert go[4:] == ["Moves it.", "`IsCmdGoSupported` of [`M_Device_SettingsType`](#m_device_settingstype)<br>"
                                   "`IsOn` of [`M_Device_SettingsType`](#m_device_settingstype)",
                      "`Elevation` of [`M_Device_StatusType`](#m_device_statustype)"]
    report = _row(dev.split("### M_Device_IClient")[1], "1")
    assert report[1] == "`ReportStatus`" and len(report) == 4   # no meanings: no such columns
    settings = dev.split("### M_Device_SettingsType")[1].split("###")[0]
    assert "| 1 | `IsCmdGoSupported` | `bool` | bool |  | Says whether a service takes `CmdGo`. |" in settings
    status = dev.split("### M_Device_StatusType")[1].split("###")[0]
    assert "| 1 | `Elevation` |" in status and "| degrees | Its name matches `CmdGo`. |" in status
    # the index: the module purpose is its line
    assert "| [M_Common](M_Common.md) | 2.6.0 | none | 0 | " in pages["README.md"]
    assert re.search(r"\| \d+ \| \d+ \| \d+ \| Shared types\. \|", pages["README.md"])


def test_index_figures_follow_the_model(models):
    """Endpoints, operations and coverage on the index are counted from the
    model: adding meanings or operations changes them."""
    def index_row(files, mod):
        return _row(_pages(models, files)["README.md"], f"[{mod}]({mod}.md)")

    bare = device("")
    # M_Device: module, 2 records, 4 fields, 2 interfaces, 2 operations = 11
    # items; the flag IsCmdGoSupported and CmdGo (paired by its name) have a
    # purpose; CmdGo and Elevation (a parameter and a field in degrees) a unit,
    # which is no purpose.
    assert index_row(bare, "M_Device")[2:7] == ["`M_Device_Service`, `M_Device_Client`", "2", "11", "2", "2"]
    # M_Common: module, 3 typedefs (with units, no purpose), a record, its field = 6.
    assert index_row(bare, "M_Common")[2:7] == ["none", "0", "6", "0", "3"]
    more = device("    /// Moves it.\n    void CmdStop();")
    more["M_Device.model"] = "/// A device.\n" + more["M_Device.model"]
    assert index_row(more, "M_Device")[2:7] == ["`M_Device_Service`, `M_Device_Client`", "3", "12", "4", "2"]
    text = _pages(models, more)["README.md"]
    assert "1 of the 2 modules have endpoints" in text
    assert "In all 18 items, 4 with a purpose, 5 in a unit." in " ".join(text.split())


MODES = """\
module M_Device;
enum ModeCommand { Off, Select, On };
struct ModeSupportedType { bool IsOffSupported; bool IsOnSupported; };
struct SettingsType { ModeSupportedType SupportedModes; bool IsCmdAimCartSupported; };
struct PointType { double X; double Y; double Z; };
interface IService {
    /// @supported SupportedModes
    %s
    void CmdMode(ModeCommand::Type Mode);
    /// @supported_for Where X IsCmdAimCartSupported
    void CmdAim(const PointType& Where);
};
"""
FLAGS = "/// @supported_for Mode Off IsOffSupported\n    /// @supported_for Mode On IsOnSupported"


def test_value_flags_on_the_pages(models):
    """A flag per value of an enumeration parameter (or per field of a record
    parameter): the operation names each with its value and the values that
    no flag answers for, each flag its operation and value, the record of
    flags what its flags say."""
    dev = _pages(models, {"M_Common.model": COMMON, "M_Device.model": MODES % FLAGS})["M_Device.md"]
    service = dev.split("### M_Device_IService")[1]
    assert _row(service, "1")[-1].split("<br>") == [
        "`SupportedModes` of [`M_Device_SettingsType`](#m_device_settingstype)",
        "`Mode` `Off`: `IsOffSupported` of [`M_Device_ModeSupportedType`](#m_device_modesupportedtype)",
        "`Mode` `On`: `IsOnSupported` of [`M_Device_ModeSupportedType`](#m_device_modesupportedtype)",
        "`Mode` `Select`: no flag"]
    assert _row(service, "2")[-1] == \
        "`Where` `X`: `IsCmdAimCartSupported` of [`M_Device_SettingsType`](#m_device_settingstype)"
    assert _row(dev, "1 | `IsOffSupported`")[-1] == "Says whether a service takes `CmdMode` with `Off` as `Mode`."
    assert _row(dev, "1 | `SupportedModes`")[-1] == \
        "Its flags say which `Mode` values a service takes with `CmdMode` (no flag answers for `Select`)."
    assert _row(dev, "2 | `IsCmdAimCartSupported`")[-1] == \
        "Says whether a service takes `CmdAim` with a `Where` given as `X`."


@pytest.mark.parametrize("line,message", [
    ("/// @supported_for Mode Off", "'@supported_for Mode Off' of operation 'CmdMode': write '@supported_for <Parameter>"),
    ("/// @supported_for Kind Off IsOffSupported", "'@supported_for Kind': operation 'CmdMode' has no parameter"),
    ("/// @supported_for Mode Up IsOffSupported", "'@supported_for Mode Up': enumeration 'ModeCommand' has no value"),
    ("/// @supported_for Mode Off SupportedModes", "'@supported_for Mode Off SupportedModes' of operation 'CmdMode': "
                                                   "'SupportedModes' is no bool"),
    ("/// @supported_for Mode Off IsOffSupported\n    /// @supported_for Mode Off IsOnSupported",
     "'@supported_for Mode Off' given twice for operation 'CmdMode'"),
], ids=["words", "parameter", "value", "bool", "twice"])
def test_value_flag_errors(models, line, message):
    root = models({"M_Common.model": COMMON, "M_Device.model": MODES % line},
                  table=["M_Common 2.6.0", "M_Device 1.0.0"])
    with pytest.raises(ModelError) as info:
        load_models(str(root))
    assert info.value.message.startswith(message), info.value.message

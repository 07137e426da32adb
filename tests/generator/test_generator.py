"""The generator: model errors with their file and line, and the shape of its outputs."""
import os
import re
import subprocess
import sys
import json
import textwrap

import pytest

from vantrelgen.cli import main
from vantrelgen.errors import ModelError
from vantrelgen.loader import load_models
from vantrelgen.emit import frame_traits, render_outputs

GENERATOR = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "generator")
COMMON = "module M_Common;\nstruct TimeType { int64_t Seconds; int32_t Nanoseconds; };\n"


def src(text):
    return textwrap.dedent(text).lstrip()


# (files, file of the error, line, message)
ERRORS = [
    ({"M_Common/10-a.model": "module M_Common;\nstruct A {\n    Foo x;\n};\n"},
     "M_Common/10-a.model", 3, "unknown type 'Foo'"),
    ({"M_Common/10-a.model": "module M_Common;\nstruct A { B b; };\nstruct B { int32_t y; };\n"},
     "M_Common/10-a.model", 2, "'B' is used before its declaration at "),
    ({"M_Common/10-a.model": "module M_Common;\nstruct A { int32_t x; };\n",
      "M_Common/20-b.model": "module M_Common;\n\nenum A { X };\n"},
     "M_Common/20-b.model", 3, "duplicate name 'A' (first declared at "),
    ({"M_Common/10-a.model": "module M_Common;\nstruct A {\n  int32_t x;\n  double x;\n};\n"},
     "M_Common/10-a.model", 4, "duplicate field 'x' in record 'A' (first at line 3)"),
    ({"M_Common/10-a.model": "module M_Common;\nenum E { On, Off, On };\n"},
     "M_Common/10-a.model", 2, "duplicate value 'On' in enumeration 'E'"),
    ({"M_Common/10-a.model": "module M_Common;\nstruct A {\n  int32_t x\n};\n"},
     "M_Common/10-a.model", 4, "syntax error at '}'; expected ';'"),
    ({"M_Common/10-a.model": "module M_Device;\n"},
     "M_Common/10-a.model", 1, "file declares module 'M_Device' but belongs to 'M_Common'"),
    ({"M_Common.model": COMMON, "M_Device.model": "module M_Device;\nstruct A { M_Foo::X x; };\n"},
     "M_Device.model", 2, "unknown module 'M_Foo' in 'M_Foo::X'"),
    ({"M_Common.model": COMMON, "M_Device.model": "module M_Device;\nstruct A { M_Camera::X x; };\n"},
     "M_Device.model", 2, "'M_Camera::X' refers to module 'M_Camera', which has no model"),
    ({"M_Common.model": COMMON, "M_Device.model": "module M_Device;\nstruct A { M_Common::Time x; };\n"},
     "M_Device.model", 2, "module 'M_Common' declares no type 'Time'"),
    ({"M_Common.model": "module M_Common;\nenum E { A };\nstruct R { E e; };\n"},
     "M_Common.model", 3, "enumeration 'E' is used as its value type 'E::Type'"),
    ({"M_Common.model": "module M_Common;\nstruct R { std::vector<double> v; };\n"},
     "M_Common.model", 2, "a sequence is declared by a typedef and used by its name"),
    ({"M_Common.model": "module M_Common;\ntypedef std::vector<float> F;\n"},
     "M_Common.model", 2, "unknown type 'float'"),
    ({"M_Common.model": COMMON,
      "M_Device.model": "module M_Device;\ntypedef std::vector<M_Common::TimeType> T;\n"},
     "M_Device.model", 2, "'T' is the first sequence of 'M_Common::TimeType'; declare it in module 'M_Common'"),
    ({"M_Common.model": COMMON,
      "M_CoordinateFrame.model": "module M_CoordinateFrame;\nstruct A { M_Device::B b; };\n",
      "M_Device.model": "module M_Device;\nstruct B { int32_t i; };\nstruct C { M_CoordinateFrame::A a; };\n"},
     "M_Device.model", 3, "modules depend on each other: M_CoordinateFrame -> M_Device -> M_CoordinateFrame"),
    ({"M_Common.model": COMMON,
      "M_CoordinateFrame.model": "module M_CoordinateFrame;\ninterface IService : M_Device::IService { };\n",
      "M_Device.model": "module M_Device;\ninterface IService { };\n\ninterface IClient : M_CoordinateFrame::IService { };\n"},
     "M_Device.model", 4, "modules depend on each other: M_CoordinateFrame -> M_Device -> M_CoordinateFrame"),
    ({"M_Common.model": COMMON + "interface IService { };\nstruct R { IService s; };\n"},
     "M_Common.model", 4, "'IService' is an interface, not a data type"),
    ({"M_Common.model": COMMON + "interface I : J { };\ninterface J { };\n"},
     "M_Common.model", 3, "'J' is used before its declaration at "),
    ({"M_Common.model": "module M_Common;\noption handler_errors = sometimes;\n"},
     "M_Common.model", 2, "option 'handler_errors' takes one of translate, passthrough, not 'sometimes'"),
    ({"M_Common.model": "module M_Common;\noption colour = blue;\n"},
     "M_Common.model", 2, "unknown option 'colour'"),
    ({"M_Common.model": src("""
        module M_Common;
        struct P { int32_t x; };
        interface IService {
            void CmdSet(P Value);
        };
        """)},
     "M_Common.model", 4, "parameter 'Value' of type 'P' is passed as 'const P&'"),
    ({"M_Common.model": src("""
        module M_Common;
        interface IService {
            void CmdEnable(const bool& IsEnabled);
        };
        """)},
     "M_Common.model", 3, "parameter 'IsEnabled' of type 'bool' is passed by value"),
    ({"M_Common.model": "module M_Common;\nstruct R { int32_t x; };\ninterface I : R { };\n"},
     "M_Common.model", 3, "'R' is not an interface"),
    ({"M_Common.model": "module M_Common;\nenum E { Off, NULL };\n"},
     "M_Common.model", 2, "value 'NULL' is a reserved word of the generated C++"),
    ({"M_Common.model": COMMON, "M_Sensor.model": "module M_Sensor;\n"},
     "M_Sensor.model", 1, "module 'M_Sensor' is not listed in modules.list"),
    ({"M_Common.model": "module M_Common;\ntypedef std::vector<double> D;\ntypedef std::vector<D> M;\n"},
     "M_Common.model", 3, "'D' is a sequence; a sequence of sequences is std::vector<std::vector<double>> or one of a "
                         "record sequence's typedef"),
    ({"M_Common.model": "module M_Common;\nstruct R {\n  [[masked]] std::string Key;\n};\n"},
     "M_Common.model", 3, "field 'Key' of record 'R' is masked but is no sequence"),
    ({"M_Common.model": "module M_Common;\ntypedef std::vector<uint8_t> B;\nstruct R { [[secret]] B Key; };\n"},
     "M_Common.model", 3, "unknown field attribute 'secret' (known: masked, none_item, null_self, null_value)"),
    ({"M_Common.model": "module M_Common;\ntypedef std::vector<double> D;\nstruct R { [[none_item(passes)]] D K; };\n"},
     "M_Common.model", 3, "field 'K' of record 'R' has none_item(passes) but is no string list"),
    ({"M_Common.model": "module M_Common;\nstruct E { int32_t x; };\ntypedef std::vector<E> L;\n"
                        "struct R {\n  [[none_item(fails)]] L K;\n};\n"},
     "M_Common.model", 5, "field 'K' of record 'R' has none_item(fails) but is no list of another module's records"),
    ({"M_Common.model": "module M_Common;\ntypedef std::vector<std::string> S;\nstruct R { [[none_item]] S K; };\n"},
     "M_Common.model", 3, "field attribute 'none_item' takes one of passes, fails, not none"),
    ({"M_Common.model": "module M_Common;\noption iterable_errors = argument;\n"},
     "M_Common.model", 2, "option 'iterable_errors' takes one of overload_error, argument_error, "
                         "argument_error_in_new, not 'argument'"),
    ({"M_Common.model": "module M_Common;\noption iterable_errors_self = argument_error_in_new;\n"},
     "M_Common.model", 2, "option 'iterable_errors_self' takes one of overload_error, argument_error, "
                         "not 'argument_error_in_new'"),
    ({"M_Common.model": "module M_Common;\n[[twice]] struct R { int32_t x; };\n"},
     "M_Common.model", 2, "unknown record attribute 'twice' (known: null_delete, null_self, read_twice)"),
    ({"M_Common.model": "module M_Common;\noption null_self = refuse_all;\n[[null_self(refuse)]] struct R { int32_t x; };\n"},
     "M_Common.model", 3, "record attribute 'null_self' of 'R' has no effect under option null_self = refuse_all"),
    ({"M_Common.model": "module M_Common;\noption null_self = refuse;\n[[null_self(refuse)]] struct R { int32_t x; };\n"},
     "M_Common.model", 3, "record attribute 'null_self' of 'R' has no effect under option null_self = refuse"),
    ({"M_Common.model": "module M_Common;\n[[null_self(refuse)]] struct R {\n  [[null_self(refuse)]] int32_t x;\n};\n"},
     "M_Common.model", 3, "field attribute 'null_self' of 'x' repeats the rule of record 'R'"),
    ({"M_Common.model": "module M_Common;\nstruct R { int32_t x; };\ntypedef std::vector<R> A;\n"
                        "[[read_twice]] typedef std::vector<R> B;\n"},
     "M_Common.model", 4, "attribute 'read_twice' belongs to the typedef that names a sequence class; 'B' names none"),
    ({"M_Common.model": "module M_Common;\noption iterables = thrice;\n"},
     "M_Common.model", 2, "option 'iterables' takes one of read_once, read_twice, not 'thrice'"),
    ({"M_Common.model": "module M_Common;\nstruct R {\n  [[null_self(sometimes)]] int32_t x;\n};\n"},
     "M_Common.model", 3, "field attribute 'null_self' takes one of store_nothing, refuse, not 'sometimes'"),
    ({"M_Common.model": "module M_Common;\nstruct R {\n  [[null_self]] int32_t x;\n};\n"},
     "M_Common.model", 3, "field attribute 'null_self' takes one of store_nothing, refuse, not none"),
    ({"M_Common.model": "module M_Common;\ntypedef std::vector<uint8_t> B;\nstruct R {\n  [[masked(yes)]] B K;\n};\n"},
     "M_Common.model", 4, "field attribute 'masked' takes no value"),
    ({"M_Common.model": "module M_Common;\noption null_self = refuse_all;\nstruct R {\n"
                        "  [[null_self(store_nothing)]] int32_t x;\n};\n"},
     "M_Common.model", 4, "field attribute 'null_self' of 'x' has no effect under option null_self = refuse_all"),
    ({"M_Common.model": "module M_Common;\nstruct R { int32_t x; };\n"
                        "[[null_sequence(always)]] typedef std::vector<R> A;\n"},
     "M_Common.model", 3, "typedef attribute 'null_sequence' takes one of plain, null_reference, not 'always'"),
    ({"M_Common.model": "module M_Common;\nstruct R { int32_t x; };\n[[null_sequence]] typedef std::vector<R> A;\n"},
     "M_Common.model", 3, "typedef attribute 'null_sequence' takes one of plain, null_reference, not none"),
    ({"M_Common.model": "module M_Common;\noption null_sequence = null_reference;\nenum E { X };\n"
                        "[[null_sequence(null_reference)]] typedef std::vector<E::Type> A;\n"},
     "M_Common.model", 4, "typedef attribute 'null_sequence' of 'A' has no effect under option "
                         "null_sequence = null_reference"),
    ({"M_Common.model": "module M_Common;\nstruct R { int32_t x; };\n"
                        "[[null_sequence(plain)]] typedef std::vector<R> A;\n"},
     "M_Common.model", 3, "typedef attribute 'null_sequence' of 'A' has no effect under option "
                         "null_sequence = plain"),
    ({"M_Common.model": "module M_Common;\noption null_self = refuse_all;\nstruct R { int32_t x; };\n"
                        "[[null_sequence(null_reference)]] typedef std::vector<R> A;\n"},
     "M_Common.model", 4, "typedef attribute 'null_sequence' of 'A' has no effect under option "
                         "null_self = refuse_all"),
    ({"M_Common.model": "module M_Common;\n[[null_sequence(null_reference)]] struct R { int32_t x; };\n"},
     "M_Common.model", 2, "unknown record attribute 'null_sequence' (known: null_delete, null_self, read_twice)"),
    ({"M_Common.model": "module M_Common;\noption null_compare = later;\n"},
     "M_Common.model", 2, "option 'null_compare' takes one of self_first, rhs_first, not 'later'"),
    ({"M_Common.model": "module M_Common;\noption emptied_self = none;\n"},
     "M_Common.model", 2, "option 'emptied_self' takes one of refuse, as_none, not 'none'"),
    ({"M_Common.model": "module M_Common;\ntypedef std::vector<uint8_t> B;\nstruct R { [[masked]] [[masked]] B K; };\n"},
     "M_Common.model", 3, "attribute 'masked' given twice for field 'K'"),
    ({"M_Common.model": "module M_Common;\n\noption emptied_arguments = always;\n"},
     "M_Common.model", 3, "option 'emptied_arguments' takes one of null_reference, as_none, not 'always'"),
    ({"M_Common.model": "module M_Common;\nstruct R { int32_t x; };\n"
                        "[[other_iterator(sometimes)]] typedef std::vector<R> A;\n"},
     "M_Common.model", 3,
     "typedef attribute 'other_iterator' takes one of overload_error, argument_error, "
     "argument_error_for_any_object, not 'sometimes'"),
    ({"M_Common.model": "module M_Common;\n[[other_iterator(argument_error)]] struct R { int32_t x; };\n"},
     "M_Common.model", 2, "unknown record attribute 'other_iterator' (known: null_delete, null_self, read_twice)"),
    ({"M_Common.model": "module M_Common;\nenum E { X };\ntypedef std::vector<E::Type> A;\n"
                        "[[other_iterator(argument_error)]] typedef std::vector<E::Type> B;\n"},
     "M_Common.model", 4,
     "attribute 'other_iterator' belongs to the typedef that names a sequence class; 'B' names none"),
    ({"M_Common.model": "module M_Common;\noption null_self = refuse_all;\n[[null_delete(refuse)]] struct R { int32_t x; };\n"},
     "M_Common.model", 3, "record attribute 'null_delete' of 'R' has no effect under option null_self = refuse_all"),
    ({"M_Common.model": "module M_Common;\n[[null_delete(store_nothing)]] struct R { int32_t x; };\n"},
     "M_Common.model", 2, "record attribute 'null_delete' takes one of refuse, not 'store_nothing'"),
    ({"M_Common.model": "module M_Common;\n[[null_disown(refuse)]] struct R { int32_t x; };\n"},
     "M_Common.model", 2, "unknown record attribute 'null_disown' (known: null_delete, null_self, read_twice)"),
    ({"M_Common.model": "module M_Common;\n[[read_twice]] interface IService { };\n"},
     "M_Common.model", 2, "unknown interface attribute 'read_twice' (known: null_delete, null_disown)"),
    ({"M_Common.model": "module M_Common;\n[[null_delete(refuse)]]\n[[null_disown]] interface IService { };\n"},
     "M_Common.model", 3, "interface attribute 'null_disown' takes one of refuse, not none"),
    ({"M_Common.model": "module M_Common;\nstruct R { int32_t x; };\n[[null_delete(refuse)]] typedef std::vector<R> A;\n"},
     "M_Common.model", 3, "unknown typedef attribute 'null_delete' (known: null_sequence, other_iterator, read_twice)"),
    ({"M_Common.model": "module M_Common;\nstruct R {\n  [[null_value(refuse)]] int32_t x;\n};\n"},
     "M_Common.model", 3, "field 'x' of record 'R' has null_value(refuse) but is no bool"),
    ({"M_Common.model": "module M_Common;\nstruct R {\n  [[null_value]] bool x;\n};\n"},
     "M_Common.model", 3, "field attribute 'null_value' takes one of refuse, not none"),
]


@pytest.mark.parametrize("files,where,line,message", ERRORS,
                         ids=[e[3].split("'")[0].strip() or e[3][:20] for e in ERRORS])
def test_model_errors_name_file_and_line(models, files, where, line, message):
    root = models(files)
    with pytest.raises(ModelError) as info:
        load_models(str(root))
    err = info.value
    assert os.path.relpath(err.file, root) == where
    assert err.line == line
    assert err.message.startswith(message)
    assert str(err) == f"{err.file}:{line}: {err.message}"


@pytest.mark.parametrize("table,line,message", [
    (["M_Common 2.6.0", "M_Device 11.4"], 3, "expected 'M_Name major.minor.patch', got 'M_Device 11.4'"),
    (["M_Common 2.6.0", "M_Device 1.0.0", "M_Device 1.0.0"], 4, "module 'M_Device' listed twice (first at line 3)"),
    (["M_Device 1.0.0"], 1, "the first module must be M_Common"),
])
def test_module_table_errors(models, table, line, message):
    root = models({}, table=table)
    with pytest.raises(ModelError) as info:
        load_models(str(root))
    assert (info.value.line, info.value.message) == (line, message)


def test_cli_reports_error_and_exit_code(models, tmp_path):
    root = models({"M_Common.model": "module M_Common;\nstruct A { Foo x; };\n"})
    proc = subprocess.run([sys.executable, "-m", "vantrelgen", "--models", str(root), "--out", str(tmp_path / "out")],
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join([GENERATOR] + sys.path)), capture_output=True, text=True)
    assert proc.returncode == 1
    assert proc.stderr == f"{root}/M_Common.model:2: unknown type 'Foo'\n"
    assert not (tmp_path / "out").exists()


def test_outputs_of_a_small_library(models, tmp_path, capsys):
    root = models({
        "M_Common.model": COMMON + "typedef std::vector<TimeType> TimeOptionalType;\n",
        # Listed before M_Device, but uses it: included after it.
        "M_CoordinateFrame.model": "module M_CoordinateFrame;\nstruct F { M_Device::D d; };\n",
        "M_Device.model": "module M_Device;\nstruct D { M_Common::TimeOptionalType t; };\n",
    })
    out = tmp_path / "out"
    assert main(["--models", str(root), "--out", str(out), "--list-outputs"]) == 0
    listed = capsys.readouterr().out.split()
    assert main(["--models", str(root), "--out", str(out)]) == 0
    written = sorted(str(p) for p in out.rglob("*") if p.is_file())
    assert sorted(listed) == written

    inc = out / "include" / "vantrel"
    # An unmodelled module has its version and nothing else.
    camera = (inc / "version" / "M_Camera.h").read_text()
    assert 'const std::string Version = "14.2.0";' in camera
    assert "namespace M_Camera {" in (inc / "M_Camera.h").read_text()
    assert not (out / "src" / "M_Camera.cpp").exists()

    all_h = [l for l in (inc / "all.h").read_text().splitlines() if l.startswith("#include")]
    assert all_h[:2] == ['#include "vantrel/M_Common.h"', '#include "quarnix/actors/TypeProps.h"']
    assert all_h[2:5] == [f'#include "vantrel/version/{m}.h"' for m in ("M_CoordinateFrame", "M_Device", "M_Camera")]

    versions = (out / "swig" / "versions.i").read_text()
    renames = [l.split(")")[0][len("%rename("):] for l in versions.splitlines() if l.startswith("%rename")]
    assert renames == ["M_Common_Version", "M_CoordinateFrame_Version", "M_Device_Version", "M_Camera_Version"]

    modules_i = [l for l in (out / "swig" / "modules.i").read_text().splitlines() if l.startswith("%include")]
    assert modules_i == ['%include "M_Common.types.i"', '%include "M_Device.types.i"',
                         '%include "M_CoordinateFrame.types.i"']


def test_module_sequence_classes_follow_all_records(models):
    """A module's %templates come after every record, so its constructors take only the class."""
    root = models({"M_Common/10-a.model": src("""
        module M_Common;
        struct A { int32_t x; };
        typedef std::vector<A> AOptionalType;
        typedef std::vector<A> AListType;
        enum E { One, Two };
        typedef std::vector<E::Type> EOptionalType;
        """), "M_Common/20-b.model": src("""
        module M_Common;
        struct B { AListType a; EOptionalType e; };
        """)})
    lib = load_models(str(root))
    text = render_outputs(lib)["swig/M_Common.types.i"]
    lines = text.splitlines()
    templates = [i for i, l in enumerate(lines) if l.startswith("%template")]
    assert [lines[i] for i in templates] == [
        "%template(M_Common_AOptionalType) std::vector<M_Common::A>;",
        "%template(M_Common_EOptionalType) std::vector<M_Common::E::Type>;",
    ]
    last_struct = max(i for i, l in enumerate(lines) if l.startswith("struct "))
    assert templates[0] > last_struct
    # Both typedef names stay visible to SWIG.
    assert "typedef std::vector<A> AListType;" in text


def test_masked_fields_print_no_values(models, tmp_path):
    root = models({"M_Common.model": src("""
        module M_Common;
        typedef std::vector<uint8_t> ByteSeqType;
        struct KeyType {
            [[masked]] ByteSeqType Token;
            ByteSeqType Data;
        };
        """)})
    out = render_outputs(load_models(str(root)))
    printer = out["src/M_Common.cpp"].split("operator<<(std::ostream& os, const KeyType& v)")[1].split("\n}\n")[0]
    assert 'os << (v.Token.empty() ? "[]" : "(hidden)");' in printer
    assert "v.Token" not in printer.replace('(v.Token.empty() ? "[]" : "(hidden)")', "")
    assert "operator<<(os, v.Data);" in printer
    manifest = json.loads(out["python/vantrel_model.json"])
    fields = manifest["modules"][0]["records"][0]["fields"]
    assert [f.get("masked", False) for f in fields] == [True, False]


def test_rules_for_none_as_the_record(models):
    """Per setter, per record, per file and per module, each emitted for its own classes only."""
    root = models({
        "M_Common/10-a.model": src("""
            module M_Common;
            option null_compare = rhs_first;
            option emptied_self = as_none;
            struct A {
                [[null_self(refuse)]] int32_t Index;
                std::string Name;
            };
            [[null_self(refuse)]] struct C { int32_t x; [[null_self(store_nothing)]] int32_t y; };
            """),
        "M_Common/20-b.model": src("""
            module M_Common;
            option null_self = refuse;
            struct B { [[null_self(store_nothing)]] int32_t Flag; int32_t Other; };
            """),
        "M_Device.model": "module M_Device;\nstruct D { int32_t i; };\n",
    })
    lib = load_models(str(root))
    common = lib.by_name["M_Common"]
    a, c, b = common.records
    assert [common.setter_null_self(a, f) for f in a.fields] == ["refuse", "store_nothing"]
    assert [common.setter_null_self(c, f) for f in c.fields] == ["refuse", "store_nothing"]
    assert [common.setter_null_self(b, f) for f in b.fields] == ["store_nothing", "refuse"]
    out = render_outputs(lib)
    text = out["swig/M_Common.types.i"]
    lines = [l for l in text.splitlines() if "template <>" in l or "  if (setter" in l]
    assert lines == [
        "template <> struct null_self<M_Common::C > : std::integral_constant<null_self_rule, null_refuse> {};",
        "template <> struct null_self<M_Common::B > : std::integral_constant<null_self_rule, null_refuse> {};",
        "template <> constexpr int null_self_setter<M_Common::A >(std::string_view setter) {",
        '  if (setter == "M_Common_A_Index_set") return null_refuse;',
        "template <> constexpr int null_self_setter<M_Common::C >(std::string_view setter) {",
        '  if (setter == "M_Common_C_y_set") return null_store_nothing;',
        "template <> constexpr int null_self_setter<M_Common::B >(std::string_view setter) {",
        '  if (setter == "M_Common_B_Flag_set") return null_store_nothing;',
        "template <> struct emptied_as_none<M_Common::A > : std::true_type {};",
        "template <> struct emptied_as_none<M_Common::C > : std::true_type {};",
        "template <> struct null_compare_rhs_first<M_Common::A > : std::true_type {};",
        "template <> struct null_compare_rhs_first<M_Common::C > : std::true_type {};",
        "template <> struct null_compare_rhs_first<M_Common::B > : std::true_type {};",
    ]
    assert "None as the object itself" not in out["swig/M_Device.types.i"]


def test_rules_for_deleted_arguments_and_other_iterators(models):
    """emptied_arguments switches the overload test of the file's records' constructors and its
    sequence classes, and back for the others; other_iterator marks its one sequence class."""
    root = models({
        "M_Common/10-a.model": src("""
            module M_Common;
            option emptied_arguments = as_none;
            struct A { int32_t x; };
            [[other_iterator(argument_error)]] typedef std::vector<A> AListType;
            """),
        "M_Common/20-b.model": src("""
            module M_Common;
            struct B { M_Common::A a; };
            [[other_iterator(overload_error)]] typedef std::vector<B> BListType;
            """),
        "M_Common/30-c.model": "module M_Common;\noption emptied_arguments = as_none;\nstruct C { B b; };\n"
                               "typedef std::vector<C> CListType;\n",
        "M_Device.model": "module M_Device;\nstruct D { M_Common::A a; };\ntypedef std::vector<D> DListType;\n",
    })
    out = render_outputs(load_models(str(root)))
    text = out["swig/M_Common.types.i"]
    lines = [l.strip() for l in text.splitlines()
             if l.startswith(("%vantrel_emptied", "struct ", "%template", "template <>"))]
    assert lines == [
        "%vantrel_emptied_arguments_as_none", "struct A {", "%vantrel_emptied_arguments_null_reference", "struct B {",
        "%vantrel_emptied_arguments_as_none", "struct C {", "%vantrel_emptied_arguments_null_reference",
        "%vantrel_emptied_arguments_as_none", "%template(M_Common_AListType) std::vector<M_Common::A>;",
        "%vantrel_emptied_arguments_null_reference", "%template(M_Common_BListType) std::vector<M_Common::B>;",
        "%vantrel_emptied_arguments_as_none", "%template(M_Common_CListType) std::vector<M_Common::C>;",
        "%vantrel_emptied_arguments_null_reference",
        "template <> struct other_iterator_argument_error<std::vector<M_Common::A> > : std::true_type {};",
    ]
    device = out["swig/M_Device.types.i"]
    assert "%vantrel_emptied" not in device and "other_iterator_argument_error" not in device


def test_rules_for_none_values_deletes_and_any_position(models):
    """null_value puts the in typemap of its bool fields around their record alone;
    null_delete, null_disown and other_iterator(argument_error_for_any_object)
    mark their classes, records in the data layer and interfaces in theirs."""
    root = models({
        "M_Common.model": src("""
            module M_Common;
            struct A { [[null_value(refuse)]] bool On; bool Off; [[null_value(refuse)]] bool Up; };
            [[null_delete(refuse)]] struct B { bool On; };
            struct C { int32_t x; };
            [[other_iterator(argument_error_for_any_object)]] typedef std::vector<A> AListType;
            [[other_iterator(argument_error)]] typedef std::vector<B> BListType;
            typedef std::vector<C> CListType;
            [[null_delete(refuse)]] interface IService { };
            [[null_disown(refuse)]] [[null_delete(refuse)]] interface IClient { };
            interface IOther : IService { };
            """),
    })
    out = render_outputs(load_models(str(root)))
    assert [l for l in out["swig/M_Common.interfaces.i"].splitlines() if l.startswith("template <>")] == [
        "template <> struct null_delete_refuses<M_Common::IService > : std::true_type {};",
        "template <> struct null_delete_refuses<M_Common::IClient > : std::true_type {};",
        "template <> struct null_disown_refuses<M_Common::IClient > : std::true_type {};",
        "template <> struct deletes_unowned<M_Common::Service > : std::true_type {};",
        "template <> struct waits_for_calls<M_Common::Service > : std::true_type {};",
        "template <> struct deletes_unowned<M_Common::Client > : std::true_type {};",
        "template <> struct waits_for_calls<M_Common::Client > : std::true_type {};",
    ]
    text = out["swig/M_Common.types.i"]
    lines = [l.strip() for l in text.splitlines()
             if l.startswith(("%vantrel_null_value", "%clear", "struct ", "template <>"))]
    assert lines == [
        "%vantrel_null_value_refused(On)", "%vantrel_null_value_refused(Up)", "struct A {",
        "%clear bool On;", "%clear bool Up;", "struct B {", "struct C {",
        "template <> struct null_delete_refuses<M_Common::B > : std::true_type {};",
        "template <> struct other_iterator_argument_error<std::vector<M_Common::B> > : std::true_type {};",
        "template <> struct any_position_argument_error<std::vector<M_Common::A> > : std::true_type {};",
    ]


def test_frame_traits_follow_the_file_of_each_class(models):
    """Each trait names the classes of the files (or the module) whose options ask
    for it, a sequence by its element's file; the defaults ask for none."""
    root = models({
        "M_Common/10-a.model": src("""
            module M_Common;
            option allocator = owned;
            option null_allocator = default_allocator;
            option empty_access = pop_error;
            option null_self = refuse_all;
            struct A { int32_t i; };
            typedef std::vector<A> AListType;
            typedef std::vector<int32_t> IntListType;
            """),
        "M_Common/20-b.model": src("""
            module M_Common;
            option null_sequence = null_reference;
            option emptied_self = as_none;
            struct B { [[null_self(refuse)]] int32_t Flag; int32_t Other; };
            typedef std::vector<B> BListType;
            """),
        "M_Device.model": "module M_Device;\noption null_compare = rhs_first;\nstruct D { int32_t i; };\n",
        "M_Camera.model": "module M_Camera;\nstruct C { int32_t i; };\ntypedef std::vector<C> CListType;\n",
    })
    lib = load_models(str(root))
    common = frame_traits(lib.by_name["M_Common"])
    # The int32_t sequence's element is no class of the file: it keeps the defaults.
    assert [s.cxx for s in common["owned_allocators"]] == ["std::vector<M_Common::A>"]
    assert common["null_self"] == [("null_self", "M_Common::A", "null_refuse_all"),
                                   ("null_self", "std::vector<M_Common::A>", "null_refuse_all")]
    assert common["setters"] == [("M_Common::B", [("refuse", "M_Common_B_Flag_set")])]
    assert common["specialisations"] == [("emptied_as_none", "M_Common::B", None),
                                         ("null_allocator", "std::vector<M_Common::A>", None),
                                         ("null_sequence", "std::vector<M_Common::B>", None)]
    assert common["empty_access"] == [("std::vector<M_Common::A>", "pop_error")]
    assert frame_traits(lib.by_name["M_Device"])["specialisations"] == [
        ("null_compare_rhs_first", "M_Device::D", None)]
    assert frame_traits(lib.by_name["M_Camera"]) == {
        "owned_allocators": [], "null_self": [], "setters": [], "specialisations": [], "empty_access": [],
        "other_iterator": [], "any_position": []}


def test_null_sequence_per_class(models):
    """A sequence class's [[null_sequence(...)]] holds over its file's option;
    the other classes of the file, and of other files, keep theirs."""
    root = models({
        "M_Common/10-a.model": src("""
            module M_Common;
            struct A { int32_t i; };
            [[null_sequence(null_reference)]] typedef std::vector<A> AListType;
            enum E { X };
            typedef std::vector<E::Type> EListType;
            """),
        "M_Common/20-b.model": src("""
            module M_Common;
            option null_sequence = null_reference;
            struct B { int32_t i; };
            [[null_sequence(plain)]] typedef std::vector<B> BListType;
            struct C { int32_t i; };
            typedef std::vector<C> CListType;
            """),
    })
    lib = load_models(str(root))
    common = lib.by_name["M_Common"]
    assert [common.null_sequence(s) for s in common.sequences] == ["null_reference", "plain", "plain",
                                                                   "null_reference"]
    assert frame_traits(common)["specialisations"] == [("null_sequence", "std::vector<M_Common::A>", None),
                                                       ("null_sequence", "std::vector<M_Common::C>", None)]


def test_endpoint_members_are_declared_and_defined_alike(models):
    """The header, the SWIG declarations and the source carry the same endpoint
    members in the same order, the function table's: a member added to the
    table reaches all three."""
    root = models({"M_Common.model": COMMON,
                   "M_Device.model": "module M_Device;\ninterface IService { void CmdA(); };\n"
                                     "interface IClient { void ReportB(); };\n"})
    out = render_outputs(load_models(str(root)))

    def members(text, ep, pattern):
        body = text.split(f"class {ep} {{\n", 1)[1].split("\n};", 1)[0] if pattern == "decl" else text
        if pattern == "decl":
            found = re.findall(r"^    (?:static )?[\w:<> *]+? (operator->|\w+)\(([^)]*)\)", body, re.M)
        else:
            found = re.findall(rf"^[\w:<> *]+? {ep}::(operator->|\w+)\(([^)]*)\)", body, re.M)
        return [(name, " ".join(params.split())) for name, params in found if name not in (ep, f"~{ep}")]

    for ep in ("Service", "Client"):
        header = members(out["include/vantrel/M_Device.h"], ep, "decl")
        assert header == members(out["swig/M_Device.interfaces.i"], ep, "decl")
        assert header == members(out["src/M_Device.cpp"], ep, "def")
        names = [n for n, _ in header]
        assert names[:5] == ["actorInfo", "isValid", "invalidate", "getSession", "getMonitorSession"]
        assert names.count("_internalSwigCreateMonitor") == 4 and names.count("_internalSwigCreate") == 2
        assert ("setName" in names) == (ep == "Client")
    swig = out["swig/M_Device.interfaces.i"]
    for python, cxx in (("create", "_internalSwigCreate"), ("createWriteOnly", "_internalSwigCreateWriteOnly"),
                        ("createMonitor", "_internalSwigCreateMonitor"), ("send", "operator->")):
        assert f"%rename({python}) M_Device::Client::{cxx};" in swig
    assert "%newobject M_Device::Service::operator->;" not in swig


# (model files besides M_Common, the layers modules.i includes after M_Common's data)
INCLUDE_ORDERS = [
    # Each module's interfaces right after its data.
    ({"M_CoordinateFrame.model": "module M_CoordinateFrame;\nstruct F { int32_t i; };\n"
                                 "interface IService { void CmdSet(const F& Frame); };\n",
      "M_Device.model": "module M_Device;\ninterface IService { };\n"},
     ["M_CoordinateFrame.types", "M_CoordinateFrame.interfaces", "M_Device.types", "M_Device.interfaces"]),
    # A base of a later module: the interfaces wait for it, after its module's own.
    ({"M_CoordinateFrame.model": "module M_CoordinateFrame;\ninterface IService : M_Device::IService { };\n",
      "M_Device.model": "module M_Device;\ninterface IService { };\n"},
     ["M_CoordinateFrame.types", "M_Device.types", "M_Device.interfaces", "M_CoordinateFrame.interfaces"]),
    # A record of a later module without interfaces: right after its data,
    # before the modules that follow.
    ({"M_CoordinateFrame.model": "module M_CoordinateFrame;\n"
                                 "interface IService { void CmdSet(const M_Device::D& D); };\n",
      "M_Device.model": "module M_Device;\nstruct D { int32_t i; };\n",
      "M_Camera.model": "module M_Camera;\ninterface IService { };\n"},
     ["M_CoordinateFrame.types", "M_Device.types", "M_CoordinateFrame.interfaces", "M_Camera.types",
      "M_Camera.interfaces"]),
    # Waiting for a base that waits itself: each as soon as the one it needs is in.
    ({"M_CoordinateFrame.model": "module M_CoordinateFrame;\ninterface IService : M_Device::IService { };\n",
      "M_Device.model": "module M_Device;\n"
                        "interface IService { void CmdSet(const M_Camera::C& C); };\n",
      "M_Camera.model": "module M_Camera;\nstruct C { int32_t i; };\ninterface IClient { };\n"},
     ["M_CoordinateFrame.types", "M_Device.types", "M_Camera.types", "M_Camera.interfaces",
      "M_Device.interfaces", "M_CoordinateFrame.interfaces"]),
]


@pytest.mark.parametrize("files,layers", INCLUDE_ORDERS)
def test_interface_layers_follow_their_data(models, files, layers):
    lib = load_models(str(models({"M_Common.model": COMMON, **files})))
    modules_i = [l for l in render_outputs(lib)["swig/modules.i"].splitlines() if l.startswith("%include")]
    assert modules_i == [f'%include "{m}.i"' for m in ["M_Common.types"] + layers]


def test_modules_depending_on_each_other_in_different_layers(models):
    """Data one way, interfaces the other: each layer comes in its own dependency order."""
    root = models({
        "M_Common.model": COMMON,
        # M_CoordinateFrame's records hold M_Device's sequence ...
        "M_CoordinateFrame.model": src("""
            module M_CoordinateFrame;
            struct F { M_Device::DListType d; };
            interface IService { void CmdSet(const F& Frame); };
            """),
        # ... while M_Device's interface derives from M_CoordinateFrame's.
        "M_Device.model": src("""
            module M_Device;
            struct D { int32_t i; };
            typedef std::vector<D> DListType;
            interface IService : M_CoordinateFrame::IService { void CmdMore(const M_CoordinateFrame::F& F2); };
            """),
    })
    lib = load_models(str(root))
    assert [m.name for m in lib.order] == ["M_Common", "M_Device", "M_CoordinateFrame"]
    assert [m.name for m in lib.interface_order] == ["M_Common", "M_CoordinateFrame", "M_Device"]
    dev = lib.by_name["M_Device"].interface("IService")
    assert [op.name for op in dev.all_operations] == ["CmdSet", "CmdMore"]

    out = render_outputs(lib)
    modules_i = [l for l in out["swig/modules.i"].splitlines() if l.startswith("%include")]
    assert modules_i == ['%include "M_Common.types.i"', '%include "M_Device.types.i"',
                         '%include "M_CoordinateFrame.types.i"',
                         '%include "M_CoordinateFrame.interfaces.i"', '%include "M_Device.interfaces.i"']

    def includes(path):
        return [l for l in out[path].splitlines() if l.startswith('#include "vantrel/')]
    # No header cycle: types(CoordinateFrame) -> types(Device); full(Device) -> full(CoordinateFrame).
    assert includes("include/vantrel/types/M_CoordinateFrame.h") == [
        '#include "vantrel/version/M_CoordinateFrame.h"', '#include "vantrel/types/M_Device.h"']
    assert includes("include/vantrel/types/M_Device.h") == ['#include "vantrel/version/M_Device.h"']
    assert '#include "vantrel/M_CoordinateFrame.h"' in includes("include/vantrel/M_Device.h")
    assert '#include "vantrel/M_Device.h"' not in includes("include/vantrel/M_CoordinateFrame.h")


def test_rows_of_a_record_sequence(models):
    """A sequence of a record sequence's typedef: one class, after its row class."""
    root = models({"M_Common.model": src("""
        module M_Common;
        struct CellType { int32_t Id; };
        typedef std::vector<CellType> CellListType;
        typedef std::vector<CellListType> CellMatrixType;
        struct MapType { CellMatrixType Cells; };
        """)})
    out = render_outputs(load_models(str(root)))
    templates = [l for l in out["swig/M_Common.types.i"].splitlines() if l.startswith("%template")]
    assert templates == ["%template(M_Common_CellListType) std::vector<M_Common::CellType>;",
                         "%template(M_Common_CellMatrixType) std::vector<M_Common::CellListType>;"]
    manifest = json.loads(out["python/vantrel_model.json"])["modules"][0]
    assert manifest["records"][1]["fields"][0] == {
        "name": "Cells", "kind": "matrix", "elem": {"kind": "record", "class": "M_Common_CellType"},
        "class": "M_Common_CellMatrixType", "row_class": "M_Common_CellListType", "wrapped_only": True}
    assert manifest["sequences"][1]["class"] == "M_Common_CellMatrixType"


def test_empty_access_and_allocator_options_hold_per_model_file(models):
    root = models({"M_Common/10-a.model": src("""
        module M_Common;
        option empty_access = index_error;
        option allocator = owned;
        struct A { int32_t x; };
        typedef std::vector<A> AOptionalType;
        """), "M_Common/20-b.model": src("""
        module M_Common;
        struct B { int32_t y; };
        typedef std::vector<B> BOptionalType;
        """)})
    text = render_outputs(load_models(str(root)))["swig/M_Common.types.i"]
    assert "template <> struct empty_index_error<std::vector<M_Common::A> > : std::true_type {};" in text
    assert "%typemap(out, fragment=\"vantrel_runtime\") std::allocator< M_Common::A > %{" in text
    assert "M_Common::B >" not in text and "<M_Common::B>" in text
    assert text.index("std::allocator< M_Common::A > %{") < text.index("%template(M_Common_AOptionalType)")


def test_overload_test_rules_of_records_and_sequences(models):
    root = models({"M_Common/10-a.model": src("""
        module M_Common;
        typedef std::vector<std::string> Names;
        [[read_twice]] struct A { Names N; };
        struct B { int32_t x; [[none_item(passes)]] Names N; };
        [[read_twice]] typedef std::vector<B> BListType;
        typedef std::vector<A> AListType;
        [[read_twice]] typedef std::vector<BListType> BMatrixType;
        """), "M_Common/20-b.model": src("""
        module M_Common;
        option iterables = read_twice;
        option iterable_errors = argument_error_in_new;
        struct C { Names N; };
        typedef std::vector<C> CListType;
        """), "M_Common/30-d.model": src("""
        module M_Common;
        option iterable_errors = argument_error;
        struct D { CListType L; };
        typedef std::vector<D> DListType;
        """), "M_Device.model": src("""
        module M_Device;
        struct S { [[none_item(fails)]] M_Common::CListType L; };
        """)})
    lines = render_outputs(load_models(str(root)))["swig/check_rules.list"].splitlines()[1:]
    assert lines == ["new_M_Common_A * read_twice", "new_M_Common_B 2 none_item_passes",
                     "new_M_Common_C * read_twice",
                     "new_M_Common_BListType 1 read_twice", "M_Common_BListType___setitem__ 3 read_twice",
                     "M_Common_BListType___setslice__ 4 read_twice",
                     "new_M_Common_BMatrixType 1 read_twice", "M_Common_BMatrixType___setitem__ 3 read_twice",
                     "M_Common_BMatrixType___setslice__ 4 read_twice", "new_M_Common_BMatrixType 2 read_twice",
                     "M_Common_BMatrixType_resize 3 read_twice", "M_Common_BMatrixType_insert 3 read_twice",
                     "M_Common_BMatrixType_insert 4 read_twice",
                     "new_M_Common_CListType 1 read_twice", "M_Common_CListType___setitem__ 3 read_twice",
                     "M_Common_CListType___setslice__ 4 read_twice",
                     "new_M_Common_CListType 1 read_error_passes",
                     "new_M_Common_DListType 1 read_error_passes", "M_Common_DListType___setitem__ 3 read_error_passes",
                     "M_Common_DListType___setslice__ 4 read_error_passes",
                     "new_M_Device_S 1 none_item_fails"]


def test_iterable_errors_of_the_sequence_itself_hold_per_model_file(models):
    root = models({"M_Common/10-a.model": src("""
        module M_Common;
        option iterable_errors_self = argument_error;
        struct A { int32_t x; };
        typedef std::vector<A> AListType;
        typedef std::vector<A> AOptionalType;
        typedef std::vector<AListType> AMatrixType;
        """), "M_Common/20-b.model": src("""
        module M_Common;
        option iterable_errors_self = overload_error;
        struct B { int32_t y; };
        typedef std::vector<B> BListType;
        """)})
    lines = render_outputs(load_models(str(root)))["swig/check_rules.list"].splitlines()[1:]
    entries = ["___getitem__", "___setitem__", "___delitem__", "___setslice__", "_insert", "_erase", "_resize"]
    assert lines == [f"M_Common_{c}{e} 1 read_error_passes" for c in ("AListType", "AMatrixType") for e in entries]

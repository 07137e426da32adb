"""Enumerations: value names, conversions, their errors, and no module constants."""
import pytest


def prefix(enum):
    """M_X::Name -> M_X_Name, the prefix of its functions."""
    return enum.replace("::", "_")


def funcs(raw, enum):
    return getattr(raw, f"{prefix(enum)}_toString"), getattr(raw, f"{prefix(enum)}_fromString")


def test_names_round_trip(raw, enums, enum):
    to, frm = funcs(raw, enum)
    assert [to(i) for i in range(len(enums[enum]))] == enums[enum]
    assert [frm(name) for name in enums[enum]] == list(range(len(enums[enum])))
    assert to(True) == enums[enum][1]


def test_conversion_errors(raw, enums, enum):
    to, frm = funcs(raw, enum)
    for bad in (-1, len(enums[enum]), -2**31):
        with pytest.raises(RuntimeError, match=r"^no such enum for the provided string$"):
            to(bad)
    arg = f"in method '{prefix(enum)}_toString', argument 1 of type '{enum}::Type'"
    for bad, exc in ((2**31, OverflowError), (1.0, TypeError), ("1", TypeError)):
        with pytest.raises(exc) as info:
            to(bad)
        assert str(info.value) == arg
    name = enums[enum][min(2, len(enums[enum]) - 1)]
    for bad in {name.lower(), name + " ", "Type::" + name, "", name.replace("_", "")} - {name}:
        with pytest.raises(RuntimeError) as info:
            frm(bad)
        assert str(info.value) == f"no valid {enum}::Type value for specified string"
    arg = f"in method '{prefix(enum)}_fromString', argument 1 of type 'std::string const &'"
    with pytest.raises(TypeError) as info:
        frm(name.encode())
    assert str(info.value) == arg
    with pytest.raises(ValueError) as info:
        frm(None)
    assert str(info.value) == "invalid null reference " + arg


def test_fault_state_none_is_a_name(raw):
    assert raw.M_Common_OperationFaultStateKind_fromString("None") == 1


def test_value_names_are_no_module_attributes(vp, raw, enums):
    names = {n for values in enums.values() for n in values}
    assert not names & (set(dir(vp)) | set(dir(raw)))


def test_docstrings(raw):
    to, frm = funcs(raw, "M_Common::OperationModeStateKind")
    assert to.__doc__ == ("\nM_Common_OperationModeStateKind_toString(M_Common::OperationModeStateKind::Type val) "
                          "-> std::string\n\nParameters\n----------\nval: enum M_Common::OperationModeStateKind::Type\n\n")
    assert frm.__doc__ == ("\nM_Common_OperationModeStateKind_fromString(std::string const & val) -> "
                           "M_Common::OperationModeStateKind::Type\n\nParameters\n----------\nval: std::string const &\n\n")


def test_declaration_order_of_operation_status_types(raw):
    """Enumerations and records keep their declaration order in the method table."""
    decls = ["OperationModeStateKind", "ModeTransitionKind", "OperationModeType", "OperationFaultStateKind",
             "OperationFaultType", "ModeTransitionInfoType", "OperationStatusType"]
    sequences = ["OperationModeStateOptionalType", "ModeTransitionOptionalType", "OperationModeOptionalType",
                 "OperationFaultStateOptionalType", "OperationFaultListType", "ModeTransitionInfoOptionalType",
                 "OperationStatusOptionalType"]
    groups = []
    for name in raw.__dict__:
        for prefix in ("M_Common_", "new_M_Common_", "delete_M_Common_"):
            if name.startswith(prefix):
                group = name[len(prefix):].split("_")[0]
                if group in decls + sequences and (not groups or groups[-1] != group):
                    groups.append(group)
    assert groups == decls + sequences

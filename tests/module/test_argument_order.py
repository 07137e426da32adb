"""Arguments convert first to last and the first failure is raised: None as
the object itself, or an object whose native object is gone, fails at
argument 1 ahead of wrong later arguments, in every function of every class,
unless the setter stores nothing for None (the model's null_self rule of the
record's file or of the field; a deleted record counts as None where its
file's emptied_self says so) or the module's comparisons test rhs first
(null_compare); and new_<Endpoint>(None) fails as its module's model says."""
import functools
import os
import re
import sys
import types

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "generator"))

from vantrelgen.loader import load_models  # noqa: E402

NULLREF = "invalid null reference "


@functools.lru_cache(maxsize=None)
def model():
    return load_models(os.path.join(ROOT, "model"))


@functools.lru_cache(maxsize=None)
def model_classes():
    """{Python class: (module, C++ type, text prefix for None as the object,
    the setters that store nothing for None, whether a deleted object counts
    as None, whether its comparisons test rhs first)}."""
    classes = {}
    for mod in model().modelled:
        rhs_first = mod.option("null_compare") == "rhs_first"
        for r in mod.records:
            cls = f"{mod.name}_{r.name}"
            storing = frozenset(f"{cls}_{f.name}_set" for f in r.fields
                                if mod.setter_null_self(r, f) == "store_nothing")
            classes[cls] = (mod.name, r.cxx, NULLREF, storing, mod.decl_option(r, "emptied_self") == "as_none",
                            rhs_first)
        for s in mod.sequences:
            nullref = (mod.decl_option(s, "null_self") == "refuse_all"
                       or mod.null_sequence(s) == "null_reference")
            classes[s.pyname] = (mod.name, f"std::vector< {s.elem.cxx} >", NULLREF if nullref else "",
                                 frozenset(), False, False)
        for i in mod.interfaces:
            classes[i.pyname] = (mod.name, i.cxx, NULLREF, frozenset(), False, False)
        if mod.has_endpoints:
            for ep in ("Service", "Client"):
                classes[f"{mod.name}_{ep}"] = (mod.name, f"{mod.name}::{ep}", NULLREF, frozenset(), False, False)
    return classes


def signatures(raw, name):
    """The parameter lists of a function's signatures."""
    sigs = re.findall(rf"^{re.escape(name)}\((.*?)\)(?: -> .*)?$", raw.__dict__[name].__doc__ or "", re.M)
    return [sig.split(", ") for sig in sigs]


@functools.lru_cache(maxsize=None)
def member_functions(raw):
    """{module name or "frame": [(function, class, argument counts, overloaded)]}:
    every function that takes the object and at least one more argument."""
    classes = sorted((n[:-len("_swigregister")] for n in raw.__dict__ if n.endswith("_swigregister")),
                     key=len, reverse=True)
    known = model_classes()
    out = {}
    for name, func in raw.__dict__.items():
        if not isinstance(func, types.BuiltinFunctionType) or name.startswith(("new_", "delete_", "disown_")) \
                or name.endswith(("_swigregister", "_swiginit")):
            continue
        sigs = signatures(raw, name)
        counts = sorted({len(p) for p in sigs if len(p) >= 2 and p[0].endswith(" self")})
        if not counts:
            continue
        cls = next(c for c in classes if name.startswith(c + "_"))
        group = known[cls][0] if cls in known else "frame"
        out.setdefault(group, []).append((name, cls, counts, len(sigs) > 1))
    return out


def groups():
    import _vantrelpython
    return sorted(member_functions(_vantrelpython))


def expected(name, cls, obj, later, overloaded):
    """The errors (exception, text pattern) that the call with obj as the
    object and later as every later argument may raise, or NotImplemented:
    the object's own error; where the setter stores nothing for None (obj),
    one of argument 2; where the comparisons test rhs first, NotImplemented
    for a wrong rhs and argument 2's error for None; where the function is
    overloaded, its overload error (no form fits)."""
    prefix, cxx, storing, emptied_as_none, rhs_first = "", r"[^']+", (), False, False
    if cls in model_classes():
        _, cxx, prefix, storing, emptied_as_none, rhs_first = model_classes()[cls]
        cxx = re.escape(cxx) + r"(?: const)?"
    errors = [(ValueError, rf"{prefix}in method '{name}', argument 1 of type '{cxx} \*'")]
    if name in storing and (obj is None or emptied_as_none):
        errors = [((TypeError, ValueError), rf"(?:{NULLREF})?in method '{name}', argument 2 of type '[^']+'")]
    if rhs_first and name.endswith(("_OperatorEqual", "_OperatorNotEqual")):
        errors = [NotImplemented] if later is not None else \
            [(ValueError, rf"{NULLREF}in method '{name}', argument 2 of type '{cxx} &'")]
    if overloaded:
        errors.append((TypeError, rf"Wrong number or type of arguments for overloaded function '{name}'\..*"))
    return errors


def deleted(raw, cls):
    """An object of the class whose native object was destroyed, or None
    when the class has no constructor without arguments."""
    try:
        obj = getattr(raw, "new_" + cls)(*(() if not cls.endswith(("_IService", "_IClient")) else (None,)))
    except (AttributeError, TypeError):
        return None
    getattr(raw, "delete_" + cls)(obj)
    return obj


@pytest.mark.parametrize("group", groups())
def test_object_fails_before_later_arguments(raw, group):
    wrong = []
    dead = {}
    for name, cls, counts, overloaded in member_functions(raw)[group]:
        if cls not in dead:
            dead[cls] = deleted(raw, cls) if cls in model_classes() or cls.startswith("std_") else None
        for obj in (None, dead[cls]) if dead[cls] is not None else (None,):
            for count in counts:
                for later in (object(), None):
                    errors = expected(name, cls, obj, later, overloaded)
                    try:
                        if getattr(raw, name)(obj, *[later] * (count - 1)) is NotImplemented \
                                and NotImplemented in errors:
                            continue
                        got = "returned"
                    except Exception as e:  # noqa: BLE001 - compared with what may be raised
                        if any(isinstance(e, exc) and re.fullmatch(text, str(e), re.S)
                               for exc, text in (x for x in errors if x is not NotImplemented)):
                            continue
                        got = f"{type(e).__name__}: {e}"
                    wrong.append(f"{name}({'None' if obj is None else 'deleted'}, {count - 1} x {later!r}): {got}")
    assert not wrong, f"{len(wrong)} wrong, e.g.\n" + "\n".join(wrong[:10])


@pytest.mark.parametrize("call, exc, text", [
    (lambda raw: raw.std_vector_double_append(None, "x"), ValueError,
     "in method 'std_vector_double_append', argument 1 of type 'std::vector< double > *'"),
    (lambda raw: raw.M_Common_AxisScalarOptionalType_swap(None, 5), ValueError,
     "in method 'M_Common_AxisScalarOptionalType_swap', argument 1 of type "
     "'std::vector< M_Common::AxisScalarType > *'"),
    (lambda raw: raw.M_Mount_IService_CmdMode(None, 1.0), ValueError,
     "invalid null reference in method 'M_Mount_IService_CmdMode', argument 1 of type 'M_Mount::IService *'"),
    (lambda raw: raw.M_BuiltInTestCtrl_IService_ConfigAllowTest(None, 1), ValueError,
     "invalid null reference in method 'M_BuiltInTestCtrl_IService_ConfigAllowTest', argument 1 of type "
     "'M_BuiltInTestCtrl::IService *'"),
    (lambda raw: raw.M_Common_PropertyType_OperatorEqual(None, 5), ValueError,
     "invalid null reference in method 'M_Common_PropertyType_OperatorEqual', argument 1 of type "
     "'M_Common::PropertyType const *'"),
    (lambda raw: raw.quarnix_actors_Session_findServices(None, b"x"), ValueError,
     "in method 'quarnix_actors_Session_findServices', argument 1 of type 'quarnix::actors::Session *'"),
    (lambda raw: raw.SwigPyIterator___iadd__(None, "x"), ValueError,
     "in method 'SwigPyIterator___iadd__', argument 1 of type 'swig::SwigPyIterator *'"),
    (lambda raw: raw.SwigPyIterator___eq__(None, 5), ValueError,
     "in method 'SwigPyIterator___eq__', argument 1 of type 'swig::SwigPyIterator const *'"),
    # The record stores nothing for None: the value is converted and tested first.
    (lambda raw: raw.M_Common_UncertaintyType_StandardDeviation_set(None, 5), TypeError,
     "in method 'M_Common_UncertaintyType_StandardDeviation_set', argument 2 of type 'M_Common::DoubleListType *'"),
    (lambda raw: raw.M_Common_UncertaintyType_StandardDeviation_set(None, None), ValueError,
     "invalid null reference in method 'M_Common_UncertaintyType_StandardDeviation_set', argument 2 of type "
     "'M_Common::DoubleListType *'"),
])
def test_first_failure_texts(raw, call, exc, text):
    with pytest.raises(exc) as info:
        call(raw)
    assert str(info.value) == text


def test_dead_view_fails_before_later_arguments(vp, raw):
    """A view whose storage went away is refused as None is, by a setter too."""
    seq = vp.M_Common_UncertaintyOptionalType([vp.M_Common_UncertaintyType()])
    item = seq[0]
    field = item.StandardDeviation
    seq.reserve(1000)
    with pytest.raises(ValueError) as info:
        raw.M_Common_UncertaintyType_StandardDeviation_set(item, 5)
    assert str(info.value) == "invalid null reference in method 'M_Common_UncertaintyType_StandardDeviation_set', " \
                              "argument 1 of type 'M_Common::UncertaintyType *'"
    with pytest.raises(ValueError) as info:
        raw.std_vector_double_append(field, "x")
    assert str(info.value) == "in method 'std_vector_double_append', argument 1 of type 'std::vector< double > *'"


def test_null_move_source(raw):
    """new_<Endpoint>(None): the overload error, or where the module's model
    says so, the null-reference error of argument 1."""
    wrong = []
    for mod in model().modelled:
        if not mod.has_endpoints:
            continue
        for ep in ("Service", "Client"):
            name = f"new_{mod.name}_{ep}"
            if mod.option("null_move") == "null_reference":
                exc = ValueError
                text = f"invalid null reference in method '{name}', argument 1 of type '{mod.name}::{ep} &&'"
            else:
                exc = TypeError
                text = (f"Wrong number or type of arguments for overloaded function '{name}'.\n"
                        f"  Possible C/C++ prototypes are:\n    {mod.name}::{ep}::{ep}()\n"
                        f"    {mod.name}::{ep}::{ep}({mod.name}::{ep} &&)\n")
            try:
                getattr(raw, name)(None)
                wrong.append(f"{name}(None) returned")
            except Exception as e:  # noqa: BLE001
                if not (isinstance(e, exc) and str(e) == text):
                    wrong.append(f"{name}(None): {type(e).__name__}: {e}")
    assert not wrong, "\n".join(wrong)

#!/usr/bin/env python3
"""Post-processing of the SWIG-generated wrapper, applied in place.

Usage: postprocess.py <wrapper.cxx> [<rules.list> ...]

Fixes of SWIG 4.1.0 output that no typemap or fragment reaches:

- The wrappers marked python:maybecall (OperatorEqual, OperatorNotEqual, the
  iterator operators) turn every error into NotImplemented, and their
  overload dispatchers return it with the arity error still set. Only a
  TypeError (a wrong argument count, an object of another class) may do so;
  any other error (None for a reference, an integer out of range, a library
  failure) is raised. The fail path calls the frame's helper
  vantrel::not_implemented_or_raise (frame/helpers.i) instead.
- <Class>_swiginit given a second object that is no pointer object
  dereferenced the NULL result of the append: the TypeError is raised.
- The pointer object's chain: append (and so swiginit) of a pointer object
  that leads back into the chain made a loop that the conversion walked for
  ever and the text recursed through; it is refused
  (vantrel_append_refused, frame/pointer_objects.i). An append that is taken
  dropped the appended object's old next without releasing the chain's
  reference to it, which then lived on with what it owned; the whole append
  is vantrel_chain_append, which releases it. The text and the end
  of a chain recursed once per link, so a long chain overflowed the C
  stack; they walk it in a loop. own(v) whose truth test raised set the flag
  and returned with the error pending; it raises the error and changes
  nothing.
- What counts as a pointer object: SwigPyObject_Check took any object of a
  type named "SwigPyObject", a Python class of that name included; it is
  vantrel_is_pointer_object (frame/pointer_objects.i): this module's type or
  another SWIG module's (a static type of that name and a pointer object's
  size). The search for an object's pointer object dropped the attribute
  "this" it fetched before using it, and held nothing it found while later
  conversions ran Python code; it is vantrel_get_this, which keeps what it
  fetches until the call returns, and whose search through further "this"
  attributes that come back to the proxy ends at the interpreter's
  recursion limit with none. == and != of a pointer object and any other
  object give NotImplemented instead of reading it as a pointer object.
- SWIG_Python_GetModule imported the type table's capsule on every type
  lookup, which gives NULL once the interpreter's finalisation has emptied
  sys.modules; the lookup then dereferenced it. The table is kept once found
  (at import), so no lookup imports.
- The module's state is the process's, and a single-phase module is made in
  the main interpreter and copied into any other that imports it: the module
  is defined in two phases instead, and its create slot, which runs SWIG's
  init once, refuses any interpreter but the main one
  (vantrel::in_main_interpreter, frame/handlers.i).
- Deleting a cvar variable reported its AttributeError as success (the
  setter's 1 instead of -1), which the interpreter turns into SystemError.
- The runtime's conversion of a wrapped object reads the pointer object's
  pointer directly; it reads it through VANTREL_POINTER_OF (frame/views.i),
  which gives a null pointer for a view whose storage went away. A null
  pointer (a deleted object, a dead view) is not cast: the shared-pointer
  casts to a base class would read through it.
- A handler bridge calls the Python method even when an argument failed to
  convert (a NULL ends the argument list early): the call is made only when
  all arguments converted, and fails as a handler error otherwise. It is
  made through vantrel::call_handler (frame/views.i), with the method's name
  interned once instead of a new string and a bound method per call.
- A pointer object held a reference to the module's type information (the
  capsule) only when it was made owning, but gave one up whenever it ended
  owning: an object that took ownership later (thisown = True on a view or
  on the session factory) released the type information while the module
  still used it, after which results came back as bare pointer objects and
  the process crashed. Every pointer object now holds one reference for its
  whole life, whatever its ownership (views too, frame/views.i). One that
  holds no pointer (emptied by delete_) calls no destructor at its end, even
  when it was given ownership again.
- Every wrapper function and overload dispatcher opens a vantrel::call_scope
  (frame/views.i) first: what its conversions reach (the pointer objects
  they fetch, a handler's record argument, an endpoint) is held until the
  wrapper returns, the conversion of its result included, although the call
  lets the interpreter lock go in between and later conversions may run
  Python code.
- A dispatcher's test of an iterator argument is the container's own
  dynamic_cast, which no typemap outside the container reaches: it calls
  vantrel::position_form (frame/iterators.i) instead, which also lets the
  sequence classes that say so take any iterator, or any object, into the
  conversion.
- An overload dispatcher tests a sequence argument once per form and the
  chosen form converts it again, so a one-shot iterable was tested empty or
  not at all. A dispatcher with a sequence check declares a
  vantrel::read_arguments and tests through vantrel::check_read
  (frame/sequences.i), which puts the list of such an iterable's items in
  the argument's place for the checks and the conversion.
"""
import re
import sys

# After SWIG's init: the definition the interpreter imports. A single-phase
# module is made once, in the main interpreter, and its contents copied into
# any other interpreter that imports it, past every check of its own; the
# create slot of a two-phase one runs in the importing interpreter, where
# vantrel::in_main_interpreter refuses all but the main one. The module is
# made once; an import again (a reload) gets the same object.
MODULE_DEFINITION = r"""static PyObject *vantrel_module_create(PyObject *, PyModuleDef *) {
  static PyObject *made = 0;
  if (!vantrel::in_main_interpreter()) return NULL;
  if (!made) made = vantrel_swig_init();
  Py_XINCREF(made);
  return made;
}

static PyModuleDef_Slot vantrel_module_slots[] = {
  {Py_mod_create, (void *)vantrel_module_create},
  {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
  {0, 0}
};

static PyModuleDef vantrel_module_def = {PyModuleDef_HEAD_INIT, "_vantrelpython", 0, 0, 0, vantrel_module_slots};

extern "C" SWIGEXPORT PyObject *PyInit__vantrelpython(void) {
  return PyModuleDef_Init(&vantrel_module_def);
}
"""

FIXES = [
    ("maybecall fail path",
     re.compile(r"^fail:\n(?:  PyErr_Clear\(\);\n)?  Py_INCREF\(Py_NotImplemented\);\n"
                r"  return Py_NotImplemented;\n", re.MULTILINE),
     "fail:\n  return vantrel::not_implemented_or_raise();\n"),
    ("swiginit append",
     re.compile(r"^      Py_DECREF\(SwigPyObject_append\(\(PyObject\*\) sthis, obj\[1\]\)\);\n",
                re.MULTILINE),
     "      PyObject *appended = SwigPyObject_append((PyObject*) sthis, obj[1]);\n"
     "      if (!appended) return NULL;\n"
     "      Py_DECREF(appended);\n"),
    ("type table kept by the module",
     re.compile(r"^(  void \*type_pointer = )PyCapsule_Import\(SWIGPY_CAPSULE_NAME, 0\);\n"
                r"  if \(PyErr_Occurred\(\)\) \{\n    PyErr_Clear\(\);\n    type_pointer = \(void \*\)0;\n  \}\n",
                re.MULTILINE),
     "  static void *kept = 0;\n"
     "  if (kept) return (swig_module_info *) kept;\n"
     r"\1PyCapsule_Import(SWIGPY_CAPSULE_NAME, 0);\n"
     "  if (PyErr_Occurred()) {\n    PyErr_Clear();\n    type_pointer = (void *)0;\n  }\n"
     "  kept = type_pointer;\n"),
    ("type table kept at import",
     re.compile(r"^(  SWIG_InitializeModule\(0\);\n)", re.MULTILINE),
     r"\1  (void)SWIG_GetModule(0);\n"),
    # The module made in the main interpreter only: SWIG's init becomes the
    # create slot's work (frame/handlers.i, vantrel_module_create).
    ("init of the module in two phases",
     re.compile(r"^(#  define SWIG_init    )PyInit__vantrelpython\n", re.MULTILINE),
     r"\1vantrel_swig_init\n"),
    ("init of the module not exported",
     re.compile(r"^SWIGEXPORT \n(#if PY_VERSION_HEX >= 0x03000000\nPyObject\*\n#else\nvoid\n#endif\nSWIG_init\(void\) \{\n)",
                re.MULTILINE),
     r"\1"),
    ("two-phase definition of the module",
     re.compile(r"^(  return m;\n#else\n  return;\n#endif\n\}\n)", re.MULTILINE),
     r"\1\n" + MODULE_DEFINITION),
    ("cvar setattr result",
     re.compile(r"(  if \(res == 1 && !PyErr_Occurred\(\)\) \{\n"
                r"    PyErr_Format\(PyExc_AttributeError, \"Unknown C global variable '%s'\", n\);\n"
                r"  \}\n)  return res;\n"),
     r"\1  return res ? -1 : 0;\n"),
    ("pointer of a converted object",
     re.compile(r"^(  while \(sobj\) \{\n)    void \*vptr = sobj->ptr;\n", re.MULTILINE),
     r"\1    void *vptr = VANTREL_POINTER_OF(sobj);\n"),
    ("cast of a null pointer",
     re.compile(r"^(            \*ptr = )(SWIG_TypeCast\(tc,vptr,&newmemory\));\n", re.MULTILINE),
     r"\1vptr ? \2 : 0;\n"),
    ("handler calls",
     re.compile(r"^    swig::SwigVar_PyObject swig_method_name = SWIG_Python_str_FromChar\((\"\w+\")\);\n"
                r"    swig::SwigVar_PyObject result = PyObject_CallMethodObjArgs\(swig_get_self\(\), "
                r"\(PyObject \*\) swig_method_name ?((?:,\(PyObject \*\)obj\d+)*), NULL\);\n", re.MULTILINE),
     r"    static vantrel::handler_name swig_method_name(\1);\n"
     r"    swig::SwigVar_PyObject result = vantrel::call_handler(swig_get_self(), swig_method_name\2);\n"),
    ("iterator checks of a dispatcher",
     re.compile(r"\(SWIG_IsOK\(res\) && iter && \(dynamic_cast<swig::SwigPyIterator_T<(.+?) > \*>\(iter\) != 0\)\)"),
     r"vantrel::position_form<\1 >(res, iter)"),
    ("capsule reference of a new pointer object",
     re.compile(r"^    if \(own == SWIG_POINTER_OWN\) \{\n(?:      /\*.*\n(?:       \*.*\n)*)?"
                r"      Py_XINCREF\(Swig_Capsule_global\);\n    \}\n", re.MULTILINE),
     "    Py_XINCREF(Swig_Capsule_global);\n"),
    ("end of an emptied pointer object",
     re.compile(r"^(SwigPyObject_dealloc\(PyObject \*v\)\n\{\n(?:.*\n){2})  if \(sobj->own == SWIG_POINTER_OWN\) \{\n",
                re.MULTILINE),
     r"\1  if (sobj->own == SWIG_POINTER_OWN && sobj->ptr) {\n"),
    ("capsule reference of a pointer object's end",
     re.compile(r"^    Py_XDECREF\(Swig_Capsule_global\);\n  \}\n  Py_XDECREF\(next\);\n", re.MULTILINE),
     "  }\n  Py_XDECREF(next);\n  Py_XDECREF(Swig_Capsule_global);\n"),
    ("call scope of a wrapper",
     re.compile(r"^(SWIGINTERN PyObject \*_wrap_\w+\(PyObject \*self, [^\n]*\) \{\n  PyObject \*resultobj = 0;\n)",
                re.MULTILINE),
     r"\1  vantrel::call_scope vantrel_call;\n"),
    # The pointer object's chain, own(v), and the search for a proxy's pointer
    # object (frame/pointer_objects.i).
    ("append of a pointer object in the chain",
     re.compile(r"^(    PyErr_SetString\(PyExc_TypeError, \"Attempt to append a non SwigPyObject\"\);\n"
                r"    return NULL;\n  \}\n)  \(\(SwigPyObject \*\)next\)->next = sobj->next;\n"
                r"  sobj->next = next;\n  Py_INCREF\(next\);\n", re.MULTILINE),
     r"\1  (void)sobj;\n  if (vantrel_chain_append(v, next)) return NULL;\n"),
    ("text of a chain",
     re.compile(r"^(SwigPyObject_repr\(SwigPyObject \*v\)\n\{\n)(?:.*\n)*?  return repr;\n\}\n", re.MULTILINE),
     r"\1  return (PyObject *)vantrel_chain_repr(v);\n}\n"),
    ("end of a chain",
     re.compile(r"^  Py_XDECREF\(next\);\n(  Py_XDECREF\(Swig_Capsule_global\);\n)", re.MULTILINE),
     r"  vantrel_release_chain(next);\n\1"),
    ("own with a raising truth test",
     re.compile(r"^      if \(PyObject_IsTrue\(val\)\) \{\n", re.MULTILINE),
     "      int truth = PyObject_IsTrue(val);\n"
     "      if (truth < 0) {\n"
     "        Py_DECREF(obj);\n"
     "        return NULL;\n"
     "      }\n"
     "      if (truth) {\n"),
    # What counts as a pointer object, and the search for an object's
    # pointer object (frame/pointer_objects.i).
    ("pointer object test",
     re.compile(r"^(SwigPyObject_Check\(PyObject \*op\) \{\n#ifdef SWIGPYTHON_BUILTIN\n(?:.*\n)*?#else\n)"
                r"  return \(Py_TYPE\(op\) == SwigPyObject_type\(\)\)\n"
                r"    \|\| \(strcmp\(Py_TYPE\(op\)->tp_name,\"SwigPyObject\"\) == 0\);\n", re.MULTILINE),
     r"\1  return vantrel_is_pointer_object(op);\n"),
    ("pointer object of an object",
     re.compile(r"^(SWIG_Python_GetSwigThis\(PyObject \*pyobj\) \n\{\n)(?:.*\n)*?#endif\n\}\n", re.MULTILINE),
     r"\1  return (SwigPyObject *)vantrel_get_this(pyobj);\n}\n"),
    ("comparison with another object",
     re.compile(r"^(SwigPyObject_richcompare\(SwigPyObject \*v, SwigPyObject \*w, int op\)\n\{\n  PyObject\* res;\n)"
                r"  if\( op != Py_EQ && op != Py_NE \) \{\n", re.MULTILINE),
     r"\1  if ((op != Py_EQ && op != Py_NE) || !vantrel_is_pointer_object(w)) {\n"),
    ("sequence checks of a dispatcher",
     re.compile(r"^SWIGINTERN PyObject \*_wrap_(\w+)\(PyObject \*self, PyObject \*args\) \{\n  Py_ssize_t argc;\n"
                r"  PyObject \*argv\[\d+\] = \{\n    0\n  \};\n(?:.*\n)*?\}\n", re.MULTILINE),
     lambda m: read_once(m.group(1), m.group(0))),
    ("call scope of a dispatcher",
     re.compile(r"^(SWIGINTERN PyObject \*_wrap_\w+\(PyObject \*self, PyObject \*args\) \{\n  Py_ssize_t argc;\n"
                r"  PyObject \*argv\[\d+\] = \{\n    0\n  \};\n)", re.MULTILINE),
     r"\1  vantrel::call_scope vantrel_call;\n"),
]


# entry -> {argument position or "*": set of rule names}, and the lines not yet used
RULES = {}
UNUSED = set()
CHECK = re.compile(r"swig::asptr\(argv\[(\d+)\]")


def load_rules(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) != 3 or not (words[1] == "*" or words[1].isdigit()):
                raise SystemExit(f"{path}:{number}: expected '<entry> <argument> <rule>[,<rule>...]'")
            entry, argument, rules = words
            RULES.setdefault(entry, {}).setdefault(argument, set()).update(rules.split(","))
            UNUSED.add((entry, argument))


def read_once(name, dispatcher):
    UNUSED.discard((name, "*"))
    if "swig::asptr(argv[" not in dispatcher:
        return dispatcher
    rules = RULES.get(name, {})

    def check(m):
        argument = str(int(m.group(1)) + 1)
        names = sorted(rules.get(argument, set()) | rules.get("*", set()))
        UNUSED.discard((name, argument))
        flags = " | ".join(f"vantrel::check_rule::{r}" for r in names)
        return f"vantrel::check_read{'<' + flags + '>' if flags else ''}(read_once, argv[{m.group(1)}]"

    head, body = dispatcher.split("};\n", 1)
    body = CHECK.sub(check, body)
    return head + "};\n  vantrel::read_arguments read_once;\n" + body


def process(text):
    for name, pattern, replacement in FIXES:
        text, count = pattern.subn(replacement, text)
        if count == 0:
            raise SystemExit(f"postprocess.py: {name} not found; has the SWIG output changed?")
    if UNUSED:
        lines = ", ".join(f"{e} {a}" for e, a in sorted(UNUSED))
        raise SystemExit(f"postprocess.py: rules for no sequence check of a dispatcher: {lines}")
    return text


def main(path, *rule_lists):
    for rules in rule_lists:
        load_rules(rules)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = process(text)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])

// Module-wide wrapper conventions, in files by concern:
//
//   helpers.i          the C++ helpers the typemaps share (vantrel_runtime)
//                      and the traits the generated modules specialise
//   shared_pointers.i  SWIG's std_shared_ptr.i, with %shared_ptr converting
//                      the object itself by the frame's rules
//   strings.i          string conversions and string results
//   exceptions.i       library failures as RuntimeError, the %exception
//                      handlers
//   renames.i          ignored enumerators, comparison operator names
//   self.i             the object itself: conversion, None and deleted
//                      objects, delete_ and disown_, the frame classes
//   ownership.i        results that move ownership or keep their owner alive
//   arguments.i        None as a setter's value, deleted proxies in overload
//                      tests
//
// helpers.i comes first: the typemaps of the others name its fragments.
// strings.i defines its fragments ahead of SWIG's std_string.i (the first
// definition is the one used) and replaces its result typemaps after it.
// The rest of the order leaves the wrapper's header code as it was: SWIG's
// std_shared_ptr.i (shared_pointers.i) puts SWIG_From_int out before
// std_string.i puts <string>, and that before self.i's frame classes put
// vantrel_runtime. All of them come before containers.i: its entries use
// %vantrel_standard_catch (exceptions.i), std_vector_string uses the string
// conversions, and SWIG's container library declares the iterator class
// that renames.i names.

%include "frame/helpers.i"
%include "frame/shared_pointers.i"
%include "frame/strings.i"
%include "frame/exceptions.i"
%include "frame/renames.i"
%include "frame/self.i"
%include "frame/ownership.i"
%include "frame/arguments.i"

// Overload texts and docstrings name slice parameters SWIGPY_SLICEOBJECT.
%begin %{
#define SWIGPY_SLICEOBJECT PySliceObject
%}
#define PySliceObject SWIGPY_SLICEOBJECT

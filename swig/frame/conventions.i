// Module-wide wrapper conventions: standard library support, docstrings,
// exception mapping, names.

// Overload texts name slice parameters SWIGPY_SLICEOBJECT.
%begin %{
#define SWIGPY_SLICEOBJECT PySliceObject
%}
#define PySliceObject SWIGPY_SLICEOBJECT

%include <std_shared_ptr.i>
%include <exception.i>
%include <std_string.i>
%include <std_vector.i>
%include <std_set.i>
%include <std_map.i>
%include <stdint.i>

%feature("autodoc", "3");

// Library failures become RuntimeError with their text.
%exception {
    try {
        $action
    } catch (const std::invalid_argument& e) {
        SWIG_exception(SWIG_RuntimeError, e.what());
    } catch (const std::logic_error& e) {
        SWIG_exception(SWIG_RuntimeError, e.what());
    } catch (const std::runtime_error& e) {
        SWIG_exception(SWIG_RuntimeError, e.what());
    } catch (...) {
        SWIG_exception(SWIG_RuntimeError, "Unknown exception");
    }
}

// Enumerators stay out of the module (one of them is named None).
%rename("$ignore", %$isenumitem) "";

%rename(OperatorEqual) *::operator==;
%rename(OperatorNotEqual) *::operator!=;
%pythonmaybecall *::operator==;
%pythonmaybecall *::operator!=;

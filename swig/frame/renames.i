// Names: what stays out of the module and what the comparison operators
// are called.

// Enumerators stay out of the module (one of them is named None).
%rename("$ignore", %$isenumitem) "";

// Record equality: NotImplemented for a record of another class (the fail
// path is rewritten by postprocess.py: only a TypeError gives NotImplemented).
%rename(OperatorEqual) *::operator==;
%rename(OperatorNotEqual) *::operator!=;
%pythonmaybecall *::operator==;
%pythonmaybecall *::operator!=;
// The iterator keeps Python's names for them.
%rename(__eq__) swig::SwigPyIterator::operator==;
%rename(__ne__) swig::SwigPyIterator::operator!=;

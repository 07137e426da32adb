// A second SWIG module with a runtime of its own: its pointer objects are of
// another module's pointer object type.
%module second_swig
%inline %{
struct Point { int x; };
%}

"""Code generator of the interface library: model files in, C++ and SWIG out."""

// The scalar sequence classes and the matrix of doubles.
%template(std_vector_int16_t) std::vector<int16_t>;
%template(std_vector_int32_t) std::vector<int32_t>;
%template(std_vector_int64_t) std::vector<int64_t>;
%template(std_vector_uint8_t) std::vector<uint8_t>;
%template(std_vector_uint16_t) std::vector<uint16_t>;
%template(std_vector_uint32_t) std::vector<uint32_t>;
%template(std_vector_uint64_t) std::vector<uint64_t>;
%template(std_vector_double) std::vector<double>;
%template(std_vector_char) std::vector<char>;
%template(std_vector_bool) std::vector<bool>;
%template(std_vector_string) std::vector<std::string>;
%template(std_matrix_double) std::vector<std::vector<double> >;

#pragma once
// Type properties of the middleware's internal DDS types, and the three static
// initialisers that the module's load sequence runs:
// including this header into a translation unit makes its static
// initialisation call get_type_props for quarnix_intern::Process, Session and
// ActorInfo, in that order, and discard the results.
//
// Nothing here is for SWIG: the whole content is hidden from it.
#ifndef SWIG

#include <cstdint>
#include <string>
#include <vector>

// The C++ names of the internal types. They are tags only: the data types
// themselves are the C structs that idlc generates from
// platform/idl/quarnix_intern.idl, internal to the library.
namespace quarnix_intern {
struct Process;
struct Session;
struct ActorInfo;
}  // namespace quarnix_intern

namespace org {
namespace eclipse {
namespace cyclonedds {
namespace core {
namespace cdr {

// One member of the top-level struct, in declaration order.
struct member_props {
    std::string name;    // as declared in the IDL
    uint32_t member_id;  // XTypes member id
    uint32_t offset;     // byte offset in the C sample
    uint32_t op_type;    // DDS_OP_TYPE_* of the member's marshalling op
    bool is_key;
};

// The property list of one type, built from its dds_topic_descriptor_t
// (size, alignment, keys, marshalling ops and the XTypes type map).
struct type_props {
    std::string type_name;           // e.g. "quarnix_intern::ActorInfo"
    uint32_t size = 0;               // sizeof the C sample
    uint32_t align = 0;
    std::vector<member_props> members;
    std::vector<std::string> keys;   // key field names, in key order
    bool complete = false;           // false if the type map could not be read
};

// Built once per type (thread-safe, function-local static); never throws.
template <class T>
const type_props& get_type_props();

template <>
const type_props& get_type_props<quarnix_intern::Process>();
template <>
const type_props& get_type_props<quarnix_intern::Session>();
template <>
const type_props& get_type_props<quarnix_intern::ActorInfo>();

}  // namespace cdr
}  // namespace core
}  // namespace cyclonedds
}  // namespace eclipse
}  // namespace org

namespace {
[[maybe_unused]] const auto& quarnix_type_props_init_1 =
    org::eclipse::cyclonedds::core::cdr::get_type_props<quarnix_intern::Process>();
[[maybe_unused]] const auto& quarnix_type_props_init_2 =
    org::eclipse::cyclonedds::core::cdr::get_type_props<quarnix_intern::Session>();
[[maybe_unused]] const auto& quarnix_type_props_init_3 =
    org::eclipse::cyclonedds::core::cdr::get_type_props<quarnix_intern::ActorInfo>();
}  // namespace

#endif  // SWIG

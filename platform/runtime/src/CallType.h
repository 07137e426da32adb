#pragma once
// The calls' serialized form as the endpoints' writers make it.
//
// DDS's own serializer grows a sample's buffer in steps of 4 kB, and a
// writer keeps each sample until its readers acknowledge it: some 4 kB for
// every call of 64 bytes. The writers' topic uses a type of its own whose
// samples are exactly as long as their encoding (the same bytes DDS would
// make, so the readers, of the generated type, read them as ever).
//
// Called by Core only; takes no lock of the runtime's.
#include <dds/dds.h>

namespace vantrel {
namespace runtime {
namespace detail {

// A topic `name` of the call type in `participant` for a writer: dds_write
// of a vantrel_wire_Call serializes it at its exact size. Deleted with
// dds_delete. A DDS failure is returned as its (negative) code.
dds_entity_t createCallWriterTopic(dds_entity_t participant, const char* name);

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

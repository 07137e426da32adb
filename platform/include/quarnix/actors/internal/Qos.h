#pragma once
// An owned DDS QoS object, for the middleware and the endpoint runtime.
#include <memory>
#include <new>

#include <dds/dds.h>

namespace quarnix {
namespace actors {
namespace internal {

struct QosDeleter {
    void operator()(dds_qos_t* q) const noexcept { dds_delete_qos(q); }
};
using QosPtr = std::unique_ptr<dds_qos_t, QosDeleter>;

inline QosPtr newQos() {
    QosPtr q(dds_create_qos());
    if (!q) throw std::bad_alloc();
    return q;
}

}  // namespace internal
}  // namespace actors
}  // namespace quarnix

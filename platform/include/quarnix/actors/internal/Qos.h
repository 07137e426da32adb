#pragma once
// An owned DDS QoS object, and the DDS settings the middleware and the
// endpoint runtime share.
#include <cstdint>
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

// The heartbeat interval of the DDS domains that sessions make: while a
// writer has anything unacknowledged it asks its readers to acknowledge at
// most this often. A keep-last writer asks only after a pause in its writes
// of 4/5 of it (the endpoint runtime's senders make such pauses), so calls
// that come further apart than that cost an acknowledgement each. The
// endpoint runtime's tuning table (its src/Tuning.h) says what it trades.
constexpr int64_t kHeartbeatIntervalUs = 10000;

inline QosPtr newQos() {
    QosPtr q(dds_create_qos());
    if (!q) throw std::bad_alloc();
    return q;
}

}  // namespace internal
}  // namespace actors
}  // namespace quarnix

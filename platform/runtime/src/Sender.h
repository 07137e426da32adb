#pragma once
// Sending: the call numbers, the sends in flight, batched writes and the
// flusher.
//
// The endpoints' writers batch their writes (and only they: see
// createWriter). A send from a delivery thread inside a run of handler calls
// leaves its sample in the writer's packet; the thread flushes the writers
// it wrote when the run ends (HeldSends). Every other send flushes before it
// returns. A writer holding data for longer than kHoldLimit (a handler that
// sent and then blocks) is flushed by the flusher thread. Writes and flushes
// of one writer take sendMu_; a flush that finds it taken leaves the data to
// the holder (whose own write or flush sends it) and to the flusher, so no
// flush ever waits.
//
// A keep-last DDS writer asks its readers to acknowledge only with a write
// that follows a pause in its writes, and keeps each call until they do (see
// pauseForAcks).
//
// Locks: sendMu_, and within it SenderFlow's creditMu_ and the flusher's
// lock; drainMu_ alone; the process's batching lock while it makes its
// writer. Called by the sending threads (application and delivery threads),
// by the flusher thread (flushHeld) and by Core.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FlowControl.h"
#include "Runtime.h"

namespace vantrel {
namespace runtime {
namespace detail {

class Sender {
public:
    Sender(const Names& names, const TransportSettings& settings, SenderFlow& flow)
        : names_(names), sendTimeout_(settings.sendTimeout),
          keep_(static_cast<int32_t>(std::min<uint64_t>(INT32_MAX, writerKeep(settings)))), flow_(flow),
          clientName_(std::make_shared<const std::string>()) {}

    // The writer of the calls on `topic`, carrying `actorId`.
    void createWriter(dds_entity_t publisher, dds_entity_t topic, const std::string& actorId);
    // Deleted with its publisher.
    void entitiesDeleted() noexcept { writer_ = 0; }
    dds_entity_t writer() const noexcept { return writer_; }

    // Sends go out from now on; `self` shares the endpoint's ownership, for
    // the flusher and the runs that hold this writer.
    void open(std::weak_ptr<Sender> self) noexcept;
    // The client name each call carries.
    void setClientName(const std::string& clientName);
    void send(uint32_t op, const uint8_t* data, std::size_t size, const std::string& target);
    // Sends the samples the writer holds, unless a send or flush of it is in
    // progress (that one sends them, or the flusher later). Never waits.
    void flushHeld() noexcept;
    // No new sends; waits for those in progress (bounded by sendTimeout),
    // waking those that wait for room, then sends what the writer holds.
    void close() noexcept;

private:
    struct Write;
    // sendMu_ held: the writer holds samples (noteHeld; false if they cannot
    // be left to the flusher), or holds none any more (dropHeld);
    // flushLocked sends what it holds.
    bool noteHeld() noexcept;
    void dropHeld() noexcept;
    void flushLocked() noexcept;
    // sendMu_ held, before and after a write of `size` payload bytes: after
    // too many bytes without a pause long enough for the writer to ask for
    // acknowledgements, waits that long.
    void pauseForAcks(std::size_t size) noexcept;
    void noteWritten() noexcept;

    const Names& names_;
    const std::chrono::milliseconds sendTimeout_;
    const int32_t keep_;  // calls the writer keeps for its readers
    SenderFlow& flow_;
    std::string actorId_;
    dds_entity_t writer_ = 0;
    std::weak_ptr<Sender> self_;
    std::shared_ptr<const std::string> clientName_;  // std::atomic_load/store

    // Sends: open while open_; each send counts itself in inFlight_, which
    // close() waits to drain. sendMu_ keeps the numbering of the calls in
    // the order of their writes.
    std::atomic<bool> open_{false};
    std::mutex sendMu_;
    uint64_t seq_ = 0;
    bool held_ = false;  // under sendMu_: written and not yet flushed
    // Under sendMu_: the end of the last write, and the payload bytes
    // written since the last pause of kAckPause.
    std::chrono::steady_clock::time_point lastWrite_{};
    std::size_t bytesSincePause_ = 0;
    std::atomic<int> inFlight_{0};
    std::mutex drainMu_;
    std::condition_variable drained_;
};

// The writers that the sends of one run of handler calls left samples in.
// While a Scope is in place on a thread its sends hold their samples;
// flush() sends them.
class HeldSends {
public:
    class Scope {
    public:
        explicit Scope(HeldSends& held) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
    void flush() noexcept;

private:
    friend class Sender;
    std::vector<std::shared_ptr<Sender>> writers_;
};

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

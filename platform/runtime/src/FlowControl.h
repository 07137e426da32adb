#pragma once
// Flow control on the Taken topic ("<call topic>/taken", vantrel_wire_Taken).
// Readers have no limit, so DDS never refuses a sample (a refused remote
// sample holds up the process's DDS receive thread, and with it every
// endpoint's reception and endpoint deletion). Instead each receiving
// endpoint says how far it has taken each sender's numbered calls (the last
// value per pair kept for late joiners), and a send waits, up to
// sendTimeout, while its sender is more than a window of calls ahead of a
// receiver its writer is matched with.
//
// SenderFlow: locks creditMu_ (within the Sender's sendMu_). Called by the
// sending threads, through Sender, and by a DDS listener thread (onTaken).
// TakenCounts: no lock of its own; the Receiver keeps it under its qMu_.
// ReceiverFlow: no lock; called by the delivery thread (say) and the taking
// threads (forget).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime.h"

namespace vantrel {
namespace runtime {
namespace detail {

// Calls a sender may be ahead of a receiver.
inline uint64_t flowWindow(const TransportSettings& s) {
    return static_cast<uint64_t>(s.readerDepth) + s.queueCalls;
}

// Sending side: the credits of the receivers matched with one writer.
class SenderFlow {
public:
    explicit SenderFlow(const TransportSettings& settings) : window_(flowWindow(settings)) {}

    // The reader of the Taken samples meant for `actorId`, the sender, on
    // `topic` (named `topicName`).
    void createReader(dds_entity_t subscriber, dds_entity_t topic, const std::string& topicName,
                      const std::string& actorId);
    // Deleted with its subscriber.
    void entitiesDeleted() noexcept { reader_ = 0; }
    dds_entity_t reader() const noexcept { return reader_; }
    // Where the greetings meant for this sender go (greetingFrom), by the
    // receiver's actor id, on the DDS thread; set before createReader().
    void onGreeting(std::function<void(const std::string&)> sink) { onGreeting_ = std::move(sink); }

    // Call numbers up to this one need no wait.
    uint64_t roomUpTo() const noexcept { return roomUpTo_.load(std::memory_order_acquire); }
    // Waits until call `seq` of `writer` is within the window of every
    // matched receiver (true), or until `deadline` or close() (false).
    bool waitForRoom(uint64_t seq, std::chrono::steady_clock::time_point deadline, dds_entity_t writer);
    // Wakes the waits; from now on they return false.
    void close() noexcept;

private:
    bool roomLocked(uint64_t seq, dds_entity_t writer);
    static void onTaken(dds_entity_t reader, void* arg);

    const uint64_t window_;
    std::string actorId_;
    dds_entity_t reader_ = 0;
    std::function<void(const std::string&)> onGreeting_;
    std::mutex creditMu_;
    std::condition_variable creditCv_;
    // Under creditMu_: per matched receiver how far it has taken (or, for
    // one found after it matched, the number sent then), and what the Taken
    // samples say.
    std::unordered_map<std::string, uint64_t> receivers_;
    std::unordered_map<std::string, uint64_t> takenOf_;
    bool closed_ = false;
    std::atomic<uint64_t> roomUpTo_{0};  // seq below which no wait is needed
};

// Receiving side: per sender the last call number taken off the queue and
// the last one said. A receiver says what it took once that has moved by a
// quarter window.
class TakenCounts {
public:
    explicit TakenCounts(const TransportSettings& settings)
        : step_(std::max<uint64_t>(1, flowWindow(settings) / 4)) {}
    using Due = std::vector<std::pair<std::string, uint64_t>>;

    // A call of `sender` numbered `seq` is taken.
    void note(const char* sender, uint64_t seq) {
        if (seq == 0 || !*sender) return;
        TakenBy& t = takenBy_[sender];
        if (seq > t.taken) t.taken = seq;
        if (t.taken - t.said >= step_) due_ = true;
    }
    // The counts to say now, counted as said.
    Due collectDue();
    void forget(const std::string& sender) { takenBy_.erase(sender); }

private:
    struct TakenBy {
        uint64_t taken = 0, said = 0;
    };
    const uint64_t step_;
    BySender<TakenBy> takenBy_;
    bool due_ = false;
};

// Receiving side: the Taken writer of one reader.
class ReceiverFlow {
public:
    explicit ReceiverFlow(const Names& names) : names_(names) {}

    // The writer of what reader `readerId` took, on `topic`; without one
    // (none is made when DDS refuses it) the receiver holds no sender up.
    void createWriter(dds_entity_t publisher, dds_entity_t topic, const std::string& readerId);
    // Deleted with its publisher.
    void entitiesDeleted() noexcept { writer_ = 0; }
    dds_entity_t writer() const noexcept { return writer_; }

    void say(const TakenCounts::Due& due) noexcept;
    // A sender that is gone: its last sample is no longer kept.
    void forget(const std::string& sender) noexcept;

private:
    const Names& names_;
    std::string readerId_;
    dds_entity_t writer_ = 0;
};

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

#pragma once
// Flow control on the Taken topic ("<call topic>/taken", vantrel_wire_Taken).
// Readers have no limit, so DDS never refuses a sample (a refused remote
// sample holds up the process's DDS receive thread, and with it every
// endpoint's reception and endpoint deletion), and writers keep the last
// window and an eighth of calls (writerKeep), so DDS never holds a write back
// for a reader that does not acknowledge. Instead each receiving endpoint says how far it has taken
// each sender's numbered calls (the last value per pair kept for late
// joiners), and a send waits, up to sendTimeout, while its sender is more
// than a window of calls ahead of a receiver its writer is matched with.
// While a receiver's delivery thread is busy it says its counts again every
// kStillEvery (TakenCounts::said), so that a sender can tell a receiver that
// is slow from one that does not acknowledge (stopped, gone, cut off). When
// the wait ends with a receiver a window behind, one that acknowledged
// nothing meanwhile is left behind if another receiver keeps up: it holds no
// send until it is back within its window; a slow one makes the send fail.
// Each endpoint's publisher carries its window (windowGroupData); a sender
// and a receiver use the smaller of their two. With no DDS wait to hold it
// back, a sender also paces itself by its fastest receiver (roomLocked).
//
// What a Taken sample is believed for: it counts only for the sender it
// names, and only from the DDS writer whose user data is the receiver id it
// names, an id of that writer's participant; a count above the calls sent so
// far counts as what was sent. A greeting (count 0) passes the same check.
// A receiver whose Taken writer goes away is gone; one lost silent with calls
// it had not acknowledged (stopped, killed, cut off past its lease) is
// logged once.
//
// SenderFlow: locks creditMu_ (within the Sender's sendMu_), and filterMu_
// alone. Called by the sending threads, through Sender, and by DDS threads
// (onTaken, onTakenMatched; acceptTaken, the topic filter).
// TakenCounts: no lock of its own; the Receiver keeps it under its qMu_.
// ReceiverFlow: no lock; called by the delivery thread (say), the taking
// threads (forget) and, through TakenCounts, under the Receiver's qMu_
// (windowOf).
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
#include "Tuning.h"

namespace vantrel {
namespace runtime {
namespace detail {

using tuning::kSayEvery;
using tuning::kStillEvery;

// Calls a sender may be ahead of a receiver.
inline uint64_t flowWindow(const TransportSettings& s) {
    return std::min<uint64_t>(static_cast<uint64_t>(s.readerDepth) + s.queueCalls, tuning::kMaxWindow);
}

// Calls the writer keeps for its readers: a window, and as many again as a
// receiver that matched since the sender last looked may be behind.
inline uint64_t writerKeep(const TransportSettings& s) {
    return flowWindow(s) + (flowWindow(s) + tuning::kLookParts - 1) / tuning::kLookParts;
}

// The group data of an endpoint's publisher: its window, for its peers.
std::string windowGroupData(uint64_t window);
// The window in the group data of a matched endpoint (0: none given).
uint64_t windowOf(const dds_qos_t* qos);

// Sending side: the credits of the receivers matched with one writer.
class SenderFlow {
public:
    SenderFlow(const Names& names, const TransportSettings& settings)
        : names_(names), window_(flowWindow(settings)), sendTimeout_(settings.sendTimeout) {}

    // The reader of the Taken samples meant for `actorId`, the sender, on
    // `topic` (named `topicName`; made for this reader alone, it gets the
    // reader's filter).
    void createReader(dds_entity_t subscriber, dds_entity_t topic, const std::string& topicName,
                      const std::string& actorId);
    // Deleted with its subscriber.
    void entitiesDeleted() noexcept { reader_ = 0; }
    dds_entity_t reader() const noexcept { return reader_; }
    // Where the greetings meant for this sender go (counts of 0 from the
    // writer of the receiver they name), by the receiver's actor id, on the
    // DDS thread outside creditMu_; set before createReader().
    void onGreeting(std::function<void(const std::string&)> sink) { onGreeting_ = std::move(sink); }

    // Call numbers up to this one need no wait.
    uint64_t roomUpTo() const noexcept { return roomUpTo_.load(std::memory_order_acquire); }
    // Waits until call `seq` of `writer` is within the window of every
    // matched receiver that is not left behind (true), or until `deadline`:
    // then those that still hold it and acknowledged nothing meanwhile are
    // left behind if another receiver keeps up; true if none holds it any
    // more, else `why` says who holds it and why (false). False after
    // close().
    bool waitForRoom(uint64_t seq, std::chrono::steady_clock::time_point deadline, dds_entity_t writer,
                     std::string& why);
    // Wakes the waits; from now on they return false.
    void close() noexcept;
    // Call `seq` was written (the sending thread, within sendMu_).
    void sent(uint64_t seq) noexcept { sent_.store(seq, std::memory_order_relaxed); }

private:
    struct Receiver {
        uint64_t taken;   // credited: what it said, or the calls sent before it was found
        uint64_t window;  // the smaller of the two windows
        std::chrono::steady_clock::time_point heard;  // found, or its last Taken sample
        std::chrono::steady_clock::time_point moved;  // its count last moved
        bool behind = false;                           // left behind
    };
    // A Taken writer: the receiver id in its user data.
    struct TakenWriter {
        std::string receiverId;
        bool known = false;  // its match was found (receiverId: "" if not a receiver's own)
        bool forgeryLogged = false;
    };
    bool roomLocked(uint64_t seq, dds_entity_t writer);
    // Looks at the matched receivers (false: the writer is going away).
    bool lookLocked(uint64_t seq, dds_entity_t writer);
    bool holdsLocked(uint64_t seq, const Receiver& r) const noexcept { return seq > r.taken + r.window; }
    std::string holdText(uint64_t seq, const std::string& id, const Receiver& r,
                         std::chrono::steady_clock::time_point waitStart) const;
    void lostLocked(uint64_t seq, const std::string& id, Receiver r, std::chrono::steady_clock::time_point now) const;
    // `reader`: the Taken reader (reader_ is not yet set while it is made).
    TakenWriter& takenWriterLocked(dds_entity_t reader, dds_instance_handle_t writer);
    static void onTaken(dds_entity_t reader, void* arg);
    static void onTakenMatched(dds_entity_t reader, const dds_subscription_matched_status_t status, void* arg);
    static bool acceptTaken(const void* sample, const dds_sample_info_t* info, void* arg);

    const Names& names_;
    const uint64_t window_;
    const std::chrono::milliseconds sendTimeout_;
    std::string actorId_;
    dds_entity_t reader_ = 0;
    std::function<void(const std::string&)> onGreeting_;
    std::mutex creditMu_;
    std::condition_variable creditCv_;
    // Under creditMu_: the matched receivers by id; what their Taken samples
    // say; the matched Taken writers by publication handle.
    struct Said {
        uint64_t seq = 0;
        std::chrono::steady_clock::time_point at, moved;  // last sample; last that moved it
    };
    std::unordered_map<std::string, Receiver> receivers_;
    std::unordered_map<std::string, Said> takenOf_;
    std::unordered_map<dds_instance_handle_t, TakenWriter> takenWriters_;
    bool closed_ = false;
    uint64_t lookedAt_ = 0;  // the call of the last look, and when
    std::chrono::steady_clock::time_point lookedWhen_{};
    std::atomic<uint64_t> roomUpTo_{0};  // seq below which no wait is needed
    std::atomic<uint64_t> sent_{0};      // the last call written
    // Under filterMu_ (no DDS call while held): the receiver id of each
    // Taken writer known, for the topic filter.
    std::mutex filterMu_;
    std::unordered_map<dds_instance_handle_t, std::string> filterIds_;
};

class ReceiverFlow;

// Receiving side: per sender the last call number taken off the queue and
// the last one said. A receiver says what it took once that has moved by a
// quarter of the smaller of its window and the sender's.
class TakenCounts {
public:
    TakenCounts(const TransportSettings& settings, const ReceiverFlow& flow)
        : window_(flowWindow(settings)), flow_(flow) {}
    using Due = std::vector<std::pair<std::string, uint64_t>>;

    // A call of `sender` numbered `seq` is taken.
    void note(const char* sender, uint64_t seq) {
        if (seq == 0 || !*sender) return;
        TakenBy& t = takenBy_[sender];
        if (t.step == 0) t.step = stepFor(sender);
        if (seq > t.taken) t.taken = seq;
        if (t.taken - t.said >= t.step) due_ = true;
    }
    // The counts to say now, counted as said.
    Due collectDue();
    // What was said to each sender (0: nothing yet), to say again.
    Due said();
    void forget(const std::string& sender) { takenBy_.erase(sender); }

private:
    struct TakenBy {
        uint64_t taken = 0, said = 0, step = 0;
    };
    uint64_t stepFor(const char* sender) const;
    const uint64_t window_;
    const ReceiverFlow& flow_;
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
    // The reader of the calls, whose matched writers say their windows.
    void watchCalls(dds_entity_t callReader) noexcept { callReader_ = callReader; }
    // Deleted with its publisher.
    void entitiesDeleted() noexcept { writer_ = 0, callReader_ = 0; }
    dds_entity_t writer() const noexcept { return writer_; }

    void say(const TakenCounts::Due& due) noexcept;
    // A sender that is gone: its last sample is no longer kept.
    void forget(const std::string& sender) noexcept;
    // The window of the matched call writer of `sender` (0: not found).
    uint64_t windowOf(const std::string& sender) const noexcept;

private:
    const Names& names_;
    std::string readerId_;
    dds_entity_t writer_ = 0;
    dds_entity_t callReader_ = 0;
};

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

#pragma once
// Receiving: samples go from the DDS reader into the delivery queue, always
// under takeMu_ (take and enqueue as one step, so the queue keeps the
// reader's order). Two threads take: the delivery thread itself while it is
// idle (it waits on the reader directly in next(), so a call costs one
// wake-up), and the drain thread once the delivery thread has been held up
// in one handler call for 10 to 20 ms (it may wait long for the interpreter
// lock). The drain thread runs no user code and needs no lock a sender
// holds; when the queue is full it leaves the samples in the reader, and the
// senders' bounded wait takes over.
//
// Locks: takeMu_, and within it qMu_. Called by the delivery thread (next,
// nextInRun, publishTaken), by its own drain thread and by Core.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FlowControl.h"
#include "Runtime.h"

namespace vantrel {
namespace runtime {
namespace detail {

// Samples taken from the reader per dds_take, and handler calls made in one
// run (Delivery).
constexpr std::size_t kTakeBatch = 64;
constexpr std::size_t kRunCalls = 64;

struct Incoming {
    SamplePtr call;
    dds_time_t sourceTimestamp;
};

// Per taking thread: samples ready for dds_take to fill, and (on the
// delivery thread) the handled ones that it fills again, their strings and
// payload buffers reused.
class TakeBuffers {
public:
    TakeBuffers();
    // A handled sample, to be filled again.
    void reuse(SamplePtr s) noexcept;

private:
    friend class Receiver;
    SamplePtr fresh();
    std::vector<SamplePtr> pool;
    std::vector<void*> bufs;
    std::vector<dds_sample_info_t> infos;
    std::vector<Incoming> batch;
    std::vector<SamplePtr> spare;
};

class Receiver {
public:
    Receiver(const Names& names, const TransportSettings& settings, ReceiverFlow& flow);
    ~Receiver();

    // The reader of `topic` carrying `readerId`, and the taking threads'
    // waitsets.
    void createEntities(dds_entity_t participant, dds_entity_t subscriber, dds_entity_t topic,
                        const std::string& readerId);
    // Deletes the waitsets; the reader goes with its subscriber.
    void deleteEntities() noexcept;
    dds_entity_t reader() const noexcept { return reader_; }
    // Where the welcomes go (isWelcome: never queued); set before start().
    // Without it they are dropped.
    using WelcomeSink = std::function<void(const vantrel_wire_Call&, dds_instance_handle_t writer)>;
    void onWelcome(WelcomeSink sink) { onWelcome_ = std::move(sink); }

    // Starts the drain thread, which keeps `owner` alive.
    void start(std::shared_ptr<const void> owner);
    // No further takes or calls; wakes both taking threads and joins the
    // drain thread (it always stops promptly).
    void stop() noexcept;
    void clear() noexcept;

    // Delivery thread. next: the first call of a run, taken from the reader
    // while the queue is empty; false once stopped. nextInRun: a further
    // call already queued. publishTaken: says what was taken, once that has
    // moved far enough.
    bool next(Incoming& in, TakeBuffers& tb);
    bool nextInRun(Incoming& in) noexcept;
    void publishTaken() noexcept;

private:
    bool hasRoomLocked() const noexcept { return queue_.size() < maxCalls_ && queueBytes_ < maxBytes_; }
    bool popLocked(Incoming& in) noexcept;
    std::size_t takeIntoQueue(TakeBuffers& tb);
    bool isRepeat(const vantrel_wire_Call& c);
    void pruneSenders();
    void forgetSender(const std::string& sender) noexcept;
    void drainLoop();

    const Names& names_;
    const std::chrono::milliseconds sendTimeout_;
    const std::size_t maxCalls_, maxBytes_;  // of the queue
    ReceiverFlow& flow_;
    WelcomeSink onWelcome_;

    // Used by the two taking threads (stopped before they are deleted).
    dds_entity_t reader_ = 0;
    // One waitset per taking thread, each with a read condition on the
    // reader and a guard that wakes that thread.
    dds_entity_t deliveryWs_ = 0, deliveryWake_ = 0, drainWs_ = 0, drainWake_ = 0;

    // Under takeMu_: the last call number taken from each sender. A sender
    // that is no longer matched is marked at one prune and forgotten at a
    // later one if the reader has been emptied in between, so that none of
    // its calls can still be in the reader.
    std::mutex takeMu_;
    struct SenderSeen {
        uint64_t seq = 0;
        uint64_t unmatchedAt = 0;  // emptied_ when found unmatched, plus one
    };
    BySender<SenderSeen> senders_;
    std::size_t pruneAt_;
    uint64_t emptied_ = 0;  // takes that emptied the reader

    // Under qMu_: the queue, the taken counts, and the hand-over between the
    // taking threads. busy_: the delivery thread is in a call, the
    // dispatchSeq_-th; drainWaiting_: the drain thread is in its waitset;
    // drainDormant_: it sleeps until the next call begins.
    std::mutex qMu_;
    std::condition_variable drainCv_;
    std::deque<Incoming> queue_;
    std::size_t queueBytes_ = 0;
    TakenCounts taken_;
    bool busy_ = false;
    uint64_t dispatchSeq_ = 0;
    bool drainWaiting_ = false;
    bool drainDormant_ = true;
    bool stop_ = false;
    std::atomic<bool> stopRequested_{false};
    std::thread drainThread_;
};

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

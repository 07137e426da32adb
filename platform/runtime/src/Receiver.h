#pragma once
// Receiving: samples go from the DDS reader into the delivery queue, always
// under takeMu_ (take and enqueue as one step, so the queue keeps the
// reader's order). Two threads take: the delivery thread itself while it is
// idle (in next() it looks at the reader briefly, then waits on it, so a call
// costs at most one wake-up), and the drain thread once the delivery thread
// has been held up in one handler call for 10 to 20 ms (it may wait long for
// the interpreter lock). The drain thread runs no user code and needs no lock a sender
// holds; when the queue is full it leaves the samples in the reader, and the
// senders' bounded wait takes over.
//
// Every call is checked against the DDS writer that really sent it (the
// publication in its sample info): the sender it names must be the actor
// whose id that writer carries, and that id must belong to the writer's
// participant (an actor id begins with its session's participant GUID). A
// call that fails this is dropped: the first of a writer with one line naming
// both, the later ones counted (a line with the count once the reader is
// emptied, at most every kCountLineEvery, and after the writer has gone).
// Repeats are told apart per writer; what a writer did is forgotten once it is
// gone and none of its calls can still be in the reader. A sender's calls
// come numbered 1, 2, ...: numbers that never came (the sender lost this
// endpoint past the lease, or no longer kept them) are logged as lost, one
// line for a gap, at most one line per sender every kCountLineEvery.
//
// Locks: takeMu_, and within it qMu_ or writersMu_ (never both). Called by
// the delivery thread (next, nextInRun, publishTaken), by its own drain
// thread, by Core, and by a DDS thread (onMatched: writersMu_ only).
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

// A DDS writer of calls, as this reader found it matched: the actor id it
// carries if that actor is one of the writer's participant (empty
// otherwise), and the highest call number handed on from it.
class CallWriter {
public:
    std::string actorId;
    std::string claim;        // the id it carries, checked or not
    std::string participant;  // its participant's GUID, hex
    // A call numbered no higher than one handed on before is a repeat
    // (DDS offers a sample again to the readers of a process when one of
    // them had no room; readers have no limit now, but a repeat is never
    // handled twice). Number 0 (a raw writer) is never a repeat. Only the
    // delivery thread hands on.
    bool isRepeat(uint64_t seq) const noexcept {
        return seq != 0 && seq <= handedOn_.load(std::memory_order_relaxed);
    }
    void handedOn(uint64_t seq) noexcept {
        if (seq > handedOn_.load(std::memory_order_relaxed)) handedOn_.store(seq, std::memory_order_relaxed);
    }
    // Delivery thread: a call of this writer dropped (unknown operation,
    // malformed, another service's name). The first kDropLines get a line
    // each (true); the later ones are counted, and `more` is the count to
    // say now (0: none), at most every kCountLineEvery.
    bool dropLine(uint64_t& more) noexcept;

private:
    friend class Receiver;
    std::atomic<uint64_t> handedOn_{0};
    uint64_t goneAt_ = 0;  // under writersMu_: emptied_ when found unmatched, plus one
    dds_instance_handle_t handle_ = 0;
    // Calls it wrote for another sender: logged (under takeMu_), and counted
    // since the last line.
    bool forgeryLogged_ = false;
    std::atomic<uint64_t> forgeries_{0};
    std::chrono::steady_clock::time_point forgeryLineAt_{};
    // Delivery thread only: its dropped calls.
    uint32_t dropsLogged_ = 0;
    uint64_t dropsUnsaid_ = 0;
    std::chrono::steady_clock::time_point dropLineAt_{};
};

// Lines that repeat an event (forged calls of one writer, lost calls of one
// sender) at most this often.
constexpr auto kCountLineEvery = std::chrono::seconds(10);
// Dropped calls of one writer logged one by one before they are counted.
constexpr uint32_t kDropLines = 16;

inline bool CallWriter::dropLine(uint64_t& more) noexcept {
    more = 0;
    const auto now = std::chrono::steady_clock::now();
    if (dropsLogged_ < kDropLines) {
        ++dropsLogged_;
        dropLineAt_ = now;
        return true;
    }
    ++dropsUnsaid_;
    if (now - dropLineAt_ >= kCountLineEvery) {
        more = dropsUnsaid_;
        dropsUnsaid_ = 0;
        dropLineAt_ = now;
    }
    return false;
}

struct Incoming {
    SamplePtr call;
    dds_time_t sourceTimestamp;
    std::shared_ptr<CallWriter> writer;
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
    // Called (on a DDS thread) whenever a writer matches the reader or goes
    // away; set before createEntities().
    void onMatch(std::function<void()> hook) { onMatch_ = std::move(hook); }

    // Starts the drain thread, which keeps `owner` alive.
    void start(std::shared_ptr<const void> owner);
    // No further takes or calls; wakes both taking threads and joins the
    // drain thread (it always stops promptly).
    void stop() noexcept;
    // In a forked child: forgets the parent's drain thread (not joined, not
    // detached).
    void abandon() noexcept;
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
    std::size_t takeIntoQueueLocked(TakeBuffers& tb, std::vector<std::string>& dropped);
    const std::shared_ptr<CallWriter>& writerOf(dds_instance_handle_t publication);
    std::string forgedText(const vantrel_wire_Call& c, const CallWriter* w) const;
    std::string writerText(const CallWriter* w) const;
    void noteForged(const vantrel_wire_Call& c, const std::shared_ptr<CallWriter>& w,
                    std::vector<std::string>& lines);
    void sayForgeries(bool emptied, std::vector<std::string>& lines);
    void noteNumber(const char* sender, uint64_t seq, std::vector<std::string>& lines);
    static std::shared_ptr<CallWriter> identify(dds_entity_t reader, dds_instance_handle_t publication);
    static void onMatched(dds_entity_t reader, dds_subscription_matched_status_t st, void* arg);
    void pruneWriters();
    void forgetSender(const std::string& sender) noexcept;
    void sayStill() noexcept;
    void drainLoop();
    dds_return_t lookBriefly(std::chrono::steady_clock::time_point since) noexcept;

    const Names& names_;
    const std::chrono::milliseconds sendTimeout_;
    const std::size_t maxCalls_, maxBytes_;  // of the queue
    ReceiverFlow& flow_;
    WelcomeSink onWelcome_;
    std::function<void()> onMatch_;

    // Used by the two taking threads (stopped before they are deleted).
    dds_entity_t reader_ = 0;
    // One waitset per taking thread, each with a read condition on the
    // reader and a guard that wakes that thread.
    dds_entity_t deliveryWs_ = 0, deliveryWake_ = 0, drainWs_ = 0, drainWake_ = 0;
    dds_entity_t deliveryCond_ = 0;  // the read condition of deliveryWs_
    // Delivery thread only: looks at the reader in a row that found no call
    // (none looks until calls come soon after one another).
    int missedLooks_ = 1 << 20;
    int streamSleeps_ = 0;  // waits that sleep without looking first

    // The matched writers by publication handle, under writersMu_: added
    // when they match (onMatched, on a DDS thread, so that a writer that is
    // gone before its calls are taken is still known), marked when they no
    // longer match, and forgotten by a take once the reader has been
    // emptied since. lastWriter_ (under takeMu_) is the one asked for last.
    std::mutex takeMu_;
    std::mutex writersMu_;
    std::unordered_map<dds_instance_handle_t, std::shared_ptr<CallWriter>> writers_;
    std::size_t pruneAt_;
    std::atomic<uint64_t> emptied_{0};  // takes that emptied the reader
    dds_instance_handle_t lastHandle_ = 0;
    std::shared_ptr<CallWriter> lastWriter_;
    // Under takeMu_: the writers whose forged calls were counted since their
    // last line (unmatchedWriter_ stands for those no longer matched), and
    // per sender the highest call number taken and the calls lost.
    std::vector<std::shared_ptr<CallWriter>> forgers_;
    const std::shared_ptr<CallWriter> unmatchedWriter_ = std::make_shared<CallWriter>();
    struct Numbers {
        uint64_t last = 0;                      // the highest taken
        uint64_t lost = 0, gaps = 0;            // since the last line
        uint64_t firstMissing = 0, lastMissing = 0;  // of the last gap
        bool said = false;
        std::chrono::steady_clock::time_point lineAt{};
    };
    BySender<Numbers> numbers_;
    // Set when writers that went away wait to be forgotten: the delivery
    // thread is woken to take (and so to prune) even if no call comes.
    std::atomic<dds_entity_t> pruneWake_{0};
    std::atomic<bool> pruneDue_{false};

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
    std::chrono::steady_clock::time_point stillAt_{};  // the counts last said again
    bool stop_ = false;
    std::atomic<bool> stopRequested_{false};
    std::thread drainThread_;
};

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

// Sending (Sender.h).
#include "Sender.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <pthread.h>

namespace vantrel {
namespace runtime {
namespace detail {

namespace {

// Longest a batched sample waits in its writer before the flusher sends it.
constexpr auto kHoldLimit = std::chrono::milliseconds(1);
// Looks of the flusher with nothing held before it sleeps.
constexpr int kFlusherLinger = 100;

// A keep-last writer of Cyclone DDS 0.10.2 asks its readers to acknowledge
// with a write that follows a pause of 4/5 of the heartbeat interval, or
// after a whole interval without writes; never for unacknowledged data as a
// keep-all writer does. Written with shorter gaps, it keeps every call up to
// its depth (writerKeep calls, each as long as its encoding); so a sender
// pauses once it has written kAckAfterBytes payload bytes without such a
// pause.
using tuning::kAckAfterBytes;
using tuning::kAckPause;

// Inside a run of handler calls: the writers holding samples sent during
// the run, flushed when it ends.
thread_local HeldSends* t_run = nullptr;

// Writers holding batched samples, each with the time by which the flusher
// sends them. Allocated once and never freed, so that threads left running
// at process exit never touch a destroyed object.
struct Held {
    std::weak_ptr<Sender> sender;
    std::chrono::steady_clock::time_point due;
};
struct HeldWriters {
    std::mutex mu;
    std::condition_variable cv;
    std::unordered_map<Sender*, Held> held;
    bool running = false;
    bool dormant = false;  // the flusher sleeps until an entry is made
};
HeldWriters& heldWriters() { return perProcess<HeldWriters>(); }

// Sends what a writer has held for kHoldLimit: a handler that sent and then
// waits (for the answer, say) never keeps its samples back. It looks every
// kHoldLimit, so a sample waits at most about twice that; a writer found busy
// is tried again at the next look. After kFlusherLinger looks with nothing
// held it sleeps until an entry is made: while sends come and go it is not
// woken for each (a wake-up per run would cost the senders more than the
// looks). Runs no user code and never waits for a lock a sender holds.
void flusherLoop() noexcept {
    pthread_setname_np(pthread_self(), "vantrel flush");
    HeldWriters& h = heldWriters();
    std::vector<std::shared_ptr<Sender>> due;
    int idle = 0;
    std::unique_lock<std::mutex> lock(h.mu);
    for (;;) {
        if (!h.held.empty()) {
            idle = 0;
        } else if (++idle > kFlusherLinger) {
            h.dormant = true;
            h.cv.wait(lock, [&h] { return !h.dormant; });
            idle = 0;
        }
        h.cv.wait_for(lock, kHoldLimit);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = h.held.begin(); it != h.held.end();) {
            if (it->second.due <= now) {
                std::shared_ptr<Sender> s = it->second.sender.lock();
                if (!s) {
                    it = h.held.erase(it);
                    continue;
                }
                due.push_back(std::move(s));
            }
            ++it;
        }
        if (due.empty()) continue;
        lock.unlock();
        for (const auto& s : due) s->flushHeld();
        due.clear();
        lock.lock();
    }
}

// Makes a writer that batches its writes. DDS has one batching switch for
// the whole process, and a writer keeps the setting it was made with: the
// switch is on only while this writer is made, so no other writer of the
// process (the middleware's, a program's own) batches.
dds_entity_t createBatchedWriter(dds_entity_t publisher, dds_entity_t topic, const dds_qos_t* qos) {
    static auto* mu = new std::mutex;
    std::lock_guard<std::mutex> lock(*mu);
    dds_write_set_batch(true);
    const dds_entity_t w = dds_create_writer(publisher, topic, qos, nullptr);
    dds_write_set_batch(false);
    return w;
}

}  // namespace

HeldSends::Scope::Scope(HeldSends& held) noexcept {
    t_run = &held;
}

HeldSends::Scope::~Scope() {
    t_run = nullptr;
}

void HeldSends::flush() noexcept {
    for (const auto& w : writers_) w->flushHeld();
    writers_.clear();
}

void Sender::createWriter(dds_entity_t publisher, dds_entity_t topic, const std::string& actorId) {
    actorId_ = actorId;
    QosPtr q = callQos(sendTimeout_, actorId_, keep_);
    writer_ = check(createBatchedWriter(publisher, topic, q.get()), "creating the writer of " + names_.outTopic);
}

void Sender::open(std::weak_ptr<Sender> self) noexcept {
    self_ = std::move(self);
    open_.store(true);
}

void Sender::setClientName(const std::string& clientName) {
    std::atomic_store(&clientName_, std::make_shared<const std::string>(clientName));
}

// Inside a run of handler calls the sample may wait in the writer for the
// run's end; any other send goes out before it returns.
struct Sender::Write {
    Sender& s;
    vantrel_wire_Call& c;
    const bool hold;
    dds_return_t rc = DDS_RETCODE_ERROR;
    std::string holder;  // who holds the call back, and why
    void run() {
        std::unique_lock<std::mutex> numbering(s.sendMu_);
        const uint64_t seq = s.seq_ + 1;
        if (seq > s.flow_.roomUpTo()) {
            // Held samples go out first: the receivers must be able to take them.
            if (s.held_) s.flushLocked();
            if (!s.flow_.waitForRoom(seq, std::chrono::steady_clock::now() + s.sendTimeout_, s.writer_, holder)) {
                rc = s.open_.load() ? DDS_RETCODE_TIMEOUT : DDS_RETCODE_ALREADY_DELETED;
                return;
            }
        }
        s.pauseForAcks(c.payload._length);
        c.senderSeq = s.seq_ = seq;
        rc = dds_write(s.writer_, &c);
        s.flow_.sent(seq);
        s.noteWritten();
        if (!(hold && rc == DDS_RETCODE_OK && (s.held_ || s.noteHeld()))) s.flushLocked();
    }
};

void Sender::send(uint32_t op, const uint8_t* data, std::size_t size, const std::string& target) {
    if (size > kMaxPayload)
        throw std::length_error("vantrel: encoded call of " + std::to_string(size) +
                                " bytes exceeds the limit of " + std::to_string(kMaxPayload));
    inFlight_.fetch_add(1);
    struct InFlight {
        Sender& s;
        ~InFlight() {
            if (s.inFlight_.fetch_sub(1) == 1 && !s.open_.load()) {
                std::lock_guard<std::mutex> lock(s.drainMu_);
                s.drained_.notify_all();
            }
        }
    } inFlight{*this};
    if (!open_.load()) throw std::runtime_error(names_.notValidText());

    std::shared_ptr<const std::string> clientName = std::atomic_load(&clientName_);
    vantrel_wire_Call c{};
    c.serviceName = const_cast<char*>(names_.serviceName.c_str());
    c.senderActorId = const_cast<char*>(actorId_.c_str());
    c.senderClientName = const_cast<char*>(clientName->c_str());
    c.targetActorId = const_cast<char*>(target.c_str());
    c.operation = op;
    c.payload._maximum = c.payload._length = static_cast<uint32_t>(size);
    c.payload._buffer = const_cast<uint8_t*>(data);
    c.payload._release = false;
    Write attempt{*this, c, t_run != nullptr, DDS_RETCODE_ERROR, {}};
    // Through the binding, which may let go of its interpreter lock: the
    // write may wait for the handlers that make room.
    if (auto hook = binding().aroundSend) {
        hook([](void* w) { static_cast<Write*>(w)->run(); }, &attempt);
    } else {
        attempt.run();
    }
    const dds_return_t rc = attempt.rc;
    if (rc == DDS_RETCODE_OK) {
        if (attempt.hold) {
            std::vector<std::shared_ptr<Sender>>& run = t_run->writers_;
            if (std::find_if(run.begin(), run.end(), [this](const auto& p) { return p.get() == this; }) ==
                run.end()) {
                try {
                    run.push_back(std::shared_ptr<Sender>(self_));
                } catch (const std::bad_alloc&) {
                    flushHeld();  // or the flusher does
                }
            }
        }
        return;
    }
    if (rc == DDS_RETCODE_ALREADY_DELETED) throw std::runtime_error(names_.notValidText());
    if (rc == DDS_RETCODE_TIMEOUT)
        throw std::runtime_error(names_.context(true) + ": operation " + std::to_string(op) +
                                 " not sent: " +
                                 (attempt.holder.empty() ? "a receiver has not taken the earlier calls within " +
                                                               std::to_string(sendTimeout_.count()) + " ms"
                                                         : attempt.holder));
    throw std::runtime_error(names_.context(true) + ": sending operation " + std::to_string(op) +
                             " failed: " + dds_strretcode(rc));
}

bool Sender::noteHeld() noexcept {
    HeldWriters& h = heldWriters();
    std::lock_guard<std::mutex> lock(h.mu);
    try {
        if (!h.running) {
            std::thread(flusherLoop).detach();
            h.running = true;
        }
        h.held[this] = Held{self_, std::chrono::steady_clock::now() + kHoldLimit};
        if (h.dormant) {
            h.dormant = false;
            h.cv.notify_one();
        }
    } catch (const std::exception&) {
        return false;  // no flusher to rely on: the caller flushes
    }
    held_ = true;
    return true;
}

void Sender::dropHeld() noexcept {
    held_ = false;
    HeldWriters& h = heldWriters();
    std::lock_guard<std::mutex> lock(h.mu);
    h.held.erase(this);
}

void Sender::flushLocked() noexcept {
    dds_write_flush(writer_);
    if (held_) dropHeld();
}

void Sender::pauseForAcks(std::size_t size) noexcept {
    if (std::chrono::steady_clock::now() - lastWrite_ < kAckPause) {
        if (bytesSincePause_ < kAckAfterBytes) {
            bytesSincePause_ += size;
            return;
        }
        // What the writer holds goes out now, not after the pause.
        if (held_) flushLocked();
        std::this_thread::sleep_until(lastWrite_ + kAckPause);
    }
    bytesSincePause_ = size;
}

void Sender::noteWritten() noexcept {
    lastWrite_ = std::chrono::steady_clock::now();
}

void Sender::flushHeld() noexcept {
    std::unique_lock<std::mutex> lock(sendMu_, std::try_to_lock);
    if (lock.owns_lock() && held_) flushLocked();
}

void Sender::close() noexcept {
    open_.store(false);
    flow_.close();
    {
        std::unique_lock<std::mutex> lock(drainMu_);
        drained_.wait(lock, [this] { return inFlight_.load() == 0; });
    }
    // What the writer still holds goes out before it is deleted.
    if (writer_ > 0) {
        std::lock_guard<std::mutex> lock(sendMu_);
        flushLocked();
    }
}

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

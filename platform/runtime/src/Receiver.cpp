// Receiving (Receiver.h).
#include "Receiver.h"

#include <algorithm>

#include <cxxabi.h>
#include <pthread.h>

namespace vantrel {
namespace runtime {
namespace detail {

namespace {

// The drain thread takes over from a delivery thread that has been in one
// call for a look or two, a look every kTakeoverDelay; after kQuietChecks
// looks without calls it sleeps until the next one.
constexpr auto kTakeoverDelay = std::chrono::milliseconds(10);
constexpr int kQuietChecks = 10;
// Handled samples a delivery thread keeps to fill again, and the largest
// payload buffer it keeps.
constexpr std::size_t kSpareSamples = kTakeBatch + kRunCalls;
constexpr uint32_t kSpareBytes = 4096;
// Senders remembered by a receiving endpoint before the unmatched ones are
// pruned.
constexpr std::size_t kPruneSenders = 64;

}  // namespace

TakeBuffers::TakeBuffers() : bufs(kTakeBatch), infos(kTakeBatch) {
    for (std::size_t i = 0; i < kTakeBatch; ++i) pool.push_back(newSample());
    batch.reserve(kTakeBatch);
    spare.reserve(kSpareSamples);
}

SamplePtr TakeBuffers::fresh() {
    if (spare.empty()) return newSample();
    SamplePtr s = std::move(spare.back());
    spare.pop_back();
    return s;
}

void TakeBuffers::reuse(SamplePtr s) noexcept {
    // A large payload's buffer is not kept.
    if (s && spare.size() < kSpareSamples && s->payload._maximum <= kSpareBytes) spare.push_back(std::move(s));
}

Receiver::Receiver(const Names& names, const TransportSettings& settings, ReceiverFlow& flow)
    : names_(names),
      sendTimeout_(settings.sendTimeout),
      maxCalls_(settings.queueCalls),
      maxBytes_(settings.queueBytes),
      flow_(flow),
      pruneAt_(kPruneSenders),
      taken_(settings) {}

Receiver::~Receiver() {
    // Normally joined by stop(), or this runs as the detached delivery
    // thread's last act. Never terminate the process.
    if (drainThread_.joinable()) drainThread_.detach();
}

void Receiver::createEntities(dds_entity_t participant, dds_entity_t subscriber, dds_entity_t topic,
                              const std::string& readerId) {
    // No limit: the senders' flow control bounds what it holds.
    QosPtr q = callQos(sendTimeout_, readerId);
    reader_ = check(dds_create_reader(subscriber, topic, q.get(), nullptr), "creating the reader of " + names_.inTopic);
    for (auto ws : {std::make_pair(&deliveryWs_, &deliveryWake_), std::make_pair(&drainWs_, &drainWake_)}) {
        *ws.first = check(dds_create_waitset(participant), "creating a waitset");
        *ws.second = check(dds_create_guardcondition(participant), "creating a guard condition");
        dds_entity_t cond = check(dds_create_readcondition(reader_, DDS_ANY_STATE), "creating a read condition");
        dds_return_t rc = dds_waitset_attach(*ws.first, cond, 0);
        if (rc == DDS_RETCODE_OK) rc = dds_waitset_attach(*ws.first, *ws.second, 1);
        if (rc != DDS_RETCODE_OK) ddsFail("attaching to a waitset", rc);
    }
}

void Receiver::deleteEntities() noexcept {
    for (dds_entity_t* e : {&deliveryWs_, &deliveryWake_, &drainWs_, &drainWake_}) deleteEntity(e, names_);
    reader_ = 0;
}

void Receiver::start(std::shared_ptr<const void> owner) {
    drainThread_ = std::thread([this, owner = std::move(owner)] { drainLoop(); });
}

void Receiver::stop() noexcept {
    {
        std::lock_guard<std::mutex> lock(qMu_);
        stop_ = true;
    }
    stopRequested_.store(true);
    drainCv_.notify_all();
    for (dds_entity_t g : {deliveryWake_, drainWake_})
        if (g > 0) dds_set_guardcondition(g, true);
    if (drainThread_.joinable()) drainThread_.join();
}

void Receiver::clear() noexcept {
    std::lock_guard<std::mutex> lock(qMu_);
    queue_.clear();
    queueBytes_ = 0;
}

std::size_t Receiver::takeIntoQueue(TakeBuffers& tb) {
    std::lock_guard<std::mutex> take(takeMu_);
    std::size_t room;
    {
        std::lock_guard<std::mutex> lock(qMu_);
        if (stop_ || !hasRoomLocked()) return 0;
        room = std::min(kTakeBatch, maxCalls_ - queue_.size());
    }
    for (std::size_t i = 0; i < room; ++i) tb.bufs[i] = tb.pool[i].get();
    dds_return_t n = dds_take(reader_, tb.bufs.data(), tb.infos.data(), room, static_cast<uint32_t>(room));
    if (n < 0) ddsFail("taking calls", n);
    if (static_cast<std::size_t>(n) < room) ++emptied_;
    std::size_t bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!tb.infos[i].valid_data) continue;  // a writer went away: no call
        if (isWelcome(*tb.pool[i])) {
            if (onWelcome_) onWelcome_(*tb.pool[i], tb.infos[i].publication_handle);
            continue;
        }
        if (isRepeat(*tb.pool[i])) continue;
        bytes += tb.pool[i]->payload._length;
        tb.batch.push_back(Incoming{std::move(tb.pool[i]), tb.infos[i].source_timestamp});
        tb.pool[i] = tb.fresh();
    }
    const std::size_t got = tb.batch.size();
    if (got > 0) {
        std::lock_guard<std::mutex> lock(qMu_);
        for (auto& in : tb.batch) queue_.push_back(std::move(in));
        queueBytes_ += bytes;
    }
    tb.batch.clear();
    if (senders_.size() > pruneAt_) pruneSenders();
    return got;
}

// A call numbered no higher than the last one taken from its sender is a
// repeat (DDS offers a sample again to the readers of a process when one of
// them had no room; readers have no limit now, but a repeat is never
// handled twice).
bool Receiver::isRepeat(const vantrel_wire_Call& c) {
    if (c.senderSeq == 0) return false;
    SenderSeen& s = senders_[cstr(c.senderActorId)];
    s.unmatchedAt = 0;
    if (c.senderSeq <= s.seq) return true;
    s.seq = c.senderSeq;
    return false;
}

void Receiver::pruneSenders() {
    std::set<std::string> matched;
    try {
        matched = matchedActorIds(reader_, false);
    } catch (const std::exception&) {
        return;
    }
    for (auto it = senders_.begin(); it != senders_.end();) {
        SenderSeen& s = it->second;
        if (matched.count(it->first)) {
            s.unmatchedAt = 0;
        } else if (s.unmatchedAt == 0) {
            s.unmatchedAt = emptied_ + 1;
        } else if (emptied_ >= s.unmatchedAt) {
            forgetSender(it->first);
            it = senders_.erase(it);
            continue;
        }
        ++it;
    }
    pruneAt_ = std::max(kPruneSenders, 2 * senders_.size());
}

void Receiver::forgetSender(const std::string& sender) noexcept {
    {
        std::lock_guard<std::mutex> lock(qMu_);
        taken_.forget(sender);
    }
    flow_.forget(sender);
}

void Receiver::publishTaken() noexcept {
    TakenCounts::Due due;
    {
        std::lock_guard<std::mutex> lock(qMu_);
        if (stop_) return;
        due = taken_.collectDue();
    }
    flow_.say(due);
}

void Receiver::drainLoop() {
    pthread_setname_np(pthread_self(), "vantrel drain");
    try {
        TakeBuffers tb;
        uint64_t seenSeq = 0;
        int quietChecks = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(qMu_);
                if (drainDormant_) drainCv_.wait(lock, [this] { return stop_ || !drainDormant_; });
                if (stop_) return;
                // Watch: is the delivery thread still in the call it was in
                // at the last look?
                drainCv_.wait_for(lock, kTakeoverDelay, [this] { return stop_; });
                if (stop_) return;
                const bool active = dispatchSeq_ != seenSeq;
                seenSeq = dispatchSeq_;
                if (!busy_ || active) {
                    quietChecks = busy_ || active ? 0 : quietChecks + 1;
                    if (quietChecks >= kQuietChecks) {
                        drainDormant_ = true;  // the delivery thread wakes it on the next call
                        quietChecks = 0;
                    }
                    continue;
                }
                if (!hasRoomLocked()) continue;
                drainWaiting_ = true;
            }
            // The delivery thread is held up in a call: move what arrives into
            // the queue until it is back or the queue is full.
            for (;;) {
                dds_return_t n = dds_waitset_wait(drainWs_, nullptr, 0, DDS_INFINITY);
                if (stopRequested_.load()) return;
                if (n < 0) ddsFail("waiting for calls", n);
                dds_set_guardcondition(drainWake_, false);
                const std::size_t got = takeIntoQueue(tb);
                bool wakeDelivery = false;
                {
                    std::lock_guard<std::mutex> lock(qMu_);
                    if (busy_ && hasRoomLocked()) continue;
                    drainWaiting_ = false;
                    // Idle meanwhile, the delivery thread waits on the reader
                    // whose samples were just taken: wake it.
                    wakeDelivery = got > 0 && !busy_;
                }
                if (wakeDelivery) dds_set_guardcondition(deliveryWake_, true);
                break;
            }
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        logFatal(names_.context() + ": receiving stopped: " + e.what());
    }
}

// Takes the next call off the queue (qMu_ held).
bool Receiver::popLocked(Incoming& in) noexcept {
    if (queue_.empty()) return false;
    in = std::move(queue_.front());
    queue_.pop_front();
    queueBytes_ -= in.call->payload._length;
    taken_.note(cstr(in.call->senderActorId), in.call->senderSeq);
    ++dispatchSeq_;
    busy_ = true;
    return true;
}

bool Receiver::next(Incoming& in, TakeBuffers& tb) {
    for (;;) {
        bool got = false, wakeDrain = false, pullDrainOut = false;
        {
            std::lock_guard<std::mutex> lock(qMu_);
            if (stop_) return false;
            if ((got = popLocked(in))) {
                wakeDrain = drainDormant_;
                drainDormant_ = false;
            } else {
                busy_ = false;
                pullDrainOut = drainWaiting_;
            }
        }
        if (got) {
            // The drain thread watches the calls from now on.
            if (wakeDrain) drainCv_.notify_one();
            return true;
        }
        // Idle: take from the reader directly; the drain thread need not.
        if (pullDrainOut) dds_set_guardcondition(drainWake_, true);
        dds_return_t n = dds_waitset_wait(deliveryWs_, nullptr, 0, DDS_INFINITY);
        if (stopRequested_.load()) return false;
        if (n < 0) ddsFail("waiting for calls", n);
        dds_set_guardcondition(deliveryWake_, false);
        takeIntoQueue(tb);
    }
}

bool Receiver::nextInRun(Incoming& in) noexcept {
    std::lock_guard<std::mutex> lock(qMu_);
    return !stop_ && popLocked(in);
}

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

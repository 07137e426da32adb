// Receiving (Receiver.h).
#include "Receiver.h"

#include "quarnix/actors/internal/Participant.h"

#include <algorithm>
#include <set>

#include <cxxabi.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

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
// Writers remembered by a receiving endpoint before the unmatched ones are
// pruned.
constexpr std::size_t kPruneWriters = 64;
// An idle delivery thread looks at the reader for up to kSpin before it
// sleeps, and a stream's calls gather in the reader (Tuning.h). Only while
// the machine has processors to spare: on an overloaded one a thread that
// looks takes the processor from the threads it waits for.
using tuning::kLoadCheck;
using tuning::kMissedLooks;
using tuning::kSpin;
using tuning::kSpinners;
using tuning::kStreamGap;
using tuning::kStreamSleeps;
std::atomic<int> g_spinners{0};
std::atomic<bool> g_spareCpus{false};
std::atomic<int64_t> g_loadCheckedAt{INT64_MIN / 2};

bool spareCpus(std::chrono::steady_clock::time_point now) noexcept {
    const int64_t t = now.time_since_epoch().count();
    int64_t last = g_loadCheckedAt.load(std::memory_order_relaxed);
    if (t - last >= std::chrono::duration_cast<std::chrono::steady_clock::duration>(kLoadCheck).count() &&
        g_loadCheckedAt.compare_exchange_strong(last, t, std::memory_order_relaxed)) {
        double load = 0;
        const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
        g_spareCpus.store(getloadavg(&load, 1) == 1 && cpus > 1 && load < static_cast<double>(cpus),
                          std::memory_order_relaxed);
    }
    return g_spareCpus.load(std::memory_order_relaxed);
}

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
      pruneAt_(kPruneWriters),
      taken_(settings, flow) {}

Receiver::~Receiver() {
    // Normally joined by stop(), or this runs as the detached delivery
    // thread's last act. Never terminate the process.
    if (drainThread_.joinable()) drainThread_.detach();
}

void Receiver::createEntities(dds_entity_t participant, dds_entity_t subscriber, dds_entity_t topic,
                              const std::string& readerId) {
    // No limit: the senders' flow control bounds what it holds.
    QosPtr q = callQos(sendTimeout_, readerId);
    dds_listener_t* l = dds_create_listener(this);
    dds_lset_subscription_matched(l, &Receiver::onMatched);
    reader_ = dds_create_reader(subscriber, topic, q.get(), l);
    dds_delete_listener(l);
    check(reader_, "creating the reader of " + names_.inTopic);
    for (auto ws : {std::make_pair(&deliveryWs_, &deliveryWake_), std::make_pair(&drainWs_, &drainWake_)}) {
        *ws.first = check(dds_create_waitset(participant), "creating a waitset", participant);
        *ws.second = check(dds_create_guardcondition(participant), "creating a guard condition", participant);
        dds_entity_t cond = check(dds_create_readcondition(reader_, DDS_ANY_STATE), "creating a read condition");
        if (ws.first == &deliveryWs_) deliveryCond_ = cond;
        dds_return_t rc = dds_waitset_attach(*ws.first, cond, 0);
        if (rc == DDS_RETCODE_OK) rc = dds_waitset_attach(*ws.first, *ws.second, 1);
        if (rc != DDS_RETCODE_OK) ddsFail("attaching to a waitset", rc);
    }
    pruneWake_.store(deliveryWake_);
}

void Receiver::deleteEntities() noexcept {
    pruneWake_.store(0);
    for (dds_entity_t* e : {&deliveryWs_, &deliveryWake_, &drainWs_, &drainWake_}) deleteEntity(e, names_);
    reader_ = deliveryCond_ = 0;
}

void Receiver::abandon() noexcept {
    abandonThread(drainThread_);
}

void Receiver::start(std::shared_ptr<const void> owner) {
    drainThread_ = startThread(names_.context(), "its drain thread", [this, owner = std::move(owner)] { drainLoop(); });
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
    std::vector<std::string> lines;
    const std::size_t got = takeIntoQueueLocked(tb, lines);
    // Logged once no lock is held.
    for (const std::string& line : lines) logLine(Line::CallDropped, line);
    return got;
}

std::size_t Receiver::takeIntoQueueLocked(TakeBuffers& tb, std::vector<std::string>& dropped) {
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
        const dds_sample_info_t& info = tb.infos[i];
        if (!info.valid_data) continue;  // a writer went away: no call
        const vantrel_wire_Call& c = *tb.pool[i];
        const std::shared_ptr<CallWriter>& w = writerOf(info.publication_handle);
        if (!w || w->actorId.empty() || w->actorId != cstr(c.senderActorId)) {
            noteForged(c, w, dropped);
            continue;
        }
        if (isWelcome(c)) {
            if (onWelcome_) onWelcome_(c, info.publication_handle);
            continue;
        }
        if (w->isRepeat(c.senderSeq)) continue;
        if (c.senderSeq != 0) noteNumber(c.senderActorId, c.senderSeq, dropped);
        bytes += c.payload._length;
        tb.batch.push_back(Incoming{std::move(tb.pool[i]), info.source_timestamp, w});
        tb.pool[i] = tb.fresh();
    }
    const std::size_t got = tb.batch.size();
    if (got > 0) {
        std::lock_guard<std::mutex> lock(qMu_);
        for (auto& in : tb.batch) queue_.push_back(std::move(in));
        queueBytes_ += bytes;
    }
    tb.batch.clear();
    if (!forgers_.empty()) sayForgeries(static_cast<std::size_t>(n) < room, dropped);
    if (pruneDue_.exchange(false, std::memory_order_relaxed)) pruneWriters();
    return got;
}

// takeMu_ held: a call that its writer may not send. The writer's first is
// logged, the later ones counted.
void Receiver::noteForged(const vantrel_wire_Call& c, const std::shared_ptr<CallWriter>& w,
                          std::vector<std::string>& lines) {
    CallWriter& f = w ? *w : *unmatchedWriter_;
    if (!f.forgeryLogged_) {
        f.forgeryLogged_ = true;
        f.forgeryLineAt_ = std::chrono::steady_clock::now();
        lines.push_back(forgedText(c, w.get()) + " (further calls of that writer for another sender are counted)");
        return;
    }
    if (f.forgeries_.fetch_add(1, std::memory_order_relaxed) == 0)
        forgers_.push_back(w ? w : unmatchedWriter_);
}

// takeMu_ held: the counts of forged calls, once the reader is emptied
// (`emptied`), for writers that have gone or last had a line kCountLineEvery
// ago.
void Receiver::sayForgeries(bool emptied, std::vector<std::string>& lines) {
    if (!emptied) return;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = forgers_.begin(); it != forgers_.end();) {
        CallWriter& f = **it;
        bool gone = *it == unmatchedWriter_;
        if (!gone) {
            dds_builtintopic_endpoint_t* ep = dds_get_matched_publication_data(reader_, f.handle_);
            gone = !ep;
            if (ep) dds_builtintopic_free_endpoint(ep);
        }
        if (!gone && now - f.forgeryLineAt_ < kCountLineEvery) {
            ++it;
            continue;
        }
        const uint64_t more = f.forgeries_.exchange(0, std::memory_order_relaxed);
        f.forgeryLineAt_ = now;
        lines.push_back(names_.context() + ": dropped " + std::to_string(more) + " more call" +
                        (more == 1 ? "" : "s") + " written by " + writerText(*it == unmatchedWriter_ ? nullptr : &f) +
                        " for another sender");
        it = forgers_.erase(it);
    }
}

// takeMu_ held: call `seq` of `sender` is taken; numbers skipped since its
// last one never came.
void Receiver::noteNumber(const char* sender, uint64_t seq, std::vector<std::string>& lines) {
    Numbers& n = numbers_[sender];
    if (seq <= n.last) return;
    if (n.last != 0 && seq > n.last + 1) {
        n.lost += seq - n.last - 1;
        ++n.gaps;
        n.firstMissing = n.last + 1;
        n.lastMissing = seq - 1;
    }
    n.last = seq;
    if (n.lost == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (n.said && now - n.lineAt < kCountLineEvery) return;
    const std::string range = std::to_string(n.firstMissing) + " to " + std::to_string(n.lastMissing);
    lines.push_back(names_.context() + ": lost " + std::to_string(n.lost) + " call" + (n.lost == 1 ? "" : "s") +
                    " of actor '" + sender + "' " +
                    (n.gaps == 1 ? "(numbers " + range + ")" : "in " + std::to_string(n.gaps) + " gaps (the last: numbers " + range + ")") +
                    ": the sender no longer had them when it reached this endpoint again (this endpoint was out "
                    "of its reach longer than the participant lease, or left behind)");
    n.lost = n.gaps = 0;
    n.said = true;
    n.lineAt = now;
}

// The writer of a call, found as it matched (or now, if its listener call
// has not come yet); null for one no longer matched.
const std::shared_ptr<CallWriter>& Receiver::writerOf(dds_instance_handle_t publication) {
    if (lastWriter_ && lastHandle_ == publication) return lastWriter_;
    std::shared_ptr<CallWriter> w;
    {
        std::lock_guard<std::mutex> lock(writersMu_);
        auto it = writers_.find(publication);
        if (it != writers_.end()) w = it->second;
    }
    if (!w && (w = identify(reader_, publication))) {
        std::lock_guard<std::mutex> lock(writersMu_);
        w = writers_.emplace(publication, std::move(w)).first->second;
        if (writers_.size() > pruneAt_) pruneDue_.store(true, std::memory_order_relaxed);
    }
    lastHandle_ = publication;
    lastWriter_ = std::move(w);
    return lastWriter_;
}

std::string Receiver::forgedText(const vantrel_wire_Call& c, const CallWriter* w) const {
    return names_.context() + ": dropped a call from actor '" + cstr(c.senderActorId) + "' written by " + writerText(w);
}

std::string Receiver::writerText(const CallWriter* w) const {
    if (!w) return "a writer that is no longer matched";
    if (!w->actorId.empty()) return "actor '" + w->actorId + "'";
    return "a writer of participant " + w->participant +
           (w->claim.empty() ? " carrying no actor id" : " carrying actor id '" + w->claim + "', not one of its own");
}

std::shared_ptr<CallWriter> Receiver::identify(dds_entity_t reader, dds_instance_handle_t publication) {
    dds_builtintopic_endpoint_t* ep = dds_get_matched_publication_data(reader, publication);
    if (!ep) return nullptr;
    std::shared_ptr<CallWriter> w;
    try {
        w = std::make_shared<CallWriter>();
        w->handle_ = publication;
        w->participant = quarnix::actors::detail::sessionIdOf(ep->participant_key);
        void* data = nullptr;
        std::size_t size = 0;
        if (ep->qos && dds_qget_userdata(ep->qos, &data, &size) && data) {
            w->claim.assign(static_cast<const char*>(data), size);
            dds_free(data);
        }
        if (quarnix::actors::detail::isActorOf(w->claim, w->participant)) w->actorId = w->claim;
    } catch (const std::exception&) {
        w.reset();
    }
    dds_builtintopic_free_endpoint(ep);
    return w;
}

// On a DDS thread (or the thread making a writer of this process): a writer
// matched or went away.
void Receiver::onMatched(dds_entity_t reader, dds_subscription_matched_status_t st, void* arg) {
    Receiver& r = *static_cast<Receiver*>(arg);
    if (r.onMatch_) r.onMatch_();
    const dds_instance_handle_t publication = st.last_publication_handle;
    // Still matched: it has just matched; else it is gone.
    std::shared_ptr<CallWriter> w = identify(reader, publication);
    bool due, counted = false;
    try {
        std::lock_guard<std::mutex> lock(r.writersMu_);
        if (w) {
            r.writers_.emplace(publication, std::move(w));
        } else {
            auto it = r.writers_.find(publication);
            if (it != r.writers_.end() && it->second->goneAt_ == 0) it->second->goneAt_ = r.emptied_.load() + 1;
            // Its count of forged calls is said by the next take.
            counted = it != r.writers_.end() && it->second->forgeries_.load(std::memory_order_relaxed) > 0;
        }
        due = r.writers_.size() > r.pruneAt_;
    } catch (const std::exception&) {
        return;
    }
    if (due) r.pruneDue_.store(true, std::memory_order_relaxed);
    if (!due && !counted) return;
    // Wakes the delivery thread to take, and so to prune, even if no call comes.
    if (!w) {
        const dds_entity_t g = r.pruneWake_.load();
        if (g > 0) dds_set_guardcondition(g, true);
    }
}

// Forgets the writers that went away before the reader was last emptied:
// none of their calls can still be in it.
void Receiver::pruneWriters() {
    std::vector<dds_instance_handle_t> handles;
    try {
        handles = matchedHandles(reader_, false);
    } catch (const std::exception&) {
        return;
    }
    const std::set<dds_instance_handle_t> matched(handles.begin(), handles.end());
    std::vector<std::string> gone;
    {
        std::lock_guard<std::mutex> lock(writersMu_);
        const uint64_t emptied = emptied_.load();
        for (auto it = writers_.begin(); it != writers_.end();) {
            CallWriter& w = *it->second;
            if (matched.count(it->first)) {
                w.goneAt_ = 0;
            } else if (w.goneAt_ == 0) {
                w.goneAt_ = emptied + 1;
            } else if (emptied >= w.goneAt_) {
                if (!w.actorId.empty()) gone.push_back(w.actorId);
                it = writers_.erase(it);
                continue;
            }
            ++it;
        }
        pruneAt_ = std::max(kPruneWriters, 2 * writers_.size());
    }
    lastWriter_.reset();
    lastHandle_ = 0;
    for (const std::string& id : gone) forgetSender(id);
}

void Receiver::forgetSender(const std::string& sender) noexcept {
    numbers_.erase(sender);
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

// On the drain thread: while the delivery thread is busy, the counts are
// said again every kStillEvery, so that the senders know this endpoint is
// alive however long its handler takes.
void Receiver::sayStill() noexcept {
    TakenCounts::Due still;
    {
        std::lock_guard<std::mutex> lock(qMu_);
        const auto now = std::chrono::steady_clock::now();
        if (stop_ || !busy_ || now - stillAt_ < kStillEvery) return;
        stillAt_ = now;
        still = taken_.said();
    }
    flow_.say(still);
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
                if (busy_) {
                    lock.unlock();
                    sayStill();
                    lock.lock();
                    if (stop_) return;
                }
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
                dds_return_t n = dds_waitset_wait(drainWs_, nullptr, 0, DDS_MSECS(kStillEvery.count()));
                if (stopRequested_.load()) return;
                if (n < 0) ddsFail("waiting for calls", n);
                sayStill();
                if (n == 0) continue;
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
        logLine(Line::Stopped, names_.context() + ": receiving stopped: " + e.what());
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
        const auto idleSince = std::chrono::steady_clock::now();
        dds_return_t n = 0;
        if (streamSleeps_ > 0) {
            --streamSleeps_;
        } else if (missedLooks_ < kMissedLooks) {
            n = lookBriefly(idleSince);
            missedLooks_ = n == 0 ? missedLooks_ + 1 : 0;
            if (n > 0 && std::chrono::steady_clock::now() - idleSince < kStreamGap) streamSleeps_ = kStreamSleeps;
        }
        if (n == 0) {
            n = dds_waitset_wait(deliveryWs_, nullptr, 0, DDS_INFINITY);
            if (std::chrono::steady_clock::now() - idleSince < 2 * kSpin) missedLooks_ = 0;
        }
        if (stopRequested_.load()) return false;
        if (n < 0) ddsFail("waiting for calls", n);
        dds_set_guardcondition(deliveryWake_, false);
        takeIntoQueue(tb);
    }
}

// Looks at the reader until `since` + kSpin, unless the machine is busy or
// enough threads look already: what dds_waitset_wait would return, 0 if
// nothing came. It asks the conditions themselves (a waitset with no time to
// wait still waits in the kernel).
dds_return_t Receiver::lookBriefly(std::chrono::steady_clock::time_point since) noexcept {
    if (!spareCpus(since)) return 0;
    if (g_spinners.fetch_add(1, std::memory_order_relaxed) >= kSpinners) {
        g_spinners.fetch_sub(1, std::memory_order_relaxed);
        return 0;
    }
    const auto until = since + kSpin;
    dds_return_t n = 0;
    while (!stopRequested_.load(std::memory_order_relaxed)) {
        n = dds_triggered(deliveryCond_);
        if (n == 0) n = dds_triggered(deliveryWake_);
        if (n != 0 || std::chrono::steady_clock::now() >= until) break;
        sched_yield();
    }
    g_spinners.fetch_sub(1, std::memory_order_relaxed);
    return n;
}

bool Receiver::nextInRun(Incoming& in) noexcept {
    std::lock_guard<std::mutex> lock(qMu_);
    return !stop_ && popLocked(in);
}

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

// Flow control on the Taken topic (FlowControl.h).
#include "FlowControl.h"

#include <cstdlib>
#include <cstring>

namespace vantrel {
namespace runtime {
namespace detail {

namespace {

// A sender waiting for a receiver to take looks again at the matched
// receivers this often (one that went away no longer holds it up).
constexpr auto kCreditPoll = std::chrono::milliseconds(10);
// A receiver lost silent for this long (the shortest participant lease)
// with calls it had not acknowledged is logged.
constexpr auto kSilentLoss = std::chrono::milliseconds(200);
using tuning::kPace;
using tuning::kPaceRecent;

constexpr char kWindowPrefix[] = "vantrel window ";

// The Taken samples: reliable, the last two per receiver and sender kept
// for endpoints that match later (two, so that a greeting, count 0, written
// beside a count never takes the count's place before it is delivered). A
// reader keeps every sample until its listener takes it, so that no sample
// of one writer replaces another's.
QosPtr takenQos(bool reader) {
    QosPtr q = newQos();
    dds_qset_reliability(q.get(), DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    if (reader) {
        dds_qset_history(q.get(), DDS_HISTORY_KEEP_ALL, 0);
    } else {
        dds_qset_history(q.get(), DDS_HISTORY_KEEP_LAST, 2);
    }
    dds_qset_durability(q.get(), DDS_DURABILITY_TRANSIENT_LOCAL);
    return q;
}

struct Matched {
    dds_instance_handle_t handle;
    std::string actorId;  // the user data
    uint64_t window;      // from the group data, 0 if none
    bool owned;           // the actor id is one of its participant's
};

// Whether `actorId` is one its participant may use: every actor id begins
// with the session id, the hex digits of the participant's GUID, and "-".
bool ownedBy(const std::string& actorId, const dds_guid_t& participant) {
    static const char digits[] = "0123456789abcdef";
    const std::size_t n = sizeof participant.v;
    if (actorId.size() <= 2 * n || actorId[2 * n] != '-') return false;
    for (std::size_t i = 0; i < n; ++i)
        if (actorId[2 * i] != digits[participant.v[i] >> 4] || actorId[2 * i + 1] != digits[participant.v[i] & 15])
            return false;
    return true;
}

// The endpoints matched with `entity` (its subscriptions for a writer, its
// publications for a reader).
std::vector<Matched> matchedEndpoints(dds_entity_t entity, bool entityIsWriter) {
    const std::vector<dds_instance_handle_t> handles = matchedHandles(entity, entityIsWriter);
    std::vector<Matched> out;
    out.reserve(handles.size());
    for (dds_instance_handle_t ih : handles) {
        dds_builtintopic_endpoint_t* ep = entityIsWriter ? dds_get_matched_subscription_data(entity, ih)
                                                         : dds_get_matched_publication_data(entity, ih);
        if (!ep) continue;  // unmatched meanwhile
        Matched m{ih, userDataOf(ep), windowOf(ep->qos), false};
        m.owned = ownedBy(m.actorId, ep->participant_key);
        dds_builtintopic_free_endpoint(ep);
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace

std::string windowGroupData(uint64_t window) {
    return kWindowPrefix + std::to_string(window);
}

uint64_t windowOf(const dds_qos_t* qos) {
    void* data = nullptr;
    std::size_t size = 0;
    if (!qos || !dds_qget_groupdata(qos, &data, &size) || !data) return 0;
    const std::string text(static_cast<const char*>(data), size);
    dds_free(data);
    const std::size_t prefix = sizeof kWindowPrefix - 1;
    if (text.compare(0, prefix, kWindowPrefix) != 0 || text.size() == prefix || text.size() > prefix + 19)
        return 0;
    uint64_t w = 0;
    for (std::size_t i = prefix; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        w = w * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    return w;
}

// --- SenderFlow ---------------------------------------------------------------

void SenderFlow::createReader(dds_entity_t subscriber, dds_entity_t topic, const std::string& topicName,
                              const std::string& actorId) {
    actorId_ = actorId;
    // Samples for other senders, and those of a writer that speaks for
    // another receiver, never reach the reader's history.
    dds_topic_filter filter{};
    filter.mode = DDS_TOPIC_FILTER_SAMPLE_SAMPLEINFO_ARG;
    filter.f.sample_sampleinfo_arg = &SenderFlow::acceptTaken;
    filter.arg = this;
    dds_return_t rc = dds_set_topic_filter_extended(topic, &filter);
    if (rc != DDS_RETCODE_OK) ddsFail("filtering " + topicName, rc);
    QosPtr q = takenQos(true);
    dds_listener_t* l = dds_create_listener(this);
    dds_lset_data_available(l, &SenderFlow::onTaken);
    dds_lset_subscription_matched(l, &SenderFlow::onTakenMatched);
    reader_ = dds_create_reader(subscriber, topic, q.get(), l);
    dds_delete_listener(l);
    check(reader_, "creating the reader of " + topicName);
}

// On a DDS thread: whether a Taken sample may enter the reader. It must be
// meant for this sender and, if its writer is known, speak for the receiver
// that writer is. No DDS call here.
bool SenderFlow::acceptTaken(const void* sample, const dds_sample_info_t* info, void* arg) {
    SenderFlow& f = *static_cast<SenderFlow*>(arg);
    const auto* t = static_cast<const vantrel_wire_Taken*>(sample);
    if (f.actorId_ != cstr(t->senderActorId)) return false;
    if (!info) return true;
    std::lock_guard<std::mutex> lock(f.filterMu_);
    auto it = f.filterIds_.find(info->publication_handle);
    return it == f.filterIds_.end() || (!it->second.empty() && it->second == cstr(t->receiverActorId));
}

SenderFlow::TakenWriter& SenderFlow::takenWriterLocked(dds_entity_t reader, dds_instance_handle_t writer) {
    TakenWriter& w = takenWriters_[writer];
    if (w.known) return w;
    // Within one process a writer's first samples may come before its match
    // is known here: then nothing is decided, and its next sample asks again.
    if (dds_builtintopic_endpoint_t* ep = dds_get_matched_publication_data(reader, writer)) {
        w.receiverId = ownActorId(ep);
        dds_builtintopic_free_endpoint(ep);
        w.known = true;
        std::lock_guard<std::mutex> lock(filterMu_);
        filterIds_[writer] = w.receiverId;
    }
    return w;
}

// Each matched receiver (by the user data of its reader) may hold up to
// its window of this sender's calls that it has not taken: call seq may go
// when seq - taken <= window for all of them but those left behind. A
// receiver first seen here counts from the calls sent before it (it gets
// none of those), so a new one never holds a send up. roomUpTo_ caches the
// bound; it is never more than an eighth of a window (kLookParts) ahead of
// the last look, so a receiver found late is at most that much more than its
// window behind (the writer keeps that much, writerKeep).
//
// Pacing: the writer never waits for DDS (it keeps its calls, it does not
// block), so the sender itself keeps within kPace calls of the receiver that
// has taken most among those whose count moved in the last kPaceRecent: a
// sender no further ahead of its fastest receiver than DDS would hold
// unacknowledged, with none to pace it when every receiver stands still.
bool SenderFlow::roomLocked(uint64_t seq, dds_entity_t writer) {
    const auto now = std::chrono::steady_clock::now();
    const uint64_t lookEvery = std::max<uint64_t>(1, window_ / tuning::kLookParts);
    if (receivers_.empty() || seq > lookedAt_ + lookEvery || now - lookedWhen_ >= kCreditPoll) {
        if (!lookLocked(seq, writer)) return true;  // the writer is going away: the write says so
        lookedAt_ = seq;
        lookedWhen_ = now;
    }
    // Looked at again lookEvery calls on at the latest, so that a receiver
    // that matched meanwhile is found.
    uint64_t upTo = seq - 1 + lookEvery;
    uint64_t fastest = 0;
    bool paced = false, room = true;
    for (auto& [id, r] : receivers_) {
        auto t = takenOf_.find(id);
        if (t != takenOf_.end()) {
            // No count above the calls sent so far.
            const uint64_t said = std::min(t->second.seq, seq - 1);
            if (said > r.taken) {
                r.taken = said;
                r.moved = t->second.moved;
            }
            r.heard = std::max(r.heard, t->second.at);
        }
        if (r.behind) {
            if (holdsLocked(seq, r)) continue;
            r.behind = false;  // back within its window
        }
        upTo = std::min(upTo, r.taken + r.window);
        if (holdsLocked(seq, r)) room = false;
        if (now - r.moved < kPaceRecent) {
            paced = true;
            fastest = std::max(fastest, r.taken);
        }
    }
    if (paced) {
        upTo = std::min(upTo, fastest + kPace);
        if (seq > fastest + kPace) room = false;
    }
    roomUpTo_.store(upTo, std::memory_order_release);
    return room;
}

bool SenderFlow::lookLocked(uint64_t seq, dds_entity_t writer) {
    // Receivers that match the call writer and say what they take.
    std::unordered_map<std::string, uint64_t> matched;  // id -> its window
    std::vector<Matched> takenWriters;
    try {
        std::set<std::string> readers = matchedActorIds(writer, true);
        takenWriters = matchedEndpoints(reader_, false);
        for (const Matched& m : takenWriters)
            if (m.owned && readers.count(m.actorId)) matched.emplace(m.actorId, m.window);
    } catch (const std::exception&) {
        return false;
    }
    // What is kept per Taken writer goes with the writer.
    {
        std::unordered_map<dds_instance_handle_t, TakenWriter> kept;
        for (const Matched& m : takenWriters) {
            auto it = takenWriters_.find(m.handle);
            kept.emplace(m.handle, it != takenWriters_.end() ? std::move(it->second)
                                                             : TakenWriter{m.owned ? m.actorId : std::string()});
        }
        takenWriters_.swap(kept);
        std::lock_guard<std::mutex> lock(filterMu_);
        filterIds_.clear();
        for (const auto& [handle, w] : takenWriters_)
            if (w.known) filterIds_.emplace(handle, w.receiverId);
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto it = receivers_.begin(); it != receivers_.end();) {
        if (matched.count(it->first)) {
            ++it;
            continue;
        }
        lostLocked(seq, it->first, it->second, now);
        it = receivers_.erase(it);
    }
    for (auto it = takenOf_.begin(); it != takenOf_.end();)
        it = matched.count(it->first) ? std::next(it) : takenOf_.erase(it);
    for (const auto& [id, theirs] : matched) {
        const uint64_t w = theirs ? std::min(window_, theirs) : window_;
        receivers_.emplace(id, Receiver{seq - 1, w, now, {}});
    }
    return true;
}

// A receiver is no longer matched. One that was left behind, or that said
// nothing for kSilentLoss with more than two steps of calls unacknowledged,
// was lost with them (stopped, killed or cut off until DDS dropped it at the
// end of its participant's lease): one line says so. One that ended took its
// calls and said so as it went (or is slow, and says so every kStillEvery).
void SenderFlow::lostLocked(uint64_t seq, const std::string& id, Receiver r,
                            std::chrono::steady_clock::time_point now) const {
    auto t = takenOf_.find(id);
    if (t != takenOf_.end()) {
        r.taken = std::max(r.taken, std::min(t->second.seq, seq - 1));
        r.heard = std::max(r.heard, t->second.at);
    }
    const uint64_t sent = seq - 1;
    const uint64_t step = std::max<uint64_t>(1, std::min<uint64_t>(r.window / 4, kSayEvery));
    if (sent <= r.taken || !(r.behind || (now - r.heard >= kSilentLoss && sent - r.taken > 2 * step))) return;
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(now - r.heard).count();
    logLine(Line::LeftBehind, names_.context(true) + ": lost receiver '" + id + "', which had acknowledged calls only up to " +
                                  std::to_string(r.taken) + " of " + std::to_string(sent) + " and said nothing for " +
                                  std::to_string(silent) + " ms: DDS dropped it at the end of its lease (stopped, killed "
                                  "or cut off); the calls it had not taken are lost for it");
}

std::string SenderFlow::holdText(uint64_t seq, const std::string& id, const Receiver& r,
                                 std::chrono::steady_clock::time_point waitStart) const {
    const std::string ahead = "receiver '" + id + "' has taken calls only up to " + std::to_string(r.taken) +
                              ", and call " + std::to_string(seq) + " is more than its window of " +
                              std::to_string(r.window) + " calls ahead; ";
    const std::string within = " within " + std::to_string(sendTimeout_.count()) + " ms";
    if (r.heard > waitStart) return ahead + "it is alive but took too few calls" + within;
    return ahead + "it acknowledged nothing" + within + " (stopped, gone or cut off)";
}

bool SenderFlow::waitForRoom(uint64_t seq, std::chrono::steady_clock::time_point deadline,
                             dds_entity_t writer, std::string& why) {
    const auto waitStart = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(creditMu_);
    for (;;) {
        if (roomLocked(seq, writer)) return true;
        if (closed_) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        creditCv_.wait_until(lock, std::min(deadline, now + kCreditPoll));
    }
    // A receiver that still holds the call and acknowledged nothing
    // meanwhile is left behind if another one keeps up; one that is alive
    // but slow, or being the only one, makes the send fail.
    std::vector<std::pair<const std::string*, Receiver*>> silent;
    const std::string* slow = nullptr;
    bool others = false;
    for (auto& [id, r] : receivers_) {
        if (r.behind) continue;
        if (!holdsLocked(seq, r)) {
            others = true;
        } else if (r.heard > waitStart) {
            if (!slow) slow = &id;
        } else {
            silent.emplace_back(&id, &r);
        }
    }
    if (others || slow) {
        for (auto& [id, r] : silent) {
            logLine(Line::LeftBehind, names_.context(true) + ": " + holdText(seq, *id, *r, waitStart) +
                     "; the calls go on to the other receivers without it until it is back within its window");
            r->behind = true;
        }
        silent.clear();
    }
    if (slow) {
        why = holdText(seq, *slow, receivers_.at(*slow), waitStart);
        return false;
    }
    if (!silent.empty()) {
        why = holdText(seq, *silent.front().first, *silent.front().second, waitStart);
        return false;
    }
    roomLocked(seq, writer);  // the bound without those left behind
    return true;
}

void SenderFlow::close() noexcept {
    std::lock_guard<std::mutex> lock(creditMu_);
    closed_ = true;
    creditCv_.notify_all();
}

// On a DDS thread: the Taken samples meant for this sender. A count, and a
// greeting (count 0), is believed only from the writer of the receiver it
// names.
void SenderFlow::onTaken(dds_entity_t reader, void* arg) {
    SenderFlow& f = *static_cast<SenderFlow*>(arg);
    void* buf[16] = {};
    dds_sample_info_t info[16];
    bool any = false;
    std::vector<std::string> greeted;
    for (;;) {
        const dds_return_t n = dds_take(reader, buf, info, 16, 16);
        if (n <= 0) break;
        {
            std::lock_guard<std::mutex> lock(f.creditMu_);
            for (int32_t i = 0; i < n; ++i) {
                if (!info[i].valid_data) continue;
                const auto* t = static_cast<const vantrel_wire_Taken*>(buf[i]);
                if (f.actorId_ != cstr(t->senderActorId)) continue;
                TakenWriter& w = f.takenWriterLocked(reader, info[i].publication_handle);
                const char* claimed = cstr(t->receiverActorId);
                if (!w.known) continue;  // a later count of the same writer says as much
                if (w.receiverId.empty() || w.receiverId != claimed) {
                    if (!w.forgeryLogged) {
                        w.forgeryLogged = true;
                        logLine(Line::CallDropped,
                                f.names_.context(true) + ": dropped a " +
                                    (t->senderSeq == 0 ? "greeting" : "count of taken calls") + " naming receiver '" +
                                    claimed +
                                    "' from a writer that is not that receiver's (further ones of that writer are "
                                    "dropped silently)");
                    }
                    continue;
                }
                if (t->senderSeq == 0 && f.onGreeting_) {
                    try {
                        greeted.emplace_back(claimed);
                    } catch (const std::bad_alloc&) {
                    }
                }
                Said& got = f.takenOf_[claimed];
                got.at = std::chrono::steady_clock::now();
                if (t->senderSeq > got.seq) {
                    got.seq = t->senderSeq;
                    got.moved = got.at;
                }
                any = true;
            }
        }
        dds_return_loan(reader, buf, n);
    }
    if (any) f.creditCv_.notify_all();
    // Outside creditMu_: the connection's lock is never taken within it.
    for (const std::string& peer : greeted) f.onGreeting_(peer);
}

// On a DDS thread: a Taken writer matched or went away. A receiver whose
// Taken writer is gone is gone with it (its process, or DDS at the end of its
// lease, deleted it): it holds no send, and lostLocked says what it lost.
void SenderFlow::onTakenMatched(dds_entity_t reader, const dds_subscription_matched_status_t, void* arg) {
    SenderFlow& f = *static_cast<SenderFlow*>(arg);
    std::vector<dds_instance_handle_t> handles;
    try {
        handles = matchedHandles(reader, false);
    } catch (const std::exception&) {
        return;
    }
    try {
        std::lock_guard<std::mutex> lock(f.creditMu_);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = f.takenWriters_.begin(); it != f.takenWriters_.end();) {
            if (std::find(handles.begin(), handles.end(), it->first) != handles.end()) {
                ++it;
                continue;
            }
            auto r = it->second.receiverId.empty() ? f.receivers_.end() : f.receivers_.find(it->second.receiverId);
            if (r != f.receivers_.end()) {
                f.lostLocked(f.sent_.load(std::memory_order_relaxed) + 1, r->first, r->second, now);
                f.receivers_.erase(r);
            }
            it = f.takenWriters_.erase(it);
        }
    } catch (const std::exception&) {
    }
}

// --- TakenCounts --------------------------------------------------------------

uint64_t TakenCounts::stepFor(const char* sender) const {
    const uint64_t theirs = flow_.windowOf(sender);
    const uint64_t w = theirs ? std::min(window_, theirs) : window_;
    return std::max<uint64_t>(1, std::min<uint64_t>(w / 4, kSayEvery));
}

TakenCounts::Due TakenCounts::collectDue() {
    Due due;
    if (!due_) return due;
    due_ = false;
    for (auto& [sender, t] : takenBy_) {
        if (t.taken - t.said >= t.step) {
            t.said = t.taken;
            due.emplace_back(sender, t.taken);
        }
    }
    return due;
}

TakenCounts::Due TakenCounts::said() {
    Due out;
    for (const auto& [sender, t] : takenBy_) out.emplace_back(sender, t.said);
    return out;
}

// --- ReceiverFlow -------------------------------------------------------------

void ReceiverFlow::createWriter(dds_entity_t publisher, dds_entity_t topic, const std::string& readerId) {
    readerId_ = readerId;
    QosPtr q = takenQos(false);
    dds_qset_userdata(q.get(), readerId_.data(), readerId_.size());
    writer_ = dds_create_writer(publisher, topic, q.get(), nullptr);
    if (writer_ < 0) writer_ = 0;
}

void ReceiverFlow::say(const TakenCounts::Due& due) noexcept {
    if (writer_ <= 0) return;  // none was made: this receiver holds no sender up
    for (const auto& [sender, seq] : due) {
        vantrel_wire_Taken t{};
        t.receiverActorId = const_cast<char*>(readerId_.c_str());
        t.senderActorId = const_cast<char*>(sender.c_str());
        t.senderSeq = seq;
        const dds_return_t rc = dds_write(writer_, &t);
        if (rc != DDS_RETCODE_OK)
            logLine(Line::Transport, names_.context() + ": saying which calls were taken failed: " + dds_strretcode(rc));
    }
}

void ReceiverFlow::forget(const std::string& sender) noexcept {
    vantrel_wire_Taken t{};
    t.receiverActorId = const_cast<char*>(readerId_.c_str());
    t.senderActorId = const_cast<char*>(sender.c_str());
    dds_unregister_instance(writer_, &t);
}

uint64_t ReceiverFlow::windowOf(const std::string& sender) const noexcept {
    if (callReader_ <= 0) return 0;
    try {
        for (const Matched& m : matchedEndpoints(callReader_, false))
            if (m.owned && m.actorId == sender) return m.window;
    } catch (const std::exception&) {
    }
    return 0;
}

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

// Flow control on the Taken topic (FlowControl.h).
#include "FlowControl.h"

namespace vantrel {
namespace runtime {
namespace detail {

namespace {

// A sender waiting for a receiver to take looks again at the matched
// receivers this often (one that went away no longer holds it up).
constexpr auto kCreditPoll = std::chrono::milliseconds(10);

// The Taken samples: reliable, the last one per receiver and sender kept
// for endpoints that match later.
QosPtr takenQos() {
    QosPtr q = newQos();
    dds_qset_reliability(q.get(), DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(q.get(), DDS_HISTORY_KEEP_LAST, 1);
    dds_qset_durability(q.get(), DDS_DURABILITY_TRANSIENT_LOCAL);
    return q;
}

}  // namespace

// --- SenderFlow ---------------------------------------------------------------

void SenderFlow::createReader(dds_entity_t subscriber, dds_entity_t topic, const std::string& topicName,
                              const std::string& actorId) {
    actorId_ = actorId;
    QosPtr q = takenQos();
    dds_listener_t* l = dds_create_listener(this);
    dds_lset_data_available(l, &SenderFlow::onTaken);
    reader_ = dds_create_reader(subscriber, topic, q.get(), l);
    dds_delete_listener(l);
    check(reader_, "creating the reader of " + topicName);
}

// Each matched receiver (by the user data of its reader) may hold up to
// window_ of this sender's calls that it has not taken: call seq may go when
// seq - taken <= window_ for all of them. A receiver first seen here counts
// from the calls sent before it (it gets none of those), so a new one never
// holds a send up. roomUpTo_ caches the bound; it is never more than a
// window ahead of the last look, so a receiver found late holds at most two
// windows.
bool SenderFlow::roomLocked(uint64_t seq, dds_entity_t writer) {
    // Receivers that match the call writer and say what they take.
    std::set<std::string> matched;
    try {
        const std::set<std::string> readers = matchedActorIds(writer, true);
        for (const std::string& id : matchedActorIds(reader_, false))
            if (readers.count(id)) matched.insert(id);
    } catch (const std::exception&) {
        return true;  // the writer is going away: the write says so
    }
    for (auto it = receivers_.begin(); it != receivers_.end();)
        it = matched.count(it->first) ? std::next(it) : receivers_.erase(it);
    for (auto it = takenOf_.begin(); it != takenOf_.end();)
        it = matched.count(it->first) ? std::next(it) : takenOf_.erase(it);
    for (const std::string& id : matched) receivers_.emplace(id, seq - 1);
    // Looked at again a window on at the latest, so that a receiver that
    // matched meanwhile is found.
    uint64_t least = seq - 1;
    for (auto& [id, taken] : receivers_) {
        auto t = takenOf_.find(id);
        if (t != takenOf_.end() && t->second > taken) taken = t->second;
        least = std::min(least, taken);
    }
    const uint64_t upTo = least + window_;
    roomUpTo_.store(upTo, std::memory_order_release);
    return seq <= upTo;
}

bool SenderFlow::waitForRoom(uint64_t seq, std::chrono::steady_clock::time_point deadline,
                             dds_entity_t writer) {
    std::unique_lock<std::mutex> lock(creditMu_);
    for (;;) {
        if (roomLocked(seq, writer)) return true;
        if (closed_) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        creditCv_.wait_until(lock, std::min(deadline, now + kCreditPoll));
    }
}

void SenderFlow::close() noexcept {
    std::lock_guard<std::mutex> lock(creditMu_);
    closed_ = true;
    creditCv_.notify_all();
}

// On a DDS thread: the Taken samples meant for this sender.
void SenderFlow::onTaken(dds_entity_t reader, void* arg) {
    SenderFlow& f = *static_cast<SenderFlow*>(arg);
    void* buf[16] = {};
    dds_sample_info_t info[16];
    bool any = false;
    for (;;) {
        const dds_return_t n = dds_take(reader, buf, info, 16, 16);
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i) {
            const auto* t = static_cast<const vantrel_wire_Taken*>(buf[i]);
            if (info[i].valid_data && t->senderSeq == 0 && f.onGreeting_ && f.actorId_ == cstr(t->senderActorId) &&
                greetingFrom(reader, *t, info[i].publication_handle))
                f.onGreeting_(t->receiverActorId);
        }
        {
            std::lock_guard<std::mutex> lock(f.creditMu_);
            for (int32_t i = 0; i < n; ++i) {
                if (!info[i].valid_data) continue;
                const auto* t = static_cast<const vantrel_wire_Taken*>(buf[i]);
                if (t->senderSeq == 0 || f.actorId_ != cstr(t->senderActorId)) continue;
                uint64_t& got = f.takenOf_[cstr(t->receiverActorId)];
                got = std::max(got, static_cast<uint64_t>(t->senderSeq));
                any = true;
            }
        }
        dds_return_loan(reader, buf, n);
    }
    if (any) f.creditCv_.notify_all();
}

// --- TakenCounts --------------------------------------------------------------

TakenCounts::Due TakenCounts::collectDue() {
    Due due;
    if (!due_) return due;
    due_ = false;
    for (auto& [sender, t] : takenBy_) {
        if (t.taken - t.said >= step_) {
            t.said = t.taken;
            due.emplace_back(sender, t.taken);
        }
    }
    return due;
}

// --- ReceiverFlow -------------------------------------------------------------

void ReceiverFlow::createWriter(dds_entity_t publisher, dds_entity_t topic, const std::string& readerId) {
    readerId_ = readerId;
    QosPtr q = takenQos();
    dds_qset_userdata(q.get(), readerId_.data(), readerId_.size());
    writer_ = dds_create_writer(publisher, topic, q.get(), nullptr);
    if (writer_ < 0) writer_ = 0;
}

void ReceiverFlow::say(const TakenCounts::Due& due) noexcept {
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

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

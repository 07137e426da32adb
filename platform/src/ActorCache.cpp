// The actors of a domain as one actor reader has them (ActorCache.h), and
// the test of an actor id against the participant that wrote it.
#include "ActorCache.h"

#include <cstdio>
#include <cstring>

#include "quarnix/actors/internal/Matched.h"
#include "quarnix/actors/internal/Participant.h"
#include "quarnix/utils/Log.h"
#include "quarnix_intern.h"

namespace quarnix {
namespace actors {
namespace detail {

namespace {

// Samples taken per dds_take.
constexpr std::size_t kBatch = 64;

const char* cstr(const char* s) { return s ? s : ""; }

std::vector<std::string> toVector(const dds_sequence_string& seq) {
    std::vector<std::string> v;
    v.reserve(seq._length);
    for (uint32_t i = 0; i < seq._length; ++i) v.emplace_back(cstr(seq._buffer[i]));
    return v;
}

ActorInfo fromSample(const quarnix_intern_ActorInfo& s) {
    ActorInfo a{};
    a.config.module = cstr(s.config.module);
    a.config.isService = s.config.isService;
    a.config.domain = s.config.domain;
    a.config.serviceName = cstr(s.config.serviceName);
    a.actorId = cstr(s.actorId);
    a.processId = s.processId;
    a.hostName = cstr(s.hostName);
    a.procName = cstr(s.procName);
    a.isReading = s.isReading;
    a.openReaders = toVector(s.openReaders);
    a.isWriting = s.isWriting;
    a.openWriters = toVector(s.openWriters);
    a.clientName = cstr(s.clientName);
    return a;
}

// Sample buffers of our own, with their contents freed on every path.
//
// Not loans: Cyclone 0.10.2 caches a reader's loan buffer and, when a later
// read reuses a cached loan that is larger than the new request, writes one
// pointer per element of the *cached* size into the caller's array (measured
// with valgrind: a read with bufsz 64 after one with 256 writes past a
// 64-entry array). Caller-owned samples avoid that path altogether.
class Samples {
public:
    explicit Samples(std::size_t n) : samples_(n), ptrs_(n), info_(n) {
        std::memset(static_cast<void*>(samples_.data()), 0, n * sizeof(quarnix_intern_ActorInfo));
        for (std::size_t i = 0; i < n; ++i) ptrs_[i] = &samples_[i];
    }
    ~Samples() {
        for (auto& s : samples_) dds_sample_free(&s, &quarnix_intern_ActorInfo_desc, DDS_FREE_CONTENTS);
    }
    Samples(const Samples&) = delete;
    Samples& operator=(const Samples&) = delete;

    int32_t take(dds_entity_t reader) {
        return dds_take(reader, ptrs_.data(), info_.data(), ptrs_.size(), static_cast<uint32_t>(ptrs_.size()));
    }
    const quarnix_intern_ActorInfo& sample(int32_t i) const { return samples_[i]; }
    const dds_sample_info_t& info(int32_t i) const { return info_[i]; }

private:
    std::vector<quarnix_intern_ActorInfo> samples_;
    std::vector<void*> ptrs_;
    std::vector<dds_sample_info_t> info_;
};

void logAll(const std::vector<std::string>& lines) noexcept {
    for (const std::string& line : lines) {
        try {
            quarnix::utils::log::warning() << line;
        } catch (...) {
        }
    }
}

}  // namespace

std::string sessionIdOf(const dds_guid_t& guid) {
    char hex[2 * sizeof guid.v + 1];
    for (std::size_t i = 0; i < sizeof guid.v; ++i) std::snprintf(hex + 2 * i, 3, "%02x", guid.v[i]);
    return hex;
}

bool isActorOf(const std::string& actorId, const std::string& sessionId) noexcept {
    return !sessionId.empty() && actorId.size() > sessionId.size() &&
           actorId.compare(0, sessionId.size(), sessionId) == 0 && actorId[sessionId.size()] == '-';
}

dds_listener_t* ActorCache::newListener() {
    dds_listener_t* l = dds_create_listener(this);
    dds_lset_data_available(l, &ActorCache::onData);
    dds_lset_subscription_matched(l, &ActorCache::onMatched);
    return l;
}

std::vector<ActorInfo> ActorCache::find(const std::string* module,
                                        const std::function<bool(const ActorInfo&)>& pred) const {
    std::vector<ActorInfo> out;
    std::lock_guard<std::mutex> lock(mu_);
    if (!module) {
        for (const auto& [id, e] : actors_)
            if (pred(e.info)) out.push_back(e.info);
        return out;
    }
    auto m = byModule_.find(*module);
    if (m == byModule_.end()) return out;
    for (const std::string& id : m->second) {
        const ActorInfo& info = actors_.at(id).info;
        if (pred(info)) out.push_back(info);
    }
    return out;
}

// On a DDS thread (or the thread making a writer of this process).
void ActorCache::onData(dds_entity_t reader, void* arg) {
    static_cast<ActorCache*>(arg)->takeAll(reader);
}

void ActorCache::takeAll(dds_entity_t reader) {
    std::vector<std::string> lines;
    try {
        std::lock_guard<std::mutex> lock(mu_);
        for (;;) {
            Samples buf(kBatch);
            const int32_t n = buf.take(reader);
            if (n <= 0) break;
            for (int32_t i = 0; i < n; ++i) {
                const dds_sample_info_t& info = buf.info(i);
                Taken t;
                t.actorId = cstr(buf.sample(i).actorId);
                t.valid = info.valid_data;
                t.state = info.instance_state;
                if (t.valid) t.info = fromSample(buf.sample(i));
                // A writer of this process may deliver what it holds before
                // it counts as matched: its samples wait for the match.
                if (Writer* w = writerLocked(reader, info.publication_handle)) {
                    applyLocked(*w, info.publication_handle, t);
                } else {
                    pending_[info.publication_handle].push_back(std::move(t));
                }
            }
            if (static_cast<std::size_t>(n) < kBatch) break;
        }
        lines.swap(forged_);
    } catch (const std::exception&) {
        // Out of memory: what was not taken is taken on the next change.
    }
    logAll(lines);
}

void ActorCache::onMatched(dds_entity_t reader, dds_subscription_matched_status_t st, void* arg) {
    ActorCache& c = *static_cast<ActorCache*>(arg);
    std::vector<std::string> lines;
    try {
        std::lock_guard<std::mutex> lock(c.mu_);
        const uint32_t gone = st.total_count - st.current_count;
        const dds_instance_handle_t publication = st.last_publication_handle;
        if (gone == c.gone_) {
            // A writer matched.
            if (Writer* w = c.writerLocked(reader, publication)) c.applyPendingLocked(*w, publication);
        } else if (gone == c.gone_ + 1 && !c.isMatched(reader, publication)) {
            c.dropWriterLocked(publication);
        } else {
            c.sweepLocked(reader);
        }
        c.gone_ = gone;
        lines.swap(c.forged_);
    } catch (const std::exception&) {
    }
    logAll(lines);
}

bool ActorCache::isMatched(dds_entity_t reader, dds_instance_handle_t publication) {
    dds_builtintopic_endpoint_t* ep = dds_get_matched_publication_data(reader, publication);
    if (!ep) return false;
    dds_builtintopic_free_endpoint(ep);
    return true;
}

ActorCache::Writer* ActorCache::writerLocked(dds_entity_t reader, dds_instance_handle_t publication) {
    auto it = writers_.find(publication);
    if (it != writers_.end()) return &it->second;
    dds_builtintopic_endpoint_t* ep = dds_get_matched_publication_data(reader, publication);
    if (!ep) return nullptr;
    Writer w;
    w.participant = sessionIdOf(ep->participant_key);
    dds_builtintopic_free_endpoint(ep);
    return &writers_.emplace(publication, std::move(w)).first->second;
}

void ActorCache::applyLocked(Writer& w, dds_instance_handle_t publication, const Taken& t) {
    if (!isActorOf(t.actorId, w.participant)) {
        // Another participant's actor: nothing it says about it counts.
        if (!w.logged) {
            w.logged = true;
            forged_.push_back(std::string("ignored ") +
                              (t.valid ? "an announcement" : "a withdrawal") + " of actor '" + t.actorId +
                              "' written by participant " + w.participant +
                              ", which does not own it (further ones of that writer are ignored silently)");
        }
        return;
    }
    if (t.state == DDS_ALIVE_INSTANCE_STATE && t.valid) {
        eraseLocked(t.actorId);
        actors_.emplace(t.actorId, Entry{t.info, publication});
        byModule_[t.info.config.module].insert(t.actorId);
        w.actors.insert(t.actorId);
    } else if (t.state == DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE) {
        eraseLocked(t.actorId);
    }
    // No writers: its owner's writer is gone as well, and with it its actors
    // (dropWriterLocked).
}

void ActorCache::applyPendingLocked(Writer& w, dds_instance_handle_t publication) {
    auto p = pending_.find(publication);
    if (p == pending_.end()) return;
    std::vector<Taken> taken = std::move(p->second);
    pending_.erase(p);
    for (const Taken& t : taken) applyLocked(w, publication, t);
}

void ActorCache::dropWriterLocked(dds_instance_handle_t publication) {
    pending_.erase(publication);
    auto it = writers_.find(publication);
    if (it == writers_.end()) return;
    const std::set<std::string> ids = std::move(it->second.actors);
    writers_.erase(it);
    for (const std::string& id : ids) eraseLocked(id);
}

void ActorCache::eraseLocked(const std::string& actorId) {
    auto a = actors_.find(actorId);
    if (a == actors_.end()) return;
    auto w = writers_.find(a->second.writer);
    if (w != writers_.end()) w->second.actors.erase(actorId);
    auto m = byModule_.find(a->second.info.config.module);
    if (m != byModule_.end() && m->second.erase(actorId) && m->second.empty()) byModule_.erase(m);
    actors_.erase(a);
}

// Several writers matched or went away at once: compares with the matched
// ones.
void ActorCache::sweepLocked(dds_entity_t reader) {
    std::vector<dds_instance_handle_t> handles;
    if (internal::matchedHandles(reader, false, handles) != DDS_RETCODE_OK) return;
    const std::set<dds_instance_handle_t> matched(handles.begin(), handles.end());
    std::vector<dds_instance_handle_t> gone;
    for (const auto& [h, w] : writers_)
        if (!matched.count(h)) gone.push_back(h);
    for (const auto& [h, p] : pending_)
        if (!matched.count(h)) gone.push_back(h);
    for (dds_instance_handle_t h : gone) dropWriterLocked(h);
    for (dds_instance_handle_t h : handles)
        if (pending_.count(h))
            if (Writer* w = writerLocked(reader, h)) applyPendingLocked(*w, h);
}

}  // namespace detail
}  // namespace actors
}  // namespace quarnix

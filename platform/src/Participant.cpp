// The DDS participant behind a session: internal topics, the actor reader and
// the writers, and the finds.
//
// Internal topics (QoS: reliable, transient-local, keep-last-1; writers do not
// auto-dispose on unregister, readers purge instances as soon as they are no
// longer alive):
//   quarnix_intern_Process    one instance per (host, pid) on the domain
//   quarnix_intern_Session    one instance per session
//   quarnix_intern_ActorInfo  one instance per announced actor
// The participant has a short lease (participantLeaseNs()), so when a process
// dies its writers are gone within that time on every other process, and
// the finds drop its actors. The finds read the actor reader's cache
// (ActorCache.h), which counts a sample only from the actor's own
// participant.
#include "quarnix/actors/internal/Participant.h"
#include "quarnix/actors/internal/Qos.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include <unistd.h>

#include "ActorCache.h"
#include "ProcessInfo.h"
#include "quarnix/utils/Log.h"
#include "quarnix_intern.h"

namespace quarnix {
namespace actors {
namespace detail {

namespace {

const char* const kProcessTopic = "quarnix_intern_Process";
const char* const kSessionTopic = "quarnix_intern_Session";
const char* const kActorTopic = "quarnix_intern_ActorInfo";

constexpr int64_t kDefaultLeaseNs = DDS_SECS(3);

[[noreturn]] void ddsFail(const char* what, dds_return_t rc) {
    // Cyclone writes the detailed reason (configuration, ports, ...) to its
    // log, which the loopback configuration sends to stderr.
    throw std::runtime_error(std::string("quarnix: ") + what + " failed: " + dds_strretcode(rc) +
                             " (details in the Cyclone DDS log)");
}

// DDS write batching is one switch for the process, on while an endpoint's
// writer is made (vantrel/runtime); a writer made here meanwhile on another
// thread would batch too: each write here is sent at once.
dds_return_t sent(dds_entity_t writer, dds_return_t rc) noexcept {
    dds_write_flush(writer);
    return rc;
}

dds_entity_t check(dds_entity_t e, const char* what) {
    if (e < 0) ddsFail(what, e);
    return e;
}

using quarnix::actors::internal::newQos;
using quarnix::actors::internal::QosPtr;

QosPtr internalTopicQos() {
    QosPtr q = newQos();
    dds_qset_reliability(q.get(), DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_durability(q.get(), DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_qset_history(q.get(), DDS_HISTORY_KEEP_LAST, 1);
    dds_qset_liveliness(q.get(), DDS_LIVELINESS_AUTOMATIC, DDS_INFINITY);
    // A dead or closed writer leaves its instances NOT_ALIVE_NO_WRITERS; only
    // an explicit withdraw disposes (NOT_ALIVE_DISPOSED).
    dds_qset_writer_data_lifecycle(q.get(), false);
    // Not-alive instances are of no use to anyone here: purge them at once so
    // that the reader's cache holds only live actors.
    dds_qset_reader_data_lifecycle(q.get(), 0, 0);
    return q;
}

}  // namespace

bool isValidDomain(int domain) noexcept { return domain >= 0 && domain <= kMaxDomain; }

int64_t participantLeaseNs() noexcept {
    static const int64_t lease = [] {
        const char* env = std::getenv("QUARNIX_PARTICIPANT_LEASE_MS");
        if (env && *env) {
            char* end = nullptr;
            errno = 0;
            long long ms = std::strtoll(env, &end, 10);
            if (errno == 0 && end && *end == '\0' && ms >= 200 && ms <= 600000)
                return static_cast<int64_t>(DDS_MSECS(ms));
            quarnix::utils::log::warning()
                << std::string("QUARNIX_PARTICIPANT_LEASE_MS=") + env +
                       " ignored (want 200..600000); using 3000";
        }
        return kDefaultLeaseNs;
    }();
    return lease;
}

Participant::Participant(int domain, Kind kind) : domain_(domain), kind_(kind) {
    if (!isValidDomain(domain))
        throw std::invalid_argument("quarnix: domain " + std::to_string(domain) +
                                    " out of range 0.." + std::to_string(kMaxDomain));
    try {
        {
            QosPtr pq = newQos();
            // The participant lease: how long a dead process stays visible.
            dds_qset_liveliness(pq.get(), DDS_LIVELINESS_AUTOMATIC, participantLeaseNs());
            dds_qset_entity_name(pq.get(), kind == Kind::Session ? "quarnix session"
                                                                 : "quarnix monitor session");
            participant_ = check(dds_create_participant(static_cast<dds_domainid_t>(domain), pq.get(),
                                                        nullptr),
                                 "dds_create_participant");
        }
        dds_guid_t guid;
        dds_return_t rc = dds_get_guid(participant_, &guid);
        if (rc != DDS_RETCODE_OK) ddsFail("dds_get_guid", rc);
        sessionId_ = sessionIdOf(guid);

        QosPtr q = internalTopicQos();
        actorTopic_ = check(dds_create_topic(participant_, &quarnix_intern_ActorInfo_desc, kActorTopic,
                                             q.get(), nullptr),
                            "dds_create_topic(ActorInfo)");
        // Its listeners keep the cache the finds read.
        actors_ = std::make_unique<ActorCache>();
        dds_listener_t* listener = actors_->newListener();
        actorReader_ = dds_create_reader(participant_, actorTopic_, q.get(), listener);
        dds_delete_listener(listener);
        check(actorReader_, "dds_create_reader(ActorInfo)");

        if (kind == Kind::Session) {
            processTopic_ = check(dds_create_topic(participant_, &quarnix_intern_Process_desc,
                                                   kProcessTopic, q.get(), nullptr),
                                  "dds_create_topic(Process)");
            sessionTopic_ = check(dds_create_topic(participant_, &quarnix_intern_Session_desc,
                                                   kSessionTopic, q.get(), nullptr),
                                  "dds_create_topic(Session)");
            processWriter_ = check(dds_create_writer(participant_, processTopic_, q.get(), nullptr),
                                   "dds_create_writer(Process)");
            sessionWriter_ = check(dds_create_writer(participant_, sessionTopic_, q.get(), nullptr),
                                   "dds_create_writer(Session)");
            actorWriter_ = check(dds_create_writer(participant_, actorTopic_, q.get(), nullptr),
                                 "dds_create_writer(ActorInfo)");

            std::string host = localHostName();
            std::string prog = localProcName();
            // Every session of this process on this domain writes the same
            // Process instance; DDS keeps it alive while any of them lives.
            quarnix_intern_Process p{};
            p.hostName = const_cast<char*>(host.c_str());
            p.processId = static_cast<int32_t>(getpid());
            p.procName = const_cast<char*>(prog.c_str());
            rc = sent(processWriter_, dds_write(processWriter_, &p));
            if (rc != DDS_RETCODE_OK) ddsFail("dds_write(Process)", rc);

            quarnix_intern_Session s{};
            s.sessionId = const_cast<char*>(sessionId_.c_str());
            s.domain = domain;
            s.hostName = const_cast<char*>(host.c_str());
            s.processId = static_cast<int32_t>(getpid());
            s.isMonitor = false;
            rc = sent(sessionWriter_, dds_write(sessionWriter_, &s));
            if (rc != DDS_RETCODE_OK) ddsFail("dds_write(Session)", rc);
        }
    } catch (...) {
        cleanup();
        throw;
    }
}

Participant::~Participant() {
    if (sessionWriter_ > 0) {
        quarnix_intern_Session s{};
        s.sessionId = const_cast<char*>(sessionId_.c_str());
        s.hostName = const_cast<char*>("");
        dds_return_t rc = sent(sessionWriter_, dds_dispose(sessionWriter_, &s));
        if (rc != DDS_RETCODE_OK)
            quarnix::utils::log::error()
                << std::string("dispose of session sample failed: ") + dds_strretcode(rc);
    }
    cleanup();
}

void Participant::cleanup() noexcept {
    if (participant_ > 0) {
        // Deletes every child entity, the endpoints' own included.
        dds_return_t rc = dds_delete(participant_);
        if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_BAD_PARAMETER && rc != DDS_RETCODE_ALREADY_DELETED) {
            try {
                quarnix::utils::log::error()
                    << std::string("dds_delete(participant) failed: ") + dds_strretcode(rc);
            } catch (...) {
            }
        }
    }
    participant_ = processTopic_ = sessionTopic_ = actorTopic_ = 0;
    processWriter_ = sessionWriter_ = actorWriter_ = actorReader_ = 0;
}

std::vector<ActorInfo> Participant::findActors(const std::function<bool(const ActorInfo&)>& pred) const {
    return actors_->find(nullptr, pred);
}

std::vector<ActorInfo> Participant::findActors(const std::string& module,
                                               const std::function<bool(const ActorInfo&)>& pred) const {
    return actors_->find(&module, pred);
}

std::string Participant::newActorId() {
    return sessionId_ + "-" + std::to_string(++actorCounter_);
}

namespace {

struct SeqHolder {
    std::vector<char*> ptrs;
    dds_sequence_string seq{};
    explicit SeqHolder(const std::vector<std::string>& v) {
        ptrs.reserve(v.size());
        for (const auto& s : v) ptrs.push_back(const_cast<char*>(s.c_str()));
        seq._maximum = seq._length = static_cast<uint32_t>(ptrs.size());
        seq._buffer = ptrs.empty() ? nullptr : ptrs.data();
        seq._release = false;
    }
};

}  // namespace

dds_instance_handle_t Participant::publishActor(const ActorInfo& info) {
    if (kind_ != Kind::Session || actorWriter_ <= 0)
        throw std::logic_error("quarnix: a monitor session announces no actors");
    SeqHolder readers(info.openReaders);
    SeqHolder writers(info.openWriters);
    quarnix_intern_ActorInfo s{};
    s.actorId = const_cast<char*>(info.actorId.c_str());
    s.config.module = const_cast<char*>(info.config.module.c_str());
    s.config.isService = info.config.isService;
    s.config.domain = info.config.domain;
    s.config.serviceName = const_cast<char*>(info.config.serviceName.c_str());
    s.processId = info.processId;
    s.hostName = const_cast<char*>(info.hostName.c_str());
    s.procName = const_cast<char*>(info.procName.c_str());
    s.isReading = info.isReading;
    s.openReaders = readers.seq;
    s.isWriting = info.isWriting;
    s.openWriters = writers.seq;
    s.clientName = const_cast<char*>(info.clientName.c_str());
    s.sessionId = const_cast<char*>(sessionId_.c_str());
    dds_instance_handle_t ih = 0;
    dds_return_t rc = dds_register_instance(actorWriter_, &ih, &s);
    if (rc != DDS_RETCODE_OK) ddsFail("dds_register_instance(ActorInfo)", rc);
    rc = sent(actorWriter_, dds_write(actorWriter_, &s));
    if (rc != DDS_RETCODE_OK) ddsFail("dds_write(ActorInfo)", rc);
    return ih;
}

void Participant::withdrawActor(dds_instance_handle_t handle) noexcept {
    if (actorWriter_ <= 0 || handle == 0) return;
    dds_return_t rc = dds_dispose_ih(actorWriter_, handle);
    if (rc == DDS_RETCODE_OK) rc = dds_unregister_instance_ih(actorWriter_, handle);
    sent(actorWriter_, rc);
    if (rc != DDS_RETCODE_OK) {
        try {
            quarnix::utils::log::error()
                << std::string("withdrawing an actor sample failed: ") + dds_strretcode(rc);
        } catch (...) {
        }
    }
}

}  // namespace detail
}  // namespace actors
}  // namespace quarnix

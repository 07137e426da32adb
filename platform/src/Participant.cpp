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
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <pthread.h>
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

// The process generation: one more in each child of a fork().
std::atomic<uint64_t> g_generation{0};

// DDS was started by a participant of this process; and it was before the
// last fork (in a child: its DDS state is as the parent's threads left it,
// with their locks held and their thread states counted as awake).
std::atomic<bool> g_ddsStarted{false};
std::atomic<bool> g_ddsBeforeFork{false};

// The live participants of this process, for the withdrawal at exit; a
// child starts with none of its own.
struct LiveParticipants {
    std::mutex mu;
    std::set<Participant*> all;
    std::atomic<bool> exiting{false};
};
std::atomic<LiveParticipants*> g_live{new LiveParticipants};
LiveParticipants& live() { return *g_live.load(); }

void countFork() {
    g_generation.fetch_add(1, std::memory_order_relaxed);
    if (g_ddsStarted.load()) g_ddsBeforeFork.store(true);
    g_live.store(new LiveParticipants);
}

void watchForks() {
    static const bool registered = [] {
        if (pthread_atfork(nullptr, nullptr, countFork) != 0)
            quarnix::utils::log::error() << "pthread_atfork failed: a forked child will not be told apart";
        return true;
    }();
    (void)registered;
}

// How long the end of a session waits for DDS to delete its participant.
// Deleting the last participant of a domain waits for Cyclone's receive
// threads, which are woken by a packet to the process's own address: once
// that address or its interface is gone, they never wake.
constexpr auto kDeleteBound = std::chrono::seconds(3);

// Deletes the entities (the participant, then its own domain if any) on a
// thread of its own, and waits for it up to kDeleteBound. Past that the
// thread is left to it, with one fatal-log line: the caller goes on, and so
// does the process's exit.
dds_return_t deleteBounded(dds_entity_t participant, dds_entity_t domain, int domainId, bool& leftBehind) noexcept {
    leftBehind = false;
    struct Deletion {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        dds_return_t rc = DDS_RETCODE_OK;
    };
    auto run = [participant, domain](Deletion& d) noexcept {
        dds_return_t rc = participant > 0 ? dds_delete(participant) : DDS_RETCODE_OK;
        if (domain > 0) dds_delete(domain);
        std::lock_guard<std::mutex> lock(d.mu);
        d.rc = rc;
        d.done = true;
        d.cv.notify_all();
    };
    std::shared_ptr<Deletion> d;
    try {
        d = std::make_shared<Deletion>();
        std::thread([d, run] { run(*d); }).detach();
    } catch (...) {
        // No thread to spare: delete here, unbounded.
        Deletion here;
        run(here);
        return here.rc;
    }
    std::unique_lock<std::mutex> lock(d->mu);
    if (d->cv.wait_for(lock, kDeleteBound, [&] { return d->done; })) return d->rc;
    leftBehind = true;
    try {
        quarnix::utils::log::error() << "deleting the DDS participant of domain " + std::to_string(domainId) +
                                            " has not ended within " + std::to_string(kDeleteBound.count()) +
                                            " s (its network address or interface may be gone); left behind";
    } catch (...) {
    }
    return DDS_RETCODE_OK;
}

// A domain id of the process's own, for the DDS domain of a participant made
// in a forked child: ids above every valid domain, never one already made.
std::atomic<uint32_t> g_nextOwnDomain{1000};

// What the DDS domains of sessions add to the configuration (CYCLONEDDS_URI):
// - writers ask their readers to acknowledge every kHeartbeatIntervalUs while
//   anything is unacknowledged (a keep-last writer only after a pause of 4/5
//   of it). A call writer keeps what its readers have not acknowledged, up
//   to its depth; a shorter interval acknowledges streams of calls further
//   apart, one acknowledgement a call;
// - sockets ask for receive buffers of 8 MiB, taking what the system allows.
//   With the default (1 MiB) a burst from a sender that keeps up with its
//   receiver's takes overflowed the receiving socket now and then, and DDS
//   then sent nearly every later call twice (half the rate).
std::string addedConfig() {
    const std::string us = std::to_string(internal::kHeartbeatIntervalUs);
    const std::string half = std::to_string(internal::kHeartbeatIntervalUs / 2);
    return "<Internal><HeartbeatInterval min=\"" + half + " us\" minsched=\"" + half + " us\">" + us +
           " us</HeartbeatInterval><SocketReceiveBufferSize min=\"default\" max=\"8 MiB\"/></Internal>";
}

std::string sessionDomainConfig(const std::string& more = std::string()) {
    const char* uri = std::getenv("CYCLONEDDS_URI");
    return (uri && *uri ? std::string(uri) + "," : std::string()) + addedConfig() + more;
}

// The DDS domains this process made for its participants, each with the
// number of participants in it: made with the first, deleted with the last.
// A forked child makes domains of its own instead (createParticipant).
struct MadeDomains {
    std::mutex mu;
    std::map<int, std::pair<dds_entity_t, int>> byId;  // domain, participants
};
MadeDomains& madeDomains() {
    static auto* d = new MadeDomains;
    return *d;
}

}  // namespace

bool isValidDomain(int domain) noexcept { return domain >= 0 && domain <= kMaxDomain; }

uint64_t processGeneration() noexcept { return g_generation.load(std::memory_order_relaxed); }

namespace {

const char* const kForkAdvice =
    "start worker processes with multiprocessing's 'spawn' or 'forkserver' method, or fork before the "
    "first session";

// The threads Cyclone DDS starts for a new domain (7 with the loopback
// configuration: gc, dq.builtins, dq.user, tev, recv, recvMC, recvUC), and
// one more. It aborts the process when one of them cannot start, so as many
// are started here first, all alive at once, and ended.
constexpr int kDomainThreads = 8;

void requireThreads(int domain) {
    std::mutex mu;
    std::condition_variable cv;
    bool release = false;
    std::vector<std::thread> threads;
    int err = 0;
    try {
        threads.reserve(kDomainThreads);
        for (int i = 0; i < kDomainThreads; ++i)
            threads.emplace_back([&] {
                std::unique_lock<std::mutex> lock(mu);
                cv.wait(lock, [&] { return release; });
            });
    } catch (const std::system_error& e) {
        err = e.code().value();
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        release = true;
    }
    cv.notify_all();
    for (std::thread& t : threads) t.join();
    if (err)
        throw std::runtime_error("quarnix: making a session on domain " + std::to_string(domain) +
                                 " failed: " + threadLimitText(err));
}

// A limit file of the process's pids cgroup (v2, or v1's pids hierarchy).
std::string pidsCgroupFile(const char* name) {
    FILE* f = std::fopen("/proc/self/cgroup", "r");
    if (!f) return std::string();
    char line[4096];
    std::string path;
    while (std::fgets(line, sizeof line, f)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        const auto a = l.find(':'), b = l.find(':', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string controllers = l.substr(a + 1, b - a - 1), where = l.substr(b + 1);
        if (controllers == "pids") path = "/sys/fs/cgroup/pids" + where + "/" + name;
        else if (controllers.empty() && path.empty()) path = "/sys/fs/cgroup" + where + "/" + name;
    }
    std::fclose(f);
    return path;
}

long long readNumber(const std::string& path) {
    FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
    if (!f) return -1;
    long long v = -1;
    if (std::fscanf(f, "%lld", &v) != 1) v = -1;
    std::fclose(f);
    return v;
}

std::string rlimitValue(int resource) {
    struct rlimit r {};
    if (getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return std::string();
    return std::to_string(static_cast<unsigned long long>(r.rlim_cur));
}

}  // namespace

std::string inheritedText(const std::string& what) {
    return what + " was made before this process forked: a child process cannot use what it inherited; " +
           kForkAdvice;
}

std::string forkedChildText() {
    return std::string("quarnix: no session can be made in this process: it is a child of fork() of a process "
                       "that had started DDS, whose state (left as the parent's threads had it) a child cannot "
                       "use; ") +
           kForkAdvice;
}

std::string threadLimitText(int err) {
    std::string which;
    const long long max = readNumber(pidsCgroupFile("pids.max"));
    const long long current = readNumber(pidsCgroupFile("pids.current"));
    if (max >= 0 && current >= 0 && current + kDomainThreads >= max) {
        which = "the pids limit of its cgroup, pids.max " + std::to_string(max) + " (" + std::to_string(current) +
                " in use)";
    } else if (const std::string n = rlimitValue(RLIMIT_NPROC); !n.empty() && geteuid() != 0) {
        which = "its user's limit of processes and threads, RLIMIT_NPROC " + n;
    } else if (const std::string as = rlimitValue(RLIMIT_AS); !as.empty()) {
        const std::string stack = rlimitValue(RLIMIT_STACK);
        which = "its address space for the threads' stacks, RLIMIT_AS " + as + " bytes (RLIMIT_STACK " +
                (stack.empty() ? std::string("unlimited") : stack + " bytes") + ")";
    } else {
        which = "the system's limit of threads";
    }
    return "a limit of the process was reached: no more threads can be started (" + which + ": " +
           std::strerror(err) + ")";
}

std::string limitText(dds_entity_t participant, dds_return_t rc) {
    if (rc != DDS_RETCODE_BAD_PARAMETER || participant <= 0) return std::string();
    // At the limit the participant's handle cannot even be pinned to count
    // its children: that refusal is the limit too.
    const dds_return_t n = dds_get_children(participant, nullptr, 0);
    if (n >= 0 && n < kMaxParticipantChildren - 64) return std::string();
    return "a limit of the session was reached: one session holds at most " +
           std::to_string(kMaxParticipantChildren) + " DDS entities (" + kEntitiesPerEndpoint +
           "); end some endpoints or use another session";
}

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

void Participant::createParticipant(const dds_qos_t* qos) {
    g_ddsStarted.store(true);
    if (generation_ == 0) {
        MadeDomains& made = madeDomains();
        std::lock_guard<std::mutex> lock(made.mu);
        auto it = made.byId.find(domain_);
        if (it == made.byId.end()) {
            requireThreads(domain_);
            const dds_entity_t d = dds_create_domain(static_cast<dds_domainid_t>(domain_), sessionDomainConfig().c_str());
            // Made already by other code of this process: its configuration stands.
            if (d < 0 && d != DDS_RETCODE_PRECONDITION_NOT_MET) ddsFail("dds_create_domain", d);
            it = made.byId.emplace(domain_, std::make_pair(d > 0 ? d : 0, 0)).first;
        }
        const dds_entity_t p = dds_create_participant(static_cast<dds_domainid_t>(domain_), qos, nullptr);
        if (p < 0 && it->second.second == 0) {
            if (it->second.first > 0) dds_delete(it->second.first);
            made.byId.erase(it);
        }
        participant_ = check(p, "dds_create_participant");
        ++it->second.second;
        return;
    }
    // A forked child: the DDS domain the parent made is there but has no
    // threads. The child makes a domain of its own under an id of its own
    // that is domain_ on the network (same ports, same discovery).
    const std::string config = sessionDomainConfig("<Discovery><ExternalDomainId>" + std::to_string(domain_) +
                                                   "</ExternalDomainId></Discovery>");
    requireThreads(domain_);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const uint32_t id = g_nextOwnDomain.fetch_add(1);
        const dds_entity_t d = dds_create_domain(id, config.c_str());
        if (d == DDS_RETCODE_PRECONDITION_NOT_MET) continue;  // inherited: taken
        ownDomain_ = check(d, "dds_create_domain");
        participant_ = check(dds_create_participant(id, qos, nullptr), "dds_create_participant");
        return;
    }
    ddsFail("dds_create_domain", DDS_RETCODE_OUT_OF_RESOURCES);
}

Participant::Participant(int domain, Kind kind) : domain_(domain), kind_(kind), generation_(0) {
    if (!isValidDomain(domain))
        throw std::invalid_argument("quarnix: domain " + std::to_string(domain) +
                                    " out of range 0.." + std::to_string(kMaxDomain));
    watchForks();
    if (g_ddsBeforeFork.load()) throw std::runtime_error(forkedChildText());
    generation_ = processGeneration();
    try {
        {
            QosPtr pq = newQos();
            // The participant lease: how long a dead process stays visible.
            dds_qset_liveliness(pq.get(), DDS_LIVELINESS_AUTOMATIC, participantLeaseNs());
            dds_qset_entity_name(pq.get(), kind == Kind::Session ? "quarnix session"
                                                                 : "quarnix monitor session");
            createParticipant(pq.get());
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
            LiveParticipants& l = live();
            std::lock_guard<std::mutex> lock(l.mu);
            l.all.insert(this);
        }
    } catch (...) {
        cleanup();
        throw;
    }
}

Participant::~Participant() {
    if (inherited()) {
        // The parent's: nothing of it is deleted or disposed from here, and
        // DDS of the parent's generation cannot be called (its threads are
        // not in this process).
        return;
    }
    {
        LiveParticipants& l = live();
        std::lock_guard<std::mutex> lock(l.mu);
        l.all.erase(this);
    }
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
    if (inherited()) return;
    // The last participant of a domain made here takes the domain with it;
    // no participant joins it meanwhile.
    std::unique_lock<std::mutex> lastOfDomain;
    dds_entity_t domain = ownDomain_;
    if (generation_ == 0 && participant_ > 0) {  // counted in madeDomains() by createParticipant
        MadeDomains& made = madeDomains();
        std::unique_lock<std::mutex> lock(made.mu);
        auto it = made.byId.find(domain_);
        if (it != made.byId.end() && --it->second.second == 0) {
            domain = it->second.first;
            made.byId.erase(it);
            lastOfDomain = std::move(lock);
        }
    }
    if (participant_ > 0 || domain > 0) {
        // Deletes every child entity, the endpoints' own included.
        bool leftBehind = false;
        dds_return_t rc = deleteBounded(participant_, domain, domain_, leftBehind);
        // The reader's listeners may still run while the deletion goes on.
        if (leftBehind) (void)actors_.release();
        if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_BAD_PARAMETER && rc != DDS_RETCODE_ALREADY_DELETED) {
            try {
                quarnix::utils::log::error()
                    << std::string("dds_delete(participant) failed: ") + dds_strretcode(rc);
            } catch (...) {
            }
        }
    }
    ownDomain_ = participant_ = processTopic_ = sessionTopic_ = actorTopic_ = 0;
    processWriter_ = sessionWriter_ = actorWriter_ = actorReader_ = 0;
}

void Participant::requireOwn() const {
    if (inherited()) throw std::runtime_error(inheritedText("quarnix: this session"));
}

dds_entity_t Participant::acquireTopic(const dds_topic_descriptor_t* desc, const std::string& name) {
    return acquireTopic(name, [&](dds_entity_t participant) {
        return dds_create_topic(participant, desc, name.c_str(), nullptr, nullptr);
    });
}

dds_entity_t Participant::acquireTopic(const std::string& key,
                                       const std::function<dds_entity_t(dds_entity_t)>& make) {
    requireOwn();
    std::lock_guard<std::mutex> lock(topicMu_);
    auto it = topics_.find(key);
    if (it != topics_.end()) {
        ++it->second.users;
        return it->second.topic;
    }
    const dds_entity_t t = make(participant_);
    if (t > 0) topics_.emplace(key, SharedTopic{t, 1});
    return t;
}

void Participant::releaseTopic(dds_entity_t topic) noexcept {
    if (topic <= 0 || inherited()) return;
    std::lock_guard<std::mutex> lock(topicMu_);
    for (auto it = topics_.begin(); it != topics_.end(); ++it) {
        if (it->second.topic != topic) continue;
        if (--it->second.users == 0) {
            dds_delete(topic);
            topics_.erase(it);
        }
        return;
    }
}

std::vector<ActorInfo> Participant::findActors(const std::function<bool(const ActorInfo&)>& pred) const {
    requireOwn();
    return actors_->find(nullptr, pred);
}

std::vector<ActorInfo> Participant::findActors(const std::string& module,
                                               const std::function<bool(const ActorInfo&)>& pred) const {
    requireOwn();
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

void Participant::publishActor(const ActorInfo& info) {
    requireOwn();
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
    std::lock_guard<std::mutex> lock(publishedMu_);
    // At exit (withdrawEveryActor) nothing is announced any more.
    if (exitWithdrawn_ || live().exiting.load()) return;
    dds_return_t rc = sent(actorWriter_, dds_write(actorWriter_, &s));
    if (rc != DDS_RETCODE_OK) ddsFail("dds_write(ActorInfo)", rc);
    published_.insert(info.actorId);
}

void Participant::withdrawActor(const std::string& actorId) noexcept {
    // A child withdraws nothing of its parent's.
    if (actorWriter_ <= 0 || actorId.empty() || inherited()) return;
    std::lock_guard<std::mutex> lock(publishedMu_);
    if (published_.erase(actorId) == 0) return;
    disposeActor(actorId);
}

void Participant::withdrawAll() noexcept {
    std::lock_guard<std::mutex> lock(publishedMu_);
    exitWithdrawn_ = true;
    for (const std::string& id : published_) disposeActor(id);
    published_.clear();
}

void withdrawEveryActor() noexcept {
    LiveParticipants& l = live();
    std::lock_guard<std::mutex> lock(l.mu);
    l.exiting.store(true);
    for (Participant* p : l.all) p->withdrawAll();
}

void Participant::disposeActor(const std::string& actorId) noexcept {
    // By key: DDS finds an instance handle only by walking all its instances.
    quarnix_intern_ActorInfo s{};
    char empty[] = "";
    s.actorId = const_cast<char*>(actorId.c_str());
    s.config.module = s.config.serviceName = s.hostName = s.procName = s.clientName = s.sessionId = empty;
    dds_return_t rc = dds_dispose(actorWriter_, &s);
    if (rc == DDS_RETCODE_OK) rc = dds_unregister_instance(actorWriter_, &s);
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

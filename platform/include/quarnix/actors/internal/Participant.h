#pragma once
// Internal: the DDS participant behind a Session or MonitorSession.
//
// Not part of the SWIG-visible surface. Endpoint code reaches it through
// Session::participant() / MonitorSession::participant() or, more simply,
// through the helpers of quarnix/actors/internal/Actors.h.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <dds/dds.h>

#include "quarnix/actors/ActorInfo.h"

namespace quarnix {
namespace actors {
namespace detail {

// Valid DDS domain numbers for sessions: 0..kMaxDomain. Cyclone's standard
// port mapping (PB 7400, DG 250, PG 2) with up to 120 automatic participant
// indices overflows the UDP port range above this.
constexpr int kMaxDomain = 230;
bool isValidDomain(int domain) noexcept;

// Participant lease (how long after a process dies its actors stay visible).
// Default 3 s; the environment variable QUARNIX_PARTICIPANT_LEASE_MS (200 ..
// 600000) overrides it, e.g. for runs under valgrind.
int64_t participantLeaseNs() noexcept;

// How many times the process has forked since the middleware made its first
// participant (counted by a pthread_atfork child handler). A participant made
// in an earlier generation is inherited: its DDS entities and threads belong
// to the parent, so the child neither uses nor deletes them.
uint64_t processGeneration() noexcept;

// The text of the error raised when a child process uses what it inherited.
std::string inheritedText(const std::string& what);
// The text of the error raised when a session is made in a child of fork() of
// a process that had started DDS: Cyclone DDS's process-wide state (its
// locks, its table of thread states) is the parent's as it was at the fork,
// with threads that are not in the child, so no participant is made there.
std::string forkedChildText();
// "a limit of the process was reached: no more threads can be started (...)",
// naming the limit (a pids cgroup, RLIMIT_NPROC, RLIMIT_AS) and `err`.
std::string threadLimitText(int err);

// Process exit: every actor that a session of this process announced is
// withdrawn from the finds, and none is announced from then on (the
// endpoints live on until the process goes).
void withdrawEveryActor() noexcept;

// The most DDS entities one participant can hold directly (topics,
// publishers, subscribers, waitsets, guard conditions): Cyclone DDS counts
// them in 14 bits of the participant's handle and refuses one more with
// "Bad Parameter".
constexpr int kMaxParticipantChildren = 16383;
constexpr const char* kEntitiesPerEndpoint =
    "a service or client endpoint uses 7 of them, a write-only client 3, a monitor 6; a topic is shared";
// If `rc` is that refusal under `participant`, the text saying so, else
// the empty string.
std::string limitText(dds_entity_t participant, dds_return_t rc);
// The session id of the participant with this GUID: 32 lowercase hex digits.
std::string sessionIdOf(const dds_guid_t& guid);
// The actor id is one of that session's: "<sessionId>-<anything>". A sample
// of a participant speaks only for the actors whose ids are its own.
bool isActorOf(const std::string& actorId, const std::string& sessionId) noexcept;

class ActorCache;

class Participant {
public:
    enum class Kind { Session, Monitor };

    // Creates the DDS participant, the internal topics, the actor reader and
    // (for Kind::Session) the writers, and publishes the Process and Session
    // samples. Throws std::invalid_argument for a bad domain and
    // std::runtime_error for a DDS failure; on failure nothing is left behind.
    Participant(int domain, Kind kind);
    // Disposes the Session sample and deletes the participant and all its
    // entities (the ActorInfo instances still registered become
    // NOT_ALIVE_NO_WRITERS elsewhere). Never throws, never blocks on user code.
    ~Participant();

    Participant(const Participant&) = delete;
    Participant& operator=(const Participant&) = delete;

    dds_entity_t entity() const noexcept { return participant_; }
    int domain() const noexcept { return domain_; }
    Kind kind() const noexcept { return kind_; }
    bool isMonitor() const noexcept { return kind_ == Kind::Monitor; }
    // 32 lowercase hex digits of the participant GUID: unique and stable.
    const std::string& sessionId() const noexcept { return sessionId_; }

    // All actors on the domain that satisfy the predicate, sorted by
    // ActorInfo::operator< (actorId first): each as its own participant
    // announced it last, until it withdraws it or is gone. Reads no DDS data
    // (the reader's listeners keep the list). Thread-safe.
    std::vector<ActorInfo> findActors(const std::function<bool(const ActorInfo&)>& pred) const;
    // The same among the actors of `module` only (no look at the others).
    std::vector<ActorInfo> findActors(const std::string& module,
                                      const std::function<bool(const ActorInfo&)>& pred) const;

    // Made before a fork() of this process (see processGeneration()).
    bool inherited() const noexcept { return generation_ != processGeneration(); }
    // Throws std::runtime_error (inheritedText) if inherited().
    void requireOwn() const;

    // The participant's topic of that name and type, shared by all its
    // endpoints: made by the first acquire, deleted by the last release.
    // A DDS failure is returned (a negative code), and nothing is held.
    // Throws std::runtime_error (inheritedText) if inherited().
    dds_entity_t acquireTopic(const dds_topic_descriptor_t* desc, const std::string& name);
    // The same for a topic that make(participant) makes (of a type of its
    // own), shared under `key`, which is no topic's name.
    dds_entity_t acquireTopic(const std::string& key, const std::function<dds_entity_t(dds_entity_t)>& make);
    void releaseTopic(dds_entity_t topic) noexcept;

    // --- used by ActorAnnouncement (Kind::Session only) -------------------
    // A new actor id "<sessionId>-<n>", unique on the domain.
    std::string newActorId();
    // Publishes (creates or updates) the actor's sample. Throws
    // std::runtime_error on a DDS failure, std::logic_error for a monitor
    // participant.
    void publishActor(const ActorInfo& info);
    // Disposes and unregisters the actor's instance. Never throws; a DDS
    // failure is reported with one fatal log line.
    void withdrawActor(const std::string& actorId) noexcept;
    // withdrawEveryActor for this participant.
    void withdrawAll() noexcept;

private:
    void disposeActor(const std::string& actorId) noexcept;
    void cleanup() noexcept;
    void createParticipant(const dds_qos_t* qos);

    int domain_;
    Kind kind_;
    uint64_t generation_;
    // In a forked child, the participant's own DDS domain (the inherited one
    // has no threads there); 0 otherwise.
    dds_entity_t ownDomain_ = 0;
    dds_entity_t participant_ = 0;
    dds_entity_t processTopic_ = 0;
    dds_entity_t sessionTopic_ = 0;
    dds_entity_t actorTopic_ = 0;
    dds_entity_t processWriter_ = 0;
    dds_entity_t sessionWriter_ = 0;
    dds_entity_t actorWriter_ = 0;
    dds_entity_t actorReader_ = 0;
    std::string sessionId_;
    std::atomic<uint64_t> actorCounter_{0};

    struct SharedTopic {
        dds_entity_t topic;
        int users;
    };
    std::mutex topicMu_;
    std::map<std::string, SharedTopic> topics_;  // by name, or by key
    // The actors announced and not withdrawn.
    std::mutex publishedMu_;
    std::set<std::string> published_;
    bool exitWithdrawn_ = false;
    std::unique_ptr<ActorCache> actors_;
};

}  // namespace detail
}  // namespace actors
}  // namespace quarnix

#pragma once
// Internal API of the middleware for the endpoint runtime (not seen by SWIG).
//
//  - participant access: the DDS participant entity and domain behind a
//    Session or MonitorSession;
//  - ActorAnnouncement: the RAII handle through which an endpoint appears in
//    the finds of every session on its domain (this process and others);
//  - CallbackScope: sets CallbackInfo::current() on the delivering thread
//    around one handler invocation.
//
// Threading: every function here is thread-safe. Nothing here runs user code.
// The only middleware code on a Cyclone DDS thread is the actor reader's
// listeners, which keep the list the finds read (ActorCache).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dds/dds.h>

#include "quarnix/actors/ActorInfo.h"
#include "quarnix/actors/CallbackInfo.h"
#include "quarnix/actors/Session.h"
#include "quarnix/actors/internal/Participant.h"

namespace quarnix {
namespace actors {
namespace internal {

// --- participant access --------------------------------------------------
// The participant entity stays valid while the session (or anything holding
// its detail::Participant, such as an ActorAnnouncement) is alive. Endpoints
// create their own topics, readers and writers under it; those are deleted
// with the participant if the endpoint has not deleted them before.
dds_entity_t participantEntity(const Session& session) noexcept;
dds_entity_t participantEntity(const MonitorSession& session) noexcept;
int domainOf(const Session& session) noexcept;
int domainOf(const MonitorSession& session) noexcept;

// An ActorInfo of this process for config: processId, hostName and procName
// as announcements fill them, everything else empty. For actors that are not
// announced (monitor endpoints).
ActorInfo localActorInfo(const ActorConfiguration& config);

// --- actor announcement --------------------------------------------------
// Publishes one ActorInfo on the session's domain for as long as it lives.
// The constructor generates a unique actorId, fills processId, hostName and
// procName, and publishes the sample; the destructor disposes it, so the
// actor disappears from every find at once (a killed process's actors
// disappear when its participant lease ends instead).
//
// Only a Session can announce; a MonitorSession announces nothing of its own
// (monitor endpoints must stay invisible to the finds).
//
// The announcement keeps the session's participant alive, so it may outlive
// the Session object itself.
class ActorAnnouncement {
public:
    // Throws std::invalid_argument if a string contains an embedded NUL or if
    // config.domain differs from the session's domain, std::runtime_error on a
    // DDS failure.
    ActorAnnouncement(const Session& session, const ActorConfiguration& config,
                      const std::string& clientName, bool isReading,
                      const std::vector<std::string>& openReaders, bool isWriting,
                      const std::vector<std::string>& openWriters);
    ~ActorAnnouncement();

    ActorAnnouncement(const ActorAnnouncement&) = delete;
    ActorAnnouncement& operator=(const ActorAnnouncement&) = delete;

    const std::string& actorId() const noexcept { return actorId_; }
    // A snapshot of what is published.
    ActorInfo info() const;

    // Each update republishes the sample; same exceptions as the constructor.
    // After withdraw() they only update the local record.
    void setClientName(const std::string& clientName);
    void setReaders(bool isReading, const std::vector<std::string>& openReaders);
    void setWriters(bool isWriting, const std::vector<std::string>& openWriters);

    // Disposes the sample now (for an endpoint's invalidate()); idempotent.
    // The destructor calls it.
    void withdraw() noexcept;
    bool withdrawn() const;

private:
    void republishLocked(ActorInfo updated);

    std::shared_ptr<detail::Participant> participant_;
    std::string actorId_;
    mutable std::mutex mtx_;
    ActorInfo info_;
    bool withdrawn_ = false;
};

// --- callback information -------------------------------------------------
// Makes `info` the value of CallbackInfo::current() on this thread until the
// scope ends, then restores the previous value (scopes nest). Create it on the
// delivering thread around the handler call, outside every internal lock.
// The first form keeps a copy; the second uses `*info`, which must outlive
// the scope unchanged.
class CallbackScope {
public:
    explicit CallbackScope(const CallbackInfo& info);
    explicit CallbackScope(const CallbackInfo* info) noexcept;
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    CallbackInfo info_;
    const CallbackInfo* previous_;
};

// Milliseconds since the epoch of a DDS source timestamp (nanoseconds), as
// CallbackInfo::timestampInMsSinceEpoch wants it.
inline int64_t msSinceEpoch(dds_time_t sourceTimestamp) noexcept {
    return static_cast<int64_t>(sourceTimestamp / DDS_NSECS_IN_MSEC);
}

// --- helpers shared with the endpoint runtime -------------------------------
// Throws std::invalid_argument("<what> contains an embedded NUL ...") if `s`
// contains a NUL byte: every string that reaches DDS is a C string.
void requireNoNul(const std::string& s, const char* what);
// A client name: no NUL (requireNoNul's error), at most 128 bytes (else
// std::invalid_argument "invalid client name '...': longer than 128 bytes (N)").
void checkClientName(const std::string& clientName);

}  // namespace internal
}  // namespace actors
}  // namespace quarnix

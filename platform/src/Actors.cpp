// Internal API for the endpoint runtime: participant access and actor
// announcements (see quarnix/actors/internal/Actors.h).
#include "quarnix/actors/internal/Actors.h"

#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include "ProcessInfo.h"

namespace quarnix {
namespace actors {
namespace internal {

namespace {

void requireNoNulAll(const std::vector<std::string>& v, const char* what) {
    for (const auto& s : v) requireNoNul(s, what);
}

}  // namespace

void requireNoNul(const std::string& s, const char* what) {
    if (s.find('\0') != std::string::npos)
        throw std::invalid_argument(std::string("quarnix: ") + what +
                                    " contains an embedded NUL byte (DDS names are C strings)");
}

dds_entity_t participantEntity(const Session& session) noexcept { return session.participant()->entity(); }
dds_entity_t participantEntity(const MonitorSession& session) noexcept {
    return session.participant()->entity();
}
int domainOf(const Session& session) noexcept { return session.participant()->domain(); }
int domainOf(const MonitorSession& session) noexcept { return session.participant()->domain(); }

ActorInfo localActorInfo(const ActorConfiguration& config) {
    ActorInfo info{};
    info.config = config;
    info.processId = static_cast<int32_t>(getpid());
    info.hostName = detail::localHostName();
    info.procName = detail::localProcName();
    return info;
}

ActorAnnouncement::ActorAnnouncement(const Session& session, const ActorConfiguration& config,
                                     const std::string& clientName, bool isReading,
                                     const std::vector<std::string>& openReaders, bool isWriting,
                                     const std::vector<std::string>& openWriters)
    : participant_(session.participant()) {
    if (config.domain != participant_->domain())
        throw std::invalid_argument("quarnix: actor configuration names domain " +
                                    std::to_string(config.domain) + " but the session is on domain " +
                                    std::to_string(participant_->domain()));
    requireNoNul(config.module, "module name");
    requireNoNul(config.serviceName, "service name");
    checkClientName(clientName);
    requireNoNulAll(openReaders, "reader topic name");
    requireNoNulAll(openWriters, "writer topic name");

    actorId_ = participant_->newActorId();
    info_ = localActorInfo(config);
    info_.actorId = actorId_;
    info_.isReading = isReading;
    info_.openReaders = openReaders;
    info_.isWriting = isWriting;
    info_.openWriters = openWriters;
    info_.clientName = clientName;
    participant_->publishActor(info_);
}

ActorAnnouncement::~ActorAnnouncement() { withdraw(); }

ActorInfo ActorAnnouncement::info() const {
    std::lock_guard<std::mutex> lock(mtx_);
    return info_;
}

void ActorAnnouncement::republishLocked(ActorInfo updated) {
    // Publish first, commit after: a failed update leaves the record as it was.
    if (!withdrawn_) participant_->publishActor(updated);
    info_ = std::move(updated);
}

void ActorAnnouncement::setClientName(const std::string& clientName) {
    checkClientName(clientName);
    std::lock_guard<std::mutex> lock(mtx_);
    ActorInfo updated = info_;
    updated.clientName = clientName;
    republishLocked(std::move(updated));
}

void ActorAnnouncement::setReaders(bool isReading, const std::vector<std::string>& openReaders) {
    requireNoNulAll(openReaders, "reader topic name");
    std::lock_guard<std::mutex> lock(mtx_);
    ActorInfo updated = info_;
    updated.isReading = isReading;
    updated.openReaders = openReaders;
    republishLocked(std::move(updated));
}

void ActorAnnouncement::setWriters(bool isWriting, const std::vector<std::string>& openWriters) {
    requireNoNulAll(openWriters, "writer topic name");
    std::lock_guard<std::mutex> lock(mtx_);
    ActorInfo updated = info_;
    updated.isWriting = isWriting;
    updated.openWriters = openWriters;
    republishLocked(std::move(updated));
}

void ActorAnnouncement::withdraw() noexcept {
    // In a forked child the announcement is the parent's (and its lock may
    // have been held at the fork).
    if (participant_->inherited()) return;
    std::lock_guard<std::mutex> lock(mtx_);
    if (withdrawn_) return;
    withdrawn_ = true;
    participant_->withdrawActor(actorId_);
}

bool ActorAnnouncement::withdrawn() const {
    std::lock_guard<std::mutex> lock(mtx_);
    return withdrawn_;
}

}  // namespace internal
}  // namespace actors
}  // namespace quarnix

// Session and MonitorSession: a DDS participant each (detail::Participant),
// and the finds over the actors alive on the domain.
//
// Finds match exactly (byte for byte) and return the records sorted by
// actorId; they never block and never wait for discovery: an actor announced
// a moment ago in another process may not be visible yet.
#include "quarnix/actors/Session.h"

#include "quarnix/actors/internal/Participant.h"

namespace quarnix {
namespace actors {

namespace {

std::vector<ActorInfo> services(const detail::Participant& p, const std::string& module) {
    return p.findActors(module, [&](const ActorInfo& a) { return a.config.isService; });
}

std::vector<ActorInfo> clients(const detail::Participant& p, const std::string& module) {
    return p.findActors(module, [&](const ActorInfo& a) { return !a.config.isService; });
}

std::vector<ActorInfo> clients(const detail::Participant& p, const std::string& serviceName,
                               const std::string& module) {
    return p.findActors(module, [&](const ActorInfo& a) {
        return !a.config.isService && a.config.serviceName == serviceName;
    });
}

std::vector<ActorInfo> byId(const detail::Participant& p, const std::string& actorId) {
    return p.findActors([&](const ActorInfo& a) { return a.actorId == actorId; });
}

}  // namespace

// --- Session ------------------------------------------------------------------

Session::Session(int domain)
    : participant_(std::make_shared<detail::Participant>(domain, detail::Participant::Kind::Session)) {}

// Releases this session's hold on its participant. Announcements made on the
// session keep the participant alive until they end. Never touches the
// session factory (which may already be gone at process exit).
Session::~Session() = default;

std::string Session::sessionId() { return participant_->sessionId(); }

std::vector<ActorInfo> Session::findServices(const std::string& module) {
    return services(*participant_, module);
}

std::vector<ActorInfo> Session::findClients(const std::string& module) {
    return clients(*participant_, module);
}

std::vector<ActorInfo> Session::findClients(const std::string& serviceName, const std::string& module) {
    return clients(*participant_, serviceName, module);
}

std::vector<ActorInfo> Session::findActorInfo(const std::string& actorId) {
    return byId(*participant_, actorId);
}

// --- MonitorSession -----------------------------------------------------------

MonitorSession::MonitorSession(int domain)
    : participant_(std::make_shared<detail::Participant>(domain, detail::Participant::Kind::Monitor)) {}

MonitorSession::~MonitorSession() = default;

std::vector<ActorInfo> MonitorSession::findServices(const std::string& module) {
    return services(*participant_, module);
}

std::vector<ActorInfo> MonitorSession::findClients(const std::string& module) {
    return clients(*participant_, module);
}

std::vector<ActorInfo> MonitorSession::findClients(const std::string& serviceName,
                                                   const std::string& module) {
    return clients(*participant_, serviceName, module);
}

std::vector<ActorInfo> MonitorSession::findActorInfo(const std::string& actorId) {
    return byId(*participant_, actorId);
}

}  // namespace actors
}  // namespace quarnix

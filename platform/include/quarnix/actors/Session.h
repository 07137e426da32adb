#pragma once
// Sessions: one DDS participant per session, with discovery of the actors
// present on its domain.
#include <memory>
#include <string>
#include <vector>

#include "quarnix/actors/ActorInfo.h"

namespace quarnix {
namespace actors {

namespace detail {
class Participant;
}

class Session {
public:
    explicit Session(int domain);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::string sessionId();
    std::vector<ActorInfo> findServices(const std::string& module);
    std::vector<ActorInfo> findClients(const std::string& module);
    std::vector<ActorInfo> findClients(const std::string& serviceName, const std::string& module);
    std::vector<ActorInfo> findActorInfo(const std::string& actorId);

#ifndef SWIG
    // For the endpoint runtime: the participant behind this session.
    const std::shared_ptr<detail::Participant>& participant() const { return participant_; }
#endif

private:
    std::shared_ptr<detail::Participant> participant_;
};

class MonitorSession {
public:
    explicit MonitorSession(int domain);
    ~MonitorSession();
    MonitorSession(const MonitorSession&) = delete;
    MonitorSession& operator=(const MonitorSession&) = delete;

    std::vector<ActorInfo> findServices(const std::string& module);
    std::vector<ActorInfo> findClients(const std::string& module);
    std::vector<ActorInfo> findClients(const std::string& serviceName, const std::string& module);
    std::vector<ActorInfo> findActorInfo(const std::string& actorId);

#ifndef SWIG
    const std::shared_ptr<detail::Participant>& participant() const { return participant_; }
#endif

private:
    std::shared_ptr<detail::Participant> participant_;
};

}  // namespace actors
}  // namespace quarnix

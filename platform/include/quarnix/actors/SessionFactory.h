#pragma once
// The process-wide session factory: one live session and one live monitor
// session per domain, shared by everyone who asks.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "quarnix/actors/Session.h"

namespace quarnix {
namespace actors {

class SessionFactory {
public:
    // The one factory of the process (defined in the library, so that the
    // module and the endpoint library share it).
    static SessionFactory& instance();

    std::shared_ptr<Session> getSession(int domain);
    std::shared_ptr<MonitorSession> getMonitorSession(int domain);
    // True when no session or monitor session made by the factory is alive.
    bool isClean() const;
    ~SessionFactory();

private:
    SessionFactory();
    SessionFactory(const SessionFactory&) = delete;
    SessionFactory& operator=(const SessionFactory&) = delete;

    std::unordered_map<int, std::weak_ptr<Session>> s_;
    std::unordered_map<int, std::weak_ptr<MonitorSession>> m_;
    mutable std::mutex mtx_;
};

}  // namespace actors
}  // namespace quarnix

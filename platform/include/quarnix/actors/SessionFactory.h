#pragma once
// The process-wide session factory: one live session and one live monitor
// session per domain, shared by everyone who asks.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "quarnix/actors/Session.h"

// One factory in the process: default visibility keeps the function-local
// object of instance() unique across the libraries and the module, which hide
// their inline functions.
#ifdef SWIG
#define QUARNIX_ONE_PER_PROCESS
#else
#define QUARNIX_ONE_PER_PROCESS __attribute__((visibility("default")))
#endif

namespace quarnix {
namespace actors {

class SessionFactory {
public:
    QUARNIX_ONE_PER_PROCESS static SessionFactory& instance() {
        static SessionFactory factory;
        return factory;
    }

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

// The process-wide session factory: getSession/getMonitorSession hand out the
// live session of a domain if there is one (weak references), else make one.
// In a forked child the sessions it inherited do not count.
//
// An invalid domain gives an empty pointer; a DDS failure throws. isClean()
// is true when no session or monitor session made by the factory is alive.
// The destructor (run at exit) destroys only the two maps: the factory holds
// no session, and ~Session never calls back into the factory.
#include "quarnix/actors/SessionFactory.h"

#include <pthread.h>

#include "quarnix/actors/internal/Participant.h"

namespace quarnix {
namespace actors {

namespace {

// A session made before this process forked is the parent's: a child gets a
// session of its own.
template <class S>
bool usable(const std::shared_ptr<S>& s) {
    return s && !s->participant()->inherited();
}

template <class S>
std::shared_ptr<S> getOrMake(std::unordered_map<int, std::weak_ptr<S>>& map, int domain) {
    // Drop entries whose sessions are gone, so the map stays small.
    for (auto it = map.begin(); it != map.end();) {
        if (it->first != domain && it->second.expired())
            it = map.erase(it);
        else
            ++it;
    }
    auto it = map.find(domain);
    if (it != map.end()) {
        if (auto live = it->second.lock(); usable(live)) return live;
        map.erase(it);
    }
    // Made under the factory lock, so two threads asking for the same domain
    // get the same session. A failure leaves no entry behind.
    auto made = std::make_shared<S>(domain);
    map.emplace(domain, made);
    return made;
}

template <class S>
bool allExpired(const std::unordered_map<int, std::weak_ptr<S>>& map) {
    for (const auto& e : map)
        if (usable(e.second.lock())) return false;
    return true;
}

}  // namespace

SessionFactory& SessionFactory::instance() {
    static SessionFactory factory;
    return factory;
}

SessionFactory::SessionFactory() {
    // A fork() never splits a get in two: the child's factory lock is free.
    pthread_atfork([] { instance().mtx_.lock(); }, [] { instance().mtx_.unlock(); },
                   [] { instance().mtx_.unlock(); });
}

SessionFactory::~SessionFactory() = default;

std::shared_ptr<Session> SessionFactory::getSession(int domain) {
    if (!detail::isValidDomain(domain)) return {};
    // Sessions are destroyed outside the lock: the `live` pointers below are
    // returned to the caller, never dropped here.
    std::lock_guard<std::mutex> lock(mtx_);
    return getOrMake(s_, domain);
}

std::shared_ptr<MonitorSession> SessionFactory::getMonitorSession(int domain) {
    if (!detail::isValidDomain(domain)) return {};
    std::lock_guard<std::mutex> lock(mtx_);
    return getOrMake(m_, domain);
}

bool SessionFactory::isClean() const {
    std::lock_guard<std::mutex> lock(mtx_);
    return allExpired(s_) && allExpired(m_);
}

}  // namespace actors
}  // namespace quarnix

// The public Endpoint and Link (vantrel/runtime/Endpoint.h) over Core, which
// holds the endpoint's units (the threads and the lock order: Runtime.h).
// No lock of its own; called by application threads and handlers.
#include "vantrel/runtime/Endpoint.h"

#include <stdexcept>

#include "Core.h"
#include "quarnix/actors/SessionFactory.h"

namespace vantrel {
namespace runtime {

using quarnix::actors::ActorInfo;
using quarnix::actors::MonitorSession;
using quarnix::actors::Session;

// --- Link -------------------------------------------------------------------

void Link::send(uint32_t op, const uint8_t* data, std::size_t size, const std::string& targetActorId) const {
    if (!core_) throw std::runtime_error("vantrel: the endpoint holds nothing to send through");
    core_->send(op, data, size, targetActorId);
}

bool Link::isValid() const noexcept {
    return core_ && core_->isValid();
}

// --- Endpoint ---------------------------------------------------------------

namespace {

std::shared_ptr<Session> sessionOf(int domain) {
    auto s = quarnix::actors::SessionFactory::instance().getSession(domain);
    if (!s) throw std::invalid_argument("vantrel: no session on domain " + std::to_string(domain));
    return s;
}

std::shared_ptr<MonitorSession> monitorSessionOf(int domain) {
    auto s = quarnix::actors::SessionFactory::instance().getMonitorSession(domain);
    if (!s) throw std::invalid_argument("vantrel: no monitor session on domain " + std::to_string(domain));
    return s;
}

}  // namespace

Endpoint::Endpoint() noexcept = default;
Endpoint::Endpoint(Endpoint&& other) noexcept : core_(std::move(other.core_)) {}

Endpoint::~Endpoint() {
    if (core_) core_->invalidate();
}

Endpoint Endpoint::create(std::shared_ptr<Session> session, const std::string& module,
                          const std::string& serviceName, Side side, std::unique_ptr<Dispatcher> dispatcher) {
    auto core = std::make_shared<detail::Core>(std::move(session), nullptr, module, serviceName, side,
                                               detail::Mode::Normal, std::move(dispatcher));
    core->open();
    return Endpoint(std::move(core));
}

Endpoint Endpoint::create(int domain, const std::string& module, const std::string& serviceName, Side side,
                          std::unique_ptr<Dispatcher> dispatcher) {
    return create(sessionOf(domain), module, serviceName, side, std::move(dispatcher));
}

Endpoint Endpoint::createWriteOnly(std::shared_ptr<Session> session, const std::string& module,
                                   const std::string& serviceName, Side side) {
    auto core = std::make_shared<detail::Core>(std::move(session), nullptr, module, serviceName, side,
                                               detail::Mode::WriteOnly, nullptr);
    core->open();
    return Endpoint(std::move(core));
}

Endpoint Endpoint::createWriteOnly(int domain, const std::string& module, const std::string& serviceName,
                                   Side side) {
    return createWriteOnly(sessionOf(domain), module, serviceName, side);
}

Endpoint Endpoint::createMonitor(std::shared_ptr<MonitorSession> session, const std::string& module,
                                 const std::optional<std::string>& serviceName, Side side,
                                 std::unique_ptr<Dispatcher> dispatcher) {
    auto core = std::make_shared<detail::Core>(nullptr, std::move(session), module, serviceName, side,
                                               detail::Mode::Monitor, std::move(dispatcher));
    core->open();
    return Endpoint(std::move(core));
}

Endpoint Endpoint::createMonitor(int domain, const std::string& module,
                                 const std::optional<std::string>& serviceName, Side side,
                                 std::unique_ptr<Dispatcher> dispatcher) {
    return createMonitor(monitorSessionOf(domain), module, serviceName, side, std::move(dispatcher));
}

Link Endpoint::link() const noexcept {
    return Link(core_);
}

bool Endpoint::isValid() const noexcept {
    return core_ && core_->isValid();
}

void Endpoint::invalidate() noexcept {
    if (core_) core_->invalidate();
}

ActorInfo Endpoint::actorInfo() const {
    return core_ ? core_->actorInfo() : ActorInfo{};
}

void Endpoint::setName(const std::string& clientName) {
    if (!core_) throw std::runtime_error("vantrel: the endpoint holds nothing");
    core_->setName(clientName);
}

bool Endpoint::waitUntilConnected(std::chrono::milliseconds timeout) {
    if (!core_) throw std::runtime_error("vantrel: the endpoint holds nothing");
    return core_->waitUntilConnected(std::chrono::steady_clock::now() + timeout, waitsEnded_);
}

void Endpoint::waitUntilConnected() {
    if (!core_) throw std::runtime_error("vantrel: the endpoint holds nothing");
    core_->waitUntilConnected(std::chrono::steady_clock::time_point::max(), waitsEnded_);
}

void Endpoint::endWaits() noexcept {
    waitsEnded_.store(true);
    if (core_) core_->wakeWaits();
}

std::shared_ptr<Session> Endpoint::getSession() const {
    return core_ ? core_->session() : nullptr;
}

std::shared_ptr<MonitorSession> Endpoint::getMonitorSession() const {
    return core_ ? core_->monitorSession() : nullptr;
}

}  // namespace runtime
}  // namespace vantrel

#pragma once
// The endpoint transport of the interface library: one generic endpoint that
// every module's generated Service/Client class wraps.
//
// Wire: per module two DDS topics of one message type, "vantrel/<module>/
// toService" (client to service) and "vantrel/<module>/toClient" (service to
// client). Reliable, keep-all; the service name is the DDS partition, so only
// endpoints of the same module and service name match. Receivers say how far
// they have taken each sender's calls on "<topic>/taken"; a sender waits
// while it is a window ahead.
//
// Threads: an endpoint that receives has two threads of its own. The
// delivery thread takes the samples from the DDS reader into a bounded queue
// while it is idle and calls the Dispatcher for each, with no runtime lock
// held; the drain thread takes them instead only while the delivery thread
// has been inside one handler call for 10 to 20 ms, and runs no user code.
// One flusher thread per process sends what batched writers hold. No user
// code runs on a DDS thread. (src/Runtime.h has the whole map.)
//
// Interpreter lock: sends may be made holding it; each send's write runs
// through the binding's aroundSend (vantrel/runtime/Binding.h), which lets
// go of it. A send waits for nothing that a delivery thread holds; it waits
// at most TransportSettings::sendTimeout for a slow peer and then throws
// std::runtime_error. Destruction and invalidate() join the delivery thread,
// so the caller must not hold the lock there (the binding releases it).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "quarnix/actors/ActorInfo.h"
#include "quarnix/actors/Session.h"
#include "vantrel/runtime/Dispatcher.h"

namespace vantrel {
namespace runtime {

// Which side of an interface an endpoint is on. A service endpoint receives
// the IService operations and sends the IClient ones; a client endpoint the
// reverse. A monitor of Side::Service sees what clients send to services, a
// monitor of Side::Client what services send to clients.
enum class Side { Service, Client };

// Largest encoded argument block of one call.
constexpr std::size_t kMaxPayload = 16u * 1024u * 1024u;

// Transport limits, read when an endpoint is made. The process starts with
// these defaults, or with the values of the environment variables
// VANTREL_SEND_TIMEOUT_MS, VANTREL_READER_DEPTH and VANTREL_QUEUE_CALLS.
struct TransportSettings {
    // Longest a send waits for a peer that does not keep up before failing.
    std::chrono::milliseconds sendTimeout{2000};
    // With queueCalls, the window: the calls a sender may send to a receiver
    // beyond the ones that receiver has taken off its queue.
    uint32_t readerDepth = 4096;
    // Calls (and payload bytes) a delivery queue holds before the drain
    // thread leaves further samples in the reader.
    std::size_t queueCalls = 65536;
    std::size_t queueBytes = 256u * 1024u * 1024u;
};

TransportSettings transportSettings();
// Applies to endpoints made afterwards. Throws std::invalid_argument for a
// zero or negative limit.
void setTransportSettings(const TransportSettings& settings);

namespace detail {
class Core;
}

// What a peer proxy holds to send through an endpoint. Cheap to copy; it
// keeps no DDS entity alive: once its endpoint is invalidated or destroyed,
// send() throws std::runtime_error.
class Link {
public:
    Link() noexcept = default;

    // Publishes operation `op` with its encoded arguments to the peers of the
    // endpoint's service name, or only to the endpoint whose actor id is
    // `targetActorId` when that is not empty. (The generated senders never
    // target: the target stays because the wire carries it and every
    // receiver honours it, for any peer that sends one, and the runtime's
    // tests reach that filter and the reuse of its string through it.)
    // Thread-safe. Throws
    // std::runtime_error when the endpoint is not valid or a peer does not
    // take the call within sendTimeout, std::length_error for a payload over
    // kMaxPayload, std::logic_error on a monitor endpoint.
    void send(uint32_t op, const uint8_t* data, std::size_t size,
              const std::string& targetActorId = std::string()) const;
    bool isValid() const noexcept;

private:
    friend class Endpoint;
    explicit Link(std::shared_ptr<detail::Core> core) noexcept : core_(std::move(core)) {}
    std::shared_ptr<detail::Core> core_;
};

class Endpoint {
public:
    // An endpoint that holds nothing: not valid; sends and setName throw.
    Endpoint() noexcept;
    // Takes over other's endpoint; other holds nothing afterwards, and its
    // destruction does nothing (it may run with the interpreter lock held).
    Endpoint(Endpoint&& other) noexcept;
    Endpoint& operator=(Endpoint&&) = delete;
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;
    // invalidate().
    ~Endpoint();

    // The factories check their arguments (a session, a module name, a
    // service name passing checkApiServiceName) and throw
    // std::invalid_argument for a bad one, std::runtime_error when DDS fails.
    //
    // An ordinary endpoint: announced as a service or client, sends, and
    // delivers the calls of its peers to `dispatcher`.
    static Endpoint create(std::shared_ptr<quarnix::actors::Session> session, const std::string& module,
                           const std::string& serviceName, Side side, std::unique_ptr<Dispatcher> dispatcher);
    static Endpoint create(int domain, const std::string& module, const std::string& serviceName, Side side,
                           std::unique_ptr<Dispatcher> dispatcher);
    // Announced and sends; receives nothing.
    static Endpoint createWriteOnly(std::shared_ptr<quarnix::actors::Session> session,
                                    const std::string& module, const std::string& serviceName, Side side);
    static Endpoint createWriteOnly(int domain, const std::string& module, const std::string& serviceName,
                                    Side side);
    // Receives the calls travelling towards `side` under `serviceName`, or
    // under every service name of the module when there is none; not
    // announced, so no find shows it; cannot send.
    static Endpoint createMonitor(std::shared_ptr<quarnix::actors::MonitorSession> session,
                                  const std::string& module, const std::optional<std::string>& serviceName,
                                  Side side, std::unique_ptr<Dispatcher> dispatcher);
    static Endpoint createMonitor(int domain, const std::string& module,
                                  const std::optional<std::string>& serviceName, Side side,
                                  std::unique_ptr<Dispatcher> dispatcher);

    // For the peer proxy; an empty Link for an endpoint that holds nothing.
    Link link() const noexcept;

    // True from the factory until invalidate() or destruction.
    bool isValid() const noexcept;
    // Withdraws the announcement, closes the DDS reader and writer and stops
    // delivery: once it returns, the dispatcher is not called again. Called
    // on the endpoint's own delivery thread (from inside a handler) it does
    // not wait for that call, which is the last one. Idempotent.
    void invalidate() noexcept;

    // The announced ActorInfo (a monitor's is built locally and announced
    // nowhere); after invalidate() the last one, without readers and
    // writers. Empty for an endpoint that holds nothing.
    quarnix::actors::ActorInfo actorInfo() const;
    // Sets the client name that is announced and that each call carries.
    // Throws std::runtime_error if not valid, std::invalid_argument for an
    // embedded NUL.
    void setName(const std::string& clientName);

    // Blocks until a live peer of the other side with this module and service
    // name is present in the finds and the two can reach each other both
    // ways: the peer's process said that its reader has matched this
    // endpoint's writer and its writer this endpoint's reader (for a
    // write-only endpoint: that its reader has matched this writer), and
    // this writer has matched the peer's reader. A dead peer's announcement
    // never counts. A monitor waits for a peer in the finds whose writer its
    // reader has matched. Returns false if `timeout` passes first; throws
    // std::runtime_error if the endpoint is or becomes not valid meanwhile,
    // or once endWaits() was called on this object.
    bool waitUntilConnected(std::chrono::milliseconds timeout);
    void waitUntilConnected();
    // Ends the waitUntilConnected() calls in progress on this object, and
    // every later one, with the not-valid std::runtime_error; the endpoint
    // itself stays as it is. For a binding about to destroy or move the
    // object while other threads may wait in it.
    void endWaits() noexcept;

    // The session the endpoint was made on (empty for a monitor), and the
    // monitor session (empty otherwise).
    std::shared_ptr<quarnix::actors::Session> getSession() const;
    std::shared_ptr<quarnix::actors::MonitorSession> getMonitorSession() const;

private:
    explicit Endpoint(std::shared_ptr<detail::Core> core) noexcept : core_(std::move(core)) {}
    std::shared_ptr<detail::Core> core_;
    std::atomic<bool> waitsEnded_{false};
};

// The Endpoint a module's endpoint class holds (the class names this a
// friend), for a binding.
struct EndpointAccess {
    template <class ModuleEndpoint>
    static Endpoint& of(ModuleEndpoint& e) noexcept {
        return e.endpoint_;
    }
};

}  // namespace runtime
}  // namespace vantrel

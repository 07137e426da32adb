#pragma once
// Core: an endpoint's lifecycle and DDS entities. It makes the publisher,
// the subscriber and the topics (the units make their readers and writers on
// them), announces the endpoint, starts the units, and tears it all down in
// invalidate(): sends first, then the threads, then the entities.
//
// Locks: lifeMu_, entityMu_ (unique around the deletion of the entities,
// shared while a monitor's connected() reads them), infoMu_; none of them is held while
// it calls a unit, except entityMu_ around the deletion. Called by
// application threads and by handlers on delivery threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "Connection.h"
#include "Delivery.h"
#include "FlowControl.h"
#include "Receiver.h"
#include "Runtime.h"
#include "Sender.h"
#include "quarnix/actors/internal/Actors.h"

namespace vantrel {
namespace runtime {
namespace detail {

class Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::shared_ptr<quarnix::actors::Session> session,
         std::shared_ptr<quarnix::actors::MonitorSession> monitorSession, const std::string& module,
         std::optional<std::string> serviceName, Side side, Mode mode, std::unique_ptr<Dispatcher> dispatcher);
    ~Core();

    void open();
    void send(uint32_t op, const uint8_t* data, std::size_t size, const std::string& target);
    void invalidate() noexcept;
    bool isValid() const noexcept { return valid_.load() && !inherited(); }
    quarnix::actors::ActorInfo actorInfo() const;
    void setName(const std::string& clientName);
    // Throws the not-valid error once `interrupted` is set (wakeWaits()).
    bool waitUntilConnected(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& interrupted);
    void wakeWaits() noexcept;
    const std::shared_ptr<quarnix::actors::Session>& session() const noexcept { return session_; }
    const std::shared_ptr<quarnix::actors::MonitorSession>& monitorSession() const noexcept {
        return monitorSession_;
    }

private:
    enum class State { Live, Stopping, Stopped };

    quarnix::actors::detail::Participant& participant() const noexcept;
    // Made before this process forked (in the child): not usable, and ended
    // without touching its threads or DDS entities, which are the parent's.
    bool inherited() const noexcept;
    void requireOwn() const;
    void abandon() noexcept;

    bool receives() const noexcept { return mode_ != Mode::WriteOnly; }
    bool sends() const noexcept { return mode_ != Mode::Monitor; }
    void createEntities();
    void deleteEntities() noexcept;
    void stopThreads(bool onDeliveryThread) noexcept;
    // A monitor's test: a peer in the finds whose paths are matched.
    bool connected();
    std::vector<quarnix::actors::ActorInfo> announcedPeers() const;

    // Fixed at construction.
    const std::shared_ptr<quarnix::actors::Session> session_;
    const std::shared_ptr<quarnix::actors::MonitorSession> monitorSession_;
    const Names names_;
    const Mode mode_;
    const TransportSettings settings_;

    // Announcement (ordinary and write-only endpoints), or the local record
    // of a monitor; actorId_ is fixed once open() has run. readerId_: the
    // user data of this endpoint's reader (its actor id; a monitor makes
    // one).
    std::unique_ptr<quarnix::actors::internal::ActorAnnouncement> announcement_;
    mutable std::mutex infoMu_;
    quarnix::actors::ActorInfo localInfo_;
    std::string actorId_;
    std::string readerId_;

    // DDS entities; created by open(), deleted under entityMu_ by
    // invalidate(). The units' readers and writers are children of
    // publisher_ and subscriber_.
    std::shared_mutex entityMu_;
    dds_entity_t publisher_ = 0, subscriber_ = 0;
    dds_entity_t inTopic_ = 0, outTopic_ = 0, takenTopicIn_ = 0, takenTopicOut_ = 0;

    // Lifecycle.
    std::atomic<bool> valid_{false};
    std::atomic<bool> abandoned_{false};
    std::mutex lifeMu_;
    std::condition_variable lifeCv_;
    State state_ = State::Live;

    // The units.
    Connection connection_;
    SenderFlow senderFlow_;
    Sender sender_;
    ReceiverFlow receiverFlow_;
    Receiver receiver_;
    Delivery delivery_;
};

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

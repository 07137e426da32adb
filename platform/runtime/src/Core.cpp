// An endpoint's lifecycle and DDS entities (Core.h).
#include "Core.h"

#include <set>
#include <stdexcept>
#include <vector>

#include "quarnix/actors/ServiceName.h"
#include "quarnix/actors/internal/Participant.h"

#include "CallType.h"

namespace vantrel {
namespace runtime {
namespace detail {

using quarnix::actors::ActorConfiguration;
using quarnix::actors::ActorInfo;
namespace qi = quarnix::actors::internal;

namespace {

// Poll period of a monitor's waitUntilConnected.
constexpr auto kConnectPoll = std::chrono::milliseconds(10);

std::string takenTopicName(const std::string& callTopic) {
    return callTopic + "/taken";
}

}  // namespace

Core::Core(std::shared_ptr<quarnix::actors::Session> session,
           std::shared_ptr<quarnix::actors::MonitorSession> monitorSession, const std::string& module,
           std::optional<std::string> serviceName, Side side, Mode mode, std::unique_ptr<Dispatcher> dispatcher)
    : session_(std::move(session)),
      monitorSession_(std::move(monitorSession)),
      // Also checks the module name.
      names_(module, serviceName, side),
      mode_(mode),
      settings_(transportSettings()),
      connection_(names_, mode != Mode::WriteOnly, [this] { return announcedPeers(); }),
      senderFlow_(names_, settings_),
      sender_(names_, settings_, senderFlow_),
      receiverFlow_(names_),
      receiver_(names_, settings_, receiverFlow_),
      delivery_(names_, mode == Mode::Monitor, std::move(dispatcher), receiver_) {
    if (mode_ == Mode::Monitor ? !monitorSession_ : !session_)
        throw std::invalid_argument(mode_ == Mode::Monitor ? "vantrel: no monitor session given"
                                                           : "vantrel: no session given");
    if (!names_.allNames) quarnix::actors::checkApiServiceName(names_.serviceName);
    if (receives() && !delivery_.hasDispatcher()) throw std::invalid_argument("vantrel: no dispatcher given");
    if (mode_ != Mode::Monitor) {
        senderFlow_.onGreeting([this](const std::string& peer) { connection_.greeted(peer); });
        receiver_.onWelcome([this](const vantrel_wire_Call& c, dds_instance_handle_t writer) {
            connection_.welcomed(receiver_.reader(), c, writer);
        });
        receiver_.onMatch([this] { connection_.matchesChanged(); });
    }
}

Core::~Core() {
    if (inherited()) {
        abandon();
        return;
    }
    // Normally both threads are gone: joined by invalidate(), or this runs as
    // the detached delivery thread's last act (the units never terminate the
    // process for a thread still joinable).
    deleteEntities();
}

quarnix::actors::detail::Participant& Core::participant() const noexcept {
    return session_ ? *session_->participant() : *monitorSession_->participant();
}

bool Core::inherited() const noexcept {
    return participant().inherited();
}

void Core::requireOwn() const {
    if (inherited())
        throw std::runtime_error(quarnix::actors::detail::inheritedText(
            "vantrel: the " + quarnix::actors::serviceClientNameApi(names_.side == Side::Service, names_.module) +
            " endpoint"));
}

void Core::abandon() noexcept {
    // The parent's threads are not in this process and its DDS entities are
    // the parent's: nothing is joined, sent, withdrawn or deleted.
    valid_.store(false);
    if (abandoned_.exchange(true)) return;
    receiver_.abandon();
    delivery_.abandon();
}

void Core::open() {
    participant().requireOwn();
    const std::string& module = names_.module;
    const bool isService = names_.side == Side::Service;
    if (mode_ == Mode::Monitor) {
        const int domain = qi::domainOf(*monitorSession_);
        localInfo_ = qi::localActorInfo(ActorConfiguration(module, isService, domain, names_.serviceName));
        localInfo_.isReading = true;
        localInfo_.openReaders = {names_.inTopic};
        localInfo_.isWriting = false;
    } else {
        const int domain = qi::domainOf(*session_);
        std::vector<std::string> readers, writers{names_.outTopic};
        if (receives()) readers.push_back(names_.inTopic);
        announcement_ = std::make_unique<qi::ActorAnnouncement>(
            *session_, ActorConfiguration(module, isService, domain, names_.serviceName), std::string(),
            receives(), readers, true, writers);
        actorId_ = announcement_->actorId();
    }
    readerId_ = actorId_.empty() ? monitorSession_->participant()->newActorId() : actorId_;
    try {
        createEntities();
        if (mode_ != Mode::Monitor)
            connection_.open(std::shared_ptr<Connection>(shared_from_this(), &connection_), actorId_,
                             sender_.writer(), receiver_.reader(), receiverFlow_.writer(), senderFlow_.reader());
        if (receives()) {
            auto self = shared_from_this();
            receiver_.start(self);
            delivery_.start(self, actorId_);
        }
    } catch (...) {
        connection_.close();
        stopThreads(false);
        if (announcement_) announcement_->withdraw();
        deleteEntities();
        throw;
    }
    if (sends()) sender_.open(std::shared_ptr<Sender>(shared_from_this(), &sender_));
    valid_.store(true);
}

void Core::createEntities() {
    const dds_entity_t pp =
        mode_ == Mode::Monitor ? qi::participantEntity(*monitorSession_) : qi::participantEntity(*session_);
    // The service name is the partition: only endpoints of one name match. A
    // monitor of every name reads all partitions.
    const std::string partition = names_.allNames ? "*" : names_.serviceName;
    const char* partitions[] = {partition.c_str()};

    QosPtr pq = newQos();
    dds_qset_partition(pq.get(), 1, partitions);
    // The window, for the peers' flow control.
    const std::string window = windowGroupData(flowWindow(settings_));
    dds_qset_groupdata(pq.get(), window.data(), window.size());
    publisher_ = check(dds_create_publisher(pp, pq.get(), nullptr), "creating a publisher", pp);
    QosPtr sq = newQos();
    dds_qset_partition(sq.get(), 1, partitions);
    subscriber_ = check(dds_create_subscriber(pp, sq.get(), nullptr), "creating a subscriber", pp);

    // The topics are the participant's, shared by its endpoints.
    auto topic = [&](dds_entity_t* t, const dds_topic_descriptor_t* desc, const std::string& name) {
        *t = check(participant().acquireTopic(desc, name), "creating topic " + name, pp);
    };
    if (sends()) {
        const std::string& out = names_.outTopic;
        // The writer's topic is of the exact-size type (shared too).
        outTopic_ = check(participant().acquireTopic(out + " (writers)",
                                                     [&out](dds_entity_t p) {
                                                         return createCallWriterTopic(p, out.c_str());
                                                     }),
                          "creating topic " + out, pp);
        sender_.createWriter(publisher_, outTopic_, actorId_);
        // This topic is the endpoint's own: its reader's filter is set on
        // the topic entity and names this endpoint's flow control.
        const std::string taken = takenTopicName(out);
        takenTopicIn_ = check(dds_create_topic(pp, &vantrel_wire_Taken_desc, taken.c_str(), nullptr, nullptr),
                              "creating topic " + taken, pp);
        senderFlow_.createReader(subscriber_, takenTopicIn_, taken, actorId_);
    }
    if (receives()) {
        const std::string& in = names_.inTopic;
        topic(&inTopic_, &vantrel_wire_Call_desc, in);
        receiver_.createEntities(pp, subscriber_, inTopic_, readerId_);
        receiverFlow_.watchCalls(receiver_.reader());
        // A participant not allowed to say what it took (a read-only subject
        // of a closed domain) receives without holding its senders up.
        const std::string taken = takenTopicName(in);
        takenTopicOut_ = participant().acquireTopic(&vantrel_wire_Taken_desc, taken);
        if (takenTopicOut_ > 0) receiverFlow_.createWriter(publisher_, takenTopicOut_, readerId_);
        if (takenTopicOut_ < 0) takenTopicOut_ = 0;
    }
}

void Core::deleteEntities() noexcept {
    // Children first: the waitsets, then the readers and writers (with
    // their subscriber and publisher), then this endpoint's hold on the
    // topics.
    receiver_.deleteEntities();
    for (dds_entity_t* e : {&subscriber_, &publisher_}) deleteEntity(e, names_);
    for (dds_entity_t* t : {&inTopic_, &outTopic_, &takenTopicOut_}) {
        participant().releaseTopic(*t);
        *t = 0;
    }
    deleteEntity(&takenTopicIn_, names_);
    sender_.entitiesDeleted();
    senderFlow_.entitiesDeleted();
    receiverFlow_.entitiesDeleted();
}

void Core::send(uint32_t op, const uint8_t* data, std::size_t size, const std::string& target) {
    requireOwn();
    if (!sends()) throw std::logic_error("vantrel: a monitor endpoint cannot send");
    sender_.send(op, data, size, target);
}

void Core::invalidate() noexcept {
    if (inherited()) {
        abandon();
        return;
    }
    const bool onDeliveryThread = delivery_.onOwnThread();
    {
        std::unique_lock<std::mutex> lock(lifeMu_);
        if (state_ == State::Stopped) return;
        if (state_ == State::Stopping) {
            // Someone else is tearing down. The delivery thread must not wait:
            // the teardown may be waiting for it to return from the handler.
            if (!onDeliveryThread) lifeCv_.wait(lock, [this] { return state_ == State::Stopped; });
            return;
        }
        state_ = State::Stopping;
    }
    valid_.store(false);
    connection_.close();   // wakes waitUntilConnected
    lifeCv_.notify_all();  // and a monitor's

    sender_.close();
    stopThreads(onDeliveryThread);
    if (announcement_) {
        announcement_->withdraw();
        try {
            announcement_->setReaders(false, {});
            announcement_->setWriters(false, {});
        } catch (...) {
        }
    }
    {
        std::unique_lock<std::shared_mutex> lock(entityMu_);
        deleteEntities();
    }
    receiver_.clear();
    {
        std::lock_guard<std::mutex> lock(infoMu_);
        localInfo_.isReading = false;
        localInfo_.openReaders.clear();
    }
    {
        std::lock_guard<std::mutex> lock(lifeMu_);
        state_ = State::Stopped;
    }
    lifeCv_.notify_all();
}

void Core::stopThreads(bool onDeliveryThread) noexcept {
    receiver_.stop();
    delivery_.stop(onDeliveryThread);
}

ActorInfo Core::actorInfo() const {
    requireOwn();
    if (announcement_) return announcement_->info();
    std::lock_guard<std::mutex> lock(infoMu_);
    return localInfo_;
}

void Core::setName(const std::string& clientName) {
    requireOwn();
    if (!valid_.load()) throw std::runtime_error(names_.notValidText());
    qi::checkClientName(clientName);
    if (announcement_) {
        announcement_->setClientName(clientName);
    } else {
        std::lock_guard<std::mutex> lock(infoMu_);
        localInfo_.clientName = clientName;
    }
    sender_.setClientName(clientName);
}

bool Core::connected() {
    std::shared_lock<std::shared_mutex> lock(entityMu_);
    if (!valid_.load()) return false;
    const bool peerIsService = names_.side == Side::Client;
    auto match = [&](const ActorInfo& a) {
        return a.config.module == names_.module && a.config.isService == peerIsService &&
               (names_.allNames || a.config.serviceName == names_.serviceName);
    };
    std::vector<ActorInfo> peers;
    if (session_) {
        peers = session_->participant()->findActors(names_.module, match);
    } else {
        peers = monitorSession_->participant()->findActors(names_.module, match);
    }
    if (peers.empty()) return false;
    const dds_entity_t writer = sender_.writer(), reader = receiver_.reader();
    std::set<std::string> withWriter, withReader;
    if (writer > 0) withWriter = matchedActorIds(writer, true);
    if (reader > 0) withReader = matchedActorIds(reader, false);
    for (const ActorInfo& peer : peers) {
        bool writePath = writer <= 0 || !peer.isReading || withWriter.count(peer.actorId);
        bool readPath = reader <= 0 || !peer.isWriting || withReader.count(peer.actorId);
        if (writePath && readPath) return true;
    }
    return false;
}

std::vector<ActorInfo> Core::announcedPeers() const {
    const bool peerIsService = names_.side == Side::Client;
    return session_->participant()->findActors(names_.module, [&](const ActorInfo& a) {
        return a.config.module == names_.module && a.config.isService == peerIsService &&
               a.config.serviceName == names_.serviceName;
    });
}

void Core::wakeWaits() noexcept {
    connection_.wake();
    { std::lock_guard<std::mutex> lock(lifeMu_); }
    lifeCv_.notify_all();
}

bool Core::waitUntilConnected(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& interrupted) {
    requireOwn();
    if (mode_ != Mode::Monitor) return connection_.wait(deadline, interrupted);
    std::unique_lock<std::mutex> lock(lifeMu_);
    for (;;) {
        if (state_ != State::Live || interrupted.load()) throw std::runtime_error(names_.notValidText());
        lock.unlock();
        bool ok = connected();
        lock.lock();
        if (ok) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        lifeCv_.wait_until(lock, std::min(deadline, now + kConnectPoll));
        if (interrupted.load()) throw std::runtime_error(names_.notValidText());
    }
}

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

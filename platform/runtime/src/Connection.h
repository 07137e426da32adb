#pragma once
// Connection: what proves that a peer is live and matched both ways, and the
// wait for it (waitUntilConnected of an ordinary or write-only endpoint).
//
// A service endpoint welcomes each client whose reader its call writer has
// matched and, if it reads, whose writer its call reader has matched: one
// unnumbered sample of operation kWelcomeOp targeted at that client, on the
// call writer, saying whether the service reads. Every receiving endpoint
// greets each peer whose writer its call reader has matched: an unnumbered
// Taken sample (call number 0) naming it, which a write-only peer gets on
// its Taken reader. Both come from the peer's process itself, so a dead
// peer's announcement or matches never count. Clients write no welcome: a
// further sample on a client's call writer just before its first call holds
// the client's end up until the service acknowledges both (about 0.1 s).
// Neither reaches a handler or a monitor's handler (Receiver drops welcomes
// before its queue; to SenderFlow a greeting is a count of 0).
//
// A client is connected to a service that is in the finds, welcomed it (a
// write-only client: greeted it), and, when the service reads, whose reader
// the client's call writer has matched. A service is connected to a client
// in the finds whose paths it has matched, and that greeted it when it
// reads.
//
// The welcomes and greetings go out on the process's welcomer thread, woken
// by the DDS match listeners of the call reader and writer (they only queue
// the endpoint); it runs no user code. A client's wait is woken by a welcome
// or greeting that names it, by the matches of its call writer, and by
// close() and wake(); announcements never wake it (it reads the finds only
// for a peer that passed the rest). A service's wait also looks at the finds
// every 10 ms.
//
// Locks: workMu_ (the welcomer's DDS work and the wait's look at the
// matches, against close()), and within it inMu_ (what the peers said, the
// wait's state); the welcomer queue's lock alone. The match listeners take
// only the queue's lock. Called by application threads (wait), the delivery
// and drain threads (welcomed, within Receiver's takeMu_), a DDS listener
// thread (greeted), the welcomer thread (refresh) and Core, which holds no
// lock when it calls.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "quarnix/actors/ActorInfo.h"

#include "Runtime.h"

namespace vantrel {
namespace runtime {
namespace detail {

class Connection {
public:
    // `announced()`: the actors of the peer side with this module and service
    // name in the finds.
    using Announced = std::function<std::vector<quarnix::actors::ActorInfo>()>;
    Connection(const Names& names, bool reads, Announced announced)
        : names_(names), reads_(reads), announced_(std::move(announced)), pruneAt_(kPrunePeers) {}

    // Peers remembered before the ones no longer matched are forgotten.
    static constexpr std::size_t kPrunePeers = 64;

    // Once the entities are made: the endpoint's actor id, its call writer
    // and reader (0: none), the Taken writer of its reader and the Taken
    // reader of its writer (0: none).
    // Installs the match listeners and queues a first look. `self` shares the
    // endpoint's ownership, for the welcomer thread.
    void open(std::weak_ptr<Connection> self, const std::string& actorId, dds_entity_t callWriter,
              dds_entity_t callReader, dds_entity_t takenWriter, dds_entity_t takenReader);
    // No further DDS work; wakes and fails the waits. Before the entities go.
    void close() noexcept;
    // Wakes the waits of the endpoint object whose `interrupted` flag is set.
    void wake() noexcept;

    // Blocks until connected (true), `deadline` (false), or close() or
    // *interrupted (throws the endpoint's not-valid error).
    bool wait(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& interrupted);

    // A welcome taken from the call reader (delivery or drain thread), written
    // by the DDS writer `writer`.
    void welcomed(dds_entity_t reader, const vantrel_wire_Call& c, dds_instance_handle_t writer);
    // A greeting taken from the Taken reader (DDS listener thread), checked.
    void greeted(const std::string& peer);

    // The call reader's matches changed (the Receiver's listener, on a DDS
    // thread): queues a look.
    void matchesChanged() noexcept;
    // The welcomer thread's look at this endpoint's matches.
    void refresh() noexcept;

private:
    static void onWriterMatched(dds_entity_t writer, const dds_publication_matched_status_t status, void* arg);
    void queue() noexcept;
    void welcome(const std::string& peer) noexcept;
    // Connected now; `poll`: look again soon (a peer that passes all but the
    // finds, or a service's look at the finds).
    bool connectedNow(bool& poll);
    bool clientConnected(bool& poll);
    void prune(const std::set<std::string>& matched);

    const Names& names_;
    const bool reads_;
    const Announced announced_;
    std::weak_ptr<Connection> self_;
    std::string actorId_;

    // Under workMu_: the entities, and the peers welcomed and greeted (so,
    // once each while matched).
    std::mutex workMu_;
    bool working_ = false;
    dds_entity_t writer_ = 0, reader_ = 0, takenWriter_ = 0, takenReader_ = 0;
    std::set<std::string> welcomedOut_, greetedOut_;

    // Under inMu_: the peers that welcomed this endpoint (whether they read)
    // or greeted it; events_ counts the wake-ups of the waits.
    std::mutex inMu_;
    std::condition_variable inCv_;
    std::unordered_map<std::string, bool> welcomedBy_;
    std::set<std::string> greetedBy_;
    uint64_t events_ = 0;
    std::size_t pruneAt_;
    bool closed_ = false;
    std::atomic<bool> queued_{false};
    std::atomic<bool> opened_{false};  // self_ and actorId_ are set
};

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

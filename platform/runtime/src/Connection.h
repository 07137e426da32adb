#pragma once
// Connection: what proves that a peer is live and matched both ways, and the
// wait for it (waitUntilConnected of an ordinary or write-only endpoint).
//
// A sending endpoint welcomes each peer whose reader its call writer has
// matched and, if it reads, whose writer its call reader has matched: one
// unnumbered sample of operation kWelcomeOp targeted at that peer, on the
// call writer, saying whether the sender reads. A receiving endpoint also
// greets each peer whose writer its call reader has matched: an unnumbered
// Taken sample (call number 0) naming it, which a write-only peer gets on
// its Taken reader. Both come from the peer's process itself, so a dead
// peer's announcement or matches never count. The samples never reach a
// handler or a monitor's handler (Receiver drops them before its queue).
//
// An endpoint is connected to peer P when P is announced, P welcomed it on
// its call writer (a write-only endpoint: P greeted it on its Taken writer),
// and, when P reads, this endpoint's call writer matches P's reader.
//
// The welcomes go out on the process's welcomer thread, woken by the DDS
// match listeners of the call reader and writer (they only queue the
// endpoint); it runs no user code. The wait is woken by a welcome or greeting
// that names this endpoint, by the match listener of the call writer, and by
// close() and wake(); announcements that concern no welcomed peer never wake
// it.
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

#include "Runtime.h"

namespace vantrel {
namespace runtime {
namespace detail {

class Connection {
public:
    // `announced(id)`: whether an actor of the peer side with that id is in
    // the finds.
    Connection(const Names& names, bool reads, std::function<bool(const std::string&)> announced)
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

    // The welcomer thread's look at this endpoint's matches.
    void refresh() noexcept;

private:
    static void onWriterMatched(dds_entity_t writer, const dds_publication_matched_status_t status, void* arg);
    static void onReaderMatched(dds_entity_t reader, const dds_subscription_matched_status_t status, void* arg);
    void queue() noexcept;
    void welcome(const std::string& peer) noexcept;
    // Connected now; `unannounced`: a peer that passes all but the finds.
    bool connectedNow(bool& unannounced);
    void prune(const std::set<std::string>& matched);

    const Names& names_;
    const bool reads_;
    const std::function<bool(const std::string&)> announced_;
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
};

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

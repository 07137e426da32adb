// Welcomes, greetings and the connection wait (Connection.h).
#include "Connection.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

#include <pthread.h>

namespace vantrel {
namespace runtime {
namespace detail {

namespace {

// How often a wait looks again while a peer that welcomed it is not yet in
// the finds (its announcement travels on another topic).
constexpr auto kAnnouncementPoll = std::chrono::milliseconds(5);
// How often a service's wait looks at the finds.
constexpr auto kServicePoll = std::chrono::milliseconds(10);

// The endpoints whose matches changed, for the welcomer thread.
struct Welcomer {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::weak_ptr<Connection>> queue;
    bool running = false;
};
Welcomer& welcomer() { return perProcess<Welcomer>(); }

// Runs no user code; sleeps while no endpoint's matches changed.
void welcomerLoop(Welcomer* welcomer) noexcept {
    pthread_setname_np(pthread_self(), "vantrel welcome");
    Welcomer& w = *welcomer;
    std::unique_lock<std::mutex> lock(w.mu);
    for (;;) {
        w.cv.wait(lock, [&w] { return !w.queue.empty(); });
        std::weak_ptr<Connection> next = std::move(w.queue.front());
        w.queue.pop_front();
        lock.unlock();
        if (std::shared_ptr<Connection> c = next.lock()) c->refresh();
        lock.lock();
    }
}

// Whether the writer `handle`, matched with `reader`, carries `actorId` and
// that id is one of the writer's participant.
bool writerCarries(dds_entity_t reader, dds_instance_handle_t handle, const char* actorId) {
    dds_builtintopic_endpoint_t* ep = dds_get_matched_publication_data(reader, handle);
    if (!ep) return false;
    const bool same = *cstr(actorId) && ownActorId(ep) == actorId;
    dds_builtintopic_free_endpoint(ep);
    return same;
}

}  // namespace

bool isWelcome(const vantrel_wire_Call& c) noexcept {
    return c.operation == kWelcomeOp && c.senderSeq == 0;
}

void Connection::open(std::weak_ptr<Connection> self, const std::string& actorId, dds_entity_t callWriter,
                      dds_entity_t callReader, dds_entity_t takenWriter, dds_entity_t takenReader) {
    self_ = std::move(self);
    actorId_ = actorId;
    {
        std::lock_guard<std::mutex> lock(workMu_);
        writer_ = callWriter;
        reader_ = callReader;
        takenWriter_ = takenWriter;
        takenReader_ = takenReader;
        working_ = true;
    }
    opened_.store(true);
    {
        Welcomer& w = welcomer();
        std::lock_guard<std::mutex> lock(w.mu);
        if (!w.running) {
            startThread(names_.context(), "the process's welcomer thread", [&w] { welcomerLoop(&w); }).detach();
            w.running = true;
        }
    }
    // The reader's matches come through the Receiver's listener
    // (matchesChanged).
    dds_listener_t* l = dds_create_listener(this);
    dds_lset_publication_matched(l, &Connection::onWriterMatched);
    const dds_return_t rc = callWriter > 0 ? dds_set_listener(callWriter, l) : DDS_RETCODE_OK;
    dds_delete_listener(l);
    if (rc != DDS_RETCODE_OK) ddsFail("setting the match listener", rc);
    // What matched before the listeners were there.
    queue();
}

void Connection::close() noexcept {
    {
        std::lock_guard<std::mutex> lock(workMu_);
        working_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(inMu_);
        closed_ = true;
    }
    inCv_.notify_all();
}

void Connection::wake() noexcept {
    {
        std::lock_guard<std::mutex> lock(inMu_);
        ++events_;
    }
    inCv_.notify_all();
}

// On a DDS thread: only queue the endpoint.
void Connection::onWriterMatched(dds_entity_t, const dds_publication_matched_status_t, void* arg) {
    static_cast<Connection*>(arg)->queue();
}

void Connection::matchesChanged() noexcept {
    if (opened_.load()) queue();  // before open(): open() looks
}

void Connection::queue() noexcept {
    if (queued_.exchange(true)) return;
    Welcomer& w = welcomer();
    try {
        std::lock_guard<std::mutex> lock(w.mu);
        w.queue.push_back(self_);
    } catch (const std::bad_alloc&) {
        queued_.store(false);
        return;
    }
    w.cv.notify_one();
}

void Connection::refresh() noexcept {
    std::lock_guard<std::mutex> work(workMu_);
    if (!working_) return;
    // A change from now on queues the endpoint again.
    queued_.store(false);
    std::set<std::string> writerPeers, readerPeers, takenPeers;
    try {
        if (writer_ > 0) writerPeers = matchedActorIds(writer_, true);
        if (reader_ > 0) readerPeers = matchedActorIds(reader_, false);
    } catch (const std::exception&) {
        return;
    }
    // Only services welcome: a further sample on a client's call writer
    // right before its first call would hold the client's end up until the
    // service acknowledges both (about 0.1 s).
    bool wrote = false;
    for (const std::string& peer : names_.side == Side::Service ? writerPeers : std::set<std::string>{}) {
        if (peer.empty() || (reads_ && !readerPeers.count(peer)) || welcomedOut_.count(peer)) continue;
        welcome(peer);
        welcomedOut_.insert(peer);
        wrote = true;
    }
    if (wrote) dds_write_flush(writer_);
    for (auto it = welcomedOut_.begin(); it != welcomedOut_.end();)
        it = writerPeers.count(*it) ? std::next(it) : welcomedOut_.erase(it);
    if (takenWriter_ > 0) {
        for (const std::string& peer : readerPeers) {
            if (peer.empty() || greetedOut_.count(peer)) continue;
            vantrel_wire_Taken t{};
            t.receiverActorId = const_cast<char*>(actorId_.c_str());
            t.senderActorId = const_cast<char*>(peer.c_str());
            t.senderSeq = 0;
            const dds_return_t rc = dds_write(takenWriter_, &t);
            if (rc != DDS_RETCODE_OK)
                logLine(Line::Transport,
                        names_.context() + ": greeting actor '" + peer + "' failed: " + dds_strretcode(rc));
            greetedOut_.insert(peer);
        }
    }
    for (auto it = greetedOut_.begin(); it != greetedOut_.end();) {
        if (readerPeers.count(*it)) {
            ++it;
            continue;
        }
        // Gone: its greeting is no longer kept for late joiners.
        vantrel_wire_Taken t{};
        t.receiverActorId = const_cast<char*>(actorId_.c_str());
        t.senderActorId = const_cast<char*>(it->c_str());
        dds_unregister_instance(takenWriter_, &t);
        it = greetedOut_.erase(it);
    }
    {
        std::lock_guard<std::mutex> lock(inMu_);
        if (welcomedBy_.size() + greetedBy_.size() > pruneAt_) {
            try {
                if (takenReader_ > 0) takenPeers = matchedActorIds(takenReader_, false);
            } catch (const std::exception&) {
            }
            takenPeers.insert(writerPeers.begin(), writerPeers.end());
            takenPeers.insert(readerPeers.begin(), readerPeers.end());
            prune(takenPeers);
        }
        ++events_;
    }
    inCv_.notify_all();
}

// inMu_ held: forgets the peers that match none of the endpoint's entities
// (a welcome or greeting comes in through a matched writer, so one that is
// still needed is never forgotten).
void Connection::prune(const std::set<std::string>& matched) {
    for (auto it = welcomedBy_.begin(); it != welcomedBy_.end();)
        it = matched.count(it->first) ? std::next(it) : welcomedBy_.erase(it);
    for (auto it = greetedBy_.begin(); it != greetedBy_.end();)
        it = matched.count(*it) ? std::next(it) : greetedBy_.erase(it);
    pruneAt_ = std::max(kPrunePeers, 2 * (welcomedBy_.size() + greetedBy_.size()));
}

// workMu_ held: one welcome to `peer`, left in the batched writer.
void Connection::welcome(const std::string& peer) noexcept {
    uint8_t reads = reads_ ? 1 : 0;
    vantrel_wire_Call c{};
    c.serviceName = const_cast<char*>(names_.serviceName.c_str());
    c.senderActorId = const_cast<char*>(actorId_.c_str());
    c.senderClientName = const_cast<char*>("");
    c.targetActorId = const_cast<char*>(peer.c_str());
    c.senderSeq = 0;
    c.operation = kWelcomeOp;
    c.payload._maximum = c.payload._length = 1;
    c.payload._buffer = &reads;
    c.payload._release = false;
    const dds_return_t rc = dds_write(writer_, &c);
    if (rc != DDS_RETCODE_OK)
        logLine(Line::Transport,
                names_.context(true) + ": welcoming actor '" + peer + "' failed: " + dds_strretcode(rc));
}

void Connection::welcomed(dds_entity_t reader, const vantrel_wire_Call& c, dds_instance_handle_t writer) {
    const char* sender = cstr(c.senderActorId);
    if (!*sender || actorId_ != cstr(c.targetActorId) || names_.serviceName != cstr(c.serviceName)) return;
    // Only the peer's own writer speaks for it.
    if (!writerCarries(reader, writer, sender)) return;
    const bool peerReads = c.payload._length >= 1 && c.payload._buffer[0] == 1;
    {
        std::lock_guard<std::mutex> lock(inMu_);
        welcomedBy_[sender] = peerReads;
        ++events_;
    }
    inCv_.notify_all();
}

void Connection::greeted(const std::string& peer) {
    {
        std::lock_guard<std::mutex> lock(inMu_);
        if (!greetedBy_.insert(peer).second) return;
        ++events_;
    }
    inCv_.notify_all();
}

bool Connection::connectedNow(bool& poll) {
    poll = false;
    if (names_.side == Side::Service) return clientConnected(poll);
    std::vector<std::pair<std::string, bool>> peers;  // and whether each reads
    {
        std::lock_guard<std::mutex> lock(inMu_);
        if (reads_) {
            for (const auto& [peer, peerReads] : welcomedBy_) peers.emplace_back(peer, peerReads);
        } else {
            for (const std::string& peer : greetedBy_) peers.emplace_back(peer, true);
        }
    }
    if (peers.empty()) return false;
    std::set<std::string> writerPeers;
    {
        std::lock_guard<std::mutex> work(workMu_);
        if (!working_) return false;
        try {
            if (writer_ > 0) writerPeers = matchedActorIds(writer_, true);
        } catch (const std::exception&) {
            return false;
        }
    }
    std::vector<quarnix::actors::ActorInfo> listed;
    for (const auto& [peer, peerReads] : peers) {
        if (peerReads && !writerPeers.count(peer)) continue;
        if (listed.empty()) listed = announced_();
        for (const auto& a : listed)
            if (a.actorId == peer) return true;
        poll = true;  // its announcement is on its way
    }
    return false;
}

// A service: a client in the finds whose paths are matched here, and that
// greeted it when it reads (a write-only client says nothing: its
// announcement stands for it). Announcements wake no wait: it looks again
// every kServicePoll.
bool Connection::clientConnected(bool& poll) {
    poll = true;
    const std::vector<quarnix::actors::ActorInfo> clients = announced_();
    if (clients.empty()) return false;
    std::set<std::string> writerPeers, readerPeers, greeted;
    {
        std::lock_guard<std::mutex> work(workMu_);
        if (!working_) return false;
        try {
            if (writer_ > 0) writerPeers = matchedActorIds(writer_, true);
            if (reader_ > 0) readerPeers = matchedActorIds(reader_, false);
        } catch (const std::exception&) {
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(inMu_);
        greeted = greetedBy_;
    }
    for (const auto& c : clients) {
        const bool readPath = !reads_ || !c.isWriting || readerPeers.count(c.actorId);
        const bool writePath = !c.isReading || (writerPeers.count(c.actorId) && greeted.count(c.actorId));
        if (readPath && writePath) return true;
    }
    return false;
}

bool Connection::wait(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& interrupted) {
    std::unique_lock<std::mutex> lock(inMu_);
    for (;;) {
        if (closed_ || interrupted.load()) throw std::runtime_error(names_.notValidText());
        const uint64_t seen = events_;
        lock.unlock();
        bool poll = false;
        const bool ok = connectedNow(poll);
        lock.lock();
        if (closed_ || interrupted.load()) throw std::runtime_error(names_.notValidText());
        if (ok) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        auto woken = [&] { return events_ != seen || closed_ || interrupted.load(); };
        if (poll) {
            const auto period = names_.side == Side::Service ? kServicePoll : kAnnouncementPoll;
            inCv_.wait_until(lock, std::min(deadline, now + period), woken);
        } else if (deadline == std::chrono::steady_clock::time_point::max()) {
            inCv_.wait(lock, woken);
        } else {
            inCv_.wait_until(lock, deadline, woken);
        }
    }
}

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

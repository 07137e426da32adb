// The endpoint transport (see vantrel/runtime/Endpoint.h).
//
// Receiving: samples go from the DDS reader into the delivery queue, always
// under takeMu_ (take and enqueue as one step, so the queue keeps the
// reader's order). Two threads take: the delivery thread itself while it is
// idle (it waits on the reader directly, so a call costs one wake-up), and
// the drain thread once the delivery thread has been held up in one handler
// call for 10 to 20 ms (it may wait long for the interpreter lock). The drain
// thread runs no user code and needs no lock a sender holds; when the queue
// is full it leaves the samples in the reader, and the senders' bounded wait
// takes over.
//
// Locks, in the only order in which they nest: lifeMu_ (lifecycle state),
// then entityMu_ (DDS entities against teardown), then takeMu_, then qMu_
// (the delivery queue). None of them is held while the dispatcher runs or
// while a send blocks in dds_write, except sendMu_, which only keeps the
// calls' numbers in the order of their writes (nothing else nests in it). A
// send registers itself in sendsInFlight_, which invalidate() waits to drain
// before it deletes the writer.
//
// Flow control: readers have no limit, so DDS never refuses a sample (a
// refused remote sample holds up the process's DDS receive thread, and with
// it every endpoint's reception and endpoint deletion). Instead each
// receiving endpoint publishes how far it has taken each sender's numbered
// calls (vantrel_wire_Taken, "<call topic>/taken", last value per pair kept
// for late joiners), and a send waits, up to sendTimeout, while its sender
// is more than `window` calls ahead of a receiver its writer is matched with.
//
// Sending: the endpoints' writers batch their writes (and only they: see
// createBatchedWriter). A send from a delivery thread inside a run of
// handler calls leaves its sample in the writer's packet; the thread flushes
// the writers it wrote when the run ends. Every other send flushes before it returns. A
// writer holding data for longer than kHoldLimit (a handler that sent and
// then blocks) is flushed by the flusher thread. Writes and flushes of one
// writer take sendMu_; a flush that finds it taken leaves the data to the
// holder (whose own write or flush sends it) and to the flusher, so no
// flush ever waits.
#include "vantrel/runtime/Endpoint.h"
#include "vantrel/runtime/DeliveryHooks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include <cxxabi.h>
#include <pthread.h>

#include <dds/dds.h>

#include "quarnix/actors/ServiceName.h"
#include "quarnix/actors/SessionFactory.h"
#include "quarnix/actors/internal/Actors.h"
#include "quarnix/actors/internal/Qos.h"
#include "quarnix/utils/Log.h"
#include "vantrel_call.h"

namespace vantrel {
namespace runtime {

using quarnix::actors::ActorConfiguration;
using quarnix::actors::ActorInfo;
using quarnix::actors::CallbackInfo;
using quarnix::actors::MonitorSession;
using quarnix::actors::Session;
namespace qi = quarnix::actors::internal;

namespace {

void logFatal(const std::string& text) noexcept {
    try {
        quarnix::utils::log::fatal() << text;
    } catch (...) {
    }
}

// Process-wide state is allocated once and never freed, so that threads left
// running at process exit never touch a destroyed object.
std::mutex& settingsMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// A positive integer from the environment, or `fallback` (with one fatal
// line for a value that is set but unusable).
long long envSetting(const char* name, long long fallback, long long max) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(v, &end, 10);
    if (errno == 0 && end && *end == '\0' && n > 0 && n <= max) return n;
    logFatal(std::string(name) + "=" + v + " ignored (want 1.." + std::to_string(max) + "); using " +
             std::to_string(fallback));
    return fallback;
}

TransportSettings& settingsRef() {
    static auto* s = [] {
        auto* t = new TransportSettings;
        t->sendTimeout = std::chrono::milliseconds(
            envSetting("VANTREL_SEND_TIMEOUT_MS", t->sendTimeout.count(), 3600 * 1000));
        t->readerDepth = static_cast<uint32_t>(envSetting("VANTREL_READER_DEPTH", t->readerDepth, INT32_MAX));
        t->queueCalls = static_cast<std::size_t>(
            envSetting("VANTREL_QUEUE_CALLS", static_cast<long long>(t->queueCalls), INT32_MAX));
        return t;
    }();
    return *s;
}

std::atomic<bool> g_shuttingDown{false};
std::atomic<BlockingGate> g_blockingGate{nullptr};

DeliveryHooks& hooksRef() {
    static auto* h = new DeliveryHooks;
    return *h;
}

// Handler calls in progress on all delivery threads, so that the process
// exit can wait for them. A delivery thread counts itself in before it looks
// at g_shuttingDown, so beginShutdown() sees every call that may still start.
struct CallsInProgress {
    std::atomic<int> count{0};
    std::mutex mu;
    std::condition_variable idle;
};
CallsInProgress& callsInProgress() {
    static auto* c = new CallsInProgress;
    return *c;
}

// How long invalidate() waits at process exit for a delivery thread that is
// not inside a handler call to end.
constexpr auto kShutdownGrace = std::chrono::milliseconds(200);
// The drain thread takes over from a delivery thread that has been in one
// call for a look or two, a look every kTakeoverDelay; after kQuietChecks
// looks without calls it sleeps until the next one.
constexpr auto kTakeoverDelay = std::chrono::milliseconds(10);
constexpr int kQuietChecks = 10;
// Samples taken from the reader per dds_take, and handler calls made in one
// run (between the binding's runBegin and runEnd).
constexpr std::size_t kTakeBatch = 64;
constexpr std::size_t kRunCalls = 64;
// Handled samples a delivery thread keeps to fill again, and the largest
// payload buffer it keeps.
constexpr std::size_t kSpareSamples = kTakeBatch + kRunCalls;
constexpr uint32_t kSpareBytes = 4096;
// Senders remembered by a receiving endpoint before the unmatched ones are
// pruned.
constexpr std::size_t kPruneSenders = 64;
// Poll period of waitUntilConnected.
constexpr auto kConnectPoll = std::chrono::milliseconds(10);
// A sender waiting for a receiver to take looks again at the matched
// receivers this often (one that went away no longer holds it up).
constexpr auto kCreditPoll = std::chrono::milliseconds(10);
// Longest a batched sample waits in its writer before the flusher sends it.
constexpr auto kHoldLimit = std::chrono::milliseconds(1);
// Looks of the flusher with nothing held before it sleeps.
constexpr int kFlusherLinger = 100;

[[noreturn]] void ddsFail(const std::string& what, dds_return_t rc) {
    throw std::runtime_error("vantrel: " + what + " failed: " + dds_strretcode(rc));
}

dds_entity_t check(dds_entity_t e, const std::string& what) {
    if (e < 0) ddsFail(what, e);
    return e;
}

using quarnix::actors::internal::newQos;
using quarnix::actors::internal::QosPtr;

struct SampleDeleter {
    void operator()(vantrel_wire_Call* c) const noexcept {
        dds_sample_free(c, &vantrel_wire_Call_desc, DDS_FREE_ALL);
    }
};
using SamplePtr = std::unique_ptr<vantrel_wire_Call, SampleDeleter>;

SamplePtr newSample() {
    // dds_alloc zero-fills: an empty sample that dds_take can fill.
    auto* p = static_cast<vantrel_wire_Call*>(dds_alloc(sizeof(vantrel_wire_Call)));
    if (!p) throw std::bad_alloc();
    return SamplePtr(p);
}

const char* cstr(const char* s) noexcept {
    return s ? s : "";
}

// Entries by sender actor id. Calls come in runs from one sender, so the
// entry asked for last is found again without a lookup.
template <class T>
class BySender {
public:
    using Map = std::unordered_map<std::string, T>;
    T& operator[](const char* id) {
        if (!last_ || lastId_ != id) {
            last_ = &map_[id];
            lastId_ = id;
        }
        return *last_;
    }
    void erase(const std::string& id) {
        map_.erase(id);
        last_ = nullptr;
    }
    typename Map::iterator erase(typename Map::iterator it) {
        last_ = nullptr;
        return map_.erase(it);
    }
    typename Map::iterator begin() { return map_.begin(); }
    typename Map::iterator end() { return map_.end(); }
    std::size_t size() const { return map_.size(); }

private:
    Map map_;
    T* last_ = nullptr;
    std::string lastId_;
};

std::string takenTopicName(const std::string& callTopic) { return callTopic + "/taken"; }

std::string topicName(const std::string& module, bool toService) {
    return "vantrel/" + module + (toService ? "/toService" : "/toClient");
}

// The actor ids carried in the user data of the readers (or writers) matched
// with `entity`.
std::set<std::string> matchedActorIds(dds_entity_t entity, bool entityIsWriter) {
    std::vector<dds_instance_handle_t> handles(8);
    for (;;) {
        dds_return_t n = entityIsWriter
                             ? dds_get_matched_subscriptions(entity, handles.data(), handles.size())
                             : dds_get_matched_publications(entity, handles.data(), handles.size());
        if (n < 0) ddsFail("reading the matched endpoints", n);
        if (static_cast<std::size_t>(n) > handles.size()) {
            handles.resize(static_cast<std::size_t>(n) * 2);
            continue;
        }
        handles.resize(static_cast<std::size_t>(n));
        break;
    }
    std::set<std::string> ids;
    for (dds_instance_handle_t ih : handles) {
        dds_builtintopic_endpoint_t* ep = entityIsWriter ? dds_get_matched_subscription_data(entity, ih)
                                                         : dds_get_matched_publication_data(entity, ih);
        if (!ep) continue;  // unmatched meanwhile
        void* data = nullptr;
        std::size_t size = 0;
        if (ep->qos && dds_qget_userdata(ep->qos, &data, &size) && data)
            ids.emplace(static_cast<const char*>(data), size);
        dds_free(data);
        dds_builtintopic_free_endpoint(ep);
    }
    return ids;
}

// Makes a writer that batches its writes. DDS has one batching switch for
// the whole process, and a writer keeps the setting it was made with: the
// switch is on only while this writer is made, so no other writer of the
// process (the middleware's, a program's own) batches.
dds_entity_t createBatchedWriter(dds_entity_t publisher, dds_entity_t topic, const dds_qos_t* qos) {
    static auto* mu = new std::mutex;
    std::lock_guard<std::mutex> lock(*mu);
    dds_write_set_batch(true);
    const dds_entity_t w = dds_create_writer(publisher, topic, qos, nullptr);
    dds_write_set_batch(false);
    return w;
}

}  // namespace

namespace detail {
bool onDeliveryThread() noexcept;
}

TransportSettings transportSettings() {
    std::lock_guard<std::mutex> lock(settingsMutex());
    return settingsRef();
}

void setTransportSettings(const TransportSettings& s) {
    if (s.sendTimeout.count() <= 0 || s.readerDepth == 0 || s.queueCalls == 0 || s.queueBytes == 0)
        throw std::invalid_argument("vantrel: transport settings must all be positive");
    std::lock_guard<std::mutex> lock(settingsMutex());
    settingsRef() = s;
}

void setDeliveryHooks(const DeliveryHooks& hooks) noexcept {
    std::lock_guard<std::mutex> lock(settingsMutex());
    hooksRef() = hooks;
}

void beginShutdown(std::chrono::milliseconds grace) noexcept {
    g_shuttingDown.store(true);
    if (grace.count() <= 0) return;
    // A handler that calls this does not wait for its own call.
    const int own = detail::onDeliveryThread() ? 1 : 0;
    CallsInProgress& c = callsInProgress();
    std::unique_lock<std::mutex> lock(c.mu);
    c.idle.wait_for(lock, grace, [&] { return c.count.load() <= own; });
}
bool isShuttingDown() noexcept {
    return g_shuttingDown.load();
}

void setBlockingGate(BlockingGate gate) noexcept {
    g_blockingGate.store(gate);
}

namespace detail {

namespace {
// The endpoint whose delivery thread this is, if any.
thread_local Core* t_delivering = nullptr;
// Inside a run of handler calls: the endpoints whose writers hold samples
// sent during the run, flushed when it ends.
thread_local std::vector<std::shared_ptr<Core>>* t_runWriters = nullptr;

// Writers holding batched samples, each with the time by which the flusher
// sends them.
struct Held {
    std::weak_ptr<Core> core;
    std::chrono::steady_clock::time_point due;
};
struct HeldWriters {
    std::mutex mu;
    std::condition_variable cv;
    std::unordered_map<Core*, Held> held;
    bool running = false;
    bool dormant = false;  // the flusher sleeps until an entry is made
};
HeldWriters& heldWriters() {
    static auto* h = new HeldWriters;
    return *h;
}
void flusherLoop() noexcept;
}  // namespace

bool onDeliveryThread() noexcept {
    return t_delivering != nullptr;
}

enum class Mode { Normal, WriteOnly, Monitor };

class Core : public std::enable_shared_from_this<Core> {
public:
    Core(std::shared_ptr<Session> session, std::shared_ptr<MonitorSession> monitorSession,
         const std::string& module, std::optional<std::string> serviceName, Side side, Mode mode,
         std::unique_ptr<Dispatcher> dispatcher);
    ~Core();

    void open();
    void send(uint32_t op, const uint8_t* data, std::size_t size, const std::string& target);
    // Sends the samples the writer holds, unless a send or flush of it is in
    // progress (that one sends them, or the flusher later). Never waits.
    void flushHeld() noexcept;
    void invalidate() noexcept;
    bool isValid() const noexcept { return valid_.load(); }
    ActorInfo actorInfo() const;
    void setName(const std::string& clientName);
    bool waitUntilConnected(std::chrono::steady_clock::time_point deadline);
    const std::shared_ptr<Session>& session() const noexcept { return session_; }
    const std::shared_ptr<MonitorSession>& monitorSession() const noexcept { return monitorSession_; }

private:
    struct Incoming {
        SamplePtr call;
        dds_time_t sourceTimestamp;
    };
    // Per taking thread: samples ready for dds_take to fill, and (on the
    // delivery thread) the handled ones that it fills again, their strings
    // and payload buffers reused.
    struct TakeBuffers {
        std::vector<SamplePtr> pool;
        std::vector<void*> bufs;
        std::vector<dds_sample_info_t> infos;
        std::vector<Incoming> batch;
        std::vector<SamplePtr> spare;
        TakeBuffers();
        SamplePtr fresh();
        void reuse(SamplePtr s) noexcept;
    };
    enum class State { Live, Stopping, Stopped };

    bool receives() const noexcept { return mode_ != Mode::WriteOnly; }
    bool sends() const noexcept { return mode_ != Mode::Monitor; }
    // "vantrel: <interface> (service '<name>')" for log lines and errors,
    // naming the interface of the calls this endpoint receives or sends.
    std::string context(bool sending = false) const;
    std::string notValidText() const;

    void createEntities();
    void deleteEntities() noexcept;
    void stopThreads(bool onDeliveryThread) noexcept;
    bool hasRoomLocked() const noexcept {
        return queue_.size() < settings_.queueCalls && queueBytes_ < settings_.queueBytes;
    }
    std::size_t takeIntoQueue(TakeBuffers& tb);
    bool isRepeat(const vantrel_wire_Call& c);
    void pruneSenders();
    // Receiving side: a call of `sender` numbered `seq` is taken (qMu_
    // held); publishTaken says so to the senders once they could wait for it.
    void noteTaken(const char* sender, uint64_t seq);
    void publishTaken() noexcept;
    void forgetSender(const std::string& sender) noexcept;
    // Sending side: waits until call `seq` is within the window of every
    // matched receiver, or until `deadline` (false).
    bool waitForRoom(uint64_t seq, std::chrono::steady_clock::time_point deadline);
    bool roomLocked(uint64_t seq);
    static void onTaken(dds_entity_t reader, void* arg);
    void drainLoop();
    void deliveryLoop();
    void deliverCalls(const DeliveryHooks& hooks, void* state);
    bool popLocked(Incoming& in) noexcept;
    void deliver(const Incoming& in);
    struct InCall;
    bool connected();
    // sendMu_ held: the writer holds samples (noteHeld; false if they cannot
    // be left to the flusher), or holds none any more (dropHeld);
    // flushLocked sends what it holds.
    bool noteHeld() noexcept;
    void dropHeld() noexcept;
    void flushLocked() noexcept;

    // Fixed at construction.
    const std::shared_ptr<Session> session_;
    const std::shared_ptr<MonitorSession> monitorSession_;
    const std::string module_;
    const std::string serviceName_;  // empty for a monitor of every name
    const bool allNames_;
    const Side side_;
    const Mode mode_;
    const std::unique_ptr<Dispatcher> dispatcher_;
    const TransportSettings settings_;
    const std::string inTopic_;        // read by this endpoint
    const std::string outTopic_;       // written by this endpoint
    const std::string interfaceName_;  // of the operations it receives
    int domain_ = 0;

    // Announcement (ordinary and write-only endpoints), or the local record
    // of a monitor; actorId_ is fixed once open() has run.
    std::unique_ptr<qi::ActorAnnouncement> announcement_;
    mutable std::mutex infoMu_;
    ActorInfo localInfo_;
    std::string actorId_;
    std::shared_ptr<const std::string> clientName_;  // std::atomic_load/store

    // Flow control. readerId_: the user data of this endpoint's reader (its
    // actor id; a monitor makes one). window_: calls a sender may be ahead.
    std::string readerId_;
    const uint64_t window_;
    // A receiver says what it took once that has moved by a quarter window.
    const uint64_t takenStep_;
    dds_entity_t takenTopicOut_ = 0, takenTopicIn_ = 0, takenWriter_ = 0, takenReader_ = 0;
    // Receiving side, under qMu_: per sender the last call number taken and
    // the last one published.
    struct TakenBy {
        uint64_t taken = 0, published = 0;
    };
    BySender<TakenBy> takenBy_;
    bool takenDue_ = false;
    // Sending side, under creditMu_: per matched receiver how far it has
    // taken (or, for one found after it matched, the number sent then).
    std::mutex creditMu_;
    std::condition_variable creditCv_;
    std::unordered_map<std::string, uint64_t> receivers_;
    std::unordered_map<std::string, uint64_t> takenOf_;  // from the Taken samples
    std::atomic<uint64_t> roomUpTo_{0};                 // seq below which no wait is needed

    // DDS entities; created by open(), deleted under entityMu_ by
    // invalidate(). writer_ is used by sends without the lock (see
    // sendsInFlight_); the others by the two taking threads (stopped first)
    // and by connected() under a shared lock.
    std::shared_mutex entityMu_;
    dds_entity_t inTopicE_ = 0, outTopicE_ = 0, publisher_ = 0, subscriber_ = 0;
    dds_entity_t writer_ = 0, reader_ = 0;
    // One waitset per taking thread, each with a read condition on the reader
    // and a guard that wakes that thread.
    dds_entity_t deliveryWs_ = 0, deliveryWake_ = 0, drainWs_ = 0, drainWake_ = 0;

    // Sends: open while sendOpen_; each send counts itself in sendsInFlight_.
    // sendMu_ keeps the numbering of the calls in the order of their writes.
    std::atomic<bool> sendOpen_{false};
    std::mutex sendMu_;
    uint64_t sendSeq_ = 0;
    bool held_ = false;  // under sendMu_: written and not yet flushed
    std::atomic<int> sendsInFlight_{0};
    std::mutex sendDrainMu_;
    std::condition_variable sendDrained_;

    // Lifecycle.
    std::atomic<bool> valid_{false};
    std::mutex lifeMu_;
    std::condition_variable lifeCv_;
    State state_ = State::Live;

    // Delivery queue and threads. busy_: the delivery thread is in a call,
    // the dispatchSeq_-th; drainWaiting_: the drain thread is in its waitset;
    // drainDormant_: it sleeps until the next call begins.
    std::mutex takeMu_;
    std::mutex qMu_;
    std::condition_variable drainCv_, qDeliveryDone_;
    std::deque<Incoming> queue_;
    std::size_t queueBytes_ = 0;
    // Under takeMu_: the last call number taken from each sender. A sender
    // that is no longer matched is marked at one prune and forgotten at a
    // later one if the reader has been emptied in between, so that none of
    // its calls can still be in the reader.
    struct SenderSeen {
        uint64_t seq = 0;
        uint64_t unmatchedAt = 0;  // emptied_ when found unmatched, plus one
    };
    BySender<SenderSeen> senders_;
    std::size_t pruneAt_ = kPruneSenders;
    uint64_t emptied_ = 0;  // takes that emptied the reader
    bool busy_ = false;
    uint64_t dispatchSeq_ = 0;
    bool drainWaiting_ = false;
    bool drainDormant_ = true;
    bool stop_ = false;
    bool deliveryDone_ = false;
    std::atomic<bool> stopRequested_{false};
    // The delivery thread is inside a handler call.
    std::atomic<bool> inCall_{false};
    // Set by this endpoint's delivery thread while it waits for another
    // endpoint's delivery thread to end (in that endpoint's invalidate()).
    std::atomic<const Core*> joining_{nullptr};
    // The delivery thread's description of the call it delivers.
    CallbackInfo callInfo_{};
    std::thread drainThread_, deliveryThread_;
};

Core::Core(std::shared_ptr<Session> session, std::shared_ptr<MonitorSession> monitorSession,
           const std::string& module, std::optional<std::string> serviceName, Side side, Mode mode,
           std::unique_ptr<Dispatcher> dispatcher)
    : session_(std::move(session)),
      monitorSession_(std::move(monitorSession)),
      module_(module),
      serviceName_(serviceName ? *serviceName : std::string()),
      allNames_(!serviceName),
      side_(side),
      mode_(mode),
      dispatcher_(std::move(dispatcher)),
      settings_(transportSettings()),
      inTopic_(topicName(module, side == Side::Service)),
      outTopic_(topicName(module, side == Side::Client)),
      // Also checks the module name.
      interfaceName_(quarnix::actors::interfaceNameApi(side == Side::Service, module)),
      clientName_(std::make_shared<const std::string>()),
      window_(static_cast<uint64_t>(settings_.readerDepth) + settings_.queueCalls),
      takenStep_(std::max<uint64_t>(1, window_ / 4)) {
    if (mode_ == Mode::Monitor ? !monitorSession_ : !session_)
        throw std::invalid_argument(mode_ == Mode::Monitor ? "vantrel: no monitor session given"
                                                           : "vantrel: no session given");
    if (!allNames_) quarnix::actors::checkApiServiceName(serviceName_);
    if (receives() && !dispatcher_) throw std::invalid_argument("vantrel: no dispatcher given");
}

Core::~Core() {
    // Normally both threads are gone: joined by invalidate(), or this runs as
    // the detached delivery thread's last act. Never terminate the process.
    if (drainThread_.joinable()) drainThread_.detach();
    if (deliveryThread_.joinable()) deliveryThread_.detach();
    deleteEntities();
}

std::string Core::context(bool sending) const {
    return "vantrel: " +
           (sending ? quarnix::actors::interfaceNameApi(side_ == Side::Client, module_) : interfaceName_) +
           (allNames_ ? std::string(" (every service name)") : " (service '" + serviceName_ + "')");
}

std::string Core::notValidText() const {
    return "vantrel: the " + quarnix::actors::serviceClientNameApi(side_ == Side::Service, module_) +
           " endpoint is not valid (invalidated or destroyed)";
}

void Core::open() {
    if (mode_ == Mode::Monitor) {
        domain_ = qi::domainOf(*monitorSession_);
        localInfo_ =
            qi::localActorInfo(ActorConfiguration(module_, side_ == Side::Service, domain_, serviceName_));
        localInfo_.isReading = true;
        localInfo_.openReaders = {inTopic_};
        localInfo_.isWriting = false;
    } else {
        domain_ = qi::domainOf(*session_);
        std::vector<std::string> readers, writers{outTopic_};
        if (receives()) readers.push_back(inTopic_);
        announcement_ = std::make_unique<qi::ActorAnnouncement>(
            *session_, ActorConfiguration(module_, side_ == Side::Service, domain_, serviceName_),
            std::string(), receives(), readers, true, writers);
        actorId_ = announcement_->actorId();
    }
    readerId_ = actorId_.empty() ? monitorSession_->participant()->newActorId() : actorId_;
    try {
        createEntities();
        if (receives()) {
            auto self = shared_from_this();
            drainThread_ = std::thread([self] { self->drainLoop(); });
            deliveryThread_ = std::thread([self] { self->deliveryLoop(); });
        }
    } catch (...) {
        stopThreads(false);
        if (announcement_) announcement_->withdraw();
        deleteEntities();
        throw;
    }
    sendOpen_.store(sends());
    valid_.store(true);
}

void Core::createEntities() {
    const dds_entity_t pp =
        mode_ == Mode::Monitor ? qi::participantEntity(*monitorSession_) : qi::participantEntity(*session_);
    // The service name is the partition: only endpoints of one name match. A
    // monitor of every name reads all partitions.
    const std::string partition = allNames_ ? "*" : serviceName_;
    const char* partitions[] = {partition.c_str()};

    QosPtr pq = newQos();
    dds_qset_partition(pq.get(), 1, partitions);
    publisher_ = check(dds_create_publisher(pp, pq.get(), nullptr), "creating a publisher");
    QosPtr sq = newQos();
    dds_qset_partition(sq.get(), 1, partitions);
    subscriber_ = check(dds_create_subscriber(pp, sq.get(), nullptr), "creating a subscriber");
    // The Taken samples: reliable, the last one per receiver and sender kept
    // for endpoints that match later.
    QosPtr tq = newQos();
    dds_qset_reliability(tq.get(), DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(tq.get(), DDS_HISTORY_KEEP_LAST, 1);
    dds_qset_durability(tq.get(), DDS_DURABILITY_TRANSIENT_LOCAL);

    if (sends()) {
        outTopicE_ = check(dds_create_topic(pp, &vantrel_wire_Call_desc, outTopic_.c_str(), nullptr, nullptr),
                           "creating topic " + outTopic_);
        QosPtr wq = newQos();
        dds_qset_reliability(wq.get(), DDS_RELIABILITY_RELIABLE, DDS_MSECS(settings_.sendTimeout.count()));
        dds_qset_history(wq.get(), DDS_HISTORY_KEEP_ALL, 0);
        dds_qset_durability(wq.get(), DDS_DURABILITY_VOLATILE);
        dds_qset_userdata(wq.get(), actorId_.data(), actorId_.size());
        writer_ = check(createBatchedWriter(publisher_, outTopicE_, wq.get()), "creating the writer of " + outTopic_);
        const std::string taken = takenTopicName(outTopic_);
        takenTopicIn_ = check(dds_create_topic(pp, &vantrel_wire_Taken_desc, taken.c_str(), nullptr, nullptr),
                              "creating topic " + taken);
        dds_listener_t* l = dds_create_listener(this);
        dds_lset_data_available(l, &Core::onTaken);
        takenReader_ = dds_create_reader(subscriber_, takenTopicIn_, tq.get(), l);
        dds_delete_listener(l);
        check(takenReader_, "creating the reader of " + taken);
    }
    if (receives()) {
        inTopicE_ = check(dds_create_topic(pp, &vantrel_wire_Call_desc, inTopic_.c_str(), nullptr, nullptr),
                          "creating topic " + inTopic_);
        QosPtr rq = newQos();
        dds_qset_reliability(rq.get(), DDS_RELIABILITY_RELIABLE, DDS_MSECS(settings_.sendTimeout.count()));
        dds_qset_history(rq.get(), DDS_HISTORY_KEEP_ALL, 0);
        dds_qset_durability(rq.get(), DDS_DURABILITY_VOLATILE);
        // No limit: the senders' flow control bounds what it holds.
        dds_qset_userdata(rq.get(), readerId_.data(), readerId_.size());
        reader_ = check(dds_create_reader(subscriber_, inTopicE_, rq.get(), nullptr),
                        "creating the reader of " + inTopic_);
        // A participant not allowed to say what it took (a read-only subject
        // of a closed domain) receives without holding its senders up.
        const std::string taken = takenTopicName(inTopic_);
        takenTopicOut_ = dds_create_topic(pp, &vantrel_wire_Taken_desc, taken.c_str(), nullptr, nullptr);
        if (takenTopicOut_ > 0) {
            QosPtr twq = newQos();
            dds_copy_qos(twq.get(), tq.get());
            dds_qset_userdata(twq.get(), readerId_.data(), readerId_.size());
            takenWriter_ = dds_create_writer(publisher_, takenTopicOut_, twq.get(), nullptr);
        }
        if (takenWriter_ < 0) takenWriter_ = 0;
        if (takenTopicOut_ < 0) takenTopicOut_ = 0;

        for (auto ws :
             {std::make_pair(&deliveryWs_, &deliveryWake_), std::make_pair(&drainWs_, &drainWake_)}) {
            *ws.first = check(dds_create_waitset(pp), "creating a waitset");
            *ws.second = check(dds_create_guardcondition(pp), "creating a guard condition");
            dds_entity_t cond =
                check(dds_create_readcondition(reader_, DDS_ANY_STATE), "creating a read condition");
            dds_return_t rc = dds_waitset_attach(*ws.first, cond, 0);
            if (rc == DDS_RETCODE_OK) rc = dds_waitset_attach(*ws.first, *ws.second, 1);
            if (rc != DDS_RETCODE_OK) ddsFail("attaching to a waitset", rc);
        }
    }
}

void Core::deleteEntities() noexcept {
    // Children first: the waitset, then readers and writers (with their
    // subscriber and publisher), then the topics.
    for (dds_entity_t* e : {&deliveryWs_, &deliveryWake_, &drainWs_, &drainWake_, &subscriber_, &publisher_,
                            &inTopicE_, &outTopicE_, &takenTopicIn_, &takenTopicOut_}) {
        if (*e > 0) {
            dds_return_t rc = dds_delete(*e);
            if (rc != DDS_RETCODE_OK && rc != DDS_RETCODE_ALREADY_DELETED && rc != DDS_RETCODE_BAD_PARAMETER)
                logFatal(context() + ": deleting a DDS entity failed: " + dds_strretcode(rc));
        }
        *e = 0;
    }
    reader_ = writer_ = takenReader_ = takenWriter_ = 0;
}

void Core::send(uint32_t op, const uint8_t* data, std::size_t size, const std::string& target) {
    if (!sends()) throw std::logic_error("vantrel: a monitor endpoint cannot send");
    if (size > kMaxPayload)
        throw std::length_error("vantrel: encoded call of " + std::to_string(size) +
                                " bytes exceeds the limit of " + std::to_string(kMaxPayload));
    sendsInFlight_.fetch_add(1);
    struct InFlight {
        Core& c;
        ~InFlight() {
            if (c.sendsInFlight_.fetch_sub(1) == 1 && !c.sendOpen_.load()) {
                std::lock_guard<std::mutex> lock(c.sendDrainMu_);
                c.sendDrained_.notify_all();
            }
        }
    } inFlight{*this};
    if (!sendOpen_.load()) throw std::runtime_error(notValidText());

    std::shared_ptr<const std::string> clientName = std::atomic_load(&clientName_);
    vantrel_wire_Call c{};
    c.serviceName = const_cast<char*>(serviceName_.c_str());
    c.senderActorId = const_cast<char*>(actorId_.c_str());
    c.senderClientName = const_cast<char*>(clientName->c_str());
    c.targetActorId = const_cast<char*>(target.c_str());
    c.operation = op;
    c.payload._maximum = c.payload._length = static_cast<uint32_t>(size);
    c.payload._buffer = const_cast<uint8_t*>(data);
    c.payload._release = false;
    // Inside a run of handler calls the sample may wait in the writer for
    // the run's end; any other send goes out before it returns.
    struct Write {
        Core& core;
        vantrel_wire_Call& c;
        const bool hold;
        dds_return_t rc = DDS_RETCODE_ERROR;
        void run() {
            std::unique_lock<std::mutex> numbering(core.sendMu_);
            const uint64_t seq = core.sendSeq_ + 1;
            if (seq > core.roomUpTo_.load(std::memory_order_acquire)) {
                // Held samples go out first: the receivers must be able to take them.
                if (core.held_) core.flushLocked();
                if (!core.waitForRoom(seq, std::chrono::steady_clock::now() + core.settings_.sendTimeout)) {
                    rc = core.sendOpen_.load() ? DDS_RETCODE_TIMEOUT : DDS_RETCODE_ALREADY_DELETED;
                    return;
                }
            }
            c.senderSeq = core.sendSeq_ = seq;
            rc = dds_write(core.writer_, &c);
            if (!(hold && rc == DDS_RETCODE_OK && (core.held_ || core.noteHeld()))) core.flushLocked();
        }
    } attempt{*this, c, t_runWriters != nullptr};
    if (BlockingGate gate = g_blockingGate.load()) {
        gate([](void* w) { static_cast<Write*>(w)->run(); }, &attempt);
    } else {
        attempt.run();
    }
    const dds_return_t rc = attempt.rc;
    if (rc == DDS_RETCODE_OK) {
        if (attempt.hold) {
            std::vector<std::shared_ptr<Core>>& run = *t_runWriters;
            if (std::find_if(run.begin(), run.end(), [this](const auto& p) { return p.get() == this; }) ==
                run.end()) {
                try {
                    run.push_back(shared_from_this());
                } catch (const std::bad_alloc&) {
                    flushHeld();  // or the flusher does
                }
            }
        }
        return;
    }
    if (rc == DDS_RETCODE_ALREADY_DELETED) throw std::runtime_error(notValidText());
    if (rc == DDS_RETCODE_TIMEOUT)
        throw std::runtime_error(context(true) + ": operation " + std::to_string(op) +
                                 " not sent: a peer has not taken the earlier calls within " +
                                 std::to_string(settings_.sendTimeout.count()) + " ms");
    throw std::runtime_error(context(true) + ": sending operation " + std::to_string(op) +
                             " failed: " + dds_strretcode(rc));
}


// Sending side. Each matched receiver (by the user data of its reader) may
// hold up to window_ of this sender's calls that it has not taken: call seq
// may go when seq - taken <= window_ for all of them. A receiver first seen
// here counts from the calls sent before it (it gets none of those), so a
// new one never holds a send up. roomUpTo_ caches the bound; it is never more
// than a window ahead of the last look, so a receiver found late holds at
// most two windows.
bool Core::roomLocked(uint64_t seq) {
    // Receivers that match the call writer and say what they take.
    std::set<std::string> matched;
    try {
        const std::set<std::string> readers = matchedActorIds(writer_, true);
        for (const std::string& id : matchedActorIds(takenReader_, false))
            if (readers.count(id)) matched.insert(id);
    } catch (const std::exception&) {
        return true;  // the writer is going away: the write says so
    }
    for (auto it = receivers_.begin(); it != receivers_.end();)
        it = matched.count(it->first) ? std::next(it) : receivers_.erase(it);
    for (auto it = takenOf_.begin(); it != takenOf_.end();)
        it = matched.count(it->first) ? std::next(it) : takenOf_.erase(it);
    for (const std::string& id : matched) receivers_.emplace(id, seq - 1);
    // Looked at again a window on at the latest, so that a receiver that
    // matched meanwhile is found.
    uint64_t least = seq - 1;
    for (auto& [id, taken] : receivers_) {
        auto t = takenOf_.find(id);
        if (t != takenOf_.end() && t->second > taken) taken = t->second;
        least = std::min(least, taken);
    }
    const uint64_t upTo = least + window_;
    roomUpTo_.store(upTo, std::memory_order_release);
    return seq <= upTo;
}

bool Core::waitForRoom(uint64_t seq, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(creditMu_);
    for (;;) {
        if (roomLocked(seq)) return true;
        if (!sendOpen_.load()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        creditCv_.wait_until(lock, std::min(deadline, now + kCreditPoll));
    }
}

// On a DDS thread: the Taken samples meant for this sender.
void Core::onTaken(dds_entity_t reader, void* arg) {
    Core& c = *static_cast<Core*>(arg);
    void* buf[16] = {};
    dds_sample_info_t info[16];
    bool any = false;
    for (;;) {
        const dds_return_t n = dds_take(reader, buf, info, 16, 16);
        if (n <= 0) break;
        {
            std::lock_guard<std::mutex> lock(c.creditMu_);
            for (int32_t i = 0; i < n; ++i) {
                if (!info[i].valid_data) continue;
                const auto* t = static_cast<const vantrel_wire_Taken*>(buf[i]);
                if (c.actorId_ != cstr(t->senderActorId)) continue;
                uint64_t& got = c.takenOf_[cstr(t->receiverActorId)];
                got = std::max(got, static_cast<uint64_t>(t->senderSeq));
                any = true;
            }
        }
        dds_return_loan(reader, buf, n);
    }
    if (any) c.creditCv_.notify_all();
}

// Receiving side (qMu_ held): a numbered call is taken off the queue.
void Core::noteTaken(const char* sender, uint64_t seq) {
    if (seq == 0 || !*sender) return;
    TakenBy& t = takenBy_[sender];
    if (seq > t.taken) t.taken = seq;
    if (t.taken - t.published >= takenStep_) takenDue_ = true;
}

void Core::forgetSender(const std::string& sender) noexcept {
    {
        std::lock_guard<std::mutex> lock(qMu_);
        takenBy_.erase(sender);
    }
    vantrel_wire_Taken t{};
    t.receiverActorId = const_cast<char*>(readerId_.c_str());
    t.senderActorId = const_cast<char*>(sender.c_str());
    dds_unregister_instance(takenWriter_, &t);
}

void Core::publishTaken() noexcept {
    std::vector<std::pair<std::string, uint64_t>> due;
    {
        std::lock_guard<std::mutex> lock(qMu_);
        if (!takenDue_ || stop_) return;
        takenDue_ = false;
        for (auto& [sender, t] : takenBy_) {
            if (t.taken - t.published >= takenStep_) {
                t.published = t.taken;
                due.emplace_back(sender, t.taken);
            }
        }
    }
    for (const auto& [sender, seq] : due) {
        vantrel_wire_Taken t{};
        t.receiverActorId = const_cast<char*>(readerId_.c_str());
        t.senderActorId = const_cast<char*>(sender.c_str());
        t.senderSeq = seq;
        const dds_return_t rc = dds_write(takenWriter_, &t);
        if (rc != DDS_RETCODE_OK)
            logFatal(context() + ": saying which calls were taken failed: " + dds_strretcode(rc));
    }
}

bool Core::noteHeld() noexcept {
    HeldWriters& h = heldWriters();
    std::lock_guard<std::mutex> lock(h.mu);
    try {
        if (!h.running) {
            std::thread(flusherLoop).detach();
            h.running = true;
        }
        h.held[this] = Held{weak_from_this(), std::chrono::steady_clock::now() + kHoldLimit};
        if (h.dormant) {
            h.dormant = false;
            h.cv.notify_one();
        }
    } catch (const std::exception&) {
        return false;  // no flusher to rely on: the caller flushes
    }
    held_ = true;
    return true;
}

void Core::dropHeld() noexcept {
    held_ = false;
    HeldWriters& h = heldWriters();
    std::lock_guard<std::mutex> lock(h.mu);
    h.held.erase(this);
}

void Core::flushLocked() noexcept {
    dds_write_flush(writer_);
    if (held_) dropHeld();
}

void Core::flushHeld() noexcept {
    std::unique_lock<std::mutex> lock(sendMu_, std::try_to_lock);
    if (lock.owns_lock() && held_) flushLocked();
}

namespace {

// Sends what a writer has held for kHoldLimit: a handler that sent and then
// waits (for the answer, say) never keeps its samples back. It looks every
// kHoldLimit, so a sample waits at most about twice that; a writer found busy
// is tried again at the next look. After kFlusherLinger looks with nothing
// held it sleeps until an entry is made: while sends come and go it is not
// woken for each (a wake-up per run would cost the senders more than the
// looks). Runs no user code and never waits for a lock a sender holds.
void flusherLoop() noexcept {
    pthread_setname_np(pthread_self(), "vantrel flush");
    HeldWriters& h = heldWriters();
    std::vector<std::shared_ptr<Core>> due;
    int idle = 0;
    std::unique_lock<std::mutex> lock(h.mu);
    for (;;) {
        if (!h.held.empty()) {
            idle = 0;
        } else if (++idle > kFlusherLinger) {
            h.dormant = true;
            h.cv.wait(lock, [&h] { return !h.dormant; });
            idle = 0;
        }
        h.cv.wait_for(lock, kHoldLimit);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = h.held.begin(); it != h.held.end();) {
            if (it->second.due <= now) {
                std::shared_ptr<Core> c = it->second.core.lock();
                if (!c) {
                    it = h.held.erase(it);
                    continue;
                }
                due.push_back(std::move(c));
            }
            ++it;
        }
        if (due.empty()) continue;
        lock.unlock();
        for (const auto& c : due) c->flushHeld();
        due.clear();
        lock.lock();
    }
}

}  // namespace

void Core::invalidate() noexcept {
    const bool onDeliveryThread = t_delivering == this;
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
    lifeCv_.notify_all();  // wakes waitUntilConnected

    // No new sends; wait for those in dds_write (bounded by sendTimeout),
    // waking those that wait for room.
    sendOpen_.store(false);
    {
        std::lock_guard<std::mutex> lock(creditMu_);
        creditCv_.notify_all();
    }
    {
        std::unique_lock<std::mutex> lock(sendDrainMu_);
        sendDrained_.wait(lock, [this] { return sendsInFlight_.load() == 0; });
    }
    // What the writer still holds goes out before it is deleted.
    if (sends()) {
        std::lock_guard<std::mutex> lock(sendMu_);
        flushLocked();
    }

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
    {
        std::lock_guard<std::mutex> lock(qMu_);
        queue_.clear();
        queueBytes_ = 0;
    }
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
    {
        std::lock_guard<std::mutex> lock(qMu_);
        stop_ = true;
    }
    stopRequested_.store(true);
    drainCv_.notify_all();
    for (dds_entity_t g : {deliveryWake_, drainWake_})
        if (g > 0) dds_set_guardcondition(g, true);
    // The drain thread runs no user code: it always stops promptly.
    if (drainThread_.joinable()) drainThread_.join();
    if (!deliveryThread_.joinable()) return;
    if (onDeliveryThread) {
        // Called from a handler: that call is the last; the thread ends when
        // it returns, keeping this object alive until then.
        deliveryThread_.detach();
        return;
    }
    // Called from a handler of another endpoint: if this endpoint's handler
    // is in turn waiting in that endpoint's invalidate(), neither could
    // finish. Then leave this thread to end on its own after its last call.
    Core* caller = t_delivering;
    if (caller) {
        caller->joining_.store(this);
        if (joining_.load() == caller) {
            caller->joining_.store(nullptr);
            deliveryThread_.detach();
            return;
        }
    }
    struct ClearJoining {
        Core* c;
        ~ClearJoining() {
            if (c) c->joining_.store(nullptr);
        }
    } clear{caller};
    if (isShuttingDown()) {
        // A thread still inside a handler call once the exit has waited for
        // the calls in progress is blocked, possibly on an interpreter that
        // is going away: leave it behind. Otherwise it ends promptly.
        std::unique_lock<std::mutex> lock(qMu_);
        if (!deliveryDone_ && (inCall_.load() || !qDeliveryDone_.wait_for(lock, kShutdownGrace, [this] {
                                   return deliveryDone_;
                               }))) {
            lock.unlock();
            deliveryThread_.detach();
            return;
        }
    }
    deliveryThread_.join();
}

Core::TakeBuffers::TakeBuffers() : bufs(kTakeBatch), infos(kTakeBatch) {
    for (std::size_t i = 0; i < kTakeBatch; ++i) pool.push_back(newSample());
    batch.reserve(kTakeBatch);
    spare.reserve(kSpareSamples);
}

SamplePtr Core::TakeBuffers::fresh() {
    if (spare.empty()) return newSample();
    SamplePtr s = std::move(spare.back());
    spare.pop_back();
    return s;
}

void Core::TakeBuffers::reuse(SamplePtr s) noexcept {
    // A large payload's buffer is not kept.
    if (s && spare.size() < kSpareSamples && s->payload._maximum <= kSpareBytes) spare.push_back(std::move(s));
}

std::size_t Core::takeIntoQueue(TakeBuffers& tb) {
    std::lock_guard<std::mutex> take(takeMu_);
    std::size_t room;
    {
        std::lock_guard<std::mutex> lock(qMu_);
        if (stop_ || !hasRoomLocked()) return 0;
        room = std::min(kTakeBatch, settings_.queueCalls - queue_.size());
    }
    for (std::size_t i = 0; i < room; ++i) tb.bufs[i] = tb.pool[i].get();
    dds_return_t n = dds_take(reader_, tb.bufs.data(), tb.infos.data(), room, static_cast<uint32_t>(room));
    if (n < 0) ddsFail("taking calls", n);
    if (static_cast<std::size_t>(n) < room) ++emptied_;
    std::size_t bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!tb.infos[i].valid_data) continue;  // a writer went away: no call
        if (isRepeat(*tb.pool[i])) continue;
        bytes += tb.pool[i]->payload._length;
        tb.batch.push_back(Incoming{std::move(tb.pool[i]), tb.infos[i].source_timestamp});
        tb.pool[i] = tb.fresh();
    }
    const std::size_t got = tb.batch.size();
    if (got > 0) {
        std::lock_guard<std::mutex> lock(qMu_);
        for (auto& in : tb.batch) queue_.push_back(std::move(in));
        queueBytes_ += bytes;
    }
    tb.batch.clear();
    if (senders_.size() > pruneAt_) pruneSenders();
    return got;
}

// A call numbered no higher than the last one taken from its sender is a
// repeat (DDS offers a sample again to the readers of a process when one of
// them had no room; readers have no limit now, but a repeat is never
// handled twice).
bool Core::isRepeat(const vantrel_wire_Call& c) {
    if (c.senderSeq == 0) return false;
    SenderSeen& s = senders_[cstr(c.senderActorId)];
    s.unmatchedAt = 0;
    if (c.senderSeq <= s.seq) return true;
    s.seq = c.senderSeq;
    return false;
}

void Core::pruneSenders() {
    std::set<std::string> matched;
    try {
        matched = matchedActorIds(reader_, false);
    } catch (const std::exception&) {
        return;
    }
    for (auto it = senders_.begin(); it != senders_.end();) {
        SenderSeen& s = it->second;
        if (matched.count(it->first)) {
            s.unmatchedAt = 0;
        } else if (s.unmatchedAt == 0) {
            s.unmatchedAt = emptied_ + 1;
        } else if (emptied_ >= s.unmatchedAt) {
            forgetSender(it->first);
            it = senders_.erase(it);
            continue;
        }
        ++it;
    }
    pruneAt_ = std::max(kPruneSenders, 2 * senders_.size());
}

void Core::drainLoop() {
    pthread_setname_np(pthread_self(), "vantrel drain");
    try {
        TakeBuffers tb;
        uint64_t seenSeq = 0;
        int quietChecks = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(qMu_);
                if (drainDormant_) drainCv_.wait(lock, [this] { return stop_ || !drainDormant_; });
                if (stop_) return;
                // Watch: is the delivery thread still in the call it was in
                // at the last look?
                drainCv_.wait_for(lock, kTakeoverDelay, [this] { return stop_; });
                if (stop_) return;
                const bool active = dispatchSeq_ != seenSeq;
                seenSeq = dispatchSeq_;
                if (!busy_ || active) {
                    quietChecks = busy_ || active ? 0 : quietChecks + 1;
                    if (quietChecks >= kQuietChecks) {
                        drainDormant_ = true;  // the delivery thread wakes it on the next call
                        quietChecks = 0;
                    }
                    continue;
                }
                if (!hasRoomLocked()) continue;
                drainWaiting_ = true;
            }
            // The delivery thread is held up in a call: move what arrives into
            // the queue until it is back or the queue is full.
            for (;;) {
                dds_return_t n = dds_waitset_wait(drainWs_, nullptr, 0, DDS_INFINITY);
                if (stopRequested_.load()) return;
                if (n < 0) ddsFail("waiting for calls", n);
                dds_set_guardcondition(drainWake_, false);
                const std::size_t got = takeIntoQueue(tb);
                bool wakeDelivery = false;
                {
                    std::lock_guard<std::mutex> lock(qMu_);
                    if (busy_ && hasRoomLocked()) continue;
                    drainWaiting_ = false;
                    // Idle meanwhile, the delivery thread waits on the reader
                    // whose samples were just taken: wake it.
                    wakeDelivery = got > 0 && !busy_;
                }
                if (wakeDelivery) dds_set_guardcondition(deliveryWake_, true);
                break;
            }
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        logFatal(context() + ": receiving stopped: " + e.what());
    }
}

// Counts a handler call in progress from before the shutdown check to its end.
struct Core::InCall {
    Core& c;
    explicit InCall(Core& core) : c(core) {
        callsInProgress().count.fetch_add(1);
        c.inCall_.store(true);
    }
    ~InCall() {
        c.inCall_.store(false);
        CallsInProgress& calls = callsInProgress();
        if (calls.count.fetch_sub(1) <= 2 && isShuttingDown()) {
            std::lock_guard<std::mutex> lock(calls.mu);
            calls.idle.notify_all();
        }
    }
};

void Core::deliveryLoop() {
    pthread_setname_np(pthread_self(), "vantrel deliver");
    t_delivering = this;
    // Set on every way out, a forced unwind of the thread included.
    struct Done {
        Core& c;
        ~Done() {
            std::lock_guard<std::mutex> lock(c.qMu_);
            c.deliveryDone_ = true;
            c.qDeliveryDone_.notify_all();
        }
    } done{*this};
    DeliveryHooks hooks;
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        hooks = hooksRef();
    }
    // No binding state for a thread started once the process is exiting: it
    // makes no calls.
    if (isShuttingDown()) hooks = DeliveryHooks{};
    void* state = hooks.threadStart ? hooks.threadStart() : nullptr;
    deliverCalls(hooks, state);
    // Not reached by a forced unwind: the binding's state is then left alone.
    if (hooks.threadEnd) hooks.threadEnd(state);
}

// Takes the next call off the queue (qMu_ held).
bool Core::popLocked(Incoming& in) noexcept {
    if (queue_.empty()) return false;
    in = std::move(queue_.front());
    queue_.pop_front();
    queueBytes_ -= in.call->payload._length;
    noteTaken(cstr(in.call->senderActorId), in.call->senderSeq);
    ++dispatchSeq_;
    busy_ = true;
    return true;
}

void Core::deliverCalls(const DeliveryHooks& hooks, void* state) {
    try {
        TakeBuffers tb;
        std::vector<std::shared_ptr<Core>> runWriters;
        for (;;) {
            Incoming in;
            bool wakeDrain = false, pullDrainOut = false;
            {
                std::lock_guard<std::mutex> lock(qMu_);
                if (stop_) return;
                if (popLocked(in)) {
                    wakeDrain = drainDormant_;
                    drainDormant_ = false;
                } else {
                    busy_ = false;
                    pullDrainOut = drainWaiting_;
                }
            }
            if (in.call) {
                // The drain thread watches the calls from now on.
                if (wakeDrain) drainCv_.notify_one();
                InCall counted{*this};
                if (isShuttingDown()) continue;
                // This call and those queued behind it, in one run; what they
                // sent goes out when it ends (the flusher sends it if the
                // run takes long).
                struct Run {
                    std::vector<std::shared_ptr<Core>>& writers;
                    explicit Run(std::vector<std::shared_ptr<Core>>& w) : writers(w) { t_runWriters = &w; }
                    ~Run() { t_runWriters = nullptr; }
                } run{runWriters};
                if (hooks.runBegin) hooks.runBegin(state);
                if (!isShuttingDown()) deliver(in);
                tb.reuse(std::move(in.call));
                for (std::size_t k = 1; k < kRunCalls && !isShuttingDown(); ++k) {
                    Incoming next;
                    {
                        std::lock_guard<std::mutex> lock(qMu_);
                        if (stop_ || !popLocked(next)) break;
                    }
                    deliver(next);
                    tb.reuse(std::move(next.call));
                }
                if (hooks.runEnd) hooks.runEnd(state);
                for (const auto& w : runWriters) w->flushHeld();
                runWriters.clear();
                publishTaken();
                continue;
            }
            // Idle: take from the reader directly; the drain thread need not.
            if (pullDrainOut) dds_set_guardcondition(drainWake_, true);
            dds_return_t n = dds_waitset_wait(deliveryWs_, nullptr, 0, DDS_INFINITY);
            if (stopRequested_.load()) return;
            if (n < 0) ddsFail("waiting for calls", n);
            dds_set_guardcondition(deliveryWake_, false);
            takeIntoQueue(tb);
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        logFatal(context() + ": delivery stopped: " + e.what());
    }
}

void Core::deliver(const Incoming& in) {
    const vantrel_wire_Call& c = *in.call;
    const char* sender = cstr(c.senderActorId);
    if (!allNames_ && serviceName_ != cstr(c.serviceName)) {
        logFatal(context() + ": dropped a call from actor '" + sender + "' naming service '" +
                 cstr(c.serviceName) + "'");
        return;
    }
    // A call addressed to another endpoint of the same name: not ours.
    if (mode_ != Mode::Monitor && c.targetActorId && c.targetActorId[0] && actorId_ != c.targetActorId)
        return;
    const char* opName = dispatcher_->operationName(c.operation);
    if (!opName) {
        logFatal(context() + ": dropped a call of unknown operation " + std::to_string(c.operation) +
                 " from actor '" + sender + "'");
        return;
    }
    try {
        // Filled anew for each call; its strings keep their storage.
        CallbackInfo& info = callInfo_;
        info.serviceName = cstr(c.serviceName);
        info.sendingActor = sender;
        info.operationName = opName;
        info.isFromClient = info.isToService = side_ == Side::Service;
        info.isFromService = info.isToClient = side_ == Side::Client;
        info.clientName = cstr(c.senderClientName);
        info.timestampInMsSinceEpoch = qi::msSinceEpoch(in.sourceTimestamp);
        qi::CallbackScope scope(&info);
        dispatcher_->dispatch(c.operation, c.payload._buffer, c.payload._length);
    } catch (const MalformedCall& e) {
        logFatal(context() + ": dropped a malformed " + opName + " from actor '" + sender + "': " + e.what());
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        logFatal(context() + ": handler of " + opName + " failed: " + e.what());
    } catch (...) {
        logFatal(context() + ": handler of " + opName + " failed with an unknown exception");
    }
}

ActorInfo Core::actorInfo() const {
    if (announcement_) return announcement_->info();
    std::lock_guard<std::mutex> lock(infoMu_);
    return localInfo_;
}

void Core::setName(const std::string& clientName) {
    if (!valid_.load()) throw std::runtime_error(notValidText());
    qi::requireNoNul(clientName, "client name");
    if (announcement_) {
        announcement_->setClientName(clientName);
    } else {
        std::lock_guard<std::mutex> lock(infoMu_);
        localInfo_.clientName = clientName;
    }
    std::atomic_store(&clientName_, std::make_shared<const std::string>(clientName));
}

bool Core::connected() {
    std::shared_lock<std::shared_mutex> lock(entityMu_);
    if (!valid_.load()) return false;
    const bool peerIsService = side_ == Side::Client;
    auto match = [&](const ActorInfo& a) {
        return a.config.module == module_ && a.config.isService == peerIsService &&
               (allNames_ || a.config.serviceName == serviceName_);
    };
    std::vector<ActorInfo> peers;
    if (session_) {
        peers = session_->participant()->findActors(match);
    } else {
        peers = monitorSession_->participant()->findActors(match);
    }
    if (peers.empty()) return false;
    std::set<std::string> withWriter, withReader;
    if (writer_ > 0) withWriter = matchedActorIds(writer_, true);
    if (reader_ > 0) withReader = matchedActorIds(reader_, false);
    for (const ActorInfo& peer : peers) {
        bool writePath = writer_ <= 0 || !peer.isReading || withWriter.count(peer.actorId);
        bool readPath = reader_ <= 0 || !peer.isWriting || withReader.count(peer.actorId);
        if (writePath && readPath) return true;
    }
    return false;
}

bool Core::waitUntilConnected(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(lifeMu_);
    for (;;) {
        if (state_ != State::Live) throw std::runtime_error(notValidText());
        lock.unlock();
        bool ok = connected();
        lock.lock();
        if (ok) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        lifeCv_.wait_until(lock, std::min(deadline, now + kConnectPoll));
    }
}

}  // namespace detail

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

void Endpoint::send(uint32_t op, const uint8_t* data, std::size_t size,
                    const std::string& targetActorId) const {
    link().send(op, data, size, targetActorId);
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
    return core_->waitUntilConnected(std::chrono::steady_clock::now() + timeout);
}

void Endpoint::waitUntilConnected() {
    if (!core_) throw std::runtime_error("vantrel: the endpoint holds nothing");
    core_->waitUntilConnected(std::chrono::steady_clock::time_point::max());
}

std::shared_ptr<Session> Endpoint::getSession() const {
    return core_ ? core_->session() : nullptr;
}

std::shared_ptr<MonitorSession> Endpoint::getMonitorSession() const {
    return core_ ? core_->monitorSession() : nullptr;
}

}  // namespace runtime
}  // namespace vantrel

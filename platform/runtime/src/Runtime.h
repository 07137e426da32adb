#pragma once
// The endpoint transport (see vantrel/runtime/Endpoint.h), inside: what its
// units share. Every unit includes this header.
//
// An endpoint is a Core that holds one of each unit:
//   Core          lifecycle, the DDS entities, the announcement (Core.cpp;
//                 Endpoint.cpp is the public Endpoint and Link over it).
//   Connection    the welcomes and greetings that prove a live peer, and
//                 the connection wait (Connection.cpp).
//   Sender        sends: call numbers, sends in flight, batched writes and
//                 the process's flusher thread (Sender.cpp).
//   SenderFlow    flow control of a sender: the credits its receivers give
//                 on the Taken topic, and the wait for them (FlowControl.cpp).
//   ReceiverFlow  flow control of a receiver: says on the Taken topic how
//                 far it has taken each sender's calls, as counted by the
//                 Receiver's TakenCounts (FlowControl.cpp).
//   Receiver      receiving: the take buffers, the delivery queue, the
//                 writers' actors and the per-writer repeat filter, the
//                 drain thread (Receiver.cpp).
//   Delivery      the delivery thread: runs of handler calls, the hooks,
//                 CallbackInfo, handler calls in progress at exit
//                 (Delivery.cpp).
// A unit reaches another only through calls: on the units it is given at
// construction (Sender on SenderFlow, Receiver on ReceiverFlow, Delivery on
// Receiver), and HeldSends, by which Delivery flushes the writers a run has
// sent through. None reads another's members.
//
// Threads:
//   - application threads: every Endpoint and Link call (Core; sends through
//     Sender and SenderFlow).
//   - the delivery thread of each receiving endpoint: Delivery; Receiver
//     (it takes from the reader itself while the queue is empty) and
//     ReceiverFlow; Sender and SenderFlow for the sends of its handlers.
//   - the drain thread of each receiving endpoint: Receiver, ReceiverFlow
//     (it says the counts again while the delivery thread is busy). It runs
//     no user code and needs no lock a sender holds.
//   - the flusher thread, one per process: Sender::flushHeld only. It runs
//     no user code and never waits for a lock a sender holds.
//   - the welcomer thread, one per process: Connection::refresh only. It runs
//     no user code.
//   - DDS threads: SenderFlow's Taken listeners (the samples, and through
//     them Connection::greeted outside creditMu_; the matches) and the filter
//     of its reader, the Receiver's
//     listener of its reader's matches (writersMu_ only, and
//     Connection::matchesChanged, which only queues the endpoint for the
//     welcomer), and Connection's listener of the call writer's matches (the
//     same). No user code runs on a DDS thread.
//
// Locks. A thread holding one of these takes only locks further down the
// list; a lock not listed takes none while held.
//   1. Core::lifeMu_       the lifecycle state
//   2. Core::entityMu_     the DDS entities against teardown (deleting them
//                          waits for the Taken listener, which takes 4)
//   3. Sender::sendMu_     the call numbers in the order of the writes, the
//                          writes and flushes of one writer
//   4. SenderFlow::creditMu_   the matched receivers' credits
//   5. the flusher's lock  the writers holding samples (Sender.cpp)
//   6. Receiver::takeMu_   a take and its enqueueing as one step
//   7. Receiver::qMu_      the delivery queue, the taken counts and the
//                          taking threads' hand-over
//   7. Receiver::writersMu_  the matched writers (beside qMu_, never both)
//   Connection::workMu_ (the welcomer's DDS work) and within it
//   Connection::inMu_ (what peers said, the waits) take no other runtime
//   lock; inMu_ is also taken within takeMu_ (a welcome taken), never
//   within creditMu_.
//   Not nesting: Core::infoMu_, Sender::drainMu_, Delivery::doneMu_,
//   SenderFlow::filterMu_ (taken by its DDS filter), the
//   process's settings, calls-in-progress, batching and welcomer-queue locks.
// None of them is held while the dispatcher runs or while a send blocks in
// dds_write, except sendMu_, which a send holds while it writes and while it
// waits for room.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <unordered_map>
#include <vector>

#include <dds/dds.h>
#include <pthread.h>

#include "quarnix/actors/internal/Qos.h"
#include "vantrel/runtime/Binding.h"
#include "vantrel/runtime/Endpoint.h"
#include "vantrel_call.h"

namespace vantrel {
namespace runtime {
namespace detail {

using quarnix::actors::internal::newQos;
using quarnix::actors::internal::QosPtr;

// An ordinary endpoint receives and sends, a write-only one only sends, a
// monitor only receives.
enum class Mode { Normal, WriteOnly, Monitor };

// The hooks the binding installed (empty ones when it installed none).
const BindingHooks& binding() noexcept;

// The runtime's own log lines, by what they tell; each kind has its level
// (logLine, the one place that decides).
enum class Line {
    CallDropped,  // a call from a peer that this endpoint cannot take
    Stopped,      // a thread of the endpoint stopped on an error
    Transport,    // a write or delete of the endpoint's DDS entities failed
    Setting,      // an unusable setting, ignored
    LeftBehind,   // a receiver that acknowledges nothing, no longer waited for
};
void logLine(Line kind, const std::string& text) noexcept;
// A handler call that failed with `what` (null: not a std::exception): a
// handler that is gone, or what the binding noted of the failure.
void logHandlerFailure(const std::string& context, const char* operation, const char* what) noexcept;
[[noreturn]] void ddsFail(const std::string& what, dds_return_t rc);
dds_entity_t check(dds_entity_t e, const std::string& what);
// The same for an entity made directly under `participant`: a refusal that is
// the participant's limit of entities says so.
dds_entity_t check(dds_entity_t e, const std::string& what, dds_entity_t participant);

// Starts a thread of an endpoint (`what`: "its delivery thread"); one that
// the process cannot start raises std::runtime_error naming the limit.
[[noreturn]] void threadFail(const std::string& context, const char* what, const std::system_error& e);
template <class F>
std::thread startThread(const std::string& context, const char* what, F&& f) {
    try {
        return std::thread(std::forward<F>(f));
    } catch (const std::system_error& e) {
        threadFail(context, what, e);
    }
}

// Leaves a thread of the parent process in a forked child: the thread is not
// there, so it can be neither joined nor detached.
void abandonThread(std::thread& t) noexcept;

inline const char* cstr(const char* s) noexcept {
    return s ? s : "";
}

struct SampleDeleter {
    void operator()(vantrel_wire_Call* c) const noexcept {
        dds_sample_free(c, &vantrel_wire_Call_desc, DDS_FREE_ALL);
    }
};
using SamplePtr = std::unique_ptr<vantrel_wire_Call, SampleDeleter>;
// An empty sample that dds_take can fill.
SamplePtr newSample();

// What names an endpoint, fixed at construction.
struct Names {
    // Checks the module name (std::invalid_argument), not the service name.
    Names(const std::string& module, const std::optional<std::string>& serviceName, Side side);
    const std::string module;
    const std::string serviceName;  // empty for a monitor of every name
    const bool allNames;
    const Side side;
    const std::string inTopic;        // read by the endpoint
    const std::string outTopic;       // written by the endpoint
    const std::string interfaceName;  // of the operations it receives
    // "vantrel: <interface> (service '<name>')" for log lines and errors,
    // naming the interface of the calls the endpoint receives or sends.
    std::string context(bool sending = false) const;
    std::string notValidText() const;
};

// The QoS of the call readers and writers: reliable, volatile, with
// `userData` (an actor id) to tell the endpoints apart; keep-all, or for a
// writer keep-last `keepLast` (DDS holds a write back for a reader that does
// not acknowledge only under keep-all).
QosPtr callQos(std::chrono::milliseconds sendTimeout, const std::string& userData, int32_t keepLast = 0);

// The instance handles of the readers (or writers) matched with `entity`.
std::vector<dds_instance_handle_t> matchedHandles(dds_entity_t entity, bool entityIsWriter);

// The actor id in the user data of a matched endpoint ("" if none).
std::string userDataOf(const dds_builtintopic_endpoint_t* ep);

// The actor id in the user data of a matched endpoint if it is one of that
// endpoint's participant (an actor id begins with its session id), else "".
std::string ownActorId(const dds_builtintopic_endpoint_t* ep);

// The actor ids carried in the user data of the readers (or writers) matched
// with `entity`, each only if it belongs to that reader's (writer's)
// participant.
std::set<std::string> matchedActorIds(dds_entity_t entity, bool entityIsWriter);

// The process's one T, made on first use and made afresh in a forked child:
// the parent's threads are not there, and the locks and conditions they held
// or waited on are unusable. Never freed, so that threads left running at
// process exit never touch a destroyed object.
template <class T>
T& perProcess() {
    static std::atomic<T*> current{nullptr};
    static const bool made = [] {
        current.store(new T);
        pthread_atfork(nullptr, nullptr, [] { current.store(new T); });
        return true;
    }();
    (void)made;
    return *current.load();
}

// Deletes *e unless it is 0 (one fatal line naming `context` if that fails)
// and sets it to 0.
void deleteEntity(dds_entity_t* e, const Names& names) noexcept;

// The runtime's own call (Connection.h): unnumbered, of an operation that no
// interface has; never queued for delivery.
constexpr uint32_t kWelcomeOp = 0xFFFFFFFFu;
bool isWelcome(const vantrel_wire_Call& c) noexcept;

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

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

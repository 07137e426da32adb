// Delivery (Delivery.h) and the process's exit.
#include "Delivery.h"

#include <cxxabi.h>
#include <pthread.h>

#include "Sender.h"
#include "quarnix/actors/internal/Actors.h"
#include "quarnix/actors/internal/Participant.h"

namespace vantrel {
namespace runtime {

namespace qi = quarnix::actors::internal;
using quarnix::actors::CallbackInfo;

namespace detail {
namespace {

// Process-wide state is allocated once and never freed, so that threads left
// running at process exit never touch a destroyed object.
std::atomic<bool> g_shuttingDown{false};

// Handler calls in progress on all delivery threads, so that the process
// exit can wait for them. A delivery thread counts itself in before it looks
// at g_shuttingDown, so beginShutdown() sees every call that may still start.
struct CallsInProgress {
    std::atomic<int> count{0};
    std::mutex mu;
    std::condition_variable idle;
};
CallsInProgress& callsInProgress() { return perProcess<CallsInProgress>(); }

// How long stop() waits at process exit for a delivery thread that is not
// inside a handler call to end.
constexpr auto kShutdownGrace = std::chrono::milliseconds(200);

// The endpoint whose delivery thread this is, if any.
thread_local Delivery* t_delivering = nullptr;

}  // namespace
}  // namespace detail

void beginShutdown(std::chrono::milliseconds grace) noexcept {
    detail::g_shuttingDown.store(true);
    // The finds of other processes lose this one's endpoints now, whatever
    // keeps the process from ending them (a daemon thread at interpreter
    // exit keeps every module global alive).
    quarnix::actors::detail::withdrawEveryActor();
    if (grace.count() <= 0) return;
    // A handler that calls this does not wait for its own call.
    const int own = detail::t_delivering ? 1 : 0;
    detail::CallsInProgress& c = detail::callsInProgress();
    std::unique_lock<std::mutex> lock(c.mu);
    c.idle.wait_for(lock, grace, [&] { return c.count.load() <= own; });
}

bool isShuttingDown() noexcept {
    return detail::g_shuttingDown.load();
}

namespace detail {

Delivery::Delivery(const Names& names, bool allTargets, std::unique_ptr<Dispatcher> dispatcher,
                   Receiver& receiver)
    : names_(names), allTargets_(allTargets), dispatcher_(std::move(dispatcher)), receiver_(receiver) {}

Delivery::~Delivery() {
    // Normally joined or detached by stop(), or this runs as the detached
    // thread's last act. Never terminate the process.
    if (thread_.joinable()) thread_.detach();
}

bool Delivery::onOwnThread() const noexcept {
    return t_delivering == this;
}

void Delivery::start(std::shared_ptr<const void> owner, const std::string& actorId) {
    actorId_ = actorId;
    thread_ = startThread(names_.context(), "its delivery thread", [this, owner = std::move(owner)] { loop(); });
}

void Delivery::abandon() noexcept {
    abandonThread(thread_);
}

void Delivery::stop(bool onOwnThread) noexcept {
    if (!thread_.joinable()) return;
    if (onOwnThread) {
        // Called from a handler: that call is the last; the thread ends when
        // it returns, keeping the endpoint alive until then.
        thread_.detach();
        return;
    }
    // Called from a handler of another endpoint: if this endpoint's handler
    // is in turn waiting in that endpoint's invalidate(), neither could
    // finish. Then leave this thread to end on its own after its last call.
    Delivery* caller = t_delivering;
    if (caller) {
        caller->joining_.store(this);
        if (joining_.load() == caller) {
            caller->joining_.store(nullptr);
            thread_.detach();
            return;
        }
    }
    struct ClearJoining {
        Delivery* d;
        ~ClearJoining() {
            if (d) d->joining_.store(nullptr);
        }
    } clear{caller};
    if (isShuttingDown()) {
        // A thread still inside a handler call once the exit has waited for
        // the calls in progress is blocked, possibly on an interpreter that
        // is going away: leave it behind. Otherwise it ends promptly.
        std::unique_lock<std::mutex> lock(doneMu_);
        if (!done_ &&
            (inCall_.load() || !doneCv_.wait_for(lock, kShutdownGrace, [this] { return done_; }))) {
            lock.unlock();
            thread_.detach();
            return;
        }
    }
    thread_.join();
}

// Counts a handler call in progress from before the shutdown check to its end.
struct Delivery::InCall {
    Delivery& d;
    explicit InCall(Delivery& delivery) : d(delivery) {
        callsInProgress().count.fetch_add(1);
        d.inCall_.store(true);
    }
    ~InCall() {
        d.inCall_.store(false);
        CallsInProgress& calls = callsInProgress();
        if (calls.count.fetch_sub(1) <= 2 && isShuttingDown()) {
            std::lock_guard<std::mutex> lock(calls.mu);
            calls.idle.notify_all();
        }
    }
};

void Delivery::loop() {
    pthread_setname_np(pthread_self(), "vantrel deliver");
    t_delivering = this;
    // Set on every way out, a forced unwind of the thread included.
    struct Done {
        Delivery& d;
        ~Done() {
            std::lock_guard<std::mutex> lock(d.doneMu_);
            d.done_ = true;
            d.doneCv_.notify_all();
        }
    } done{*this};
    // No binding state for a thread started once the process is exiting: it
    // makes no calls.
    const BindingHooks hooks = isShuttingDown() ? BindingHooks{} : binding();
    void* state = hooks.threadStart ? hooks.threadStart() : nullptr;
    deliverCalls(hooks, state);
    // Not reached by a forced unwind: the binding's state is then left alone.
    if (hooks.threadEnd) hooks.threadEnd(state);
}

void Delivery::deliverCalls(const BindingHooks& hooks, void* state) {
    try {
        TakeBuffers tb;
        HeldSends held;
        for (;;) {
            Incoming in;
            if (!receiver_.next(in, tb)) return;
            InCall counted{*this};
            if (isShuttingDown()) continue;
            // This call and those queued behind it, in one run; what they
            // sent goes out when it ends (the flusher sends it if the run
            // takes long).
            HeldSends::Scope run{held};
            if (hooks.runBegin) hooks.runBegin(state);
            if (!isShuttingDown()) deliver(in);
            tb.reuse(std::move(in.call));
            for (std::size_t k = 1; k < kRunCalls && !isShuttingDown(); ++k) {
                Incoming next;
                if (!receiver_.nextInRun(next)) break;
                deliver(next);
                tb.reuse(std::move(next.call));
            }
            if (hooks.runEnd) hooks.runEnd(state);
            held.flush();
            receiver_.publishTaken();
        }
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        logLine(Line::Stopped, names_.context() + ": delivery stopped: " + e.what());
    }
}

// A call of `in`'s writer dropped: `text` (made only if it is logged), or
// counted.
template <class Text>
void Delivery::dropped(const Incoming& in, Text text) {
    uint64_t more = 0;
    if (in.writer->dropLine(more)) {
        logLine(Line::CallDropped, text());
    } else if (more > 0) {
        logLine(Line::CallDropped, names_.context() + ": dropped " + std::to_string(more) + " more calls from actor '" +
                                       cstr(in.call->senderActorId) + "' (unknown operations, malformed, or naming another service)");
    }
}

void Delivery::deliver(const Incoming& in) {
    const vantrel_wire_Call& c = *in.call;
    const char* sender = cstr(c.senderActorId);
    if (!names_.allNames && names_.serviceName != cstr(c.serviceName)) {
        dropped(in, [&] {
            return names_.context() + ": dropped a call from actor '" + sender + "' naming service '" +
                   cstr(c.serviceName) + "'";
        });
        return;
    }
    // A call addressed to another endpoint of the same name: not ours.
    if (!allTargets_ && c.targetActorId && c.targetActorId[0] && actorId_ != c.targetActorId) return;
    const char* opName = dispatcher_->operationName(c.operation);
    if (!opName) {
        dropped(in, [&] {
            return names_.context() + ": dropped a call of unknown operation " + std::to_string(c.operation) +
                   " from actor '" + sender + "'";
        });
        return;
    }
    // Its writer's number goes up only for a call that is handed on.
    if (in.writer->isRepeat(c.senderSeq)) return;
    try {
        // Filled anew for each call; its strings keep their storage.
        CallbackInfo& info = callInfo_;
        info.serviceName = cstr(c.serviceName);
        info.sendingActor = sender;
        info.operationName = opName;
        info.isFromClient = info.isToService = names_.side == Side::Service;
        info.isFromService = info.isToClient = names_.side == Side::Client;
        info.clientName = cstr(c.senderClientName);
        info.timestampInMsSinceEpoch = qi::msSinceEpoch(in.sourceTimestamp);
        qi::CallbackScope scope(&info);
        dispatcher_->dispatch(c.operation, c.payload._buffer, c.payload._length);
    } catch (const MalformedCall& e) {
        dropped(in, [&] {
            return names_.context() + ": dropped a malformed " + opName + " from actor '" + sender + "': " + e.what();
        });
        return;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        logHandlerFailure(names_.context(), opName, e.what());
    } catch (...) {
        logHandlerFailure(names_.context(), opName, nullptr);
    }
    in.writer->handedOn(c.senderSeq);
}

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

#pragma once
// The contract between the endpoint runtime and a language binding (the
// Python module): the only places where the runtime calls into the binding,
// and the binding's one call into the runtime at exit.
//
// The binding installs its hooks once, at load, before any endpoint exists
// (installBinding); every hook may be left empty. The runtime calls them:
//   - on each delivery thread: threadStart first, threadEnd last;
//   - around each run of handler calls on a delivery thread: runBegin,
//     runEnd (a run is the call taken off the queue and those already queued
//     behind it, a bounded number);
//   - for each handler call, inside a run: callHandler, which alone decides
//     whether the handler is still there;
//   - for each send, on whatever thread sends: aroundSend, around the write,
//     which may wait for room in the receivers' readers.
// So a call from a peer enters the binding once per run and once per call.
// At exit the binding calls beginShutdown.
//
// The runtime knows nothing of what the hooks do. The Python binding's are
// in swig/frame/handlers.i: one thread state per delivery thread, the
// interpreter lock over each run, the test of a handler's Python object, the
// lock released while a send writes.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <type_traits>

namespace vantrel {

// The base of every interface (virtual, so that an interface with several
// bases has one). A handler held by std::shared_ptr, as every object the
// binding makes is, is watched through a weak reference: once it is
// destroyed no call reaches it. A handler made otherwise is not watched.
class HandlerLifetime : public std::enable_shared_from_this<HandlerLifetime> {
public:
    // The binding's mark: the binding's object that owned this handler let
    // it go. Set and read by the binding only.
    void markReleased() noexcept { released_.store(true); }
    bool isReleased() const noexcept { return released_.load(); }

protected:
    HandlerLifetime() noexcept = default;
    // A copy is another handler, with a lifetime of its own.
    HandlerLifetime(const HandlerLifetime&) noexcept : std::enable_shared_from_this<HandlerLifetime>() {}
    HandlerLifetime& operator=(const HandlerLifetime&) noexcept { return *this; }
    virtual ~HandlerLifetime() = default;

private:
    std::atomic<bool> released_{false};
};

// The text of the failure of a call into a handler that is gone.
constexpr const char* kHandlerGone = "the handler object is gone";

namespace runtime {

// What a hook runs: the call it wraps, with its context.
using Call = void (*)(void* context);

// A dispatcher's reference to its handler, made while the handler surely
// lives (with the dispatcher).
class HandlerRef {
public:
    explicit HandlerRef(HandlerLifetime& handler) noexcept
        : handler_(handler),
          weak_(handler.weak_from_this()),
          watched_(weak_.owner_before(std::weak_ptr<HandlerLifetime>()) ||
                   std::weak_ptr<HandlerLifetime>().owner_before(weak_)) {}

    // A share of the handler, for the length of one call (empty for a
    // handler that is not watched). Throws std::runtime_error(kHandlerGone)
    // once a watched handler is destroyed: only after this may object() be
    // touched.
    std::shared_ptr<HandlerLifetime> hold() const;
    HandlerLifetime& object() const noexcept { return handler_; }

    // One call of the handler, f(), handed to the binding (callHandler).
    template <class F>
    void call(F&& f) const;

private:
    HandlerLifetime& handler_;
    std::weak_ptr<HandlerLifetime> weak_;
    bool watched_;
};

struct BindingHooks {
    // First thing on every delivery thread started afterwards; what it
    // returns is the thread's state, given to the thread's other hooks.
    void* (*threadStart)() = nullptr;
    // Last thing on the thread, once no further call is made on it (not
    // after a forced unwind, nor on a thread started once the exit began).
    void (*threadEnd)(void* state) = nullptr;
    // Around a run of handler calls. Between runBegin and runEnd the thread
    // calls only the dispatcher and takes only the delivery queue's own
    // lock, which no thread holds while it waits for anything: a binding may
    // hold its interpreter lock over the whole run.
    void (*runBegin)(void* state) = nullptr;
    void (*runEnd)(void* state) = nullptr;
    // One handler call, made by the dispatcher inside a run once the
    // arguments are decoded: runs call(context) once if the handler is
    // still there (take handler.hold() first), and throws
    // std::runtime_error(kHandlerGone) otherwise. Lets the call's exceptions
    // through. Without it a call is made unless hold() throws.
    void (*callHandler)(const HandlerRef& handler, Call call, void* context) = nullptr;
    // Every send: runs write(context) once, the write of the call, which
    // may wait up to the send timeout for the receivers to take earlier
    // calls; lets its exceptions through. Without it the write runs as it
    // is.
    void (*aroundSend)(Call write, void* context) = nullptr;
};

// Installs the binding's hooks; once, before any endpoint exists (the
// delivery threads read the thread and run hooks when they start).
void installBinding(const BindingHooks& hooks) noexcept;

// Process exit: every endpoint of the process leaves the finds of every
// process (its announcement is withdrawn, though the endpoint lives on), and
// from this call on, delivery threads make no further calls into handlers. It then waits up to `grace` for the handler calls in
// progress on other threads to return (the caller must not hold a lock those
// calls need, such as the interpreter lock). Afterwards invalidate() and
// destruction do not wait for a thread that is still inside a handler call:
// it is left behind instead of joined. The binding calls it when the
// interpreter exits.
void beginShutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(0)) noexcept;
bool isShuttingDown() noexcept;

// What the binding knows of the failure of the handler call in progress on
// this thread (a Python handler's exception, "ValueError: bad value"), noted
// by callHandler before it lets the call's exception through: the log line of
// the failure gives it after the exception's own text.
void noteHandlerFailure(std::string text) noexcept;

// The handler call of a dispatcher, through the binding's callHandler.
void callHandler(const HandlerRef& handler, Call call, void* context);

template <class F>
void HandlerRef::call(F&& f) const {
    using Fn = std::remove_reference_t<F>;
    callHandler(*this, [](void* p) { (*static_cast<Fn*>(p))(); },
                const_cast<void*>(static_cast<const void*>(&f)));
}

}  // namespace runtime
}  // namespace vantrel

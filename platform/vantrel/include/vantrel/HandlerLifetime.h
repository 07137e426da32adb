#pragma once
// Lets an endpoint notice that its handler object is gone. Every interface
// class derives from it (virtually, so that an interface with several bases
// has one), so an interface object held by std::shared_ptr, as every object
// the binding makes is, can be watched through a weak reference; an object
// made otherwise is not watched.
//
// A binding whose handler objects belong to an interpreter (a Python object
// behind a handler bridge) also marks a handler released when that object
// lets it go, and installs a gate through which every call passes: the gate
// checks, under the interpreter's lock, that the object still lives and keeps
// it alive for the call. Without a gate a call runs directly.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace vantrel {

class HandlerLifetime : public std::enable_shared_from_this<HandlerLifetime> {
public:
    // The binding's object that owned this handler let it go: no further
    // call is made into it.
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

// One call into a handler, and the gate it passes through. A gate runs
// call(context) at most once, or throws; it lets the call's exceptions
// through.
using HandlerCall = void (*)(void* context);
using HandlerGate = void (*)(HandlerLifetime& handler, HandlerCall call, void* context);

// Installs the gate of every later call (nullptr: none). Set once, by the
// binding, before any endpoint exists.
void setHandlerGate(HandlerGate gate) noexcept;
// Runs call(context) through the gate; without one, directly unless the
// handler is released.
void callHandler(HandlerLifetime& handler, HandlerCall call, void* context);

// The text of the failure of a call into a handler that is gone.
constexpr const char* kHandlerGone = "the handler object is gone";

// Calls into one handler, each with a share of it for the length of the
// call; throws std::runtime_error once a watched handler object is gone.
class HandlerWatch {
public:
    explicit HandlerWatch(HandlerLifetime& handler) noexcept
        : handler_(handler),
          weak_(handler.weak_from_this()),
          watched_(weak_.owner_before(std::weak_ptr<HandlerLifetime>()) ||
                   std::weak_ptr<HandlerLifetime>().owner_before(weak_)) {}

    std::shared_ptr<HandlerLifetime> hold() const {
        std::shared_ptr<HandlerLifetime> keep = weak_.lock();
        if (!keep && watched_) throw std::runtime_error(kHandlerGone);
        return keep;
    }

    // Runs f(), the call of one operation of the handler.
    template <class F>
    void call(F&& f) const {
        const std::shared_ptr<HandlerLifetime> keep = hold();
        using Fn = std::remove_reference_t<F>;
        callHandler(handler_, [](void* p) { (*static_cast<Fn*>(p))(); },
                    const_cast<void*>(static_cast<const void*>(&f)));
    }

private:
    HandlerLifetime& handler_;
    std::weak_ptr<HandlerLifetime> weak_;
    bool watched_;
};

}  // namespace vantrel

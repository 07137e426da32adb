// The binding's hooks (vantrel/runtime/Binding.h) and the handler call.
#include "vantrel/runtime/Binding.h"

#include <atomic>
#include <stdexcept>

#include "Runtime.h"

namespace vantrel {
namespace runtime {

namespace detail {
namespace {

// Each installation is kept for good (a thread that read it may still use
// it); the binding installs once.
std::atomic<const BindingHooks*> g_binding{nullptr};

}  // namespace

const BindingHooks& binding() noexcept {
    static const BindingHooks none{};
    const BindingHooks* b = g_binding.load(std::memory_order_acquire);
    return b ? *b : none;
}

}  // namespace detail

void installBinding(const BindingHooks& hooks) noexcept {
    detail::g_binding.store(new BindingHooks(hooks), std::memory_order_release);
}

std::shared_ptr<HandlerLifetime> HandlerRef::hold() const {
    std::shared_ptr<HandlerLifetime> keep = weak_.lock();
    if (!keep && watched_) throw std::runtime_error(kHandlerGone);
    return keep;
}

void callHandler(const HandlerRef& handler, Call call, void* context) {
    noteHandlerFailure(std::string());
    if (auto hook = detail::binding().callHandler) {
        hook(handler, call, context);
        return;
    }
    const std::shared_ptr<HandlerLifetime> keep = handler.hold();
    call(context);
}

}  // namespace runtime
}  // namespace vantrel

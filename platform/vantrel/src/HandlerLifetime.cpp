#include "vantrel/HandlerLifetime.h"

namespace vantrel {

namespace {
std::atomic<HandlerGate> g_gate{nullptr};
}  // namespace

void setHandlerGate(HandlerGate gate) noexcept {
    g_gate.store(gate);
}

void callHandler(HandlerLifetime& handler, HandlerCall call, void* context) {
    if (HandlerGate gate = g_gate.load()) {
        gate(handler, call, context);
        return;
    }
    if (handler.isReleased()) throw std::runtime_error(kHandlerGone);
    call(context);
}

}  // namespace vantrel

// CallbackInfo::current(): per-thread state set by the delivery code through
// internal::CallbackScope around each handler invocation.
#include "quarnix/actors/CallbackInfo.h"

#include "quarnix/actors/internal/Actors.h"

namespace quarnix {
namespace actors {

namespace {
// A plain pointer: no thread_local object with a destructor, so nothing runs
// at thread exit and the value is constant-initialised on every thread.
thread_local const CallbackInfo* t_current = nullptr;
}  // namespace

CallbackInfo CallbackInfo::current() {
    if (t_current) return *t_current;
    return CallbackInfo{};  // value-initialised: empty strings, false, 0
}

namespace internal {

CallbackScope::CallbackScope(const CallbackInfo& info) : info_(info), previous_(t_current) {
    t_current = &info_;
}

CallbackScope::CallbackScope(const CallbackInfo* info) noexcept : previous_(t_current) { t_current = info; }

CallbackScope::~CallbackScope() { t_current = previous_; }

}  // namespace internal
}  // namespace actors
}  // namespace quarnix

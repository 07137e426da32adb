#pragma once
// What a binding runs on the endpoints' delivery threads: state of its own
// that lives as long as the thread (an interpreter's thread state), and a
// scope around each run of handler calls (the interpreter's lock, taken once
// for several calls in a row). The runtime knows nothing of what they do.
namespace vantrel {
namespace runtime {

struct DeliveryHooks {
    // First thing on every delivery thread started afterwards; what it
    // returns is given to the thread's other hooks.
    void* (*threadStart)() = nullptr;
    // Last thing on the thread, once no further call is made on it.
    void (*threadEnd)(void* state) = nullptr;
    // Around a run of handler calls made one after another from the
    // delivery queue (those already queued, a bounded number). Between
    // runBegin and runEnd the thread calls only the dispatcher and takes only
    // the queue's own lock, which no thread holds while it waits for anything.
    void (*runBegin)(void* state) = nullptr;
    void (*runEnd)(void* state) = nullptr;
};

// Installs the hooks of the delivery threads started from now on; set once,
// by the binding, before any endpoint exists.
void setDeliveryHooks(const DeliveryHooks& hooks) noexcept;

}  // namespace runtime
}  // namespace vantrel

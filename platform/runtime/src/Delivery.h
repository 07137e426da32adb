#pragma once
// Delivery: the delivery thread of a receiving endpoint. It takes the calls
// off the Receiver's queue and hands them to the dispatcher in runs (the
// call taken and those already queued behind it, at most kRunCalls), between
// the binding's runBegin and runEnd hooks, with CallbackInfo describing each
// call and no runtime lock held. Sends of the run's handlers leave their
// samples in their writers until the run ends (HeldSends). At process exit
// (beginShutdown) it makes no further calls, and the handler calls in
// progress on all delivery threads are counted so that the exit can wait
// for them.
//
// Locks: doneMu_ and the process's calls-in-progress lock, neither
// nesting; within a run only the Receiver's qMu_. Called by its own thread,
// by Core (start, stop) and by beginShutdown (any thread).
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Receiver.h"
#include "Runtime.h"
#include "quarnix/actors/CallbackInfo.h"
#include "vantrel/runtime/Binding.h"
#include "vantrel/runtime/Dispatcher.h"

namespace vantrel {
namespace runtime {
namespace detail {

class Delivery {
public:
    // A monitor (`allTargets`) delivers the calls meant for any endpoint.
    Delivery(const Names& names, bool allTargets, std::unique_ptr<Dispatcher> dispatcher, Receiver& receiver);
    ~Delivery();

    bool hasDispatcher() const noexcept { return dispatcher_ != nullptr; }
    // Starts the thread, which keeps `owner` alive, for the calls meant for
    // `actorId` or for all.
    void start(std::shared_ptr<const void> owner, const std::string& actorId);
    // Once the Receiver is stopped: joins the thread, or leaves it to end on
    // its own when it cannot be waited for (`onOwnThread`: called from one
    // of its handlers; a handler of another endpoint that this thread waits
    // for in turn; a call still in progress at process exit).
    void stop(bool onOwnThread) noexcept;
    // In a forked child: forgets the parent's thread (not joined, not detached).
    void abandon() noexcept;
    // This is the delivery thread of this endpoint.
    bool onOwnThread() const noexcept;

private:
    struct InCall;
    void loop();
    void deliverCalls(const BindingHooks& hooks, void* state);
    void deliver(const Incoming& in);
    template <class Text>
    void dropped(const Incoming& in, Text text);

    const Names& names_;
    const bool allTargets_;
    const std::unique_ptr<Dispatcher> dispatcher_;
    Receiver& receiver_;
    std::string actorId_;  // fixed before the thread starts
    // The delivery thread is inside a handler call.
    std::atomic<bool> inCall_{false};
    // Set by this endpoint's delivery thread while it waits for another
    // endpoint's delivery thread to end (in that one's stop()).
    std::atomic<const Delivery*> joining_{nullptr};
    // The thread's description of the call it delivers.
    quarnix::actors::CallbackInfo callInfo_{};
    std::mutex doneMu_;
    std::condition_variable doneCv_;
    bool done_ = false;  // under doneMu_: the thread has left its loop
    std::thread thread_;
};

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

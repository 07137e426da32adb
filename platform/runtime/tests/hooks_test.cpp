// The binding's hooks: per-thread state on the delivery threads from the
// thread's start to its end, every handler call through the binding inside a
// run, every send through the binding.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "quarnix/actors/SessionFactory.h"
#include "test_support.h"
#include "vantrel/runtime/Binding.h"

using namespace rt_test;
using vantrel::runtime::BindingHooks;

namespace {

struct ThreadRecord {
    std::thread::id thread = std::this_thread::get_id();
    int runs = 0;
    bool inRun = false;
    bool ended = false;
    int faults = 0;  // a hook or a call where it does not belong
};

// The binding's handler calls and sends, on any thread.
std::atomic<int> g_handlerCalls{0}, g_handlerCallsOutsideRuns{0}, g_sends{0};

// A handler as the generated dispatchers hold one: calls go through the
// binding.
struct Handler : vantrel::HandlerLifetime {};

class HandlerDispatcher : public TestDispatcher {
public:
    HandlerDispatcher(Recorder& r, Handler& h) : TestDispatcher(r), ref_(h) {}
    void dispatch(uint32_t op, const uint8_t* data, std::size_t size) override {
        ref_.call([&] { TestDispatcher::dispatch(op, data, size); });
    }

private:
    vantrel::runtime::HandlerRef ref_;
};

std::mutex g_mu;
std::vector<std::unique_ptr<ThreadRecord>> g_threads;
thread_local ThreadRecord* t_record = nullptr;

ThreadRecord& own(void* state) {
    auto* r = static_cast<ThreadRecord*>(state);
    if (r != t_record || r->thread != std::this_thread::get_id()) ++r->faults;
    return *r;
}

BindingHooks recordingHooks() {
    BindingHooks h;
    h.threadStart = []() -> void* {
        std::lock_guard<std::mutex> lock(g_mu);
        g_threads.push_back(std::make_unique<ThreadRecord>());
        return t_record = g_threads.back().get();
    };
    h.threadEnd = [](void* s) {
        std::lock_guard<std::mutex> lock(g_mu);
        ThreadRecord& r = own(s);
        if (r.inRun || r.ended) ++r.faults;
        r.ended = true;
    };
    h.runBegin = [](void* s) {
        std::lock_guard<std::mutex> lock(g_mu);
        ThreadRecord& r = own(s);
        if (r.inRun) ++r.faults;
        r.inRun = true;
        ++r.runs;
    };
    h.runEnd = [](void* s) {
        std::lock_guard<std::mutex> lock(g_mu);
        ThreadRecord& r = own(s);
        if (!r.inRun) ++r.faults;
        r.inRun = false;
    };
    h.callHandler = [](const vantrel::runtime::HandlerRef& handler, vantrel::runtime::Call call, void* context) {
        ++g_handlerCalls;
        if (!t_record || !t_record->inRun) ++g_handlerCallsOutsideRuns;
        const auto keep = handler.hold();
        call(context);
    };
    h.aroundSend = [](vantrel::runtime::Call write, void* context) {
        ++g_sends;
        write(context);
    };
    return h;
}

}  // namespace

TEST(BindingHooks, EachDeliveryThreadHasItsStateAndMakesItsCallsInRunsThroughTheBinding) {
    vantrel::runtime::installBinding(recordingHooks());
    const int n = 500;
    int callsOutsideRuns = 0;
    {
        auto session = quarnix::actors::SessionFactory::instance().getSession(testDomain());
        const std::string name = uniqueName("hooks");
        Recorder atService, atClient;
        // The first call holds delivery up, so the others queue behind it.
        atService.onCall = [&](const Received& r) {
            std::lock_guard<std::mutex> lock(g_mu);
            if (!t_record || !t_record->inRun) ++callsOutsideRuns;
            if (r.payload == "0") std::this_thread::sleep_for(100ms);
        };
        Handler handler;
        Endpoint svc = Endpoint::create(session, kModule, name, Side::Service,
                                        std::make_unique<HandlerDispatcher>(atService, handler));
        Endpoint cli = Endpoint::create(session, kModule, name, Side::Client, dispatcherFor(atClient));
        ASSERT_TRUE(cli.waitUntilConnected(10s));
        for (int i = 0; i < n; ++i) sendText(cli, kOpOne, std::to_string(i));
        ASSERT_TRUE(atService.waitCount(n));
        auto got = atService.payloads();
        for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], std::to_string(i));
    }
    vantrel::runtime::installBinding(BindingHooks{});
    EXPECT_EQ(g_handlerCalls.load(), n);
    EXPECT_EQ(g_handlerCallsOutsideRuns.load(), 0);
    EXPECT_EQ(g_sends.load(), n);

    std::lock_guard<std::mutex> lock(g_mu);
    EXPECT_EQ(callsOutsideRuns, 0);
    ASSERT_EQ(g_threads.size(), 2u);  // the service's and the client's delivery threads
    int serviceRuns = 0;
    for (const auto& r : g_threads) {
        EXPECT_EQ(r->faults, 0);
        EXPECT_TRUE(r->ended);
        EXPECT_FALSE(r->inRun);
        serviceRuns = std::max(serviceRuns, r->runs);
    }
    // Calls that were queued together were made in one run.
    EXPECT_GE(serviceRuns, 2);
    EXPECT_LT(serviceRuns, n / 4);
}

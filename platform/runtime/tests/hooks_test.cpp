// The binding's hooks on the delivery threads: per-thread state from the
// thread's start to its end, and every call inside a run.
#include <gtest/gtest.h>

#include <thread>

#include "quarnix/actors/SessionFactory.h"
#include "test_support.h"
#include "vantrel/runtime/DeliveryHooks.h"

using namespace rt_test;
using vantrel::runtime::DeliveryHooks;

namespace {

struct ThreadRecord {
    std::thread::id thread = std::this_thread::get_id();
    int runs = 0;
    bool inRun = false;
    bool ended = false;
    int faults = 0;  // a hook or a call where it does not belong
};

std::mutex g_mu;
std::vector<std::unique_ptr<ThreadRecord>> g_threads;
thread_local ThreadRecord* t_record = nullptr;

ThreadRecord& own(void* state) {
    auto* r = static_cast<ThreadRecord*>(state);
    if (r != t_record || r->thread != std::this_thread::get_id()) ++r->faults;
    return *r;
}

DeliveryHooks recordingHooks() {
    DeliveryHooks h;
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
    return h;
}

}  // namespace

TEST(DeliveryHooks, EachDeliveryThreadHasItsStateAndMakesItsCallsInRuns) {
    vantrel::runtime::setDeliveryHooks(recordingHooks());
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
        Endpoint svc = Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(atService));
        Endpoint cli = Endpoint::create(session, kModule, name, Side::Client, dispatcherFor(atClient));
        ASSERT_TRUE(cli.waitUntilConnected(10s));
        for (int i = 0; i < n; ++i) sendText(cli, kOpOne, std::to_string(i));
        ASSERT_TRUE(atService.waitCount(n));
        auto got = atService.payloads();
        for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], std::to_string(i));
    }
    vantrel::runtime::setDeliveryHooks(DeliveryHooks{});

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

// The interpreter-lock rule and concurrent use: senders that hold a lock the
// handlers also need never deadlock, and sends racing with teardown fail
// cleanly.
#include <gtest/gtest.h>

#include <atomic>

#include "quarnix/actors/SessionFactory.h"
#include "test_support.h"

using namespace rt_test;
using quarnix::actors::SessionFactory;
using vantrel::runtime::Link;
using vantrel::runtime::TransportSettings;

TEST(Concurrency, SendersHoldingTheHandlersLockNeverDeadlock) {
    // `gil` stands for the interpreter lock: every handler takes it, and
    // every send is made holding it, from the main thread and from handlers.
    vantrel::runtime::setTransportSettings(TransportSettings{});
    auto session = SessionFactory::instance().getSession(testDomain());
    const std::string name = uniqueName("gil");
    std::recursive_mutex gil;
    Link toClient;
    std::atomic<int> failures{0};
    Recorder atSvc, atCli;
    atSvc.onCall = [&](const Received& c) {
        std::lock_guard<std::recursive_mutex> lock(gil);
        try {
            toClient.send(kOpTwo, reinterpret_cast<const uint8_t*>(c.payload.data()), c.payload.size());
        } catch (const std::exception&) {
            ++failures;
        }
    };
    atCli.onCall = [&](const Received&) { std::lock_guard<std::recursive_mutex> lock(gil); };
    Endpoint svc = Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(atSvc));
    toClient = svc.link();
    Endpoint cli = Endpoint::create(session, kModule, name, Side::Client, dispatcherFor(atCli));
    ASSERT_TRUE(cli.waitUntilConnected(10s));

    const int n = 5000;
    {
        // The whole burst is sent without letting go of the lock once.
        std::lock_guard<std::recursive_mutex> lock(gil);
        for (int i = 0; i < n; ++i) sendText(cli, kOpOne, std::to_string(i));
    }
    ASSERT_TRUE(atSvc.waitCount(n, 30s));
    ASSERT_TRUE(atCli.waitCount(n, 30s));
    EXPECT_EQ(failures.load(), 0);
    const auto replies = atCli.payloads();
    for (int i = 0; i < n; ++i) ASSERT_EQ(replies[i], std::to_string(i));
}

TEST(Concurrency, SendsRacingWithTeardownFailCleanly) {
    vantrel::runtime::setTransportSettings(TransportSettings{});
    auto session = SessionFactory::instance().getSession(testDomain());
    for (int round = 0; round < 20; ++round) {
        const std::string name = uniqueName("race");
        Recorder atSvc, atCli;
        Endpoint svc = Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(atSvc));
        auto cli = std::make_unique<Endpoint>(
            Endpoint::create(session, kModule, name, Side::Client, dispatcherFor(atCli)));
        ASSERT_TRUE(cli->waitUntilConnected(10s));
        const Link link = cli->link();
        std::atomic<bool> failed{false};
        std::vector<std::thread> senders;
        for (int t = 0; t < 3; ++t)
            senders.emplace_back([&] {
                const std::string p = "x";
                for (int i = 0; i < 100000 && !failed; ++i) {
                    try {
                        link.send(kOpOne, reinterpret_cast<const uint8_t*>(p.data()), p.size());
                    } catch (const std::runtime_error&) {
                        failed = true;
                    }
                }
            });
        // Reports flowing towards the client while it goes away.
        std::thread reporter([&] {
            for (int i = 0; i < 2000; ++i) sendText(svc, kOpOne, "r");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        cli.reset();
        for (auto& t : senders) t.join();
        reporter.join();
        EXPECT_TRUE(failed.load());
        EXPECT_FALSE(link.isValid());
    }
}

// Endpoint lifecycle and failure handling: factory checks, invalidation and
// destruction (also from inside a handler), bad samples, failing handlers,
// process shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include <pthread.h>

#include <dds/dds.h>

#include "quarnix/actors/SessionFactory.h"
#include "quarnix/actors/internal/Actors.h"
#include "test_support.h"
#include "vantrel_call.h"

using namespace rt_test;
using quarnix::actors::ActorInfo;
using quarnix::actors::Session;
using quarnix::actors::SessionFactory;
using vantrel::runtime::Link;
using vantrel::runtime::TransportSettings;

namespace {

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        vantrel::runtime::setTransportSettings(TransportSettings{});
        session = SessionFactory::instance().getSession(testDomain());
        name = uniqueName("life");
    }
    Endpoint service(Recorder& r) {
        return Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(r));
    }
    Endpoint client(Recorder& r) {
        return Endpoint::create(session, kModule, name, Side::Client, dispatcherFor(r));
    }
    bool listed(const std::string& actorId) {
        for (const auto& a : session->findServices(kModule))
            if (a.actorId == actorId) return true;
        return false;
    }

    std::shared_ptr<Session> session;
    std::string name;
};

}  // namespace

TEST_F(Lifecycle, FactoriesRefuseBadArguments) {
    Recorder r;
    auto monitor = SessionFactory::instance().getMonitorSession(testDomain());
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"no session", [&] { Endpoint::create(nullptr, kModule, name, Side::Service, dispatcherFor(r)); }},
        {"no monitor session",
         [&] { Endpoint::createMonitor(nullptr, kModule, name, Side::Service, dispatcherFor(r)); }},
        {"empty service name",
         [&] { Endpoint::create(session, kModule, "", Side::Client, dispatcherFor(r)); }},
        {"service name with a blank",
         [&] { Endpoint::createWriteOnly(session, kModule, "a b", Side::Client); }},
        {"service name with a NUL",
         [&] { Endpoint::create(session, kModule, std::string("a\0b", 3), Side::Client, dispatcherFor(r)); }},
        {"monitor of a bad name",
         [&] {
             Endpoint::createMonitor(monitor, kModule, std::string("*"), Side::Client, dispatcherFor(r));
         }},
        {"bad module name", [&] { Endpoint::create(session, "1x", name, Side::Client, dispatcherFor(r)); }},
        {"no dispatcher", [&] { Endpoint::create(session, kModule, name, Side::Service, nullptr); }},
        {"bad domain", [&] { Endpoint::createWriteOnly(-1, kModule, name, Side::Service); }},
    };
    for (auto& c : cases) EXPECT_THROW(c.make(), std::invalid_argument) << c.what;
}

TEST_F(Lifecycle, AnEndpointThatHoldsNothing) {
    Endpoint e;
    EXPECT_FALSE(e.isValid());
    EXPECT_THROW(sendText(e, kOpOne, "x"), std::runtime_error);
    EXPECT_THROW(e.setName("n"), std::runtime_error);
    EXPECT_THROW(e.waitUntilConnected(10ms), std::runtime_error);
    EXPECT_EQ(e.actorInfo().actorId, "");
    EXPECT_EQ(e.getSession(), nullptr);
    EXPECT_EQ(e.getMonitorSession(), nullptr);
    EXPECT_FALSE(e.link().isValid());
    e.invalidate();

    // Moving leaves the source holding nothing and the target working.
    Recorder r;
    Endpoint a = service(r);
    const std::string id = a.actorInfo().actorId;
    Endpoint b(std::move(a));
    EXPECT_FALSE(a.isValid());
    EXPECT_TRUE(b.isValid());
    EXPECT_EQ(b.actorInfo().actorId, id);
    EXPECT_TRUE(listed(id));
}

TEST_F(Lifecycle, InvalidateAndDestructionWithdrawEverything) {
    Recorder atSvc, atCli;
    std::string id;
    Link link;
    {
        Endpoint svc = service(atSvc);
        id = svc.actorInfo().actorId;
        EXPECT_TRUE(listed(id));
        link = svc.link();
        EXPECT_TRUE(link.isValid());
        EXPECT_EQ(svc.getSession(), session);
    }
    EXPECT_FALSE(listed(id));
    EXPECT_FALSE(link.isValid());
    EXPECT_THROW(link.send(kOpOne, nullptr, 0), std::runtime_error);

    Endpoint cli = client(atCli);
    cli.setName("before");
    cli.invalidate();
    cli.invalidate();
    EXPECT_FALSE(cli.isValid());
    EXPECT_THROW(sendText(cli, kOpOne, "x"), std::runtime_error);
    EXPECT_THROW(cli.setName("after"), std::runtime_error);
    const ActorInfo info = cli.actorInfo();
    EXPECT_EQ(info.clientName, "before");
    EXPECT_FALSE(info.isReading || info.isWriting);
    for (const auto& a : session->findClients(kModule)) EXPECT_NE(a.actorId, info.actorId);
}

TEST_F(Lifecycle, SetNameIsAnnounced) {
    Recorder r;
    Endpoint cli = client(r);
    cli.setName("renamed");
    EXPECT_EQ(cli.actorInfo().clientName, "renamed");
    EXPECT_TRUE(eventually([&] {
        for (const auto& a : session->findClients(name, kModule))
            if (a.actorId == cli.actorInfo().actorId) return a.clientName == "renamed";
        return false;
    }));
    EXPECT_THROW(cli.setName(std::string("a\0b", 3)), std::invalid_argument);
}

TEST_F(Lifecycle, InvalidateWaitsForTheCallInProgressAndStopsDelivery) {
    Recorder atSvc;
    Gate release;
    std::atomic<bool> inHandler{false}, handlerDone{false};
    atSvc.onCall = [&](const Received& c) {
        if (c.payload != "0") return;
        inHandler = true;
        release.wait();
        std::this_thread::sleep_for(50ms);
        handlerDone = true;
    };
    Endpoint svc = service(atSvc);
    Recorder unused;
    Endpoint cli = client(unused);
    ASSERT_TRUE(cli.waitUntilConnected(10s));
    for (int i = 0; i < 20; ++i) sendText(cli, kOpOne, std::to_string(i));
    ASSERT_TRUE(eventually([&] { return inHandler.load(); }));

    std::atomic<bool> returned{false};
    std::thread t([&] {
        svc.invalidate();
        returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned.load());
    release.open();
    t.join();
    EXPECT_TRUE(handlerDone.load());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(atSvc.count(), 1u);  // the queued calls were not delivered
}

TEST_F(Lifecycle, AHandlerMayInvalidateOrDestroyItsOwnEndpoint) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "invalidate");
        Recorder atSvc;
        std::optional<Endpoint> svc;
        std::atomic<bool> back{false};
        atSvc.onCall = [&](const Received& c) {
            if (c.payload != "stop") return;
            if (destroy)
                svc.reset();
            else
                svc->invalidate();
            back = true;
        };
        svc.emplace(service(atSvc));
        const std::string id = svc->actorInfo().actorId;
        Recorder unused;
        Endpoint cli = client(unused);
        ASSERT_TRUE(cli.waitUntilConnected(10s));
        sendText(cli, kOpOne, "before");
        sendText(cli, kOpOne, "stop");
        for (int i = 0; i < 50; ++i) sendText(cli, kOpOne, "after");
        ASSERT_TRUE(eventually([&] { return back.load(); }));
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(atSvc.payloads(), (std::vector<std::string>{"before", "stop"}));
        EXPECT_FALSE(listed(id));
        if (!destroy) EXPECT_FALSE(svc->isValid());
    }
}

TEST_F(Lifecycle, TwoHandlersDestroyingEachOthersEndpointsDoNotDeadlock) {
    Recorder atA, atB;
    std::optional<Endpoint> a, b;
    std::mutex mu;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> returned{0};
    auto meetThenDestroy = [&](std::optional<Endpoint>& other) {
        {
            std::unique_lock<std::mutex> lock(mu);
            ++arrived;
            cv.notify_all();
            cv.wait(lock, [&] { return arrived == 2; });
        }
        other.reset();
        ++returned;
    };
    atA.onCall = [&](const Received&) { meetThenDestroy(b); };
    atB.onCall = [&](const Received&) { meetThenDestroy(a); };
    a.emplace(Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(atA)));
    b.emplace(Endpoint::create(session, kModule, name + "-b", Side::Service, dispatcherFor(atB)));
    Endpoint toA = Endpoint::createWriteOnly(session, kModule, name, Side::Client);
    Endpoint toB = Endpoint::createWriteOnly(session, kModule, name + "-b", Side::Client);
    ASSERT_TRUE(toA.waitUntilConnected(10s) && toB.waitUntilConnected(10s));
    for (int i = 0; i < 3; ++i) {
        sendText(toA, kOpOne, "stop");
        sendText(toB, kOpOne, "stop");
    }
    if (!eventually([&] { return returned.load() == 2; })) {
        ADD_FAILURE() << "the two handlers wait for each other";
        std::_Exit(1);  // the threads are stuck: nothing could clean up
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(atA.count(), 1u);
    EXPECT_EQ(atB.count(), 1u);
}

namespace {

// A raw writer on the service's partition of `name`, as a hostile peer would
// have, carrying `userData` (none if empty) as an endpoint's writer carries
// its actor id.
class RawWriter {
public:
    RawWriter(dds_entity_t pp, const std::string& name, const std::string& userData) {
        topic_ = dds_create_topic(pp, &vantrel_wire_Call_desc, "vantrel/M_RtTest/toService", nullptr, nullptr);
        dds_qos_t* q = dds_create_qos();
        const char* part[] = {name.c_str()};
        dds_qset_partition(q, 1, part);
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(2));
        dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
        if (!userData.empty()) dds_qset_userdata(q, userData.data(), userData.size());
        pub_ = dds_create_publisher(pp, q, nullptr);
        writer_ = dds_create_writer(pub_, topic_, q, nullptr);
        dds_delete_qos(q);
    }
    ~RawWriter() {
        dds_delete(pub_);
        dds_delete(topic_);
    }
    bool matched() const {
        return eventually([&] {
            dds_publication_matched_status_t st;
            return dds_get_publication_matched_status(writer_, &st) == DDS_RETCODE_OK && st.current_count > 0;
        });
    }
    void send(const char* serviceName, uint32_t op, const std::string& payload, const std::string& sender,
              uint64_t seq = 0, const char* target = "") const {
        vantrel_wire_Call c{};
        c.serviceName = const_cast<char*>(serviceName);
        c.senderActorId = const_cast<char*>(sender.c_str());
        c.senderSeq = seq;
        c.senderClientName = const_cast<char*>("");
        c.targetActorId = const_cast<char*>(target);
        c.operation = op;
        c.payload._length = c.payload._maximum = static_cast<uint32_t>(payload.size());
        c.payload._buffer = reinterpret_cast<uint8_t*>(const_cast<char*>(payload.data()));
        ASSERT_EQ(dds_write(writer_, &c), DDS_RETCODE_OK);
    }

private:
    dds_entity_t topic_ = 0, pub_ = 0, writer_ = 0;
};

}  // namespace

TEST_F(Lifecycle, BadCallsAreDroppedWithOneFatalLineAndRepeatsSilently) {
    Recorder atSvc;
    Endpoint svc = service(atSvc);
    Recorder unused;
    Endpoint cli = client(unused);
    ASSERT_TRUE(cli.waitUntilConnected(10s));
    const std::string cliId = cli.actorInfo().actorId;

    // Raw writers of this session's participant: two with actor ids of its
    // own, one with an id of another participant, one without an id.
    const dds_entity_t pp = quarnix::actors::internal::participantEntity(*session);
    const std::string idA = session->participant()->newActorId(), idB = session->participant()->newActorId();
    const std::string elsewhere = "0123456789abcdef0123456789abcdef-1";
    const RawWriter a(pp, name, idA), b(pp, name, idB), foreign(pp, name, elsewhere), bare(pp, name, "");
    for (const RawWriter* w : {&a, &b, &foreign, &bare}) ASSERT_TRUE(w->matched());
    const uint64_t kLast = UINT64_MAX;

    struct Case {
        const char* what;
        std::function<void()> send;
        std::string logged;
    } cases[] = {
        {"unknown operation", [&] { sendText(cli, 99, "x"); }, "unknown operation 99"},
        {"undecodable payload", [&] { sendText(cli, kOpOne, kMalformed); },
         "trailing bytes after the arguments"},
        // Numbered far ahead: dropped calls raise no number (a's calls below).
        {"raw unknown operation", [&] { a.send(name.c_str(), 0, "", idA, 1000); },
         "unknown operation 0 from actor '" + idA + "'"},
        {"raw undecodable payload", [&] { a.send(name.c_str(), kOpTwo, kMalformed, idA, 1001); },
         "malformed OpTwo"},
        {"service name not the partition's", [&] { a.send("someone-else", kOpOne, "x", idA, 1002); },
         "naming service 'someone-else'"},
        // Another sender claimed: the real one's calls go on arriving.
        {"the client's id on another writer", [&] { a.send(name.c_str(), kOpOne, "forged", cliId, kLast); },
         "dropped a call from actor '" + cliId + "' written by actor '" + idA + "'"},
        {"the same, to another endpoint",
         [&] { b.send(name.c_str(), kOpOne, "forged", cliId, kLast, "nobody"); },
         "dropped a call from actor '" + cliId + "' written by actor '" + idB + "'"},
        // A writer's later forgeries are counted, not logged one by one.
        {"the first writer again, then a good call", [&] { a.send(name.c_str(), kOpOne, "forged", cliId, kLast); },
         ""},
        {"a writer carrying another participant's id",
         [&] { foreign.send(name.c_str(), kOpOne, "forged", elsewhere); },
         "carrying actor id '" + elsewhere + "', not one of its own"},
        {"a writer carrying no id", [&] { bare.send(name.c_str(), kOpOne, "forged", "hostile"); },
         "dropped a call from actor 'hostile' written by a writer of participant " + session->sessionId() +
             " carrying no actor id"},
    };
    std::size_t good = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        StderrCapture err;
        c.send();
        sendText(cli, kOpOne, "good");
        ASSERT_TRUE(atSvc.waitCount(++good));
        const auto lines = err.logLines();
        if (c.logged.empty()) {
            EXPECT_EQ(lines.size(), 0u) << lines[0];
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("WARNING quarnix: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("M_RtTest::IService"), std::string::npos) << lines[0];
    }
    EXPECT_EQ(atSvc.payloads(), std::vector<std::string>(good, "good"));
    for (const auto& c : atSvc.calls()) EXPECT_EQ(c.info.sendingActor, cliId);

    // A call numbered no higher than the last one handed on from its writer
    // is a repeat; calls without a number always arrive; a call meant for
    // another endpoint raises no number.
    StderrCapture err;
    const struct {
        const RawWriter& w;
        const std::string& id;
        uint64_t seq;
        const char* payload;
        const char* target;
    } numbered[] = {{a, idA, 1, "a1", ""},       {a, idA, 1, "a1 again", ""}, {b, idB, 1, "b1", ""},
                    {a, idA, 3, "a3", ""},       {a, idA, 2, "a2 late", ""},  {a, idA, 0, "a-", ""},
                    {a, idA, 0, "a-", ""},       {b, idB, 2, "b2", ""},       {a, idA, 9, "a9", "nobody"},
                    {a, idA, 4, "a4", ""},       {b, idB, 2, "b2 again", ""}};
    for (const auto& n : numbered) n.w.send(name.c_str(), kOpOne, n.payload, n.id, n.seq, n.target);
    sendText(cli, kOpOne, "good");
    ASSERT_TRUE(atSvc.waitCount(good + 8));
    const std::vector<std::string> all = atSvc.payloads();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(good), all.end()),
              (std::vector<std::string>{"a1", "b1", "a3", "a-", "a-", "b2", "a4", "good"}));
    EXPECT_TRUE(err.logLines().empty());
}

TEST_F(Lifecycle, AFailingHandlerIsLoggedOnceAndDeliveryGoesOn) {
    Recorder atSvc;
    atSvc.onCall = [](const Received& c) {
        if (c.payload == "std") throw std::runtime_error("handler said no");
        if (c.payload == "other") throw 42;
    };
    Endpoint svc = service(atSvc);
    Recorder unused;
    Endpoint cli = client(unused);
    ASSERT_TRUE(cli.waitUntilConnected(10s));
    StderrCapture err;
    for (const char* p : {"std", "ok", "other", "ok"}) sendText(cli, kOpTwo, p);
    ASSERT_TRUE(atSvc.waitCount(4));
    std::this_thread::sleep_for(50ms);
    const auto lines = err.logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("ERROR quarnix: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("handler of OpTwo failed: handler said no"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("ERROR quarnix: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("handler of OpTwo failed with an unknown exception"), std::string::npos) << lines[1];
    EXPECT_TRUE(svc.isValid());
}

TEST_F(Lifecycle, AHandlerThreadEndedByForcedUnwindDoesNotHangTeardown) {
    // What a thread blocked on a finalised interpreter may suffer: the
    // thread is ended under the handler's feet.
    Recorder atSvc;
    atSvc.onCall = [](const Received&) { pthread_exit(nullptr); };
    Endpoint svc = service(atSvc);
    Recorder unused;
    Endpoint cli = client(unused);
    ASSERT_TRUE(cli.waitUntilConnected(10s));
    sendText(cli, kOpOne, "x");
    sendText(cli, kOpOne, "y");
    ASSERT_TRUE(atSvc.waitCount(1));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(atSvc.count(), 1u);
    svc.invalidate();
    EXPECT_FALSE(svc.isValid());
}

TEST(LifecycleDeathTest, ShutdownLeavesABlockedHandlerBehindAndDeliversNoMore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto session = SessionFactory::instance().getSession(testDomain());
            const std::string name = uniqueName("shutdown");
            Recorder atSvc;
            Gate never;
            atSvc.onCall = [&](const Received& c) {
                if (c.payload == "block") never.wait();
            };
            Recorder atSvc2;
            auto svc = std::make_unique<Endpoint>(
                Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(atSvc)));
            Endpoint svc2 = Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(atSvc2));
            Endpoint cli = Endpoint::createWriteOnly(session, kModule, name, Side::Client);
            if (!cli.waitUntilConnected(10s)) std::_Exit(2);
            sendText(cli, kOpOne, "block");
            if (!atSvc.waitCount(1) || !atSvc2.waitCount(1)) std::_Exit(3);
            vantrel::runtime::beginShutdown();
            sendText(cli, kOpOne, "late");
            std::this_thread::sleep_for(200ms);
            if (atSvc2.count() != 1) std::_Exit(4);
            const auto t0 = std::chrono::steady_clock::now();
            svc.reset();  // its handler never returns
            if (std::chrono::steady_clock::now() - t0 > 2s) std::_Exit(5);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LifecycleDeathTest, SettingsComeFromTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("VANTREL_SEND_TIMEOUT_MS", "123", 1);
    setenv("VANTREL_READER_DEPTH", "many", 1);
    setenv("VANTREL_QUEUE_CALLS", "77", 1);
    EXPECT_EXIT(
        {
            const TransportSettings s = vantrel::runtime::transportSettings();
            const bool ok = s.sendTimeout == 123ms && s.readerDepth == TransportSettings{}.readerDepth &&
                            s.queueCalls == 77;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "VANTREL_READER_DEPTH=many ignored");
    unsetenv("VANTREL_SEND_TIMEOUT_MS");
    unsetenv("VANTREL_READER_DEPTH");
    unsetenv("VANTREL_QUEUE_CALLS");
    EXPECT_THROW(vantrel::runtime::setTransportSettings(TransportSettings{0ms}), std::invalid_argument);
}

// Endpoints that are never destroyed, with calls flowing both ways, when
// the process exits (as with objects an interpreter never frees).
[[noreturn]] void exitWithLiveEndpoints() {
    auto session = SessionFactory::instance().getSession(testDomain());
    const std::string name = uniqueName("exit");
    auto* atSvc = new Recorder;
    auto* atCli = new Recorder;
    auto* svc = new Endpoint(Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(*atSvc)));
    auto* cli = new Endpoint(Endpoint::create(session, kModule, name, Side::Client, dispatcherFor(*atCli)));
    if (!cli->waitUntilConnected(10s)) std::_Exit(2);
    for (Endpoint* e : {svc, cli})
        std::thread([e] {
            for (;;) sendText(*e, kOpOne, "x");
        }).detach();
    if (!atSvc->waitCount(100) || !atCli->waitCount(100)) std::_Exit(3);
    std::exit(0);
}

TEST(LifecycleDeathTest, ExitWithLiveEndpointsAndTrafficIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithLiveEndpoints(), ::testing::ExitedWithCode(0), "");
}

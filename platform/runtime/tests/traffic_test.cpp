// Calls crossing between endpoints: order, call information, scoping by
// service name and target, monitors, write-only endpoints, connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "quarnix/actors/SessionFactory.h"
#include "test_support.h"

using namespace rt_test;
using quarnix::actors::ActorInfo;
using quarnix::actors::MonitorSession;
using quarnix::actors::Session;
using quarnix::actors::SessionFactory;
using vantrel::runtime::TransportSettings;

namespace {

class Traffic : public ::testing::Test {
protected:
    void SetUp() override {
        vantrel::runtime::setTransportSettings(TransportSettings{});
        session = SessionFactory::instance().getSession(testDomain());
        monitorSession = SessionFactory::instance().getMonitorSession(testDomain());
        name = uniqueName("svc");
    }
    Endpoint service(Recorder& r, const std::string& n = "") {
        return Endpoint::create(session, kModule, n.empty() ? name : n, Side::Service, dispatcherFor(r));
    }
    Endpoint client(Recorder& r, const std::string& n = "") {
        return Endpoint::create(session, kModule, n.empty() ? name : n, Side::Client, dispatcherFor(r));
    }
    static void connect(Endpoint& c) { ASSERT_TRUE(c.waitUntilConnected(10s)); }

    std::shared_ptr<Session> session;
    std::shared_ptr<MonitorSession> monitorSession;
    std::string name;
};

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TEST_F(Traffic, CallsArriveInSendOrderWithTheirCallInformation) {
    Recorder atService, atClient;
    Endpoint svc = service(atService);
    Endpoint cli = client(atClient);
    cli.setName("the-client");
    connect(cli);

    const int n = 2000;
    const int64_t before = nowMs();
    for (int i = 0; i < n; ++i) sendText(cli, i % 2 ? kOpTwo : kOpOne, std::to_string(i));
    ASSERT_TRUE(atService.waitCount(n));
    auto calls = atService.calls();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(calls[i].payload, std::to_string(i));
        ASSERT_EQ(calls[i].op, i % 2 ? kOpTwo : kOpOne);
    }
    const auto& info = calls[1].info;
    EXPECT_EQ(info.serviceName, name);
    EXPECT_EQ(info.sendingActor, cli.actorInfo().actorId);
    EXPECT_EQ(info.clientName, "the-client");
    EXPECT_EQ(info.operationName, "OpTwo");
    EXPECT_TRUE(info.isFromClient && info.isToService);
    EXPECT_FALSE(info.isFromService || info.isToClient);
    EXPECT_GE(info.timestampInMsSinceEpoch, before - 1000);
    EXPECT_LE(info.timestampInMsSinceEpoch, nowMs() + 1000);
    // Outside a delivery there is no call.
    EXPECT_EQ(quarnix::actors::CallbackInfo::current().operationName, "");

    // The other direction, and an empty payload.
    sendText(svc, kOpOne, "");
    ASSERT_TRUE(atClient.waitCount(1));
    const auto report = atClient.calls()[0];
    EXPECT_EQ(report.payload, "");
    EXPECT_EQ(report.info.sendingActor, svc.actorInfo().actorId);
    EXPECT_TRUE(report.info.isFromService && report.info.isToClient);
    EXPECT_FALSE(report.info.isFromClient || report.info.isToService);
    EXPECT_EQ(atService.count(), static_cast<std::size_t>(n));  // nothing echoed back
}

TEST_F(Traffic, CallsFromSeveralSendersKeepEachSendersOrder) {
    Recorder atService, r1, r2;
    Endpoint svc = service(atService);
    Endpoint c1 = client(r1), c2 = client(r2);
    connect(c1);
    connect(c2);
    const int n = 500;
    std::thread t([&] {
        for (int i = 0; i < n; ++i) sendText(c2, kOpOne, "b" + std::to_string(i));
    });
    for (int i = 0; i < n; ++i) sendText(c1, kOpOne, "a" + std::to_string(i));
    t.join();
    ASSERT_TRUE(atService.waitCount(2 * n));
    int nextA = 0, nextB = 0;
    for (const auto& c : atService.calls()) {
        if (c.info.sendingActor == c1.actorInfo().actorId)
            ASSERT_EQ(c.payload, "a" + std::to_string(nextA++));
        else
            ASSERT_EQ(c.payload, "b" + std::to_string(nextB++));
    }
    EXPECT_EQ(nextA, n);
    EXPECT_EQ(nextB, n);
}

TEST_F(Traffic, ServiceNameAndTargetScopeTheCalls) {
    Recorder atA, atB, atC1, atC2, atOther;
    Endpoint svcA = service(atA);
    Endpoint svcB = service(atB, name + "-b");
    Endpoint c1 = client(atC1), c2 = client(atC2);
    Endpoint other = client(atOther, name + "-b");
    connect(c1);
    connect(c2);
    connect(other);

    sendText(c1, kOpOne, "to A");
    ASSERT_TRUE(atA.waitCount(1));
    // A report to every client of the name, then one to c2 only.
    sendText(svcA, kOpOne, "all");
    sendText(svcA, kOpOne, "c2 only", c2.actorInfo().actorId);
    sendText(svcA, kOpTwo, "end");
    ASSERT_TRUE(atC1.waitCount(2));
    ASSERT_TRUE(atC2.waitCount(3));
    EXPECT_EQ(atC1.payloads(), (std::vector<std::string>{"all", "end"}));
    EXPECT_EQ(atC2.payloads(), (std::vector<std::string>{"all", "c2 only", "end"}));

    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(atB.count(), 0u);
    EXPECT_EQ(atOther.count(), 0u);
    EXPECT_EQ(atA.count(), 1u);
}

// A receiving endpoint fills the samples of handled calls again: nothing of
// an earlier call (a longer payload, a target, a sender, a client name) shows
// in a later one.
TEST_F(Traffic, EachCallArrivesAsSentAfterCallsOfOtherShapes) {
    Recorder at1, at2, r1, r2;
    Endpoint svc1 = service(at1), svc2 = service(at2);
    Endpoint c1 = client(r1), c2 = client(r2);
    c1.setName("a-client-name-longer-than-any-small-string-buffer");
    connect(c1);
    connect(c2);
    const std::string id1 = svc1.actorInfo().actorId, id2 = svc2.actorInfo().actorId;
    const std::size_t sizes[] = {300, 0, 5000, 1, 64, 4097, 7};
    std::vector<std::string> want1, want2;
    for (int i = 0; i < 42; ++i) {
        const Endpoint& from = i % 2 ? c2 : c1;
        const std::string target = i % 3 == 0 ? "" : i % 3 == 1 ? id1 : id2;
        std::string payload(sizes[i % 7], static_cast<char>('a' + i % 26));
        if (!payload.empty()) payload[0] = static_cast<char>('0' + i % 10);
        sendText(from, i % 2 ? kOpTwo : kOpOne, payload, target);
        if (target != id2) want1.push_back(payload);
        if (target != id1) want2.push_back(payload);
        ASSERT_TRUE(at1.waitCount(want1.size()) && at2.waitCount(want2.size())) << "call " << i;
    }
    EXPECT_EQ(at1.payloads(), want1);
    EXPECT_EQ(at2.payloads(), want2);
    for (Recorder* at : {&at1, &at2}) {
        for (const auto& c : at->calls()) {
            const bool fromC1 = c.op == kOpOne;
            EXPECT_EQ(c.info.sendingActor, (fromC1 ? c1 : c2).actorInfo().actorId);
            EXPECT_EQ(c.info.clientName, fromC1 ? "a-client-name-longer-than-any-small-string-buffer" : "");
            EXPECT_EQ(c.info.operationName, fromC1 ? "OpOne" : "OpTwo");
        }
    }
}

TEST_F(Traffic, MonitorsSeeTheirDirectionAndStayOutOfTheFinds) {
    Recorder atSvc, atCli, atOtherSvc, ofName, ofAll, ofReports;
    Endpoint svc = service(atSvc);
    Endpoint otherSvc = service(atOtherSvc, name + "-x");
    Endpoint cli = client(atCli);
    Endpoint otherCli = Endpoint::createWriteOnly(session, kModule, name + "-x", Side::Client);
    const auto servicesBefore = session->findServices(kModule).size();
    const auto clientsBefore = session->findClients(kModule).size();

    Endpoint monName =
        Endpoint::createMonitor(monitorSession, kModule, name, Side::Service, dispatcherFor(ofName));
    Endpoint monAll =
        Endpoint::createMonitor(monitorSession, kModule, std::nullopt, Side::Service, dispatcherFor(ofAll));
    Endpoint monReports =
        Endpoint::createMonitor(testDomain(), kModule, name, Side::Client, dispatcherFor(ofReports));
    connect(cli);
    ASSERT_TRUE(otherCli.waitUntilConnected(10s));
    ASSERT_TRUE(monName.waitUntilConnected(10s));
    ASSERT_TRUE(monAll.waitUntilConnected(10s));
    ASSERT_TRUE(monReports.waitUntilConnected(10s));

    sendText(cli, kOpOne, "cmd");
    sendText(otherCli, kOpTwo, "other cmd");
    sendText(svc, kOpOne, "report");
    ASSERT_TRUE(atSvc.waitCount(1));
    ASSERT_TRUE(ofName.waitCount(1));
    ASSERT_TRUE(ofAll.waitCount(2));
    ASSERT_TRUE(ofReports.waitCount(1));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ofName.payloads(), (std::vector<std::string>{"cmd"}));
    auto all = ofAll.payloads();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"cmd", "other cmd"}));
    EXPECT_EQ(ofReports.payloads(), (std::vector<std::string>{"report"}));
    // The monitor's call information names the service the call was for.
    for (const auto& c : ofAll.calls())
        EXPECT_EQ(c.info.serviceName, c.payload == "cmd" ? name : name + "-x");
    EXPECT_TRUE(ofName.calls()[0].info.isFromClient);
    EXPECT_TRUE(ofReports.calls()[0].info.isFromService);

    EXPECT_EQ(session->findServices(kModule).size(), servicesBefore);
    EXPECT_EQ(session->findClients(kModule).size(), clientsBefore);
    EXPECT_EQ(monitorSession->findServices(kModule).size(), servicesBefore);

    const ActorInfo info = monName.actorInfo();
    EXPECT_EQ(info.config.module, kModule);
    EXPECT_TRUE(info.config.isService);
    EXPECT_EQ(info.config.serviceName, name);
    EXPECT_EQ(info.config.domain, testDomain());
    EXPECT_EQ(info.processId, getpid());
    EXPECT_EQ(info.hostName, cli.actorInfo().hostName);
    EXPECT_EQ(info.procName, cli.actorInfo().procName);
    EXPECT_TRUE(info.isReading);
    EXPECT_FALSE(info.isWriting);
    EXPECT_EQ(monName.getMonitorSession(), monitorSession);
    EXPECT_EQ(monName.getSession(), nullptr);
    EXPECT_THROW(sendText(monName, kOpOne, "x"), std::logic_error);
}

TEST_F(Traffic, WriteOnlyEndpointsSendAndNeverReceive) {
    Recorder atSvc, atCli;
    Endpoint svc = service(atSvc);
    Endpoint wo = Endpoint::createWriteOnly(session, kModule, name, Side::Client);
    Endpoint woSvc = Endpoint::createWriteOnly(testDomain(), kModule, name, Side::Service);
    Endpoint cli = client(atCli);
    ASSERT_TRUE(wo.waitUntilConnected(10s));
    connect(cli);

    sendText(wo, kOpOne, "from write-only");
    ASSERT_TRUE(atSvc.waitCount(1));
    EXPECT_EQ(atSvc.calls()[0].info.sendingActor, wo.actorInfo().actorId);
    sendText(woSvc, kOpTwo, "report from write-only");
    sendText(svc, kOpOne, "report");
    ASSERT_TRUE(atCli.waitCount(2));

    const ActorInfo info = wo.actorInfo();
    EXPECT_FALSE(info.config.isService);
    EXPECT_FALSE(info.isReading);
    EXPECT_TRUE(info.openReaders.empty());
    EXPECT_TRUE(info.isWriting);
    EXPECT_EQ(info.openWriters, (std::vector<std::string>{"vantrel/M_RtTest/toService"}));
    auto found = session->findClients(name, kModule);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                            [&](const ActorInfo& a) { return a.actorId == info.actorId; }));
    EXPECT_EQ(wo.getSession(), session);
}

TEST_F(Traffic, WaitUntilConnectedNeedsAMatchingServiceOnBothPaths) {
    Recorder r;
    Endpoint cli = client(r);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(cli.waitUntilConnected(300ms));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);

    // Neither a service of another name, nor a client, nor a monitor counts.
    Endpoint wrongName = service(r, name + "-other");
    Endpoint peerClient = client(r);
    Endpoint mon = Endpoint::createMonitor(monitorSession, kModule, name, Side::Service, dispatcherFor(r));
    EXPECT_FALSE(cli.waitUntilConnected(300ms));

    Endpoint svc = service(r);
    EXPECT_TRUE(cli.waitUntilConnected(10s));
    // Once connected, the first call is not lost.
    Recorder atSvc;
    Endpoint svc2 = service(atSvc, name + "-2");
    Endpoint cli2 = client(r, name + "-2");
    ASSERT_TRUE(cli2.waitUntilConnected(10s));
    sendText(cli2, kOpOne, "first");
    EXPECT_TRUE(atSvc.waitCount(1));

    // A service going away disconnects.
    svc.invalidate();
    EXPECT_FALSE(cli.waitUntilConnected(300ms));

    // Invalidating a waiting endpoint ends the wait with an error.
    std::thread killer([&] {
        std::this_thread::sleep_for(200ms);
        cli.invalidate();
    });
    EXPECT_THROW(cli.waitUntilConnected(), std::runtime_error);
    killer.join();
}

TEST_F(Traffic, PayloadsUpToTheLimitArriveWhole) {
    Recorder atSvc;
    Endpoint svc = service(atSvc);
    Endpoint cli = Endpoint::createWriteOnly(session, kModule, name, Side::Client);
    connect(cli);
    std::string big(vantrel::runtime::kMaxPayload, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    sendText(cli, kOpOne, big);
    sendText(cli, kOpTwo, "after");
    ASSERT_TRUE(atSvc.waitCount(2, 30s));
    EXPECT_TRUE(atSvc.calls()[0].payload == big);
    EXPECT_EQ(atSvc.calls()[1].payload, "after");
    big.push_back('x');
    EXPECT_THROW(sendText(cli, kOpOne, big), std::length_error);
}

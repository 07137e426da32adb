// What connects an endpoint: only the live peer's own welcome (on its call
// writer) or greeting (on its Taken writer), never its announcement or the
// matches seen at this end alone; and the end of the waits of one object.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <dds/dds.h>

#include "quarnix/actors/SessionFactory.h"
#include "quarnix/actors/internal/Actors.h"
#include "test_support.h"
#include "vantrel_call.h"

using namespace rt_test;
using quarnix::actors::ActorConfiguration;
using quarnix::actors::Session;
using quarnix::actors::SessionFactory;
namespace qi = quarnix::actors::internal;

namespace {

constexpr uint32_t kWelcome = 0xFFFFFFFFu;
constexpr const char* kToService = "vantrel/M_RtTest/toService";
constexpr const char* kToClient = "vantrel/M_RtTest/toClient";

// A service made by hand on the test's session: its announcement, and on
// demand raw DDS readers and writers on its partition that carry `userData`.
class HandMadeService {
public:
    HandMadeService(std::shared_ptr<Session> session, const std::string& name)
        : session_(std::move(session)),
          name_(name),
          pp_(qi::participantEntity(*session_)),
          announcement_(*session_, ActorConfiguration(kModule, true, qi::domainOf(*session_), name), std::string(),
                        true, {kToService}, true, {kToClient}) {
        dds_qos_t* q = dds_create_qos();
        const char* part[] = {name_.c_str()};
        dds_qset_partition(q, 1, part);
        pub_ = dds_create_publisher(pp_, q, nullptr);
        sub_ = dds_create_subscriber(pp_, q, nullptr);
        dds_delete_qos(q);
    }
    ~HandMadeService() {
        dds_delete(pub_);
        dds_delete(sub_);
    }
    std::string actorId() const { return announcement_.actorId(); }

    dds_entity_t callWriter(const std::string& userData) { return make(kToClient, userData, true, false); }
    dds_entity_t callReader(const std::string& userData) { return make(kToService, userData, false, false); }
    dds_entity_t takenWriter(const std::string& userData) {
        return make(std::string(kToService) + "/taken", userData, true, true);
    }

    static void welcome(dds_entity_t writer, const std::string& sender, const std::string& serviceName,
                        const std::string& target) {
        uint8_t reads = 1;
        vantrel_wire_Call c{};
        c.serviceName = const_cast<char*>(serviceName.c_str());
        c.senderActorId = const_cast<char*>(sender.c_str());
        c.senderClientName = const_cast<char*>("");
        c.targetActorId = const_cast<char*>(target.c_str());
        c.operation = kWelcome;
        c.payload._length = c.payload._maximum = 1;
        c.payload._buffer = &reads;
        ASSERT_EQ(dds_write(writer, &c), DDS_RETCODE_OK);
    }
    static void greet(dds_entity_t writer, const std::string& receiver, const std::string& sender) {
        vantrel_wire_Taken t{};
        t.receiverActorId = const_cast<char*>(receiver.c_str());
        t.senderActorId = const_cast<char*>(sender.c_str());
        ASSERT_EQ(dds_write(writer, &t), DDS_RETCODE_OK);
    }

private:
    dds_entity_t make(const std::string& topicName, const std::string& userData, bool writer, bool taken) {
        const dds_entity_t topic =
            dds_create_topic(pp_, taken ? &vantrel_wire_Taken_desc : &vantrel_wire_Call_desc, topicName.c_str(),
                             nullptr, nullptr);
        EXPECT_GT(topic, 0);
        dds_qos_t* q = dds_create_qos();
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(2));
        if (taken) {
            dds_qset_history(q, DDS_HISTORY_KEEP_LAST, 1);
            dds_qset_durability(q, DDS_DURABILITY_TRANSIENT_LOCAL);
        } else {
            dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
        }
        dds_qset_userdata(q, userData.data(), userData.size());
        const dds_entity_t e =
            writer ? dds_create_writer(pub_, topic, q, nullptr) : dds_create_reader(sub_, topic, q, nullptr);
        dds_delete_qos(q);
        EXPECT_GT(e, 0);
        return e;
    }

    std::shared_ptr<Session> session_;
    std::string name_;
    dds_entity_t pp_;
    qi::ActorAnnouncement announcement_;
    dds_entity_t pub_ = 0, sub_ = 0;
};

bool matched(dds_entity_t e, bool isWriter, int32_t count) {
    if (isWriter) {
        dds_publication_matched_status_t st;
        return dds_get_publication_matched_status(e, &st) == DDS_RETCODE_OK && st.current_count >= count;
    }
    dds_subscription_matched_status_t st;
    return dds_get_subscription_matched_status(e, &st) == DDS_RETCODE_OK && st.current_count >= count;
}

TEST(Connection, OnlyTheLivePeersOwnWelcomeOrGreetingConnects) {
    auto session = SessionFactory::instance().getSession(testDomain());
    const std::string name = uniqueName("conn");
    Recorder r;
    Endpoint cli = Endpoint::create(session, kModule, name, Side::Client, dispatcherFor(r));
    Endpoint wo = Endpoint::createWriteOnly(session, kModule, name, Side::Client);
    const std::string cliId = cli.actorInfo().actorId, woId = wo.actorInfo().actorId;

    // A service that is announced and whose reader and writer this end has
    // matched, but that has said nothing: a dead peer's announcement and
    // matches look so, and so does a peer whose own writer has not matched
    // the client's reader yet.
    HandMadeService peer(session, name);
    const std::string id = peer.actorId();
    const dds_entity_t reader = peer.callReader(id), writer = peer.callWriter(id);
    const dds_entity_t taken = peer.takenWriter(id), forgedTaken = peer.takenWriter("forger");
    const dds_entity_t forgedWriter = peer.callWriter("forger");
    ASSERT_TRUE(eventually([&] { return matched(reader, false, 2) && matched(writer, true, 1); }));
    ASSERT_TRUE(eventually([&] { return matched(forgedWriter, true, 1); }));

    struct Step {
        const char* what;
        std::function<void()> act;
        bool cliConnected, woConnected;
    } steps[] = {
        {"announced and matched here only", [] {}, false, false},
        {"a welcome by another writer in its name",
         [&] { HandMadeService::welcome(forgedWriter, id, name, cliId); }, false, false},
        {"its welcome to another endpoint", [&] { HandMadeService::welcome(writer, id, name, woId + "x"); },
         false, false},
        {"its welcome naming another service", [&] { HandMadeService::welcome(writer, id, name + "x", cliId); },
         false, false},
        {"a greeting by another writer in its name", [&] { HandMadeService::greet(forgedTaken, id, woId); },
         false, false},
        {"its welcome", [&] { HandMadeService::welcome(writer, id, name, cliId); }, true, false},
        {"its greeting", [&] { HandMadeService::greet(taken, id, woId); }, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(cli.waitUntilConnected(s.cliConnected ? 10s : 300ms), s.cliConnected);
        EXPECT_EQ(wo.waitUntilConnected(s.woConnected ? 10s : 300ms), s.woConnected);
    }
    // The welcome reached no handler.
    EXPECT_TRUE(r.calls().empty());
}

TEST(Connection, EndWaitsEndsTheWaitsOfThatObjectAtOnce) {
    auto session = SessionFactory::instance().getSession(testDomain());
    const std::string name = uniqueName("endwaits");
    Recorder r;
    Endpoint cli = Endpoint::create(session, kModule, name, Side::Client, dispatcherFor(r));
    std::atomic<bool> threw{false};
    std::thread waiter([&] {
        try {
            cli.waitUntilConnected();
        } catch (const std::runtime_error& e) {
            threw = std::string(e.what()).find("not valid") != std::string::npos;
        }
    });
    std::this_thread::sleep_for(100ms);
    const auto t0 = std::chrono::steady_clock::now();
    cli.endWaits();
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_TRUE(threw);
    EXPECT_THROW(cli.waitUntilConnected(10ms), std::runtime_error);
    EXPECT_TRUE(cli.isValid());

    // The endpoint moved on waits as before.
    Endpoint moved(std::move(cli));
    Recorder atSvc;
    Endpoint svc = Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(atSvc));
    EXPECT_TRUE(moved.waitUntilConnected(10s));
    EXPECT_TRUE(svc.waitUntilConnected(10s));
}

}  // namespace

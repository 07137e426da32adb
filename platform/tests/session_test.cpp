// Sessions, monitor sessions, the session factory, actor announcements and the
// finds, against real Cyclone DDS on loopback: within one process across
// sessions, and across processes through the quarnix_announce helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "quarnix/actors/Session.h"
#include "quarnix/actors/SessionFactory.h"
#include "quarnix/actors/internal/Actors.h"
#include "quarnix_intern.h"
#include "test_util.h"

extern char** environ;

using namespace quarnix::actors;
using quarnix_test::freshDomain;
using quarnix_test::waitFor;

namespace {

// Every DDS process of the tests runs with the loopback configuration, also
// when the binary is started by hand rather than by ctest.
const bool kUriSet = [] {
    setenv("CYCLONEDDS_URI", QUARNIX_DDS_URI, 0);
    return true;
}();

using Announcement = internal::ActorAnnouncement;

std::unique_ptr<Announcement> announce(const Session& s, const std::string& module, bool isService,
                                       const std::string& serviceName,
                                       const std::string& clientName = "") {
    return std::make_unique<Announcement>(s, ActorConfiguration(module, isService, internal::domainOf(s),
                                                                serviceName),
                                          clientName, isService, std::vector<std::string>{"rd"},
                                          !isService, std::vector<std::string>{});
}

std::vector<std::string> ids(const std::vector<ActorInfo>& v) {
    std::vector<std::string> out;
    for (const auto& a : v) out.push_back(a.actorId);
    return out;
}

bool isHex32(const std::string& s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

// --- sessions -------------------------------------------------------------------

TEST(Session, DomainRange) {
    for (int d : {-1, 231, 232, 1000, INT_MAX, INT_MIN}) {
        EXPECT_THROW(Session s(d), std::invalid_argument) << d;
        EXPECT_THROW(MonitorSession m(d), std::invalid_argument) << d;
    }
    try {
        Session s(231);
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "quarnix: domain 231 out of range 0..230");
    }
}

TEST(Session, SessionIdIsStableAndUnique) {
    int d = freshDomain();
    Session a(d), b(d);
    EXPECT_TRUE(isHex32(a.sessionId())) << a.sessionId();
    EXPECT_EQ(a.sessionId(), a.sessionId());
    EXPECT_NE(a.sessionId(), b.sessionId());
    EXPECT_EQ(internal::domainOf(a), d);
    EXPECT_GT(internal::participantEntity(a), 0);
    EXPECT_NE(internal::participantEntity(a), internal::participantEntity(b));
    MonitorSession m(d);
    EXPECT_EQ(internal::domainOf(m), d);
    EXPECT_GT(internal::participantEntity(m), 0);
    EXPECT_TRUE(m.participant()->isMonitor());
}

TEST(Session, EmptyFinds) {
    Session s(freshDomain());
    EXPECT_TRUE(s.findServices("M_None").empty());
    EXPECT_TRUE(s.findClients("M_None").empty());
    EXPECT_TRUE(s.findClients("x", "M_None").empty());
    EXPECT_TRUE(s.findActorInfo("nope").empty());
    EXPECT_TRUE(s.findActorInfo("").empty());
}

// --- factory ----------------------------------------------------------------------

TEST(SessionFactory, ReusesLiveSessionsPerDomain) {
    auto& f = SessionFactory::instance();
    EXPECT_EQ(&f, &SessionFactory::instance());
    ASSERT_TRUE(f.isClean());
    int d1 = freshDomain(), d2 = freshDomain();
    {
        auto a = f.getSession(d1);
        auto b = f.getSession(d1);
        auto c = f.getSession(d2);
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(a.get(), b.get());
        EXPECT_NE(a.get(), c.get());
        EXPECT_EQ(a->sessionId(), b->sessionId());
        EXPECT_FALSE(f.isClean());

        auto m1 = f.getMonitorSession(d1);
        auto m2 = f.getMonitorSession(d1);
        ASSERT_TRUE(m1 && m2);
        EXPECT_EQ(m1.get(), m2.get());
        EXPECT_EQ(internal::domainOf(*m1), d1);

        std::string first = a->sessionId();
        a.reset();
        b.reset();
        // Still not clean: c and the monitor session live.
        EXPECT_FALSE(f.isClean());
        auto again = f.getSession(d1);
        EXPECT_NE(again->sessionId(), first);  // the first one ended; a new one was made
    }
    EXPECT_TRUE(f.isClean());
}

TEST(SessionFactory, InvalidDomainGivesEmpty) {
    auto& f = SessionFactory::instance();
    EXPECT_EQ(f.getSession(-1), nullptr);
    EXPECT_EQ(f.getSession(231), nullptr);
    EXPECT_EQ(f.getMonitorSession(INT_MAX), nullptr);
    EXPECT_TRUE(f.isClean());
}

TEST(SessionFactory, ConcurrentGetsShareOneSession) {
    auto& f = SessionFactory::instance();
    int d = freshDomain();
    std::vector<std::shared_ptr<Session>> got(8);
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i) ts.emplace_back([&, i] { got[i] = f.getSession(d); });
    for (auto& t : ts) t.join();
    for (auto& s : got) EXPECT_EQ(s.get(), got[0].get());
    got.clear();
    EXPECT_TRUE(f.isClean());
}

TEST(SessionFactory, SessionMayOutliveItsUsersAnywhere) {
    // ~Session does not touch the factory: dropping the last reference from
    // another thread while the factory is in use is fine.
    auto& f = SessionFactory::instance();
    int d = freshDomain();
    auto s = f.getSession(d);
    std::thread t([s = std::move(s)]() mutable { s.reset(); });
    auto s2 = f.getSession(d);
    t.join();
    EXPECT_TRUE(s2);
    s2.reset();
    EXPECT_TRUE(f.isClean());
}

// --- announcements and finds within one process ------------------------------------

TEST(Finds, AcrossTwoSessionsOnOneDomain) {
    int d = freshDomain();
    Session a(d), b(d);
    auto svc = announce(a, "M_Test", true, "dev1");
    auto svc2 = announce(a, "M_Test", true, "dev2");
    auto cl1 = announce(a, "M_Test", false, "dev1", "gui");
    auto cl2 = announce(a, "M_Test", false, "dev2");
    auto other = announce(a, "M_Other", true, "dev1");

    ASSERT_TRUE(waitFor([&] { return b.findActorInfo(other->actorId()).size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return b.findServices("M_Test").size() == 2 && b.findClients("M_Test").size() == 2; }));

    auto services = b.findServices("M_Test");
    std::vector<std::string> expect{svc->actorId(), svc2->actorId()};
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(ids(services), expect);

    const ActorInfo& s0 = services[0].actorId == svc->actorId() ? services[0] : services[1];
    EXPECT_EQ(s0.config.module, "M_Test");
    EXPECT_TRUE(s0.config.isService);
    EXPECT_EQ(s0.config.domain, d);
    EXPECT_EQ(s0.config.serviceName, "dev1");
    EXPECT_EQ(s0.processId, static_cast<int32_t>(getpid()));
    EXPECT_FALSE(s0.hostName.empty());
    EXPECT_EQ(s0.procName, program_invocation_short_name);
    EXPECT_TRUE(s0.isReading);
    EXPECT_EQ(s0.openReaders, std::vector<std::string>{"rd"});
    EXPECT_FALSE(s0.isWriting);
    EXPECT_TRUE(s0.openWriters.empty());
    EXPECT_EQ(svc->actorId().rfind(a.sessionId() + "-", 0), 0u) << svc->actorId();

    // Exact match only.
    EXPECT_TRUE(b.findServices("M_Tes").empty());
    EXPECT_TRUE(b.findServices("m_test").empty());
    EXPECT_TRUE(b.findServices(std::string("M_Test\0", 7)).empty());

    // Clients, filtered by service name.
    auto c1 = b.findClients("dev1", "M_Test");
    ASSERT_EQ(c1.size(), 1u);
    EXPECT_EQ(c1[0].actorId, cl1->actorId());
    EXPECT_EQ(c1[0].clientName, "gui");
    EXPECT_FALSE(c1[0].config.isService);
    EXPECT_TRUE(c1[0].isWriting);
    EXPECT_EQ(ids(b.findClients("dev2", "M_Test")), std::vector<std::string>{cl2->actorId()});
    EXPECT_TRUE(b.findClients("dev3", "M_Test").empty());
    EXPECT_TRUE(b.findClients("M_Other").empty());
    EXPECT_EQ(ids(b.findServices("M_Other")), std::vector<std::string>{other->actorId()});

    // The announcing session sees its own actors too.
    EXPECT_EQ(a.findServices("M_Test").size(), 2u);

    // findActorInfo: 0 or 1.
    auto byId = b.findActorInfo(cl2->actorId());
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId[0].config.serviceName, "dev2");

    // Fresh copies each time.
    auto x = b.findServices("M_Test");
    x[0].clientName = "changed";
    EXPECT_EQ(b.findServices("M_Test")[0].clientName, "");
}

TEST(Finds, SortedByActorId) {
    int d = freshDomain();
    Session a(d), b(d);
    std::vector<std::unique_ptr<Announcement>> many;
    for (int i = 0; i < 25; ++i) many.push_back(announce(a, "M_Many", true, "s" + std::to_string(i)));
    ASSERT_TRUE(waitFor([&] { return b.findServices("M_Many").size() == 25; }));
    auto v = b.findServices("M_Many");
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](const ActorInfo& l, const ActorInfo& r) {
        return l.actorId < r.actorId;
    }));
    std::set<std::string> unique;
    for (const auto& e : v) unique.insert(e.actorId);
    EXPECT_EQ(unique.size(), 25u);
}

TEST(Finds, MoreThanOneReadBuffer) {
    // More actors than the first read buffer (64) holds.
    int d = freshDomain();
    Session a(d);
    std::vector<std::unique_ptr<Announcement>> many;
    for (int i = 0; i < 150; ++i) many.push_back(announce(a, "M_Big", i % 2 == 0, "s"));
    ASSERT_TRUE(waitFor([&] { return a.findServices("M_Big").size() == 75; }));
    EXPECT_EQ(a.findClients("M_Big").size(), 75u);
    EXPECT_EQ(a.findClients("s", "M_Big").size(), 75u);
}

TEST(Finds, DisposedOnHandleDestruction) {
    int d = freshDomain();
    Session a(d), b(d);
    auto svc = announce(a, "M_Gone", true, "dev1");
    std::string id = svc->actorId();
    ASSERT_TRUE(waitFor([&] { return b.findActorInfo(id).size() == 1; }));
    auto t0 = quarnix_test::Clock::now();
    svc.reset();
    ASSERT_TRUE(waitFor([&] { return b.findActorInfo(id).empty(); }, std::chrono::seconds(5)));
    EXPECT_LT(quarnix_test::secondsSince(t0), 1.0);
    EXPECT_TRUE(a.findServices("M_Gone").empty());
}

TEST(Finds, WithdrawIsIdempotent) {
    int d = freshDomain();
    Session a(d);
    auto svc = announce(a, "M_W", true, "dev1");
    ASSERT_TRUE(waitFor([&] { return a.findServices("M_W").size() == 1; }));
    svc->withdraw();
    EXPECT_TRUE(svc->withdrawn());
    svc->withdraw();
    ASSERT_TRUE(waitFor([&] { return a.findServices("M_W").empty(); }));
    // Updates after withdraw stay local.
    svc->setClientName("late");
    EXPECT_EQ(svc->info().clientName, "late");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(a.findServices("M_W").empty());
}

TEST(Finds, UpdatesArePublished) {
    int d = freshDomain();
    Session a(d), b(d);
    auto cl = announce(a, "M_Upd", false, "dev1");
    std::string id = cl->actorId();
    ASSERT_TRUE(waitFor([&] { return b.findActorInfo(id).size() == 1; }));
    cl->setClientName("renamed");
    cl->setReaders(true, {"r1", "r2"});
    cl->setWriters(false, {});
    ASSERT_TRUE(waitFor([&] {
        auto v = b.findActorInfo(id);
        return v.size() == 1 && v[0].clientName == "renamed" && v[0].openReaders.size() == 2 &&
               !v[0].isWriting;
    }));
    auto v = b.findActorInfo(id);
    EXPECT_EQ(v[0].openReaders, (std::vector<std::string>{"r1", "r2"}));
    EXPECT_TRUE(v[0].isReading);
    EXPECT_EQ(cl->info().clientName, "renamed");
    EXPECT_EQ(cl->info().actorId, id);
    // Still one instance.
    EXPECT_EQ(b.findClients("M_Upd").size(), 1u);
}

TEST(Finds, LateJoinerSeesExistingActors) {
    int d = freshDomain();
    Session a(d);
    auto svc = announce(a, "M_Late", true, "dev1");
    Session b(d);  // created after the announcement: transient-local delivers it
    ASSERT_TRUE(waitFor([&] { return b.findServices("M_Late").size() == 1; }));
    MonitorSession m(d);
    ASSERT_TRUE(waitFor([&] { return m.findServices("M_Late").size() == 1; }));
}

TEST(Finds, MonitorSessionSeesAllAndAnnouncesNothing) {
    int d = freshDomain();
    MonitorSession m(d);
    Session a(d);
    auto svc = announce(a, "M_Mon", true, "dev1");
    auto cl = announce(a, "M_Mon", false, "dev1");
    ASSERT_TRUE(waitFor([&] { return m.findServices("M_Mon").size() == 1 && m.findClients("M_Mon").size() == 1; }));
    EXPECT_EQ(ids(m.findClients("dev1", "M_Mon")), std::vector<std::string>{cl->actorId()});
    EXPECT_EQ(m.findActorInfo(svc->actorId()).size(), 1u);
    // The monitor session itself publishes no actor.
    EXPECT_EQ(a.findServices("M_Mon").size() + a.findClients("M_Mon").size(), 2u);
    EXPECT_THROW(m.participant()->publishActor(ActorInfo{}), std::logic_error);
}

TEST(Finds, AnnouncementOutlivesTheSessionObject) {
    int d = freshDomain();
    Session b(d);
    std::unique_ptr<Announcement> svc;
    {
        Session a(d);
        svc = announce(a, "M_Keep", true, "dev1");
    }
    ASSERT_TRUE(waitFor([&] { return b.findServices("M_Keep").size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(b.findServices("M_Keep").size(), 1u);
    svc.reset();  // now the participant goes too
    ASSERT_TRUE(waitFor([&] { return b.findServices("M_Keep").empty(); }));
}

TEST(Finds, SessionEndRemovesItsActorsEvenIfNotWithdrawn) {
    // Announcements are normally withdrawn first; if a participant is deleted
    // with instances still registered, they go NOT_ALIVE_NO_WRITERS at once.
    // Here the DDS participant is deleted under a live announcement (what a
    // faulty endpoint might do): the later withdraw and session end each
    // report one fatal line and nothing crashes.
    int d = freshDomain();
    Session b(d);
    auto a = std::make_unique<Session>(d);
    std::string id;
    auto svc = announce(*a, "M_End", true, "dev1");
    id = svc->actorId();
    ASSERT_TRUE(waitFor([&] { return b.findActorInfo(id).size() == 1; }));
    dds_delete(internal::participantEntity(*a));
    ASSERT_TRUE(waitFor([&] { return b.findActorInfo(id).empty(); }, std::chrono::seconds(5)));
    std::string err = quarnix_test::captureStderr([&] {
        svc.reset();
        a.reset();
    });
    EXPECT_EQ(err,
              "ERROR quarnix: withdrawing an actor sample failed: Bad Parameter\n"
              "ERROR quarnix: dispose of session sample failed: Bad Parameter\n");
}

namespace {

// Counts the ALIVE instances of an internal topic, read by a participant of
// its own (plain reader, no purge).
class RawCounter {
public:
    RawCounter(int domain, const dds_topic_descriptor_t* desc, const char* topic) : desc_(desc) {
        participant_ = dds_create_participant(static_cast<dds_domainid_t>(domain), nullptr, nullptr);
        if (participant_ <= 0) return;
        dds_qos_t* q = dds_create_qos();
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
        dds_qset_durability(q, DDS_DURABILITY_TRANSIENT_LOCAL);
        dds_qset_history(q, DDS_HISTORY_KEEP_LAST, 1);
        dds_entity_t t = dds_create_topic(participant_, desc, topic, q, nullptr);
        reader_ = dds_create_reader(participant_, t, q, nullptr);
        dds_delete_qos(q);
    }
    ~RawCounter() {
        if (participant_ > 0) dds_delete(participant_);
    }
    bool ok() const { return reader_ > 0; }
    int alive() {
        constexpr int N = 64;
        std::vector<std::vector<unsigned char>> mem(N, std::vector<unsigned char>(desc_->m_size, 0));
        std::vector<void*> ptrs(N);
        for (int i = 0; i < N; ++i) ptrs[i] = mem[i].data();
        std::vector<dds_sample_info_t> info(N);
        int32_t n = dds_read_mask(reader_, ptrs.data(), info.data(), N, N,
                                  DDS_ANY_SAMPLE_STATE | DDS_ANY_VIEW_STATE | DDS_ALIVE_INSTANCE_STATE);
        int count = 0;
        for (int32_t i = 0; i < n; ++i) count += info[i].valid_data ? 1 : 0;
        for (auto& m : mem) dds_sample_free(m.data(), desc_, DDS_FREE_CONTENTS);
        return count;
    }

private:
    const dds_topic_descriptor_t* desc_;
    dds_entity_t participant_ = 0;
    dds_entity_t reader_ = 0;
};

}  // namespace

TEST(Session, ProcessAndSessionSamples) {
    int d = freshDomain();
    RawCounter processes(d, &quarnix_intern_Process_desc, "quarnix_intern_Process");
    RawCounter sessions(d, &quarnix_intern_Session_desc, "quarnix_intern_Session");
    ASSERT_TRUE(processes.ok() && sessions.ok());
    {
        MonitorSession m(d);  // announces nothing
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(processes.alive(), 0);
        EXPECT_EQ(sessions.alive(), 0);
    }
    auto a = std::make_unique<Session>(d);
    auto b = std::make_unique<Session>(d);
    // One Process instance for this process on this domain, one Session each.
    ASSERT_TRUE(waitFor([&] { return processes.alive() == 1 && sessions.alive() == 2; }));
    a.reset();
    ASSERT_TRUE(waitFor([&] { return sessions.alive() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(processes.alive(), 1);  // still written by b
    b.reset();
    ASSERT_TRUE(waitFor([&] { return processes.alive() == 0 && sessions.alive() == 0; }));
}

TEST(Announcement, RefusesBadInput) {
    int d = freshDomain();
    Session a(d);
    EXPECT_THROW(Announcement(a, ActorConfiguration("M", true, d + 1, "s"), "", false, {}, false, {}),
                 std::invalid_argument);
    EXPECT_THROW(Announcement(a, ActorConfiguration(std::string("M\0X", 3), true, d, "s"), "", false, {},
                              false, {}),
                 std::invalid_argument);
    EXPECT_THROW(Announcement(a, ActorConfiguration("M", true, d, std::string("s\0", 2)), "", false, {},
                              false, {}),
                 std::invalid_argument);
    EXPECT_THROW(Announcement(a, ActorConfiguration("M", true, d, "s"), std::string("c\0", 2), false, {},
                              false, {}),
                 std::invalid_argument);
    EXPECT_THROW(Announcement(a, ActorConfiguration("M", true, d, "s"), "", true,
                              {"ok", std::string("t\0", 2)}, false, {}),
                 std::invalid_argument);
    Announcement ok(a, ActorConfiguration("M", true, d, "s"), "", false, {}, false, {});
    EXPECT_THROW(ok.setClientName(std::string("x\0", 2)), std::invalid_argument);
    EXPECT_THROW(ok.setWriters(true, {std::string("x\0", 2)}), std::invalid_argument);
    EXPECT_EQ(ok.info().clientName, "");
    EXPECT_TRUE(ok.info().openWriters.empty());
}

TEST(Finds, ConcurrentAnnounceAndFind) {
    int d = freshDomain();
    Session a(d), b(d);
    std::atomic<bool> stop{false};
    std::atomic<int> finds{0};
    std::vector<std::thread> finders;
    for (int t = 0; t < 4; ++t)
        finders.emplace_back([&] {
            while (!stop) {
                auto v = b.findServices("M_Conc");
                for (const auto& e : v) ASSERT_EQ(e.config.module, "M_Conc");
                ++finds;
            }
        });
    std::vector<std::thread> announcers;
    for (int t = 0; t < 4; ++t)
        announcers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                auto x = announce(a, "M_Conc", true, "t" + std::to_string(t));
                x->setClientName("n" + std::to_string(i));
            }
        });
    for (auto& t : announcers) t.join();
    auto keep = announce(a, "M_Conc", true, "last");
    ASSERT_TRUE(waitFor([&] { return b.findServices("M_Conc").size() == 1; }));
    stop = true;
    for (auto& t : finders) t.join();
    EXPECT_GT(finds.load(), 0);
    EXPECT_EQ(b.findServices("M_Conc")[0].actorId, keep->actorId());
}

// --- across processes ------------------------------------------------------------------

namespace {

// The quarnix_announce helper as a child process; killed on destruction.
class Helper {
public:
    Helper(int domain, const std::string& module, bool isService, const std::string& serviceName,
           const std::vector<std::string>& extraEnv = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addclose(&fa, fds[1]);
        std::string dom = std::to_string(domain);
        std::string svc = isService ? "1" : "0";
        std::vector<char*> argv{const_cast<char*>(QUARNIX_ANNOUNCE_EXE), const_cast<char*>(dom.c_str()),
                                const_cast<char*>(module.c_str()), const_cast<char*>(svc.c_str()),
                                const_cast<char*>(serviceName.c_str()), nullptr};
        std::vector<std::string> envStore(extraEnv);
        for (char** e = environ; *e; ++e) envStore.emplace_back(*e);  // first definition wins
        std::vector<char*> envp;
        for (auto& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        spawned_ = quarnix_test::Clock::now();
        if (posix_spawn(&pid_, QUARNIX_ANNOUNCE_EXE, &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        out_ = fds[0];
    }
    ~Helper() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    bool started() const { return pid_ > 0; }

    // The next line of the child's stdout, waiting at most `timeoutMs`.
    std::string readLine(int timeoutMs = 10000) {
        auto deadline = quarnix_test::Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        for (;;) {
            auto pos = buf_.find('\n');
            if (pos != std::string::npos) {
                line = buf_.substr(0, pos);
                buf_.erase(0, pos + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - quarnix_test::Clock::now());
            if (left.count() <= 0) return "";
            pollfd p{out_, POLLIN, 0};
            int r = poll(&p, 1, static_cast<int>(left.count()));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return "";
            char c[256];
            ssize_t n = read(out_, c, sizeof c);
            if (n <= 0) return "";
            buf_.append(c, static_cast<std::size_t>(n));
        }
    }

    void signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    int wait() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return status;
    }
    quarnix_test::Clock::time_point spawned() const { return spawned_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buf_;
    quarnix_test::Clock::time_point spawned_;
};

// A plain reader on the internal actor topic, in a participant of its own and
// without the purge of the middleware's reader, to observe instance states.
class RawActorReader {
public:
    explicit RawActorReader(int domain) {
        participant_ = dds_create_participant(static_cast<dds_domainid_t>(domain), nullptr, nullptr);
        if (participant_ <= 0) return;
        dds_entity_t participant = participant_;
        dds_qos_t* q = dds_create_qos();
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
        dds_qset_durability(q, DDS_DURABILITY_TRANSIENT_LOCAL);
        dds_qset_history(q, DDS_HISTORY_KEEP_LAST, 1);
        topic_ = dds_create_topic(participant, &quarnix_intern_ActorInfo_desc, "quarnix_intern_ActorInfo", q,
                                  nullptr);
        reader_ = dds_create_reader(participant, topic_, q, nullptr);
        dds_delete_qos(q);
    }
    ~RawActorReader() {
        if (participant_ > 0) dds_delete(participant_);
    }
    bool ok() const { return reader_ > 0; }

    // The instance state of the actor, or 0 if the reader has no such instance.
    uint32_t instanceState(const std::string& actorId) {
        constexpr int N = 256;
        std::vector<quarnix_intern_ActorInfo> samples(N);
        std::memset(static_cast<void*>(samples.data()), 0, N * sizeof(quarnix_intern_ActorInfo));
        std::vector<void*> ptrs(N);
        for (int i = 0; i < N; ++i) ptrs[i] = &samples[i];
        std::vector<dds_sample_info_t> info(N);
        int32_t n = dds_read_mask(reader_, ptrs.data(), info.data(), N, N, DDS_ANY_STATE);
        uint32_t state = 0;
        for (int32_t i = 0; i < n; ++i)
            if (samples[i].actorId && actorId == samples[i].actorId) state = info[i].instance_state;
        for (auto& smp : samples) dds_sample_free(&smp, &quarnix_intern_ActorInfo_desc, DDS_FREE_CONTENTS);
        return state;
    }

private:
    dds_entity_t participant_ = 0;
    dds_entity_t topic_ = 0;
    dds_entity_t reader_ = 0;
};

}  // namespace

TEST(TwoProcesses, DiscoveryAndLeaseAfterSigkill) {
    int d = freshDomain();
    Session s(d);
    Helper h(d, "M_Remote", true, "dev1");
    ASSERT_TRUE(h.started());
    std::string ready = h.readLine();
    auto readyAt = quarnix_test::Clock::now();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << "helper said: '" << ready << "'";
    std::string id = ready.substr(6);

    ASSERT_TRUE(waitFor([&] { return s.findActorInfo(id).size() == 1; }, std::chrono::seconds(10),
                        std::chrono::milliseconds(1)));
    double afterReady = quarnix_test::secondsSince(readyAt);
    double afterSpawn = quarnix_test::secondsSince(h.spawned());
    auto v = s.findServices("M_Remote");
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].actorId, id);
    EXPECT_EQ(v[0].config.serviceName, "dev1");
    EXPECT_NE(v[0].processId, static_cast<int32_t>(getpid()));
    EXPECT_EQ(v[0].procName, "quarnix_announce");
    EXPECT_TRUE(s.findClients("M_Remote").empty());

    // A monitor session in this process sees it as well.
    MonitorSession m(d);
    ASSERT_TRUE(waitFor([&] { return m.findActorInfo(id).size() == 1; }));
    RawActorReader raw(d);
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(waitFor([&] { return raw.instanceState(id) == DDS_ALIVE_INSTANCE_STATE; }));

    auto killedAt = quarnix_test::Clock::now();
    h.signal(SIGKILL);
    h.wait();
    ASSERT_TRUE(waitFor([&] { return s.findActorInfo(id).empty(); }, std::chrono::seconds(12),
                        std::chrono::milliseconds(5)));
    double gone = quarnix_test::secondsSince(killedAt);
    ASSERT_TRUE(waitFor([&] { return m.findActorInfo(id).empty(); }, std::chrono::seconds(2)));
    // A dead writer's instance: NOT_ALIVE_NO_WRITERS (not disposed).
    EXPECT_EQ(raw.instanceState(id), DDS_NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);

    std::cout << "[measure] cross-process discovery: " << afterReady * 1000 << " ms after 'ready', "
              << afterSpawn * 1000 << " ms after spawn; SIGKILLed actor gone after " << gone
              << " s (lease " << quarnix::actors::detail::participantLeaseNs() / 1e9 << " s)\n";
    RecordProperty("discovery_ms_after_ready", static_cast<int>(afterReady * 1000));
    RecordProperty("gone_after_sigkill_ms", static_cast<int>(gone * 1000));
    EXPECT_LT(gone, 10.0);
    // Not before the lease could have ended (minus the renewal interval).
    EXPECT_GT(gone, 0.2);
}

TEST(TwoProcesses, OrderlyExitWithdrawsAtOnce) {
    int d = freshDomain();
    Session s(d);
    Helper h(d, "M_Remote", false, "dev9");
    ASSERT_TRUE(h.started());
    std::string ready = h.readLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << "helper said: '" << ready << "'";
    std::string id = ready.substr(6);
    ASSERT_TRUE(waitFor([&] { return s.findClients("dev9", "M_Remote").size() == 1; }));
    EXPECT_EQ(s.findActorInfo(id).size(), 1u);

    RawActorReader raw(d);
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(waitFor([&] { return raw.instanceState(id) == DDS_ALIVE_INSTANCE_STATE; }));

    auto t0 = quarnix_test::Clock::now();
    h.signal(SIGTERM);
    EXPECT_EQ(h.readLine(), "bye");
    int status = h.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(waitFor([&] { return s.findActorInfo(id).empty(); }, std::chrono::seconds(5)));
    double gone = quarnix_test::secondsSince(t0);
    // Withdrawn in order: disposed.
    EXPECT_EQ(raw.instanceState(id), DDS_NOT_ALIVE_DISPOSED_INSTANCE_STATE);
    std::cout << "[measure] orderly exit: actor gone after " << gone * 1000 << " ms\n";
    EXPECT_LT(gone, 1.5);
}

TEST(TwoProcesses, SeveralHelpersFilteredByModuleAndName) {
    int d = freshDomain();
    Session s(d);
    Helper h1(d, "M_A", true, "one"), h2(d, "M_A", false, "one"), h3(d, "M_B", true, "one");
    std::string i1 = h1.readLine().substr(6), i2 = h2.readLine().substr(6), i3 = h3.readLine().substr(6);
    ASSERT_TRUE(waitFor([&] {
        return s.findServices("M_A").size() == 1 && s.findClients("one", "M_A").size() == 1 &&
               s.findServices("M_B").size() == 1;
    }));
    EXPECT_EQ(s.findServices("M_A")[0].actorId, i1);
    EXPECT_EQ(s.findClients("M_A")[0].actorId, i2);
    EXPECT_EQ(s.findServices("M_B")[0].actorId, i3);
    EXPECT_TRUE(s.findClients("two", "M_A").empty());
}

TEST(TwoProcesses, NewSessionDiscoversExistingRemoteActor) {
    int d = freshDomain();
    Helper h(d, "M_Early", true, "dev1");
    ASSERT_TRUE(h.started());
    std::string ready = h.readLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << "helper said: '" << ready << "'";
    std::string id = ready.substr(6);
    auto t0 = quarnix_test::Clock::now();
    Session s(d);
    double created = quarnix_test::secondsSince(t0);
    ASSERT_TRUE(waitFor([&] { return s.findActorInfo(id).size() == 1; }, std::chrono::seconds(10),
                        std::chrono::milliseconds(1)));
    double found = quarnix_test::secondsSince(t0);
    std::cout << "[measure] new session: created in " << created * 1000 << " ms, remote actor visible "
              << found * 1000 << " ms after the constructor began\n";
    RecordProperty("late_join_discovery_ms", static_cast<int>(found * 1000));
}

TEST(TwoProcesses, LeaseCanBeSetFromTheEnvironment) {
    int d = freshDomain();
    Session s(d);
    Helper h(d, "M_Lease", true, "dev1", {"QUARNIX_PARTICIPANT_LEASE_MS=1000"});
    ASSERT_TRUE(h.started());
    std::string ready = h.readLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << "helper said: '" << ready << "'";
    std::string id = ready.substr(6);
    ASSERT_TRUE(waitFor([&] { return s.findActorInfo(id).size() == 1; }));
    auto t0 = quarnix_test::Clock::now();
    h.signal(SIGKILL);
    h.wait();
    ASSERT_TRUE(waitFor([&] { return s.findActorInfo(id).empty(); }, std::chrono::seconds(10),
                        std::chrono::milliseconds(5)));
    double gone = quarnix_test::secondsSince(t0);
    std::cout << "[measure] lease 1 s: SIGKILLed actor gone after " << gone << " s\n";
    EXPECT_LT(gone, 2.0);
}

// A peer that does not keep up: sends fail after the bounded wait, and every
// call that was sent arrives, in order, once the peer catches up. In one
// process and across two.
#include <gtest/gtest.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include "peer.h"
#include "quarnix/actors/SessionFactory.h"
#include "test_support.h"

using namespace rt_test;
using quarnix::actors::SessionFactory;
using vantrel::runtime::TransportSettings;

extern char** environ;

namespace {

constexpr auto kSendTimeout = 300ms;

TransportSettings tightSettings() {
    TransportSettings s;
    s.sendTimeout = kSendTimeout;
    s.readerDepth = 32;
    s.queueCalls = 32;
    return s;
}

std::string payloadOf(int i) {
    std::string p = std::to_string(i);
    p.resize(256, '.');
    return p;
}

struct Flood {
    int sent = 0;
    std::chrono::steady_clock::duration failedAfter{};
    std::string error;
};

// Sends numbered calls until one fails (or a sanity limit is reached).
Flood flood(const Endpoint& cli) {
    Flood f;
    for (; f.sent < 200000; ++f.sent) {
        const auto t0 = std::chrono::steady_clock::now();
        try {
            sendText(cli, kOpOne, payloadOf(f.sent));
        } catch (const std::runtime_error& e) {
            f.failedAfter = std::chrono::steady_clock::now() - t0;
            f.error = e.what();
            break;
        }
    }
    return f;
}

void expectBoundedFailure(const Flood& f) {
    ASSERT_FALSE(f.error.empty()) << "no send failed after " << f.sent << " calls";
    EXPECT_GE(f.failedAfter, kSendTimeout - 50ms);
    EXPECT_LT(f.failedAfter, kSendTimeout + 3s);
    EXPECT_NE(f.error.find("not sent"), std::string::npos) << f.error;
    EXPECT_NE(f.error.find("300 ms"), std::string::npos) << f.error;
    EXPECT_NE(f.error.find("M_RtTest::IService"), std::string::npos) << f.error;
}

// A child process running the peer service (see peer.h).
class PeerProcess {
public:
    PeerProcess(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> all{"/proc/self/exe", kPeerFlag};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, "/proc/self/exe", &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        if (rc != 0) throw std::runtime_error("posix_spawn");
        toPeer_ = fdopen(in[1], "w");
        fromPeer_ = fdopen(out[0], "r");
    }
    ~PeerProcess() {
        fclose(toPeer_);
        fclose(fromPeer_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void say(const std::string& line) {
        std::fprintf(toPeer_, "%s\n", line.c_str());
        std::fflush(toPeer_);
    }
    // The peer's next line ("" at end of file).
    std::string hear() {
        char buf[512];
        if (!std::fgets(buf, sizeof buf, fromPeer_)) return "";
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* toPeer_ = nullptr;
    FILE* fromPeer_ = nullptr;
};

}  // namespace

TEST(Overload, InOneProcess) {
    vantrel::runtime::setTransportSettings(tightSettings());
    auto session = SessionFactory::instance().getSession(testDomain());
    const std::string name = uniqueName("overload");
    Gate release;
    Recorder atSvc;
    atSvc.onCall = [&](const Received& c) {
        if (c.payload == payloadOf(0)) release.wait();
    };
    Endpoint svc = Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(atSvc));
    Endpoint cli = Endpoint::createWriteOnly(session, kModule, name, Side::Client);
    ASSERT_TRUE(cli.waitUntilConnected(10s));

    const Flood f = flood(cli);
    expectBoundedFailure(f);
    release.open();
    ASSERT_TRUE(atSvc.waitCount(f.sent, 20s)) << atSvc.count() << " of " << f.sent;
    std::this_thread::sleep_for(100ms);
    const auto got = atSvc.payloads();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(f.sent));
    for (int i = 0; i < f.sent; ++i) ASSERT_EQ(got[i], payloadOf(i));
    // Caught up: sending works again.
    sendText(cli, kOpOne, "again");
    EXPECT_TRUE(atSvc.waitCount(f.sent + 1));
    vantrel::runtime::setTransportSettings(TransportSettings{});
}

// A sender that sent while no receiver was there still finds the one that
// comes later, and waits for it.
TEST(Overload, ReceiverMadeAfterTheFirstSends) {
    vantrel::runtime::setTransportSettings(tightSettings());
    auto session = SessionFactory::instance().getSession(testDomain());
    const std::string name = uniqueName("overload-late");
    Endpoint cli = Endpoint::createWriteOnly(session, kModule, name, Side::Client);
    for (int i = 0; i < 10; ++i) sendText(cli, kOpOne, "alone");
    Gate release;
    Recorder atSvc;
    atSvc.onCall = [&](const Received&) { release.wait(); };
    Endpoint svc = Endpoint::create(session, kModule, name, Side::Service, dispatcherFor(atSvc));
    ASSERT_TRUE(cli.waitUntilConnected(10s));
    const Flood f = flood(cli);
    expectBoundedFailure(f);
    // Within what the writer keeps: a window (reader depth and queue, 64
    // calls here) and the eighth of one after which the sender looks again.
    EXPECT_LE(f.sent, 64 + 64 / 8 + 1);
    release.open();
    ASSERT_TRUE(atSvc.waitCount(f.sent, 20s)) << atSvc.count() << " of " << f.sent;
    vantrel::runtime::setTransportSettings(TransportSettings{});
}

TEST(Overload, AcrossTwoProcesses) {
    vantrel::runtime::setTransportSettings(tightSettings());
    const std::string name = uniqueName("overload2");
    PeerProcess peer({std::to_string(testDomain()), name});
    ASSERT_EQ(peer.hear().rfind("ready ", 0), 0u);
    auto session = SessionFactory::instance().getSession(testDomain());
    Endpoint cli = Endpoint::createWriteOnly(session, kModule, name, Side::Client);
    ASSERT_TRUE(cli.waitUntilConnected(10s));

    const Flood f = flood(cli);
    expectBoundedFailure(f);
    peer.say("go " + std::to_string(f.sent));
    EXPECT_EQ(peer.hear(), "received " + std::to_string(f.sent) + " in order");
    EXPECT_EQ(peer.wait(), 0);
    vantrel::runtime::setTransportSettings(TransportSettings{});
}

// A sender that never pauses, to a peer that keeps up: the calls are
// acknowledged as they go, and the sender keeps only those in flight.
TEST(Overload, AFloodToAPeerThatKeepsUpIsAcknowledgedAsItGoes) {
    const std::string name = uniqueName("flood");
    PeerProcess peer({std::to_string(testDomain()), name, "open"});
    ASSERT_EQ(peer.hear().rfind("ready ", 0), 0u);
    auto session = SessionFactory::instance().getSession(testDomain());
    Endpoint cli = Endpoint::createWriteOnly(session, kModule, name, Side::Client);
    ASSERT_TRUE(cli.waitUntilConnected(10s));

    constexpr int kCalls = 100000;
    auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return static_cast<long long>(m.uordblks + m.hblkhd);
    };
    const long long before = heap();
    long long most = 0;
    for (int i = 0; i < kCalls; ++i) {
        sendText(cli, kOpOne, payloadOf(i).substr(0, 64));
        if (i % 10000 == 9999) most = std::max(most, heap() - before);
    }
    peer.say("go " + std::to_string(kCalls));
    EXPECT_EQ(peer.hear(), "received " + std::to_string(kCalls) + " in order");
    EXPECT_EQ(peer.wait(), 0);
    // Unacknowledged, the 100,000 calls held some 120 MB. (The sanitizer's
    // allocator keeps freed memory a while.)
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(most, 64ll << 20) << "the sender's heap grew by " << (most >> 20) << " MB";
#endif
}

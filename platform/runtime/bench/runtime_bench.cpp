// Round-trip latency and one-way throughput of the endpoint runtime, beside
// the same round trip on bare DDS (a waitset thread that takes and answers):
// in one process, and with the answering service in a second process (this
// program started again with --answer).
//
//   CYCLONEDDS_URI=file://.../config/cyclonedds-loopback.xml vantrel_runtime_bench [domain]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dds/dds.h>

#include "quarnix/actors/SessionFactory.h"
#include "quarnix/actors/internal/Actors.h"
#include "vantrel/runtime/Endpoint.h"
#include "vantrel_call.h"

extern char** environ;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quarnix::actors::Session;
using vantrel::runtime::Dispatcher;
using vantrel::runtime::Endpoint;
using vantrel::runtime::Link;
using vantrel::runtime::Side;

namespace {

constexpr const char* kModule = "M_RtBench";
constexpr uint32_t kEcho = 1;    // answered with the same payload
constexpr uint32_t kStream = 2;  // payload: decimal count of reports to send back
constexpr int kRoundTrips = 20000;
constexpr int kWarmup = 1000;
constexpr int kReports = 500000;
constexpr std::size_t kPayload = 64;

class FnDispatcher : public Dispatcher {
public:
    using Fn = std::function<void(uint32_t, const uint8_t*, std::size_t)>;
    explicit FnDispatcher(Fn f) : f_(std::move(f)) {}
    const char* operationName(uint32_t op) const noexcept override {
        return op == kEcho ? "Echo" : op == kStream ? "Stream" : nullptr;
    }
    void dispatch(uint32_t op, const uint8_t* d, std::size_t n) override { f_(op, d, n); }

private:
    Fn f_;
};

// Counts deliveries; the measuring thread waits for a count.
class Counter {
public:
    void add() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            ++count_;
        }
        cv_.notify_one();
    }
    void waitFor(uint64_t n) {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return count_ >= n; });
    }
    uint64_t count() {
        std::lock_guard<std::mutex> lock(mu_);
        return count_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t count_ = 0;
};

// The service side: answers echoes, streams reports, from inside its handler.
class Answerer {
public:
    Answerer(const std::shared_ptr<Session>& session, const std::string& name)
        : svc_(
              Endpoint::create(session, kModule, name, Side::Service,
                               std::make_unique<FnDispatcher>([this](uint32_t op, const uint8_t* d,
                                                                     std::size_t n) { answer(op, d, n); }))) {
        std::lock_guard<std::mutex> lock(mu_);
        back_ = svc_.link();
    }

private:
    void answer(uint32_t op, const uint8_t* d, std::size_t n) {
        Link back;
        {
            std::lock_guard<std::mutex> lock(mu_);
            back = back_;
        }
        if (op == kEcho) {
            back.send(kEcho, d, n);
            return;
        }
        const long count = std::strtol(std::string(reinterpret_cast<const char*>(d), n).c_str(), nullptr, 10);
        std::vector<uint8_t> payload(kPayload, 7);
        for (long i = 0; i < count; ++i) back.send(kEcho, payload.data(), payload.size());
    }

    std::mutex mu_;
    Link back_;
    Endpoint svc_;
};

struct Stats {
    double medianUs, p99Us;
};

Stats stats(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Result {
    Stats roundTrip;
    double reportsPerSecond;
    long lost;
};

// The client side against an Answerer of `name`, here or in another process.
Result measure(const std::shared_ptr<Session>& session, const std::string& name) {
    Counter got;
    Endpoint cli = Endpoint::create(
        session, kModule, name, Side::Client,
        std::make_unique<FnDispatcher>([&](uint32_t, const uint8_t*, std::size_t) { got.add(); }));
    cli.waitUntilConnected();
    std::vector<uint8_t> payload(kPayload, 7);
    std::vector<double> us;
    for (int i = 0; i < kWarmup + kRoundTrips; ++i) {
        auto t0 = Clock::now();
        cli.send(kEcho, payload.data(), payload.size());
        got.waitFor(static_cast<uint64_t>(i) + 1);
        if (i >= kWarmup) us.push_back(since(t0) * 1e6);
    }
    const uint64_t before = got.count();
    const std::string n = std::to_string(kReports);
    auto t0 = Clock::now();
    cli.send(kStream, reinterpret_cast<const uint8_t*>(n.data()), n.size());
    got.waitFor(before + kReports);
    const double rate = kReports / since(t0);
    std::this_thread::sleep_for(200ms);
    return {stats(us), rate, static_cast<long>(before + kReports) - static_cast<long>(got.count())};
}

// Bare DDS in one process: the same message type and QoS, a pong thread on
// a waitset.
Stats ddsRoundTrip(dds_entity_t pp) {
    dds_qos_t* q = dds_create_qos();
    dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(2));
    dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
    dds_entity_t ping = dds_create_topic(pp, &vantrel_wire_Call_desc, "bench/ping", nullptr, nullptr);
    dds_entity_t pong = dds_create_topic(pp, &vantrel_wire_Call_desc, "bench/pong", nullptr, nullptr);
    dds_entity_t pingW = dds_create_writer(pp, ping, q, nullptr),
                 pingR = dds_create_reader(pp, ping, q, nullptr);
    dds_entity_t pongW = dds_create_writer(pp, pong, q, nullptr),
                 pongR = dds_create_reader(pp, pong, q, nullptr);
    dds_delete_qos(q);
    auto waiter = [pp](dds_entity_t reader) {
        dds_entity_t ws = dds_create_waitset(pp);
        dds_waitset_attach(ws, dds_create_readcondition(reader, DDS_ANY_STATE), 0);
        return ws;
    };
    dds_entity_t pingWs = waiter(pingR), pongWs = waiter(pongR);
    std::atomic<bool> stop{false};
    std::thread ponger([&] {
        void* buf[1] = {nullptr};
        dds_sample_info_t info;
        while (!stop) {
            if (dds_waitset_wait(pingWs, nullptr, 0, DDS_MSECS(100)) <= 0) continue;
            while (dds_take(pingR, buf, &info, 1, 1) > 0) {
                if (info.valid_data) dds_write(pongW, buf[0]);
                dds_return_loan(pingR, buf, 1);
            }
        }
    });
    std::vector<uint8_t> payload(kPayload, 7);
    vantrel_wire_Call c{};
    c.serviceName = c.senderActorId = c.senderClientName = c.targetActorId = const_cast<char*>("");
    c.operation = kEcho;
    c.payload._length = c.payload._maximum = static_cast<uint32_t>(payload.size());
    c.payload._buffer = payload.data();
    while (dds_get_matched_subscriptions(pingW, nullptr, 0) < 1 ||
           dds_get_matched_subscriptions(pongW, nullptr, 0) < 1)
        std::this_thread::sleep_for(1ms);
    std::vector<double> us;
    void* buf[1] = {nullptr};
    dds_sample_info_t info;
    for (int i = 0; i < kWarmup + kRoundTrips; ++i) {
        auto t0 = Clock::now();
        dds_write(pingW, &c);
        for (bool answered = false; !answered;) {
            dds_waitset_wait(pongWs, nullptr, 0, DDS_SECS(1));
            if (dds_take(pongR, buf, &info, 1, 1) > 0) {
                answered = info.valid_data;
                dds_return_loan(pongR, buf, 1);
            }
        }
        if (i >= kWarmup) us.push_back(since(t0) * 1e6);
    }
    stop = true;
    ponger.join();
    for (dds_entity_t e : {pingWs, pongWs, pingW, pingR, pongW, pongR, ping, pong}) dds_delete(e);
    return stats(us);
}

void print(const char* what, const Result& r, const Stats& bare) {
    std::printf("  %-13s round trip  median %6.1f us  p99 %6.1f us  (x%.2f of bare DDS in one process)\n",
                what, r.roundTrip.medianUs, r.roundTrip.p99Us, r.roundTrip.medianUs / bare.medianUs);
    std::printf("  %-13s throughput  %8.0f reports/s, %ld of %d lost\n", what, r.reportsPerSecond, r.lost,
                kReports);
}

// The second process: an Answerer until stdin closes.
int answer(int domain, const std::string& name) {
    auto session = quarnix::actors::SessionFactory::instance().getSession(domain);
    Answerer a(session, name);
    std::printf("ready\n");
    std::fflush(stdout);
    char buf[16];
    while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--answer") == 0) return answer(std::atoi(argv[2]), argv[3]);
    const int domain = argc > 1 ? std::atoi(argv[1]) : 9;
    auto session = quarnix::actors::SessionFactory::instance().getSession(domain);
    std::printf("endpoint runtime, domain %d, %zu-byte payload, %d round trips, %d reports\n", domain,
                kPayload, kRoundTrips, kReports);

    const Stats bare = ddsRoundTrip(quarnix::actors::internal::participantEntity(*session));
    std::printf("  bare DDS      round trip  median %6.1f us  p99 %6.1f us  (one process)\n", bare.medianUs,
                bare.p99Us);

    Result one;
    {
        const std::string name = "one-" + std::to_string(getpid());
        Answerer a(session, name);
        one = measure(session, name);
    }
    print("one process", one, bare);

    // The Answerer in a child; the pipe to its stdin keeps it alive.
    const std::string name = "two-" + std::to_string(getpid());
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return 2;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string d = std::to_string(domain);
    char* args[] = {argv[0], const_cast<char*>("--answer"), d.data(), const_cast<char*>(name.c_str()),
                    nullptr};
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, args, environ) != 0) return 2;
    close(in[0]);
    close(out[1]);
    char ready[16] = {};
    if (read(out[0], ready, sizeof ready - 1) <= 0) return 2;
    const Result two = measure(session, name);
    close(in[1]);
    waitpid(pid, nullptr, 0);
    print("two processes", two, bare);
    return one.lost == 0 && two.lost == 0 ? 0 : 1;
}

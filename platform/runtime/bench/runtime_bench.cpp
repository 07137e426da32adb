// Round-trip latency and one-way throughput of the endpoint runtime, beside
// the same round trip on bare DDS with the runtime's message type and QoS:
// in one process, and with the answering side in a second process (this
// program started again with --answer or --pong).
//
//   CYCLONEDDS_URI=file://.../config/cyclonedds-loopback.xml vantrel_runtime_bench [domain] [--machine]
//
// A round trip ends where the answer is handled: in the client's handler
// (runtime), in the reader's listener or after the waitset wake-up (bare
// DDS). The measuring thread's wake-up after the runtime's handler is shown
// apart. --machine prints the two-process figures only, one line each:
//   row <name> <median us> <p99 us> <reports/s or 0> <lost>
// (runtime_seen: the round trip until the measuring thread has the answer).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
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
int kRoundTrips = 20000;
constexpr int kWarmup = 1000;
int kReports = 500000;
constexpr std::size_t kPayload = 64;
// Longest wait for a peer to match, or for the answers of one measurement.
constexpr auto kPeerWait = 20s;
constexpr auto kAnswerWait = 60s;

// Ends the run with a message: an entity DDS refused (a topic not granted on
// a closed domain, say), or a peer that never answers.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vantrel_runtime_bench: %s\n", what.c_str());
    std::exit(2);
}

dds_entity_t must(dds_entity_t e, const std::string& what) {
    if (e < 0) fail(what + " failed: " + dds_strretcode(e));
    return e;
}

// Polls until pred holds, or fails with `what`.
void waitUntil(const std::function<bool()>& pred, const std::string& what) {
    const auto until = std::chrono::steady_clock::now() + kPeerWait;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) fail(what);
        std::this_thread::sleep_for(1ms);
    }
}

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

// Counts deliveries and notes when the last one was handled; the measuring
// thread waits for a count and is woken once it is reached (as the Python
// bench's client is), not at every delivery.
class Counter {
public:
    void add() {
        bool reached;
        {
            std::lock_guard<std::mutex> lock(mu_);
            ++count_;
            last_ = Clock::now();
            reached = count_ == want_;
        }
        if (reached) cv_.notify_one();
    }
    Clock::time_point last() {
        std::lock_guard<std::mutex> lock(mu_);
        return last_;
    }
    void waitFor(uint64_t n) {
        std::unique_lock<std::mutex> lock(mu_);
        want_ = n;
        if (!cv_.wait_for(lock, kAnswerWait, [&] { return count_ >= n; }))
            fail("no answer from the service within " + std::to_string(kAnswerWait.count()) + " s (" +
                 std::to_string(count_) + " of " + std::to_string(n) + ")");
    }

    uint64_t count() {
        std::lock_guard<std::mutex> lock(mu_);
        return count_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t count_ = 0, want_ = 0;
    Clock::time_point last_;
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

double seconds(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double>(t1 - t0).count();
}

double since(Clock::time_point t0) {
    return seconds(t0, Clock::now());
}

struct Result {
    Stats roundTrip;  // until the client's handler
    Stats wakeUp;     // from the handler to the measuring thread
    Stats seen;       // until the measuring thread has the answer
    double reportsPerSecond;
    long lost;
};

// The client side against an Answerer of `name`, here or in another process.
Result measure(const std::shared_ptr<Session>& session, const std::string& name) {
    Counter got;
    Endpoint cli = Endpoint::create(
        session, kModule, name, Side::Client,
        std::make_unique<FnDispatcher>([&](uint32_t, const uint8_t*, std::size_t) { got.add(); }));
    if (!cli.waitUntilConnected(kPeerWait)) fail("no service '" + name + "' connected");
    const Link toService = cli.link();
    std::vector<uint8_t> payload(kPayload, 7);
    std::vector<double> us, wake, seen;
    for (int i = 0; i < kWarmup + kRoundTrips; ++i) {
        auto t0 = Clock::now();
        toService.send(kEcho, payload.data(), payload.size());
        got.waitFor(static_cast<uint64_t>(i) + 1);
        auto t2 = Clock::now();
        auto t1 = got.last();
        if (i >= kWarmup) {
            us.push_back(seconds(t0, t1) * 1e6);
            wake.push_back(seconds(t1, t2) * 1e6);
            seen.push_back(seconds(t0, t2) * 1e6);
        }
    }
    const uint64_t before = got.count();
    const std::string n = std::to_string(kReports);
    auto t0 = Clock::now();
    toService.send(kStream, reinterpret_cast<const uint8_t*>(n.data()), n.size());
    got.waitFor(before + kReports);
    const double rate = kReports / seconds(t0, got.last());
    std::this_thread::sleep_for(200ms);
    return {stats(us), stats(wake), stats(seen), rate, static_cast<long>(before + kReports) - static_cast<long>(got.count())};
}

// Bare DDS entities of a ping/pong pair: the runtime's message type, QoS
// reliable keep-all, topics of this run only.
struct BarePair {
    dds_entity_t ping, pong, w, r;
    BarePair(dds_entity_t pp, const std::string& tag, bool pinger) {
        dds_qos_t* q = dds_create_qos();
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(2));
        dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
        const std::string pingName = "bench/ping/" + tag, pongName = "bench/pong/" + tag;
        ping = must(dds_create_topic(pp, &vantrel_wire_Call_desc, pingName.c_str(), nullptr, nullptr),
                    "creating topic " + pingName);
        pong = must(dds_create_topic(pp, &vantrel_wire_Call_desc, pongName.c_str(), nullptr, nullptr),
                    "creating topic " + pongName);
        w = must(dds_create_writer(pp, pinger ? ping : pong, q, nullptr), "creating a writer");
        r = must(dds_create_reader(pp, pinger ? pong : ping, q, nullptr), "creating a reader");
        dds_delete_qos(q);
    }
    ~BarePair() {
        for (dds_entity_t e : {w, r, ping, pong}) dds_delete(e);
    }
};

// The answering process of the bare two-process round trip: answers on the
// receive thread (a listener, as ddsperf's pong does) or from a waitset
// thread, until stdin closes.
dds_entity_t pongWriter;

void answerAll(dds_entity_t reader, void* = nullptr) {
    void* buf[1] = {nullptr};
    dds_sample_info_t info;
    while (dds_take(reader, buf, &info, 1, 1) > 0) {
        if (info.valid_data) dds_write(pongWriter, buf[0]);
        dds_return_loan(reader, buf, 1);
    }
}

int barePong(int domain, const std::string& tag, bool listener) {
    dds_entity_t pp = must(dds_create_participant(domain, nullptr, nullptr), "creating a participant");
    std::atomic<bool> stop{false};
    std::thread waiter;
    {
        BarePair e(pp, tag, false);
        pongWriter = e.w;
        if (listener) {
            dds_listener_t* l = dds_create_listener(nullptr);
            dds_lset_data_available(l, answerAll);
            dds_set_listener(e.r, l);
            dds_delete_listener(l);
        } else {
            waiter = std::thread([&] {
                dds_entity_t ws = dds_create_waitset(pp);
                dds_waitset_attach(ws, dds_create_readcondition(e.r, DDS_ANY_STATE), 0);
                while (!stop) {
                    if (dds_waitset_wait(ws, nullptr, 0, DDS_MSECS(100)) > 0) answerAll(e.r);
                }
            });
        }
        std::printf("ready\n");
        std::fflush(stdout);
        char buf[16];
        while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
        }
        stop = true;
        if (waiter.joinable()) waiter.join();
        dds_set_listener(e.r, nullptr);
    }
    dds_delete(pp);
    return 0;
}

// The answers of the bare round trip as the listener sees them: the number
// of the last one (the pong echoes the ping, its operation field numbered)
// and when it arrived.
class Answers {
public:
    void arrived(uint32_t seq) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            seq_ = seq;
            at_ = Clock::now();
        }
        cv_.notify_one();
    }
    bool waitFor(uint32_t seq, std::chrono::milliseconds timeout, Clock::time_point& at) {
        std::unique_lock<std::mutex> lock(mu_);
        if (!cv_.wait_for(lock, timeout, [&] { return seq_ == seq; })) return false;
        at = at_;
        return true;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    uint32_t seq_ = 0;
    Clock::time_point at_;
};

Answers answers;

void noteAnswers(dds_entity_t reader, void*) {
    vantrel_wire_Call* buf[1] = {nullptr};
    dds_sample_info_t info;
    while (dds_take(reader, reinterpret_cast<void**>(buf), &info, 1, 1) > 0) {
        if (info.valid_data) answers.arrived(buf[0]->operation);
        dds_return_loan(reader, reinterpret_cast<void**>(buf), 1);
    }
}

// The pinging side of the bare two-process round trip; a listener ends the
// round trip on the receive thread and wakes the measuring thread, a waitset
// ends it in the measuring thread.
Stats barePing(dds_entity_t pp, const std::string& tag, bool listener) {
    BarePair e(pp, tag, true);
    std::vector<uint8_t> payload(kPayload, 7);
    vantrel_wire_Call c{};
    c.serviceName = c.senderActorId = c.senderClientName = c.targetActorId = const_cast<char*>("");
    c.payload._length = c.payload._maximum = static_cast<uint32_t>(payload.size());
    c.payload._buffer = payload.data();
    waitUntil([&] { return dds_get_matched_subscriptions(e.w, nullptr, 0) >= 1 &&
                           dds_get_matched_publications(e.r, nullptr, 0) >= 1; },
              "the answering process's reader and writer did not match");
    dds_entity_t ws = 0;
    if (listener) {
        dds_listener_t* l = dds_create_listener(nullptr);
        dds_lset_data_available(l, noteAnswers);
        dds_set_listener(e.r, l);
        dds_delete_listener(l);
    } else {
        ws = dds_create_waitset(pp);
        dds_waitset_attach(ws, dds_create_readcondition(e.r, DDS_ANY_STATE), 0);
    }
    // The answering writer may not have matched this reader yet when the
    // first pings go out: a ping unanswered for 200 ms is sent again, and
    // only the answer to the latest ping ends a round trip.
    std::vector<double> us;
    vantrel_wire_Call* buf[1] = {nullptr};
    dds_sample_info_t info;
    for (int i = 0; i < kWarmup + kRoundTrips; ++i) {
        Clock::time_point t0, t1;
        const auto giveUp = Clock::now() + kAnswerWait;
        for (bool answered = false; !answered;) {
            if (Clock::now() > giveUp) fail("no answer from the answering process");
            c.operation += 1;
            t0 = Clock::now();
            dds_write(e.w, &c);
            if (listener) {
                answered = answers.waitFor(c.operation, 200ms, t1);
                continue;
            }
            for (auto until = t0 + 200ms; !answered && Clock::now() < until;) {
                if (dds_waitset_wait(ws, nullptr, 0, DDS_MSECS(200)) <= 0) continue;
                while (dds_take(e.r, reinterpret_cast<void**>(buf), &info, 1, 1) > 0) {
                    answered = answered || (info.valid_data && buf[0]->operation == c.operation);
                    dds_return_loan(e.r, reinterpret_cast<void**>(buf), 1);
                }
                t1 = Clock::now();
            }
        }
        if (i >= kWarmup) us.push_back(seconds(t0, t1) * 1e6);
    }
    if (listener) dds_set_listener(e.r, nullptr);
    if (ws) dds_delete(ws);
    return stats(us);
}

// Bare DDS in one process: the same message type and QoS, a pong thread on
// a waitset.
Stats ddsRoundTrip(dds_entity_t pp) {
    dds_qos_t* q = dds_create_qos();
    dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(2));
    dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
    dds_entity_t ping = must(dds_create_topic(pp, &vantrel_wire_Call_desc, "bench/ping", nullptr, nullptr),
                             "creating topic bench/ping");
    dds_entity_t pong = must(dds_create_topic(pp, &vantrel_wire_Call_desc, "bench/pong", nullptr, nullptr),
                             "creating topic bench/pong");
    dds_entity_t pingW = must(dds_create_writer(pp, ping, q, nullptr), "creating a writer"),
                 pingR = must(dds_create_reader(pp, ping, q, nullptr), "creating a reader");
    dds_entity_t pongW = must(dds_create_writer(pp, pong, q, nullptr), "creating a writer"),
                 pongR = must(dds_create_reader(pp, pong, q, nullptr), "creating a reader");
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
    waitUntil([&] { return dds_get_matched_subscriptions(pingW, nullptr, 0) >= 1 &&
                           dds_get_matched_subscriptions(pongW, nullptr, 0) >= 1; },
              "the one-process reader and writer did not match");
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
    std::printf("  %-13s wake-up     median %6.1f us  p99 %6.1f us  (handler to measuring thread)\n", what,
                r.wakeUp.medianUs, r.wakeUp.p99Us);
    std::printf("  %-13s as seen     median %6.1f us  p99 %6.1f us  (until the measuring thread has it)\n", what,
                r.seen.medianUs, r.seen.p99Us);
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

// A copy of this program as the answering side; it runs until its stdin
// closes.
class Child {
public:
    Child(const char* self, std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<char*> argv{const_cast<char*>(self)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        args_ = std::move(args);
        if (posix_spawn(&pid_, "/proc/self/exe", &fa, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        char ready[16] = {};
        const bool ok = read(out[0], ready, sizeof ready - 1) > 0;
        close(out[0]);
        if (!ok) throw std::runtime_error("the answering process did not start");
    }
    ~Child() {
        close(stdin_);
        waitpid(pid_, nullptr, 0);
    }

private:
    std::vector<std::string> args_;
    pid_t pid_ = 0;
    int stdin_ = -1;
};

void row(const char* name, const Stats& s, double rate, long lost) {
    std::printf("row %s %.2f %.2f %.0f %ld\n", name, s.medianUs, s.p99Us, rate, lost);
}

}  // namespace

int run(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--answer") == 0) return answer(std::atoi(argv[2]), argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "--pong") == 0)
        return barePong(std::atoi(argv[2]), argv[3], std::strcmp(argv[4], "listener") == 0);
    int domain = 9;
    bool machine = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--machine") == 0)
            machine = true;
        else if (std::strncmp(argv[i], "--round-trips=", 14) == 0)
            kRoundTrips = std::atoi(argv[i] + 14);
        else if (std::strncmp(argv[i], "--reports=", 10) == 0)
            kReports = std::atoi(argv[i] + 10);
        else
            domain = std::atoi(argv[i]);
    }
    auto session = quarnix::actors::SessionFactory::instance().getSession(domain);
    const dds_entity_t pp = quarnix::actors::internal::participantEntity(*session);
    const std::string d = std::to_string(domain), tag = std::to_string(getpid());
    if (!machine)
        std::printf("endpoint runtime, domain %d, %zu-byte payload, %d round trips, %d reports\n", domain,
                    kPayload, kRoundTrips, kReports);

    // Bare DDS across two processes, answered by a listener and by a waitset.
    Stats bare[2];
    for (int listener = 1; listener >= 0; --listener) {
        const std::string t = tag + (listener ? "l" : "w");
        Child pong(argv[0], {"--pong", d, t, listener ? "listener" : "waitset"});
        bare[listener] = barePing(pp, t, listener);
    }
    Result two;
    {
        const std::string name = "two-" + tag;
        Child answerer(argv[0], {"--answer", d, name});
        two = measure(session, name);
    }
    if (machine) {
        row("bare_listener", bare[1], 0, 0);
        row("bare_waitset", bare[0], 0, 0);
        row("runtime", two.roundTrip, two.reportsPerSecond, two.lost);
        row("runtime_wakeup", two.wakeUp, 0, 0);
        row("runtime_seen", two.seen, 0, 0);
        return two.lost == 0 ? 0 : 1;
    }

    const Stats local = ddsRoundTrip(pp);
    std::printf("  bare DDS      round trip  median %6.1f us  p99 %6.1f us  (one process, waitset)\n",
                local.medianUs, local.p99Us);
    Result one;
    {
        const std::string name = "one-" + tag;
        Answerer a(session, name);
        one = measure(session, name);
    }
    print("one process", one, local);
    std::printf("  bare DDS      round trip  median %6.1f us  p99 %6.1f us  (two processes, listener)\n",
                bare[1].medianUs, bare[1].p99Us);
    std::printf("  bare DDS      round trip  median %6.1f us  p99 %6.1f us  (two processes, waitset)\n",
                bare[0].medianUs, bare[0].p99Us);
    print("two processes", two, local);
    return one.lost == 0 && two.lost == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

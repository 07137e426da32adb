// Round-trip latency and one-way throughput of the endpoint runtime in one
// process, beside the same exchange on bare DDS (a waitset thread that takes
// and answers) as the baseline.
//
//   CYCLONEDDS_URI=file://.../config/cyclonedds-loopback.xml vantrel_runtime_bench [domain]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <dds/dds.h>

#include "quarnix/actors/SessionFactory.h"
#include "quarnix/actors/internal/Actors.h"
#include "vantrel/runtime/Endpoint.h"
#include "vantrel_call.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vantrel::runtime::Dispatcher;
using vantrel::runtime::Endpoint;
using vantrel::runtime::Link;
using vantrel::runtime::Side;

namespace {

constexpr const char* kModule = "M_RtBench";
constexpr int kRoundTrips = 20000;
constexpr int kWarmup = 1000;
constexpr int kReports = 500000;
constexpr std::size_t kPayload = 64;

// Calls a function for every call delivered.
class FnDispatcher : public Dispatcher {
public:
    explicit FnDispatcher(std::function<void(const uint8_t*, std::size_t)> f) : f_(std::move(f)) {}
    const char* operationName(uint32_t op) const noexcept override { return op == 1 ? "Op" : nullptr; }
    void dispatch(uint32_t, const uint8_t* d, std::size_t n) override { f_(d, n); }

private:
    std::function<void(const uint8_t*, std::size_t)> f_;
};

// One-shot signal from the delivery thread to the measuring thread.
class Signal {
public:
    void post() {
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

private:
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t count_ = 0;
};

struct Stats {
    double medianUs, p99Us;
};

Stats stats(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

Stats runtimeRoundTrip(const std::shared_ptr<quarnix::actors::Session>& session) {
    const std::string name = "rt-" + std::to_string(getpid());
    Link back;
    Endpoint svc = Endpoint::create(session, kModule, name, Side::Service,
                                    std::make_unique<FnDispatcher>([&](const uint8_t* d, std::size_t n) {
                                        back.send(1, d, n);  // answer from inside the handler
                                    }));
    back = svc.link();
    Signal answered;
    Endpoint cli = Endpoint::create(session, kModule, name, Side::Client,
                                    std::make_unique<FnDispatcher>([&](const uint8_t*, std::size_t) { answered.post(); }));
    cli.waitUntilConnected();
    std::vector<uint8_t> payload(kPayload, 7);
    std::vector<double> us;
    for (int i = 0; i < kWarmup + kRoundTrips; ++i) {
        auto t0 = Clock::now();
        cli.send(1, payload.data(), payload.size());
        answered.waitFor(static_cast<uint64_t>(i) + 1);
        if (i >= kWarmup) us.push_back(since(t0) * 1e6);
    }
    return stats(us);
}

double runtimeThroughput(const std::shared_ptr<quarnix::actors::Session>& session, int* lost) {
    const std::string name = "tp-" + std::to_string(getpid());
    std::atomic<int> got{0};
    Signal done;
    Endpoint cli = Endpoint::create(session, kModule, name, Side::Client,
                                    std::make_unique<FnDispatcher>([&](const uint8_t*, std::size_t) {
                                        if (++got == kReports) done.post();
                                    }));
    Endpoint svc = Endpoint::createWriteOnly(session, kModule, name, Side::Service);
    cli.waitUntilConnected();
    std::vector<uint8_t> payload(kPayload, 7);
    auto t0 = Clock::now();
    for (int i = 0; i < kReports; ++i) svc.send(1, payload.data(), payload.size());
    done.waitFor(1);
    double rate = kReports / since(t0);
    std::this_thread::sleep_for(100ms);
    *lost = kReports - got.load();
    return rate;
}

// Bare DDS: the same message type and QoS, a pong thread on a waitset.
Stats ddsRoundTrip(dds_entity_t pp) {
    auto makeQos = [] {
        dds_qos_t* q = dds_create_qos();
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(2));
        dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
        return q;
    };
    dds_qos_t* q = makeQos();
    dds_entity_t ping = dds_create_topic(pp, &vantrel_wire_Call_desc, "bench/ping", nullptr, nullptr);
    dds_entity_t pong = dds_create_topic(pp, &vantrel_wire_Call_desc, "bench/pong", nullptr, nullptr);
    dds_entity_t pingW = dds_create_writer(pp, ping, q, nullptr), pingR = dds_create_reader(pp, ping, q, nullptr);
    dds_entity_t pongW = dds_create_writer(pp, pong, q, nullptr), pongR = dds_create_reader(pp, pong, q, nullptr);
    dds_delete_qos(q);
    std::atomic<bool> stop{false};
    auto waiter = [pp](dds_entity_t reader) {
        dds_entity_t ws = dds_create_waitset(pp);
        dds_waitset_attach(ws, dds_create_readcondition(reader, DDS_ANY_STATE), 0);
        return ws;
    };
    dds_entity_t pingWs = waiter(pingR), pongWs = waiter(pongR);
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
    c.operation = 1;
    c.payload._length = c.payload._maximum = static_cast<uint32_t>(payload.size());
    c.payload._buffer = payload.data();
    std::vector<double> us;
    void* buf[1] = {nullptr};
    dds_sample_info_t info;
    while (dds_get_matched_subscriptions(pingW, nullptr, 0) < 1 || dds_get_matched_subscriptions(pongW, nullptr, 0) < 1)
        std::this_thread::sleep_for(1ms);
    for (int i = 0; i < kWarmup + kRoundTrips; ++i) {
        auto t0 = Clock::now();
        dds_write(pingW, &c);
        for (;;) {
            dds_waitset_wait(pongWs, nullptr, 0, DDS_SECS(1));
            int n = dds_take(pongR, buf, &info, 1, 1);
            if (n > 0) {
                dds_return_loan(pongR, buf, n);
                if (info.valid_data) break;
            }
        }
        if (i >= kWarmup) us.push_back(since(t0) * 1e6);
    }
    stop = true;
    ponger.join();
    for (dds_entity_t e : {pingWs, pongWs, pingW, pingR, pongW, pongR, ping, pong}) dds_delete(e);
    return stats(us);
}

}  // namespace

int main(int argc, char** argv) {
    const int domain = argc > 1 ? std::atoi(argv[1]) : 9;
    auto session = quarnix::actors::SessionFactory::instance().getSession(domain);
    std::printf("endpoint runtime, one process, domain %d, %zu-byte payload\n", domain, kPayload);

    Stats raw = ddsRoundTrip(quarnix::actors::internal::participantEntity(*session));
    std::printf("  bare DDS round trip      median %7.1f us   p99 %7.1f us\n", raw.medianUs, raw.p99Us);
    Stats rt = runtimeRoundTrip(session);
    std::printf("  runtime round trip       median %7.1f us   p99 %7.1f us   (x%.2f of bare DDS)\n", rt.medianUs,
                rt.p99Us, rt.medianUs / raw.medianUs);
    int lost = 0;
    double rate = runtimeThroughput(session, &lost);
    std::printf("  runtime throughput       %9.0f calls/s, %d of %d lost\n", rate, lost, kReports);
    return lost == 0 ? 0 : 1;
}

// Two bare DDS processes for bench/steady.py: each has a participant with
// the sessions' 3 s lease, a reliable writer and a waitset reader of the
// runtime's message type (64-byte payload).
//
//   vantrel_bare_pair DOMAIN read             takes what comes until stdin ends
//   vantrel_bare_pair DOMAIN write RATE SECS  once the reader matched: "go",
//                                             RATE samples a second for SECS
//                                             seconds, then "end <samples>"
//
// RATE 0 writes nothing: an idle pair.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <dds/dds.h>

#include "vantrel_call.h"

namespace {

dds_entity_t must(dds_entity_t e, const char* what) {
    if (e < 0) {
        std::fprintf(stderr, "vantrel_bare_pair: %s: %s\n", what, dds_strretcode(e));
        std::exit(2);
    }
    return e;
}

struct Ends {
    dds_entity_t pp, w, r;
};

// Writes on "bare/a" and reads "bare/b", or the other way round.
Ends make(int domain, bool writerSide) {
    dds_qos_t* pq = dds_create_qos();
    dds_qset_liveliness(pq, DDS_LIVELINESS_AUTOMATIC, DDS_SECS(3));
    Ends e{};
    e.pp = must(dds_create_participant(domain, pq, nullptr), "creating the participant");
    dds_delete_qos(pq);
    dds_qos_t* q = dds_create_qos();
    dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(2));
    dds_qset_history(q, DDS_HISTORY_KEEP_LAST, 4096);
    const dds_entity_t a = must(dds_create_topic(e.pp, &vantrel_wire_Call_desc, "bare/a", q, nullptr), "topic");
    const dds_entity_t b = must(dds_create_topic(e.pp, &vantrel_wire_Call_desc, "bare/b", q, nullptr), "topic");
    e.w = must(dds_create_writer(e.pp, writerSide ? a : b, q, nullptr), "creating the writer");
    e.r = must(dds_create_reader(e.pp, writerSide ? b : a, q, nullptr), "creating the reader");
    dds_delete_qos(q);
    return e;
}

int read(int domain) {
    Ends e = make(domain, false);
    const dds_entity_t ws = dds_create_waitset(e.pp);
    dds_waitset_attach(ws, dds_create_readcondition(e.r, DDS_ANY_STATE), 0);
    std::thread([] {
        char buf[16];
        while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
        }
        std::_Exit(0);
    }).detach();
    std::printf("ready\n");
    std::fflush(stdout);
    void* samples[64] = {};
    dds_sample_info_t infos[64];
    for (;;) {
        if (dds_waitset_wait(ws, nullptr, 0, DDS_MSECS(100)) <= 0) continue;
        const int n = dds_take(e.r, samples, infos, 64, 64);
        if (n > 0) dds_return_loan(e.r, samples, n);
    }
}

int write(int domain, double rate, double seconds) {
    Ends e = make(domain, true);
    dds_publication_matched_status_t st{};
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        dds_get_publication_matched_status(e.w, &st);
    } while (st.current_count == 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<uint8_t> payload(64, 7);
    vantrel_wire_Call c{};
    c.serviceName = const_cast<char*>("bare");
    c.senderActorId = const_cast<char*>("");
    c.senderClientName = const_cast<char*>("");
    c.targetActorId = const_cast<char*>("");
    c.payload._length = c.payload._maximum = static_cast<uint32_t>(payload.size());
    c.payload._buffer = payload.data();
    std::printf("go\n");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    uint64_t n = 0;
    if (rate <= 0) {
        std::this_thread::sleep_until(end);
    } else {
        for (auto next = start; next < end; next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(1.0 / rate))) {
            std::this_thread::sleep_until(next);
            c.senderSeq = ++n;
            dds_write(e.w, &c);
        }
    }
    std::printf("end %llu\n", static_cast<unsigned long long>(n));
    std::fflush(stdout);
    char buf[16];
    while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
    dds_delete(e.pp);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[2], "read") == 0) return read(std::atoi(argv[1]));
    if (argc == 5 && std::strcmp(argv[2], "write") == 0)
        return write(std::atoi(argv[1]), std::atof(argv[3]), std::atof(argv[4]));
    std::fprintf(stderr, "usage: vantrel_bare_pair DOMAIN read | write RATE SECONDS\n");
    return 2;
}

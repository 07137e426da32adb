// A hostile peer for the two-process tests: writes raw call samples, which
// no generated sender would produce, onto a module's topic.
//
//   vantrel_hostile_peer DOMAIN MODULE SERVICENAME
//
// Waits until its writer matches a reader of the service name and prints
// "ready"; then every line "OP HEX" on stdin is written as one call of
// operation OP with the payload HEX (possibly empty), in order, and
// answered with "sent". Ends at the end of stdin.
//
//   vantrel_hostile_peer taken ...
//
// writes counts of taken calls instead (hostile_taken.cpp).
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dds/dds.h>

#include "vantrel_call.h"

namespace {

int fail(const char* what, dds_return_t rc) {
    std::fprintf(stderr, "hostile peer: %s: %s\n", what, dds_strretcode(rc));
    return 1;
}

bool parseHex(const std::string& hex, std::vector<uint8_t>& out) {
    if (hex.size() % 2) return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned v;
        if (std::sscanf(hex.c_str() + i, "%2x", &v) != 1) return false;
        out.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Writes the calls read from stdin, once a reader is matched.
int serve(dds_entity_t pp, const std::string& topicName, char* serviceName) {
    const char* partition[] = {serviceName};
    const dds_entity_t topic = dds_create_topic(pp, &vantrel_wire_Call_desc, topicName.c_str(), nullptr, nullptr);
    if (topic < 0) return fail("topic", topic);
    dds_qos_t* q = dds_create_qos();
    dds_qset_partition(q, 1, partition);
    dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(5));
    dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
    const dds_entity_t pub = dds_create_publisher(pp, q, nullptr);
    const dds_entity_t writer = pub < 0 ? pub : dds_create_writer(pub, topic, q, nullptr);
    dds_delete_qos(q);
    if (writer < 0) return fail("writer", writer);

    for (int i = 0;; ++i) {
        dds_publication_matched_status_t st;
        if (dds_get_publication_matched_status(writer, &st) == DDS_RETCODE_OK && st.current_count > 0) break;
        if (i == 2000) {
            std::fprintf(stderr, "hostile peer: no reader of %s in partition %s\n", topicName.c_str(), serviceName);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::cout << "ready" << std::endl;

    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        unsigned long op = 0;
        std::string hex;
        std::vector<uint8_t> payload;
        if (!(in >> op) || (in >> hex && !parseHex(hex, payload))) {
            std::fprintf(stderr, "hostile peer: bad line '%s'\n", line.c_str());
            return 2;
        }
        vantrel_wire_Call c{};
        c.serviceName = serviceName;
        c.senderActorId = const_cast<char*>("hostile");
        c.senderClientName = const_cast<char*>("");
        c.targetActorId = const_cast<char*>("");
        c.operation = static_cast<uint32_t>(op);
        c.payload._length = c.payload._maximum = static_cast<uint32_t>(payload.size());
        c.payload._buffer = payload.data();
        const dds_return_t rc = dds_write(writer, &c);
        if (rc != DDS_RETCODE_OK) return fail("write", rc);
        std::cout << "sent" << std::endl;
    }
    // Delivers what is still in flight before the participant goes.
    dds_wait_for_acks(writer, DDS_SECS(5));
    return 0;
}

}  // namespace

int forgeTaken(int argc, char** argv);

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "taken") return forgeTaken(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DOMAIN MODULE SERVICENAME\n", argv[0]);
        return 2;
    }
    const dds_domainid_t domain = static_cast<dds_domainid_t>(std::stoul(argv[1]));
    const std::string topicName = std::string("vantrel/") + argv[2] + "/toService";

    const dds_entity_t pp = dds_create_participant(domain, nullptr, nullptr);
    if (pp < 0) return fail("participant", pp);
    const int rc = serve(pp, topicName, argv[3]);
    // Every way out deletes the participant first: a process that exits with
    // the library's threads still running may crash on the way out.
    dds_delete(pp);
    return rc;
}

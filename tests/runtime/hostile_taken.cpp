// The hostile peer's "taken" command: writes raw counts of taken calls
// (vantrel_wire::Taken) onto a call topic's "/taken" topic.
//
//   vantrel_hostile_peer taken DOMAIN MODULE SERVICENAME DIRECTION USERDATA
//
// DIRECTION is toService or toClient (the calls whose counts it forges);
// USERDATA is what its writer carries, as a real receiver's writer carries
// that receiver's id. Waits until its writer matches a reader and prints
// "ready"; then each line on stdin is answered with "sent":
//   RECEIVER SENDER SEQ          one sample
//   flood N SENDER SEQ           N samples, each naming a new receiver
//   reader                       a reader of the calls of DIRECTION carrying
//                                USERDATA as well, once it matches a writer
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <dds/dds.h>

#include "vantrel_call.h"

namespace {

int failed(const char* what, dds_return_t rc) {
    std::fprintf(stderr, "hostile peer: %s: %s\n", what, dds_strretcode(rc));
    return 1;
}

int write(dds_entity_t writer, const std::string& receiver, const std::string& sender, uint64_t seq) {
    vantrel_wire_Taken t{};
    t.receiverActorId = const_cast<char*>(receiver.c_str());
    t.senderActorId = const_cast<char*>(sender.c_str());
    t.senderSeq = seq;
    const dds_return_t rc = dds_write(writer, &t);
    return rc == DDS_RETCODE_OK ? 0 : failed("write", rc);
}

// A reader of the call topic `callTopic` in partition `pub`'s, carrying
// `userData`, as a real receiver's reader does; once it matches a writer.
int callReader(dds_entity_t pp, dds_entity_t pub, const std::string& callTopic, const std::string& userData) {
    const dds_entity_t topic = dds_create_topic(pp, &vantrel_wire_Call_desc, callTopic.c_str(), nullptr, nullptr);
    if (topic < 0) return failed("call topic", topic);
    dds_qos_t* pq = dds_create_qos();
    dds_return_t rc = dds_get_qos(pub, pq);
    const dds_entity_t sub = rc == DDS_RETCODE_OK ? dds_create_subscriber(pp, pq, nullptr) : rc;
    dds_delete_qos(pq);
    if (sub < 0) return failed("subscriber", sub);
    dds_qos_t* q = dds_create_qos();
    dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
    dds_qset_userdata(q, userData.data(), userData.size());
    const dds_entity_t reader = dds_create_reader(sub, topic, q, nullptr);
    dds_delete_qos(q);
    if (reader < 0) return failed("call reader", reader);
    for (int i = 0; i < 2000; ++i) {
        dds_subscription_matched_status_t st;
        if (dds_get_subscription_matched_status(reader, &st) == DDS_RETCODE_OK && st.current_count > 0) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "hostile peer: no writer of %s\n", callTopic.c_str());
    return 1;
}

int serveTaken(dds_entity_t pp, const std::string& topicName, char* serviceName, const std::string& userData) {
    const char* partition[] = {serviceName};
    const dds_entity_t topic =
        dds_create_topic(pp, &vantrel_wire_Taken_desc, topicName.c_str(), nullptr, nullptr);
    if (topic < 0) return failed("topic", topic);
    dds_qos_t* pq = dds_create_qos();
    dds_qset_partition(pq, 1, partition);
    const dds_entity_t pub = dds_create_publisher(pp, pq, nullptr);
    dds_delete_qos(pq);
    if (pub < 0) return failed("publisher", pub);
    // The QoS of a real receiver's writer.
    dds_qos_t* q = dds_create_qos();
    dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
    dds_qset_history(q, DDS_HISTORY_KEEP_LAST, 1);
    dds_qset_durability(q, DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_qset_userdata(q, userData.data(), userData.size());
    const dds_entity_t writer = dds_create_writer(pub, topic, q, nullptr);
    dds_delete_qos(q);
    if (writer < 0) return failed("writer", writer);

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
        std::string first, sender;
        uint64_t seq = 0;
        int rc = 0;
        in >> first;
        if (first == "reader") {
            rc = callReader(pp, pub, topicName.substr(0, topicName.size() - 6), userData);
        } else if (first == "flood") {
            unsigned long n = 0;
            if (!(in >> n >> sender >> seq)) return 2;
            for (unsigned long i = 0; i < n && rc == 0; ++i)
                rc = write(writer, "forged-" + std::to_string(i), sender, seq);
        } else {
            if (!(in >> sender >> seq)) {
                std::fprintf(stderr, "hostile peer: bad line '%s'\n", line.c_str());
                return 2;
            }
            rc = write(writer, first, sender, seq);
        }
        if (rc != 0) return rc;
        std::cout << "sent" << std::endl;
    }
    dds_wait_for_acks(writer, DDS_SECS(5));
    return 0;
}

}  // namespace

int forgeTaken(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s taken DOMAIN MODULE SERVICENAME toService|toClient USERDATA\n", argv[0]);
        return 2;
    }
    const dds_domainid_t domain = static_cast<dds_domainid_t>(std::stoul(argv[2]));
    const std::string topicName = std::string("vantrel/") + argv[3] + "/" + argv[5] + "/taken";
    const dds_entity_t pp = dds_create_participant(domain, nullptr, nullptr);
    if (pp < 0) return failed("participant", pp);
    const int rc = serveTaken(pp, topicName, argv[4], argv[6]);
    dds_delete(pp);
    return rc;
}

// A hostile peer for the two-process tests: a DDS participant of its own that
// writes raw call samples and actor announcements, which no endpoint would
// produce, onto a module's topics.
//
//   vantrel_hostile_peer DOMAIN MODULE SERVICENAME
//
// Its writers carry its own actor id ("<its participant's GUID>-1") as user
// data, as an endpoint's do. It waits until its command writer matches a
// reader of the service name and prints "ready"; then it runs the lines on
// stdin in order, each answered with "sent" (`id` with the id):
//   OP HEX              a call of operation OP, payload HEX (possibly empty),
//                       from itself on toService, numbered 0
//   call TOPIC SENDER TARGET SEQ SERVICE OP HEX
//                       any call on TOPIC (toService or toClient; that writer
//                       is made and matched on first use), "-" for an empty
//                       string
//   calls N TOPIC SENDER TARGET SERVICE OP HEX
//                       N such calls, numbered 1 to N
//   readers N           waits until its actor writer matches N readers
//   announce ACTOR MODULE SIDE NAME   an announcement of actor ACTOR (SIDE
//                       service or client) with the service name NAME
//   dispose ACTOR       the withdrawal of actor ACTOR
//   flood N PREFIX MODULE             N announcements, actors PREFIX-0 ...
//   id                  prints its actor id
// Ends at the end of stdin.
//
//   vantrel_hostile_peer taken ...
//
// writes counts of taken calls instead (hostile_taken.cpp).
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <dds/dds.h>

#include "quarnix_intern.h"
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

std::string orEmpty(const std::string& word) {
    return word == "-" ? std::string() : word;
}

// Waits up to 20 s until `writer` matches at least n readers.
bool matched(dds_entity_t writer, uint32_t n) {
    for (int i = 0; i < 2000; ++i) {
        dds_publication_matched_status_t st;
        if (dds_get_publication_matched_status(writer, &st) == DDS_RETCODE_OK && st.current_count >= n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class Peer {
public:
    Peer(dds_entity_t pp, const std::string& module, const std::string& serviceName)
        : pp_(pp), module_(module), serviceName_(serviceName) {}

    int run() {
        dds_guid_t guid;
        dds_return_t rc = dds_get_guid(pp_, &guid);
        if (rc != DDS_RETCODE_OK) return fail("guid", rc);
        char hex[3];
        for (uint8_t b : guid.v) {
            std::snprintf(hex, sizeof hex, "%02x", b);
            id_ += hex;
        }
        id_ += "-1";
        if (int e = callWriter("toService")) return e;
        if (int e = actorWriter()) return e;
        std::cout << "ready" << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
            if (int e = command(line)) return e;
        }
        // Delivers what is still in flight before the participant goes.
        for (const auto& [name, w] : callWriters_) dds_wait_for_acks(w, DDS_SECS(5));
        dds_wait_for_acks(actorWriter_, DDS_SECS(5));
        return 0;
    }

private:
    int command(const std::string& line) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "id") {
            std::cout << id_ << std::endl;
            return 0;
        }
        int rc = 0;
        if (word == "call") {
            std::string topic, sender, target, service, hex;
            uint64_t seq = 0;
            unsigned long op = 0;
            if (!(in >> topic >> sender >> target >> seq >> service >> op)) return bad(line);
            in >> hex;
            rc = call(topic, orEmpty(sender), orEmpty(target), seq, orEmpty(service), op, hex);
        } else if (word == "calls") {
            std::string topic, sender, target, service, hex;
            uint64_t n = 0;
            unsigned long op = 0;
            if (!(in >> n >> topic >> sender >> target >> service >> op)) return bad(line);
            in >> hex;
            for (uint64_t i = 1; i <= n && rc == 0; ++i)
                rc = call(topic, orEmpty(sender), orEmpty(target), i, orEmpty(service), op, hex, i == n);
        } else if (word == "readers") {
            uint32_t n = 0;
            if (!(in >> n)) return bad(line);
            if (!matched(actorWriter_, n)) return bad(line);
        } else if (word == "announce") {
            std::string actor, module, side, name;
            if (!(in >> actor >> module >> side >> name)) return bad(line);
            rc = announce(actor, module, side == "service", name, false);
        } else if (word == "dispose") {
            std::string actor;
            if (!(in >> actor)) return bad(line);
            rc = announce(actor, "", false, "", true);
        } else if (word == "flood") {
            unsigned long n = 0;
            std::string prefix, module;
            if (!(in >> n >> prefix >> module)) return bad(line);
            for (unsigned long i = 0; i < n && rc == 0; ++i)
                rc = announce(prefix + "-" + std::to_string(i), module, true, "flood-" + std::to_string(i), false,
                              false);
            dds_wait_for_acks(actorWriter_, DDS_SECS(30));
        } else {
            std::istringstream again(line);
            unsigned long op = 0;
            std::string hex;
            if (!(again >> op)) return bad(line);
            again >> hex;
            rc = call("toService", id_, "", 0, serviceName_, op, hex);
        }
        if (rc) return rc;
        std::cout << "sent" << std::endl;
        return 0;
    }

    int bad(const std::string& line) {
        std::fprintf(stderr, "hostile peer: bad line '%s'\n", line.c_str());
        return 2;
    }

    // The writer of call topic `which`, made and matched on first use.
    int callWriter(const std::string& which) {
        if (callWriters_.count(which)) return 0;
        const std::string topicName = "vantrel/" + module_ + "/" + which;
        const char* partition[] = {serviceName_.c_str()};
        const dds_entity_t topic =
            dds_create_topic(pp_, &vantrel_wire_Call_desc, topicName.c_str(), nullptr, nullptr);
        if (topic < 0) return fail("topic", topic);
        dds_qos_t* q = dds_create_qos();
        dds_qset_partition(q, 1, partition);
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(5));
        dds_qset_history(q, DDS_HISTORY_KEEP_ALL, 0);
        dds_qset_userdata(q, id_.data(), id_.size());
        const dds_entity_t pub = dds_create_publisher(pp_, q, nullptr);
        const dds_entity_t writer = pub < 0 ? pub : dds_create_writer(pub, topic, q, nullptr);
        dds_delete_qos(q);
        if (writer < 0) return fail("writer", writer);
        if (!matched(writer, 1)) {
            std::fprintf(stderr, "hostile peer: no reader of %s in partition %s\n", topicName.c_str(),
                         serviceName_.c_str());
            return 1;
        }
        callWriters_[which] = writer;
        return 0;
    }

    int call(const std::string& which, const std::string& sender, const std::string& target, uint64_t seq,
             const std::string& service, unsigned long op, const std::string& hex, bool wait = true) {
        std::vector<uint8_t> payload;
        if (!parseHex(hex, payload)) return bad(hex);
        if (int e = callWriter(which)) return e;
        vantrel_wire_Call c{};
        c.serviceName = const_cast<char*>(service.c_str());
        c.senderActorId = const_cast<char*>(sender.c_str());
        c.senderClientName = const_cast<char*>("");
        c.targetActorId = const_cast<char*>(target.c_str());
        c.senderSeq = seq;
        c.operation = static_cast<uint32_t>(op);
        c.payload._length = c.payload._maximum = static_cast<uint32_t>(payload.size());
        c.payload._buffer = payload.data();
        const dds_entity_t w = callWriters_[which];
        const dds_return_t rc = dds_write(w, &c);
        if (rc != DDS_RETCODE_OK) return fail("write", rc);
        if (wait) dds_wait_for_acks(w, DDS_SECS(30));
        return 0;
    }

    // The actor topic, with the middleware's QoS.
    int actorWriter() {
        const dds_entity_t topic =
            dds_create_topic(pp_, &quarnix_intern_ActorInfo_desc, "quarnix_intern_ActorInfo", nullptr, nullptr);
        if (topic < 0) return fail("actor topic", topic);
        dds_qos_t* q = dds_create_qos();
        dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_SECS(1));
        dds_qset_durability(q, DDS_DURABILITY_TRANSIENT_LOCAL);
        dds_qset_history(q, DDS_HISTORY_KEEP_LAST, 1);
        dds_qset_writer_data_lifecycle(q, false);
        actorWriter_ = dds_create_writer(pp_, topic, q, nullptr);
        dds_delete_qos(q);
        return actorWriter_ < 0 ? fail("actor writer", actorWriter_) : 0;
    }

    int announce(const std::string& actor, const std::string& module, bool isService, const std::string& name,
                 bool dispose, bool wait = true) {
        quarnix_intern_ActorInfo a{};
        const std::string host = "hostile", topic = "vantrel/" + module + (isService ? "/toService" : "/toClient");
        char* topics[] = {const_cast<char*>(topic.c_str())};
        a.actorId = const_cast<char*>(actor.c_str());
        a.config.module = const_cast<char*>(module.c_str());
        a.config.isService = isService;
        a.config.serviceName = const_cast<char*>(name.c_str());
        a.processId = static_cast<int32_t>(getpid());
        a.hostName = a.procName = const_cast<char*>(host.c_str());
        a.isReading = a.isWriting = true;
        a.openReaders._length = a.openReaders._maximum = 1;
        a.openReaders._buffer = topics;
        a.openWriters = a.openReaders;
        a.clientName = const_cast<char*>("");
        a.sessionId = const_cast<char*>("");
        const dds_return_t rc = dispose ? dds_dispose(actorWriter_, &a) : dds_write(actorWriter_, &a);
        if (rc != DDS_RETCODE_OK) return fail(dispose ? "dispose" : "announce", rc);
        if (wait) dds_wait_for_acks(actorWriter_, DDS_SECS(5));
        return 0;
    }

    const dds_entity_t pp_;
    const std::string module_, serviceName_;
    std::string id_;
    std::map<std::string, dds_entity_t> callWriters_;
    dds_entity_t actorWriter_ = 0;
};

}  // namespace

int forgeTaken(int argc, char** argv);

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "taken") return forgeTaken(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DOMAIN MODULE SERVICENAME\n", argv[0]);
        return 2;
    }
    const dds_domainid_t domain = static_cast<dds_domainid_t>(std::stoul(argv[1]));
    const dds_entity_t pp = dds_create_participant(domain, nullptr, nullptr);
    if (pp < 0) return fail("participant", pp);
    const int rc = Peer(pp, argv[2], argv[3]).run();
    // Every way out deletes the participant first: a process that exits with
    // the library's threads still running may crash on the way out.
    dds_delete(pp);
    return rc;
}

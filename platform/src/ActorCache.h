#pragma once
// The actors of a domain as one participant's actor reader has them, kept up
// to date as samples arrive (DDS listeners), so a find reads no DDS data.
//
// An actor's announcement, and its withdrawal, count only when written by the
// participant that owns the actor id (the id begins with that participant's
// GUID, the session id): a sample another participant writes about it is
// ignored, with one fatal line per such writer. An actor is listed from its
// owner's last sample until the owner withdraws it or its writer is gone.
//
// Locks: mu_ only, held by the listeners (on DDS threads) and by find; no
// user code runs under it.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <dds/dds.h>

#include "quarnix/actors/ActorInfo.h"

namespace quarnix {
namespace actors {
namespace detail {

class ActorCache {
public:
    // The listener for the actor reader (its argument this cache).
    dds_listener_t* newListener();
    // The actors that satisfy pred, sorted by actorId; of one module only,
    // or of all.
    std::vector<ActorInfo> find(const std::string* module, const std::function<bool(const ActorInfo&)>& pred) const;

private:
    struct Writer {
        std::string participant;      // session id of its participant
        std::set<std::string> actors;  // listed from its samples
        bool logged = false;          // a forgery of it was logged
    };
    struct Entry {
        ActorInfo info;
        dds_instance_handle_t writer;
    };
    // One taken sample: an announcement, or (not valid) a change of its
    // instance's state.
    struct Taken {
        std::string actorId;
        bool valid = false;
        uint32_t state = 0;
        ActorInfo info;
    };
    static void onData(dds_entity_t reader, void* arg);
    static void onMatched(dds_entity_t reader, dds_subscription_matched_status_t st, void* arg);
    static bool isMatched(dds_entity_t reader, dds_instance_handle_t publication);
    void takeAll(dds_entity_t reader);
    Writer* writerLocked(dds_entity_t reader, dds_instance_handle_t publication);
    void applyLocked(Writer& w, dds_instance_handle_t publication, const Taken& t);
    void applyPendingLocked(Writer& w, dds_instance_handle_t publication);
    void dropWriterLocked(dds_instance_handle_t publication);
    void eraseLocked(const std::string& actorId);
    void sweepLocked(dds_entity_t reader);

    mutable std::mutex mu_;
    std::map<std::string, Entry> actors_;
    std::unordered_map<std::string, std::set<std::string>> byModule_;  // actor ids
    std::unordered_map<dds_instance_handle_t, Writer> writers_;
    // Samples of writers not matched yet.
    std::unordered_map<dds_instance_handle_t, std::vector<Taken>> pending_;
    uint32_t gone_ = 0;  // writers that no longer match, as last counted
    std::vector<std::string> forged_;  // lines to log once mu_ is released
};

}  // namespace detail
}  // namespace actors
}  // namespace quarnix

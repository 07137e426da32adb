#pragma once
// Actor configuration and actor information records of the middleware.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace quarnix {
namespace actors {

struct ActorInfo;

struct ActorConfiguration {
    ActorConfiguration(const std::string& module, bool isService, int domain,
                       const std::string& serviceName);
    ActorConfiguration(const ActorInfo& info);
    ActorConfiguration() : module(), isService(false), domain(0), serviceName() {}

    std::string module;
    bool isService;
    int domain;
    std::string serviceName;
};

struct ActorInfo {
    ActorConfiguration config;
    std::string actorId;
    int32_t processId;
    std::string hostName;
    std::string procName;
    bool isReading;
    std::vector<std::string> openReaders;
    bool isWriting;
    std::vector<std::string> openWriters;
    std::string clientName;

    // Strict weak ordering: actorId, then domain, module, isService, serviceName.
    bool operator<(const ActorInfo& other) const;
};

typedef ActorInfo ServiceInfo;
typedef ActorInfo ClientInfo;

std::ostream& operator<<(std::ostream& os, const ActorInfo& info);

}  // namespace actors
}  // namespace quarnix

// ActorConfiguration constructors, ActorInfo ordering and the printers of the
// two middleware records (the record text form).
#include "quarnix/actors/ActorInfo.h"

#include <ostream>
#include <tuple>

#include "quarnix/actors/CallbackInfo.h"
#include "quarnix/utils/ContainerPrinter.h"

namespace quarnix {
namespace actors {

// Stores its arguments unchecked: a configuration is a plain record; names are
// checked where they reach DDS.
ActorConfiguration::ActorConfiguration(const std::string& module_, bool isService_, int domain_,
                                       const std::string& serviceName_)
    : module(module_), isService(isService_), domain(domain_), serviceName(serviceName_) {}

ActorConfiguration::ActorConfiguration(const ActorInfo& info) : ActorConfiguration(info.config) {}

bool ActorInfo::operator<(const ActorInfo& other) const {
    return std::tie(actorId, config.domain, config.module, config.isService, config.serviceName) <
           std::tie(other.actorId, other.config.domain, other.config.module, other.config.isService,
                    other.config.serviceName);
}

namespace {
const char* flag(bool b) { return b ? "1" : "0"; }
}  // namespace

static std::ostream& printConfig(std::ostream& os, const ActorConfiguration& c) {
    return os << "[module: " << c.module << ", isService: " << flag(c.isService)
              << ", domain: " << c.domain << ", serviceName: " << c.serviceName << "]";
}

std::ostream& operator<<(std::ostream& os, const ActorInfo& info) {
    using quarnix::utils::container::operator<<;
    os << "[config: ";
    printConfig(os, info.config);
    os << ", actorId: " << info.actorId << ", processId: " << info.processId
       << ", hostName: " << info.hostName << ", procName: " << info.procName
       << ", isReading: " << flag(info.isReading) << ", openReaders: " << info.openReaders
       << ", isWriting: " << flag(info.isWriting) << ", openWriters: " << info.openWriters
       << ", clientName: " << info.clientName << "]";
    return os;
}

std::ostream& operator<<(std::ostream& os, const CallbackInfo& info) {
    return os << "[serviceName: " << info.serviceName << ", sendingActor: " << info.sendingActor
              << ", operationName: " << info.operationName
              << ", isFromClient: " << flag(info.isFromClient)
              << ", isFromService: " << flag(info.isFromService)
              << ", isToClient: " << flag(info.isToClient)
              << ", isToService: " << flag(info.isToService) << ", clientName: " << info.clientName
              << ", timestampInMsSinceEpoch: " << info.timestampInMsSinceEpoch << "]";
}

}  // namespace actors
}  // namespace quarnix

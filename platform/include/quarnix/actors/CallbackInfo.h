#pragma once
// Description of the call being delivered on the current thread.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace quarnix {
namespace actors {

struct CallbackInfo {
    std::string serviceName;
    std::string sendingActor;
    std::string operationName;
    bool isFromClient;
    bool isFromService;
    bool isToClient;
    bool isToService;
    std::string clientName;
    int64_t timestampInMsSinceEpoch;

    // The call being delivered on this thread; a value-initialised record
    // outside a delivery.
    static CallbackInfo current();
};

std::ostream& operator<<(std::ostream& os, const CallbackInfo& info);

}  // namespace actors
}  // namespace quarnix

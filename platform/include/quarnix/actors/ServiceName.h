#pragma once
// Service-name checks and the names formed from a module name.
#include <string>

namespace quarnix {
namespace actors {

// Both return if the name passes and throw std::invalid_argument otherwise.
void checkServiceNameIntern(const std::string& serviceName);
void checkApiServiceName(const std::string& serviceName);

// "M_X::Service" / "M_X::Client".
std::string serviceClientNameApi(bool isService, const std::string& module);
// "M_X::IService" / "M_X::IClient".
std::string interfaceNameApi(bool isService, const std::string& module);

}  // namespace actors
}  // namespace quarnix

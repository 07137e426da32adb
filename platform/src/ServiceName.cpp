// Service-name checks and the names formed from a module name.
//
// Rules (the middleware's own):
//  - API service names (checkApiServiceName): 1..kMaxServiceName bytes over
//    [A-Za-z0-9_.-]; no leading "__" (reserved for internal names).
//  - Internal service names (checkServiceNameIntern): the same, but the
//    reserved "__" prefix and the separators ':' and '/' are admitted.
//  - Module names (serviceClientNameApi, interfaceNameApi): a C++ identifier
//    [A-Za-z_][A-Za-z0-9_]* of 1..kMaxModuleName bytes.
//  - Client names (internal::checkClientName): any bytes but NUL, at most
//    kMaxClientName (empty: no name); every call carries the name.
// Every refusal is a std::invalid_argument naming the offending name, with
// unprintable bytes written as \xNN (an embedded NUL would otherwise cut the
// text short). Embedded NULs are always refused: the names reach DDS as C
// strings, where "a\0b" would alias "a".
#include "quarnix/actors/ServiceName.h"

#include <cstdio>

#include "quarnix/actors/internal/Actors.h"
#include <stdexcept>

namespace quarnix {
namespace actors {

namespace {

constexpr std::size_t kMaxServiceName = 128;
constexpr std::size_t kMaxModuleName = 128;
constexpr std::size_t kMaxClientName = 128;
constexpr std::size_t kMaxQuoted = 160;

std::string quoted(const std::string& s) {
    std::string out = "'";
    std::size_t n = 0;
    for (unsigned char c : s) {
        if (++n > kMaxQuoted) {
            out += "...";
            break;
        }
        if (c < 0x20 || c == 0x7f || c == '\\' || c == '\'') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "'";
    return out;
}

[[noreturn]] void refuse(const char* what, const std::string& name, const std::string& reason) {
    throw std::invalid_argument(std::string("invalid ") + what + " " + quoted(name) + ": " + reason);
}

bool isAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void checkCommon(const char* what, const std::string& name, std::size_t maxLen) {
    if (name.empty()) refuse(what, name, "must not be empty");
    if (name.size() > maxLen)
        refuse(what, name, "longer than " + std::to_string(maxLen) + " bytes (" +
                               std::to_string(name.size()) + ")");
    for (unsigned char c : name) {
        if (c == '\0') refuse(what, name, "contains an embedded NUL");
        if (isSpace(c)) refuse(what, name, "contains whitespace");
    }
}

void checkServiceName(const std::string& name, bool internal) {
    const char* what = internal ? "internal service name" : "service name";
    checkCommon(what, name, kMaxServiceName);
    for (unsigned char c : name) {
        bool ok = isAlnum(c) || c == '_' || c == '.' || c == '-' ||
                  (internal && (c == ':' || c == '/'));
        if (!ok) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "byte 0x%02x is not allowed (allowed: %s)", c,
                          internal ? "A-Z a-z 0-9 _ . - : /" : "A-Z a-z 0-9 _ . -");
            refuse(what, name, buf);
        }
    }
    if (!internal && name.compare(0, 2, "__") == 0)
        refuse(what, name, "the prefix \"__\" is reserved for internal names");
}

void checkModuleName(const std::string& module) {
    const char* what = "module name";
    checkCommon(what, module, kMaxModuleName);
    unsigned char first = static_cast<unsigned char>(module[0]);
    if (!(isAlnum(first) || first == '_') || (first >= '0' && first <= '9'))
        refuse(what, module, "must start with a letter or '_'");
    for (unsigned char c : module) {
        if (!(isAlnum(c) || c == '_')) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "byte 0x%02x is not allowed (allowed: A-Z a-z 0-9 _)", c);
            refuse(what, module, buf);
        }
    }
}

}  // namespace

namespace internal {

void checkClientName(const std::string& clientName) {
    requireNoNul(clientName, "client name");
    if (clientName.size() > kMaxClientName)
        refuse("client name", clientName,
               "longer than " + std::to_string(kMaxClientName) + " bytes (" + std::to_string(clientName.size()) +
                   ")");
}

}  // namespace internal

void checkServiceNameIntern(const std::string& serviceName) { checkServiceName(serviceName, true); }

void checkApiServiceName(const std::string& serviceName) { checkServiceName(serviceName, false); }

std::string serviceClientNameApi(bool isService, const std::string& module) {
    checkModuleName(module);
    return module + (isService ? "::Service" : "::Client");
}

std::string interfaceNameApi(bool isService, const std::string& module) {
    checkModuleName(module);
    return module + (isService ? "::IService" : "::IClient");
}

}  // namespace actors
}  // namespace quarnix

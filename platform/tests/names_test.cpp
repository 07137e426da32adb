// Service-name checks and formed names.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "quarnix/actors/ServiceName.h"

using namespace quarnix::actors;

namespace {

// The what() of the exception that f throws, which must be invalid_argument.
template <class F>
std::string refusal(F f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    } catch (...) {
        return "<other exception>";
    }
    return "<no exception>";
}

}  // namespace

TEST(ServiceNames, ApiAcceptsPlainNames) {
    for (const char* n : {"a", "Device1", "my_service", "my-service", "svc.v2", "_x", "A.b-C_9"}) {
        EXPECT_NO_THROW(checkApiServiceName(n)) << n;
        EXPECT_NO_THROW(checkServiceNameIntern(n)) << n;
    }
    EXPECT_NO_THROW(checkApiServiceName(std::string(128, 'x')));
}

TEST(ServiceNames, RefusalsNameTheOffendingName) {
    EXPECT_EQ(refusal([] { checkApiServiceName(""); }), "invalid service name '': must not be empty");
    EXPECT_EQ(refusal([] { checkApiServiceName("my service"); }),
              "invalid service name 'my service': contains whitespace");
    EXPECT_EQ(refusal([] { checkApiServiceName("tab\there"); }),
              "invalid service name 'tab\\x09here': contains whitespace");
    EXPECT_EQ(refusal([] { checkApiServiceName(std::string("a\0b", 3)); }),
              "invalid service name 'a\\x00b': contains an embedded NUL");
    EXPECT_EQ(refusal([] { checkServiceNameIntern(std::string("a\0b", 3)); }),
              "invalid internal service name 'a\\x00b': contains an embedded NUL");
    std::string longName(129, 'x');
    EXPECT_NE(refusal([&] { checkApiServiceName(longName); }).find("longer than 128 bytes (129)"),
              std::string::npos);
    EXPECT_NE(refusal([] { checkApiServiceName("a/b"); }).find("byte 0x2f is not allowed"), std::string::npos);
    EXPECT_NE(refusal([] { checkApiServiceName("caf\xc3\xa9"); }).find("byte 0xc3 is not allowed"),
              std::string::npos);
    EXPECT_NE(refusal([] { checkApiServiceName("__internal"); }).find("reserved"), std::string::npos);
}

TEST(ServiceNames, InternalAdmitsPrefixAndSeparators) {
    EXPECT_NO_THROW(checkServiceNameIntern("__quarnix"));
    EXPECT_NO_THROW(checkServiceNameIntern("M_Device::Service/dev1"));
    EXPECT_THROW(checkApiServiceName("M_Device::Service"), std::invalid_argument);
    EXPECT_THROW(checkServiceNameIntern(""), std::invalid_argument);
    EXPECT_THROW(checkServiceNameIntern("a b"), std::invalid_argument);
    EXPECT_THROW(checkServiceNameIntern(std::string(129, 'x')), std::invalid_argument);
    EXPECT_THROW(checkServiceNameIntern("a*b"), std::invalid_argument);
}

TEST(ServiceNames, FormedNames) {
    EXPECT_EQ(interfaceNameApi(true, "M_Device"), "M_Device::IService");
    EXPECT_EQ(interfaceNameApi(false, "M_Device"), "M_Device::IClient");
    EXPECT_EQ(serviceClientNameApi(true, "M_Device"), "M_Device::Service");
    EXPECT_EQ(serviceClientNameApi(false, "M_Device"), "M_Device::Client");
}

TEST(ServiceNames, FormedNamesRefuseBadModules) {
    EXPECT_EQ(refusal([] { interfaceNameApi(true, ""); }), "invalid module name '': must not be empty");
    EXPECT_THROW(interfaceNameApi(true, std::string("M_\0X", 4)), std::invalid_argument);
    EXPECT_THROW(serviceClientNameApi(false, "M Device"), std::invalid_argument);
    EXPECT_THROW(serviceClientNameApi(false, "1M"), std::invalid_argument);
    EXPECT_THROW(serviceClientNameApi(false, "M::X"), std::invalid_argument);
    EXPECT_THROW(serviceClientNameApi(false, std::string(129, 'M')), std::invalid_argument);
}

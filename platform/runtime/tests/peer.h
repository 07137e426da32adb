#pragma once
// The peer process of the cross-process tests: the test binary run as
//   vantrel_runtime_tests --peer <domain> <serviceName>
// It makes a service with tight transport settings whose handler holds the
// first call until the line "go <n>" arrives on stdin, then waits for <n>
// calls and prints "received <n> in order" (or what it got instead). With
//   vantrel_runtime_tests --peer <domain> <serviceName> open
// the handler holds nothing and the transport settings are the defaults.
namespace rt_test {
constexpr const char* kPeerFlag = "--peer";
int runPeer(int argc, char** argv);
}  // namespace rt_test

#pragma once
// The seam between the endpoint runtime and an interface's generated code.
//
// An endpoint that receives owns one Dispatcher. Its delivery thread calls
// operationName() and then dispatch() for every call that arrives, one at a
// time, in arrival order, with no lock of the runtime held and with
// CallbackInfo::current() describing the call.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace vantrel {
namespace runtime {

// Thrown by Dispatcher::dispatch() when the payload does not decode as the
// arguments of the operation (truncated, trailing bytes, a length or value out
// of range). The runtime drops the call with one fatal-log line; any other
// exception out of dispatch() is taken for the handler's own.
class MalformedCall : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    // The name of operation number `op` of the interface this dispatcher
    // serves ("CmdEnableDevice"), or nullptr when it has no such operation.
    // The pointer must stay valid as long as the dispatcher.
    virtual const char* operationName(uint32_t op) const noexcept = 0;

    // Decodes the arguments of operation `op` from data[0..size) and calls the
    // handler. Only called for an op that operationName() knows. Throws
    // MalformedCall for a payload that does not decode; lets the handler's
    // exceptions through.
    virtual void dispatch(uint32_t op, const uint8_t* data, std::size_t size) = 0;
};

}  // namespace runtime
}  // namespace vantrel

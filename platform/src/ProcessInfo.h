#pragma once
// Host name and program name of this process, as the middleware announces them.
#include <cerrno>
#include <string>

#include <unistd.h>

namespace quarnix {
namespace actors {
namespace detail {

inline std::string localHostName() {
    char buf[256];
    if (gethostname(buf, sizeof buf) != 0) return "unknown";
    buf[sizeof buf - 1] = '\0';
    return buf;
}

// The base name of argv[0] ("python3.13" for a Python program).
inline std::string localProcName() {
#ifdef __GLIBC__
    if (program_invocation_short_name && *program_invocation_short_name)
        return program_invocation_short_name;
#endif
    return "unknown";
}

}  // namespace detail
}  // namespace actors
}  // namespace quarnix

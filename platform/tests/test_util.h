#pragma once
// Helpers shared by the middleware's gtest files.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

namespace quarnix_test {

// A domain of its own for each call, derived from the pid, so that parallel
// test runs (and the tests of one run) do not see each other's actors.
// Domains 10..209; 0..9 are left to examples and interactive use.
inline int freshDomain() {
    static std::atomic<int> counter{0};
    int k = counter++;
    return 10 + static_cast<int>((static_cast<unsigned>(getpid()) * 37u + static_cast<unsigned>(k)) % 200u);
}

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Polls `pred` every `poll` (50 ms) until it holds or `timeout` passes; true
// if it held.
inline bool waitFor(const std::function<bool()>& pred,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10),
                    std::chrono::milliseconds poll = std::chrono::milliseconds(50)) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (pred()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
}

// Runs f with fd 2 redirected into a pipe; returns what was written.
template <class F>
std::string captureStderr(F f) {
    int fds[2];
    if (pipe(fds) != 0) return "<pipe failed>";
    int saved = dup(2);
    dup2(fds[1], 2);
    close(fds[1]);
    std::string out;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    });
    f();
    dup2(saved, 2);  // closes the pipe's last write end: the reader sees EOF
    close(saved);
    reader.join();
    close(fds[0]);
    return out;
}

}  // namespace quarnix_test

#pragma once
// Helpers shared by the runtime's tests: a recording dispatcher, unique
// names, a domain of this process, a gate to hold handlers at, and capture
// of the fatal log.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "quarnix/actors/CallbackInfo.h"
#include "vantrel/runtime/Binding.h"
#include "vantrel/runtime/Endpoint.h"

namespace rt_test {

using namespace std::chrono_literals;
using vantrel::runtime::Dispatcher;
using vantrel::runtime::Endpoint;
using vantrel::runtime::MalformedCall;
using vantrel::runtime::Side;

constexpr const char* kModule = "M_RtTest";
// Operations the test interface knows; any other number is unknown.
constexpr uint32_t kOpOne = 1, kOpTwo = 2;
// A payload the test dispatcher refuses as undecodable.
constexpr const char* kMalformed = "\xff malformed";

// Domains 210..230: apart from the middleware's tests (10..209) and the
// Python tests, so that parallel test processes never meet.
inline int testDomain() {
    return 210 + static_cast<int>(getpid() % 21);
}

inline std::string uniqueName(const std::string& stem) {
    static int n = 0;
    return stem + "-" + std::to_string(getpid()) + "-" + std::to_string(++n);
}

struct Received {
    uint32_t op;
    std::string payload;
    quarnix::actors::CallbackInfo info;
};

// Closed until open(): a thread that calls wait() is held there meanwhile.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return open_; });
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Records every call the dispatcher delivers; onCall (optional) runs after
// recording, on the delivery thread, as the handler's body.
class Recorder {
public:
    std::function<void(const Received&)> onCall;

    void add(Received r) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            calls_.push_back(r);
        }
        cv_.notify_all();
        if (onCall) onCall(r);
    }
    bool waitCount(std::size_t n, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, timeout, [&] { return calls_.size() >= n; });
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mu_);
        return calls_.size();
    }
    std::vector<Received> calls() {
        std::lock_guard<std::mutex> lock(mu_);
        return calls_;
    }
    std::vector<std::string> payloads() {
        std::vector<std::string> out;
        for (const auto& c : calls()) out.push_back(c.payload);
        return out;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Received> calls_;
};

class TestDispatcher : public Dispatcher {
public:
    explicit TestDispatcher(Recorder& r) : r_(r) {}
    const char* operationName(uint32_t op) const noexcept override {
        switch (op) {
            case kOpOne: return "OpOne";
            case kOpTwo: return "OpTwo";
            default: return nullptr;
        }
    }
    void dispatch(uint32_t op, const uint8_t* data, std::size_t size) override {
        std::string p(reinterpret_cast<const char*>(data), size);
        if (p == kMalformed) throw MalformedCall("trailing bytes after the arguments");
        r_.add(Received{op, std::move(p), quarnix::actors::CallbackInfo::current()});
    }

private:
    Recorder& r_;
};

inline std::unique_ptr<Dispatcher> dispatcherFor(Recorder& r) {
    return std::make_unique<TestDispatcher>(r);
}

inline void sendText(const Endpoint& e, uint32_t op, const std::string& text,
                     const std::string& target = "") {
    e.link().send(op, reinterpret_cast<const uint8_t*>(text.data()), text.size(), target);
}

// Polls pred until it holds or the timeout passes.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Sends stderr to a file while alive; logLines() gives the middleware log's
// lines written so far, of every level (DDS's own warnings also go to stderr
// and are skipped).
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        char path[] = "/tmp/vantrel_rt_stderr_XXXXXX";
        fd_ = mkstemp(path);
        unlink(path);
        saved_ = dup(STDERR_FILENO);
        dup2(fd_, STDERR_FILENO);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(fd_);
    }
    std::vector<std::string> logLines() const {
        std::string all;
        char buf[4096];
        for (off_t off = 0;;) {
            ssize_t n = pread(fd_, buf, sizeof buf, off);
            if (n <= 0) break;
            all.append(buf, static_cast<std::size_t>(n));
            off += n;
        }
        std::vector<std::string> lines;
        std::istringstream in(all);
        for (std::string line; std::getline(in, line);)
            for (const char* level : {"FATAL", "ERROR", "WARNING"})
                if (line.rfind(std::string(level) + " quarnix: ", 0) == 0) lines.push_back(line);
        return lines;
    }

private:
    int fd_ = -1, saved_ = -1;
};

}  // namespace rt_test

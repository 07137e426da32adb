// The fatal logger: one whole line "FATAL quarnix: <text>\n" on stderr per
// LineBuilder, written with a single write() so that lines from several
// threads never interleave. It never aborts and never throws.
#include "quarnix/utils/Log.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quarnix {
namespace utils {
namespace log {

namespace {

void writeAll(const char* data, std::size_t size) noexcept {
    // One write() for the whole line; only an interrupted or partial write
    // (not expected for a line on a pipe or terminal) is continued.
    while (size > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

LineBuilder::LineBuilder(LineBuilder&& other) noexcept
    : text_(std::move(other.text_)), active_(other.active_) {
    other.active_ = false;
    other.text_.clear();
}

LineBuilder::~LineBuilder() noexcept {
    if (!active_) return;
    static const char prefix[] = "FATAL quarnix: ";
    try {
        std::string line;
        line.reserve(sizeof prefix + text_.size() + 1);
        line.append(prefix);
        for (char c : text_) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
        line.push_back('\n');
        writeAll(line.data(), line.size());
    } catch (...) {
        // Out of memory: still say something, in one line.
        static const char fallback[] = "FATAL quarnix: (message lost: out of memory)\n";
        writeAll(fallback, sizeof fallback - 1);
    }
}

LineBuilder& LineBuilder::operator<<(const std::string& text) {
    text_ += text;
    return *this;
}

LineBuilder fatal() { return LineBuilder(); }

}  // namespace log
}  // namespace utils
}  // namespace quarnix

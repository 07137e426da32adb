// The logger: one whole line "<LEVEL> quarnix: <text>\n" on stderr per
// LineBuilder (FATAL, ERROR or WARNING), written with a single write() so that lines from several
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
    : text_(std::move(other.text_)), level_(other.level_), active_(other.active_) {
    other.active_ = false;
    other.text_.clear();
}

LineBuilder::~LineBuilder() noexcept {
    if (!active_) return;
    const char* prefix = level_ == Level::Error     ? "ERROR quarnix: "
                         : level_ == Level::Warning ? "WARNING quarnix: "
                                                    : "FATAL quarnix: ";
    try {
        std::string line;
        line.reserve(std::strlen(prefix) + text_.size() + 1);
        line.append(prefix);
        for (char c : text_) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
        line.push_back('\n');
        writeAll(line.data(), line.size());
    } catch (...) {
        // Out of memory: still say something, in one line.
        static const char lost[] = "(message lost: out of memory)\n";
        char fallback[64];
        const std::size_t n = std::strlen(prefix);
        std::memcpy(fallback, prefix, n);
        std::memcpy(fallback + n, lost, sizeof lost - 1);
        writeAll(fallback, n + sizeof lost - 1);
    }
}

LineBuilder& LineBuilder::operator<<(const std::string& text) {
    text_ += text;
    return *this;
}

LineBuilder fatal() { return LineBuilder(); }
LineBuilder error() { return LineBuilder(Level::Error); }
LineBuilder warning() { return LineBuilder(Level::Warning); }

}  // namespace log
}  // namespace utils
}  // namespace quarnix

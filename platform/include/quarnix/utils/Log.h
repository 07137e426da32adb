#pragma once
// The fatal logger: one whole line on stderr per LineBuilder.
#include <sstream>
#include <string>

namespace quarnix {
namespace utils {
namespace log {

class LineBuilder {
public:
    LineBuilder() = default;
    LineBuilder(LineBuilder&& other) noexcept;
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;
    // Writes "FATAL quarnix: <text>\n" with a single write(); never throws.
    ~LineBuilder() noexcept;

    LineBuilder& operator<<(const std::string& text);

private:
    std::string text_;
    bool active_ = true;
};

LineBuilder fatal();

}  // namespace log
}  // namespace utils
}  // namespace quarnix

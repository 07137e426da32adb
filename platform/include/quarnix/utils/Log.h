#pragma once
// The middleware's logger: one whole line on stderr per LineBuilder,
// "<LEVEL> quarnix: <text>".
#include <sstream>
#include <string>

namespace quarnix {
namespace utils {
namespace log {

enum class Level { Fatal, Error, Warning };

class LineBuilder {
public:
    LineBuilder() = default;
    explicit LineBuilder(Level level) noexcept : level_(level) {}
    LineBuilder(LineBuilder&& other) noexcept;
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;
    // Writes "FATAL quarnix: <text>\n" (or ERROR, WARNING) with a single
    // write(); never throws.
    ~LineBuilder() noexcept;

    LineBuilder& operator<<(const std::string& text);

private:
    std::string text_;
    Level level_ = Level::Fatal;
    bool active_ = true;
};

LineBuilder fatal();
LineBuilder error();
LineBuilder warning();

}  // namespace log
}  // namespace utils
}  // namespace quarnix

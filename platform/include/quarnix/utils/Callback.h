#pragma once

namespace quarnix {
namespace utils {
namespace callback {

class Base {
public:
    virtual ~Base() {}
};

}  // namespace callback
}  // namespace utils
}  // namespace quarnix

#pragma once
// Text form of sequences: "[a, b]"; bytes raw, booleans 1/0, numbers in the
// default stream format.
#include <cstdint>
#include <ostream>
#include <vector>

namespace quarnix {
namespace utils {
namespace container {

template <class T>
std::ostream& operator<<(std::ostream& os, std::vector<T> v) {
    os << "[";
    bool first = true;
    for (const auto& e : v) {
        if (!first) os << ", ";
        first = false;
        os << e;
    }
    return os << "]";
}

inline std::ostream& operator<<(std::ostream& os, std::vector<bool> v) {
    os << "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) os << ", ";
        os << (v[i] ? 1 : 0);
    }
    return os << "]";
}

}  // namespace container
}  // namespace utils
}  // namespace quarnix

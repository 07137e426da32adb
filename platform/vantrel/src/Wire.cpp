#include "vantrel/wire/Wire.h"

#include <limits>

namespace vantrel {
namespace wire {

void Writer::count(std::size_t n) {
    if (n > std::numeric_limits<uint32_t>::max()) throw EncodeError("sequence too long to encode");
    fixed<uint32_t>(static_cast<uint32_t>(n));
}

std::size_t Reader::count(std::size_t min_element_size) {
    const std::size_t n = fixed<uint32_t>();
    const std::size_t per = min_element_size ? min_element_size : 1;
    if (n > remaining() / per) throw DecodeError("sequence count exceeds the buffer");
    return n;
}

void Reader::finish() const {
    if (p_ != end_) throw DecodeError("trailing bytes after value");
}

void decode(Reader& r, bool& v) {
    const uint8_t b = r.fixed<uint8_t>();
    if (b > 1) throw DecodeError("invalid boolean");
    v = b != 0;
}

void encode(Writer& w, const std::string& v) {
    w.count(v.size());
    w.bytes(v.data(), v.size());
}

void decode(Reader& r, std::string& v) {
    const std::size_t n = r.count(1);
    const uint8_t* p = r.take(n);
    v.assign(reinterpret_cast<const char*>(p), n);
}

void decode(Reader& r, std::vector<bool>& v) {
    const std::size_t n = r.count(1);
    v.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        bool b;
        decode(r, b);
        v[i] = b;
    }
}

}  // namespace wire
}  // namespace vantrel

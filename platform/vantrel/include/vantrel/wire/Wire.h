#pragma once
// Wire encoding of interface-library values: little-endian fixed-width
// numbers, bool as one byte 0/1, strings and sequences as a 32-bit count
// followed by their elements. Decoding is bounds-checked: a truncated or
// malformed buffer throws DecodeError and never reads past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace vantrel {
namespace wire {

class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const std::string& what) : std::runtime_error(what) {}
};

class EncodeError : public std::runtime_error {
public:
    explicit EncodeError(const std::string& what) : std::runtime_error(what) {}
};

class Writer {
public:
    Writer() = default;
    explicit Writer(std::vector<uint8_t>& out) : out_(&out) {}

    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        buf().insert(buf().end(), p, p + n);
    }
    template <class T>
    void fixed(T value) {
        static_assert(std::is_arithmetic<T>::value, "fixed-width values only");
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        // The wire is little-endian; so is every host we build for, but keep
        // the order explicit.
        if (!littleEndian()) reverse(raw, sizeof(T));
        bytes(raw, sizeof(T));
    }
    void count(std::size_t n);

    std::vector<uint8_t>& buf() { return out_ ? *out_ : own_; }
    std::vector<uint8_t> take() { return std::move(buf()); }

private:
    static bool littleEndian() {
        const uint16_t one = 1;
        uint8_t first;
        std::memcpy(&first, &one, 1);
        return first == 1;
    }
    static void reverse(uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n / 2; ++i) std::swap(p[i], p[n - 1 - i]);
    }
    friend class Reader;
    std::vector<uint8_t>* out_ = nullptr;
    std::vector<uint8_t> own_;
};

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    explicit Reader(const std::vector<uint8_t>& v) : Reader(v.data(), v.size()) {}

    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

    const uint8_t* take(std::size_t n) {
        if (n > remaining()) throw DecodeError("truncated value");
        const uint8_t* at = p_;
        p_ += n;
        return at;
    }
    template <class T>
    T fixed() {
        static_assert(std::is_arithmetic<T>::value, "fixed-width values only");
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, take(sizeof(T)), sizeof(T));
        if (!Writer::littleEndian()) Writer::reverse(raw, sizeof(T));
        T value;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    // A sequence count; each element needs at least min_element_size bytes,
    // so a count that cannot fit into the rest of the buffer is refused
    // before anything is allocated.
    std::size_t count(std::size_t min_element_size);
    // Fails unless the whole buffer was consumed.
    void finish() const;

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// ---- scalars ----------------------------------------------------------------

inline void encode(Writer& w, bool v) { w.fixed<uint8_t>(v ? 1 : 0); }
void decode(Reader& r, bool& v);

#define VANTREL_WIRE_FIXED(T)                                       \
    inline void encode(Writer& w, T v) { w.fixed<T>(v); }          \
    inline void decode(Reader& r, T& v) { v = r.fixed<T>(); }      \
    constexpr std::size_t minSize(const T*) { return sizeof(T); }
VANTREL_WIRE_FIXED(char)
VANTREL_WIRE_FIXED(int8_t)
VANTREL_WIRE_FIXED(int16_t)
VANTREL_WIRE_FIXED(int32_t)
VANTREL_WIRE_FIXED(int64_t)
VANTREL_WIRE_FIXED(uint8_t)
VANTREL_WIRE_FIXED(uint16_t)
VANTREL_WIRE_FIXED(uint32_t)
VANTREL_WIRE_FIXED(uint64_t)
VANTREL_WIRE_FIXED(float)
VANTREL_WIRE_FIXED(double)
#undef VANTREL_WIRE_FIXED
constexpr std::size_t minSize(const bool*) { return 1; }

void encode(Writer& w, const std::string& v);
void decode(Reader& r, std::string& v);
constexpr std::size_t minSize(const std::string*) { return 4; }

// Enumeration values travel as 32-bit signed numbers; any such value is kept.
template <class E, typename std::enable_if<std::is_enum<E>::value, int>::type = 0>
void encode(Writer& w, E v) {
    w.fixed<int32_t>(static_cast<int32_t>(v));
}
template <class E, typename std::enable_if<std::is_enum<E>::value, int>::type = 0>
void decode(Reader& r, E& v) {
    v = static_cast<E>(r.fixed<int32_t>());
}
template <class E, typename std::enable_if<std::is_enum<E>::value, int>::type = 0>
constexpr std::size_t minSize(const E*) { return 4; }

// ---- sequences ----------------------------------------------------------------

template <class T> std::size_t minSize(const std::vector<T>*) { return 4; }

template <class T>
void encode(Writer& w, const std::vector<T>& v) {
    w.count(v.size());
    for (const auto& e : v) encode(w, e);
}
inline void encode(Writer& w, const std::vector<bool>& v) {
    w.count(v.size());
    for (bool e : v) encode(w, e);
}

template <class T>
void decode(Reader& r, std::vector<T>& v) {
    const std::size_t n = r.count(minSize(static_cast<const T*>(nullptr)));
    v.clear();
    v.resize(n);
    for (auto& e : v) decode(r, e);
}
void decode(Reader& r, std::vector<bool>& v);

// ---- whole values -------------------------------------------------------------

template <class T>
std::vector<uint8_t> toBytes(const T& value) {
    Writer w;
    encode(w, value);
    return w.take();
}

// Decodes a value that must fill the whole buffer.
template <class T>
void fromBytes(const uint8_t* data, std::size_t size, T& value) {
    Reader r(data, size);
    decode(r, value);
    r.finish();
}

}  // namespace wire
}  // namespace vantrel

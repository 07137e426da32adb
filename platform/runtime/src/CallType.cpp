// The calls' serialized form as the endpoints' writers make it (CallType.h).
#include "CallType.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dds/ddsi/ddsi_keyhash.h>
#include <dds/ddsi/ddsi_serdata.h>
#include <dds/ddsi/ddsi_sertype.h>
#include <dds/ddsrt/endian.h>

#include "vantrel_call.h"

namespace vantrel {
namespace runtime {
namespace detail {

namespace {

// One sample: the serialized bytes (the 4-byte encapsulation header first)
// right behind the header DDS knows.
struct CallData {
    ddsi_serdata c;
    uint32_t size;  // of the bytes
    unsigned char* bytes() noexcept { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* bytes() const noexcept { return reinterpret_cast<const unsigned char*>(this + 1); }
};

const CallData* data(const ddsi_serdata* d) noexcept { return reinterpret_cast<const CallData*>(d); }

// The plain (XCDR1) encoding of the generated type, in this host's byte
// order, each member aligned to its size counted from behind the header.
constexpr std::size_t kHeader = 4;

std::size_t align(std::size_t n, std::size_t to) noexcept { return (n + to - 1) & ~(to - 1); }

const char* text(const char* s) noexcept { return s ? s : ""; }

std::size_t bodySize(const vantrel_wire_Call& c) noexcept {
    std::size_t n = 0;
    for (const char* s : {c.serviceName, c.senderActorId, c.senderClientName, c.targetActorId})
        n = align(n, 4) + 4 + std::strlen(text(s)) + 1;
    n = align(n, 8) + 8;
    n = align(n, 4) + 4;
    n = align(n, 4) + 4 + c.payload._length;
    return align(n, 4);
}

void encode(const vantrel_wire_Call& c, unsigned char* out, std::size_t body) noexcept {
    unsigned char* const start = out + kHeader;
    std::size_t n = 0;
    auto put = [&](const void* p, std::size_t size, std::size_t alignTo) {
        const std::size_t at = align(n, alignTo);
        std::memset(start + n, 0, at - n);
        std::memcpy(start + at, p, size);
        n = at + size;
    };
    for (const char* s : {c.serviceName, c.senderActorId, c.senderClientName, c.targetActorId}) {
        const uint32_t len = static_cast<uint32_t>(std::strlen(text(s)) + 1);
        put(&len, 4, 4);
        put(text(s), len, 1);
    }
    put(&c.senderSeq, 8, 8);
    put(&c.operation, 4, 4);
    put(&c.payload._length, 4, 4);
    if (c.payload._length) put(c.payload._buffer, c.payload._length, 1);
    const std::size_t pad = body - n;
    std::memset(start + n, 0, pad);
    // Encapsulation: plain CDR in this host's byte order; the options say
    // how many bytes of padding end the body.
    out[0] = 0;
    out[1] = DDSRT_ENDIAN == DDSRT_LITTLE_ENDIAN ? 1 : 0;
    out[2] = 0;
    out[3] = static_cast<unsigned char>(pad);
}

CallData* allocate(const ddsi_sertype* type, ddsi_serdata_kind kind, std::size_t size) noexcept {
    void* m = std::malloc(sizeof(CallData) + size);
    if (!m) return nullptr;
    CallData* d = new (m) CallData;
    ddsi_serdata_init(&d->c, type, kind);
    // No key: one instance, one hash.
    d->c.hash = type->serdata_basehash;
    d->size = static_cast<uint32_t>(size);
    return d;
}

// A sample with no data: the header alone.
ddsi_serdata* keyOnly(const ddsi_sertype* type, ddsi_serdata_kind kind) noexcept {
    CallData* d = allocate(type, kind, kHeader);
    if (!d) return nullptr;
    const unsigned char header[kHeader] = {0, DDSRT_ENDIAN == DDSRT_LITTLE_ENDIAN ? 1 : 0, 0, 0};
    std::memcpy(d->bytes(), header, kHeader);
    return &d->c;
}

bool eqKey(const ddsi_serdata*, const ddsi_serdata*) { return true; }

uint32_t getSize(const ddsi_serdata* d) { return data(d)->size; }

ddsi_serdata* fromSerIov(const ddsi_sertype* type, ddsi_serdata_kind kind, ddsrt_msg_iovlen_t niov,
                         const ddsrt_iovec_t* iov, size_t size) {
    CallData* d = allocate(type, kind, size);
    if (!d) return nullptr;
    std::size_t at = 0;
    for (ddsrt_msg_iovlen_t i = 0; i < niov && at < size; ++i) {
        const std::size_t n = std::min<std::size_t>(iov[i].iov_len, size - at);
        std::memcpy(d->bytes() + at, iov[i].iov_base, n);
        at += n;
    }
    return &d->c;
}

// Never read through this type: its topic has writers only.
ddsi_serdata* fromSer(const ddsi_sertype*, ddsi_serdata_kind, const struct nn_rdata*, size_t) { return nullptr; }

ddsi_serdata* fromKeyhash(const ddsi_sertype* type, const ddsi_keyhash*) { return keyOnly(type, SDK_KEY); }

ddsi_serdata* fromSample(const ddsi_sertype* type, ddsi_serdata_kind kind, const void* sample) {
    if (kind != SDK_DATA) return keyOnly(type, kind);
    const auto& c = *static_cast<const vantrel_wire_Call*>(sample);
    const std::size_t body = bodySize(c);
    CallData* d = allocate(type, kind, kHeader + body);
    if (!d) return nullptr;
    encode(c, d->bytes(), body);
    return &d->c;
}

void toSer(const ddsi_serdata* d, size_t off, size_t sz, void* buf) { std::memcpy(buf, data(d)->bytes() + off, sz); }

ddsi_serdata* toSerRef(const ddsi_serdata* d, size_t off, size_t sz, ddsrt_iovec_t* ref) {
    ref->iov_base = const_cast<unsigned char*>(data(d)->bytes() + off);
    ref->iov_len = static_cast<ddsrt_iov_len_t>(sz);
    return ddsi_serdata_ref(d);
}

void toSerUnref(ddsi_serdata* d, const ddsrt_iovec_t*) { ddsi_serdata_unref(d); }

bool toSample(const ddsi_serdata*, void*, void**, void*) { return false; }

ddsi_serdata* toUntyped(const ddsi_serdata* d) {
    ddsi_serdata* k = keyOnly(d->type, SDK_KEY);
    if (k) k->type = nullptr;
    return k;
}

// No key to fill in.
bool untypedToSample(const ddsi_sertype*, const ddsi_serdata*, void*, void**, void*) { return true; }

void freeData(ddsi_serdata* d) {
    CallData* c = reinterpret_cast<CallData*>(d);
    c->~CallData();
    std::free(c);
}

size_t print(const ddsi_sertype*, const ddsi_serdata* d, char* buf, size_t size) {
    const int n = std::snprintf(buf, size, "(call, %u bytes)", static_cast<unsigned>(data(d)->size));
    return n < 0 ? 0 : static_cast<size_t>(n);
}

void getKeyhash(const ddsi_serdata*, ddsi_keyhash* buf, bool) { std::memset(buf->value, 0, sizeof buf->value); }

const ddsi_serdata_ops kDataOps = [] {
    ddsi_serdata_ops o{};
    o.eqkey = eqKey;
    o.get_size = getSize;
    o.from_ser = fromSer;
    o.from_ser_iov = fromSerIov;
    o.from_keyhash = fromKeyhash;
    o.from_sample = fromSample;
    o.to_ser = toSer;
    o.to_ser_ref = toSerRef;
    o.to_ser_unref = toSerUnref;
    o.to_sample = toSample;
    o.to_untyped = toUntyped;
    o.untyped_to_sample = untypedToSample;
    o.free = freeData;
    o.print = print;
    o.get_keyhash = getKeyhash;
    return o;
}();

void freeType(ddsi_sertype* tp) {
    ddsi_sertype_fini(tp);
    delete tp;
}

void zeroSamples(const ddsi_sertype*, void* samples, size_t count) {
    std::memset(samples, 0, sizeof(vantrel_wire_Call) * count);
}

void reallocSamples(void** ptrs, const ddsi_sertype*, void* old, size_t oldcount, size_t count) {
    const std::size_t size = sizeof(vantrel_wire_Call);
    char* n = static_cast<char*>(count == oldcount ? old : dds_realloc(old, size * count));
    if (n && count > oldcount) std::memset(n + size * oldcount, 0, size * (count - oldcount));
    for (size_t i = 0; i < count; ++i) ptrs[i] = n ? n + size * i : nullptr;
}

void freeSamples(const ddsi_sertype*, void** ptrs, size_t count, dds_free_op_t op) {
    if (count == 0) return;
    if (op & DDS_FREE_CONTENTS_BIT) {
        char* p = static_cast<char*>(ptrs[0]);
        for (size_t i = 0; i < count; ++i)
            dds_sample_free(p + i * sizeof(vantrel_wire_Call), &vantrel_wire_Call_desc, DDS_FREE_CONTENTS);
    }
    if (op & DDS_FREE_ALL_BIT) dds_free(ptrs[0]);
}

bool equalTypes(const ddsi_sertype*, const ddsi_sertype*) { return true; }

uint32_t hashType(const ddsi_sertype*) { return 0; }

size_t serializedSize(const ddsi_sertype*, const void* sample) {
    return kHeader + bodySize(*static_cast<const vantrel_wire_Call*>(sample));
}

bool serializeInto(const ddsi_sertype*, const void* sample, void* dst, size_t dstSize) {
    const auto& c = *static_cast<const vantrel_wire_Call*>(sample);
    const std::size_t body = bodySize(c);
    if (dstSize < kHeader + body) return false;
    encode(c, static_cast<unsigned char*>(dst), body);
    return true;
}

const ddsi_sertype_ops kTypeOps = [] {
    ddsi_sertype_ops o{};
    o.version = ddsi_sertype_v0;
    o.free = freeType;
    o.zero_samples = zeroSamples;
    o.realloc_samples = reallocSamples;
    o.free_samples = freeSamples;
    o.equal = equalTypes;
    o.hash = hashType;
    o.get_serialized_size = serializedSize;
    o.serialize_into = serializeInto;
    return o;
}();

}  // namespace

dds_entity_t createCallWriterTopic(dds_entity_t participant, const char* name) {
    auto* type = new (std::nothrow) ddsi_sertype{};
    if (!type) return DDS_RETCODE_OUT_OF_RESOURCES;
    ddsi_sertype_init(type, vantrel_wire_Call_desc.m_typename, &kTypeOps, &kDataOps, true);
    ddsi_sertype* used = type;
    const dds_entity_t t = dds_create_topic_sertype(participant, name, &used, nullptr, nullptr, nullptr);
    // Not taken over on a failure.
    if (t < 0) freeType(type);
    return t;
}

}  // namespace detail
}  // namespace runtime
}  // namespace vantrel

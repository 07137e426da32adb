// get_type_props<quarnix_intern::X>(): the property list of each internal DDS
// type, built once from its dds_topic_descriptor_t:
//  - type name, size and alignment from the descriptor;
//  - member offsets and marshalling types from the descriptor's ops;
//  - member names, ids and key flags from the COMPLETE XTypes type object in
//    the descriptor's type map (idlc writes no names anywhere else);
//  - key names from the descriptor's key list.
// If the type map cannot be read, the list keeps what the ops and keys give
// and is marked incomplete. Nothing here throws: these functions run during
// static initialisation of every module that includes TypeProps.h.
#include "quarnix/actors/TypeProps.h"

#include <dds/dds.h>
#include <dds/ddsi/ddsi_xqos.h>
#include <dds/ddsi/ddsi_typelib.h>
#include <dds/ddsi/ddsi_xt_impl.h>
#include <dds/ddsrt/heap.h>

#include <cstring>

#include "quarnix_intern.h"

namespace org {
namespace eclipse {
namespace cyclonedds {
namespace core {
namespace cdr {

namespace {

struct OpMember {
    uint32_t offset;
    uint32_t opType;
    bool key;
};

// The top-level members' ADR ops, in order, up to the first RTS. Returns
// false if an op is met that this walker does not know how to step over.
bool walkOps(const dds_topic_descriptor_t& d, std::vector<OpMember>& out) {
    const uint32_t* ops = d.m_ops;
    uint32_t i = 0;
    // m_nops counts instructions, not words; bound the walk by a generous
    // word limit instead, plus the RTS that every top-level list ends with.
    const uint32_t limit = 4096;
    while (i < limit) {
        uint32_t op = ops[i];
        if (DDS_OP(op) == DDS_OP_RTS) return true;
        if (DDS_OP(op) != DDS_OP_ADR) return false;
        const uint32_t type = op & DDS_OP_TYPE_MASK;
        const uint32_t sub = op & DDS_OP_SUBTYPE_MASK;
        out.push_back(OpMember{ops[i + 1], type, (op & DDS_OP_FLAG_KEY) != 0});
        auto simpleSub = [](uint32_t s) {
            return s == DDS_OP_SUBTYPE_1BY || s == DDS_OP_SUBTYPE_2BY || s == DDS_OP_SUBTYPE_4BY ||
                   s == DDS_OP_SUBTYPE_8BY || s == DDS_OP_SUBTYPE_STR || s == DDS_OP_SUBTYPE_BLN;
        };
        switch (type) {
            case DDS_OP_TYPE_1BY:
            case DDS_OP_TYPE_2BY:
            case DDS_OP_TYPE_4BY:
            case DDS_OP_TYPE_8BY:
            case DDS_OP_TYPE_STR:
            case DDS_OP_TYPE_BLN:
                i += 2;
                break;
            case DDS_OP_TYPE_BST:
            case DDS_OP_TYPE_ENU:
                i += 3;
                break;
            case DDS_OP_TYPE_EXT:
                i += DDS_OP_ADR_JMP(ops[i + 2]) ? DDS_OP_ADR_JMP(ops[i + 2]) : 3;
                break;
            case DDS_OP_TYPE_SEQ:
                if (simpleSub(sub)) {
                    i += 2;
                } else {
                    return false;
                }
                break;
            case DDS_OP_TYPE_BSQ:
            case DDS_OP_TYPE_ARR:
                if (simpleSub(sub)) {
                    i += 3;
                } else {
                    return false;
                }
                break;
            default:
                return false;
        }
    }
    return false;
}

// Member names, ids and flags of the COMPLETE struct type named d.m_typename.
bool readTypeMap(const dds_topic_descriptor_t& d, type_props& props) {
    if (!(d.m_flagset & DDS_TOPIC_XTYPES_METADATA) || d.type_mapping.data == nullptr ||
        d.type_mapping.sz == 0)
        return false;
    ddsi_sertype_cdr_data_t ser{d.type_mapping.sz, const_cast<uint8_t*>(d.type_mapping.data)};
    ddsi_typemap_t* tm = ddsi_typemap_deser(&ser);
    if (tm == nullptr) return false;
    bool found = false;
    const auto& pairs = tm->x.identifier_object_pair_complete;
    for (uint32_t i = 0; i < pairs._length && !found; ++i) {
        const DDS_XTypes_TypeObject& to = pairs._buffer[i].type_object;
        if (to._d != DDS_XTypes_EK_COMPLETE || to._u.complete._d != DDS_XTypes_TK_STRUCTURE) continue;
        const DDS_XTypes_CompleteStructType& st = to._u.complete._u.struct_type;
        if (std::strcmp(st.header.detail.type_name, d.m_typename) != 0) continue;
        found = true;
        for (uint32_t m = 0; m < st.member_seq._length; ++m) {
            const DDS_XTypes_CompleteStructMember& mb = st.member_seq._buffer[m];
            member_props p{};
            p.name = mb.detail.name;
            p.member_id = mb.common.member_id;
            p.is_key = (mb.common.member_flags & DDS_XTypes_IS_KEY) != 0;
            props.members.push_back(std::move(p));
        }
    }
    ddsi_typemap_fini(tm);
    ddsrt_free(tm);
    return found;
}

type_props build(const dds_topic_descriptor_t& d) noexcept {
    type_props props;
    try {
        props.type_name = d.m_typename;
        props.size = d.m_size;
        props.align = d.m_align;
        for (uint32_t k = 0; k < d.m_nkeys; ++k) props.keys.emplace_back(d.m_keys[k].m_name);

        const bool named = readTypeMap(d, props);
        std::vector<OpMember> ops;
        const bool walked = walkOps(d, ops);
        if (!named) {
            // Names unknown: one entry per op, named by position.
            props.members.clear();
            for (std::size_t i = 0; i < ops.size(); ++i) {
                member_props p{};
                p.name = "member" + std::to_string(i);
                p.member_id = static_cast<uint32_t>(i);
                p.is_key = ops[i].key;
                props.members.push_back(std::move(p));
            }
        }
        // @final structs: one ADR op per member, in declaration order.
        const bool matched = walked && ops.size() == props.members.size();
        if (matched) {
            for (std::size_t i = 0; i < ops.size(); ++i) {
                props.members[i].offset = ops[i].offset;
                props.members[i].op_type = ops[i].opType;
            }
        }
        props.complete = named && matched;
    } catch (...) {
        props.complete = false;  // out of memory at load: keep what we have
    }
    return props;
}

}  // namespace

template <>
const type_props& get_type_props<quarnix_intern::Process>() {
    static const type_props props = build(quarnix_intern_Process_desc);
    return props;
}

template <>
const type_props& get_type_props<quarnix_intern::Session>() {
    static const type_props props = build(quarnix_intern_Session_desc);
    return props;
}

template <>
const type_props& get_type_props<quarnix_intern::ActorInfo>() {
    static const type_props props = build(quarnix_intern_ActorInfo_desc);
    return props;
}

}  // namespace cdr
}  // namespace core
}  // namespace cyclonedds
}  // namespace eclipse
}  // namespace org

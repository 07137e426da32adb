#pragma once
// The endpoints matched with a reader or writer, for the middleware and the
// endpoint runtime.
#include <cstddef>
#include <vector>

#include <dds/dds.h>

namespace quarnix {
namespace actors {
namespace internal {

// The instance handles of the writers matched with a reader, or of the
// readers matched with a writer, into `out`; a DDS failure is returned.
inline dds_return_t matchedHandles(dds_entity_t entity, bool entityIsWriter,
                                   std::vector<dds_instance_handle_t>& out) {
    out.resize(8);
    for (;;) {
        const dds_return_t n = entityIsWriter ? dds_get_matched_subscriptions(entity, out.data(), out.size())
                                              : dds_get_matched_publications(entity, out.data(), out.size());
        if (n < 0) {
            out.clear();
            return n;
        }
        if (static_cast<std::size_t>(n) <= out.size()) {
            out.resize(static_cast<std::size_t>(n));
            return DDS_RETCODE_OK;
        }
        out.resize(static_cast<std::size_t>(n) * 2);
    }
}

}  // namespace internal
}  // namespace actors
}  // namespace quarnix

// Feeds arbitrary bytes to the readers of the synchronisation service's projections and of the
// checked history records, as an attribute value would arrive: each must either read a whole
// record or give none, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/projections.hpp"
#include "model/sync_facets.hpp"
#include "platform/base/json_record.hpp"
#include "platform/collab/history_records.hpp"

namespace {

// The reader that goes straight through the text must agree with the one that builds a value tree.
template <typename T>
void same_reading(std::string_view value)
{
    const auto streamed = vask_base::json::read_record<T>(value);
    const auto tree = vask_base::json::read_tree_record<T>(value);
    if (streamed.has_value() != tree.has_value() || (streamed && !(*streamed == *tree)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    (void)file_explorer::parse_sync_state(value);
    (void)file_explorer::parse_availability(value);
    (void)file_explorer::parse_share(value);
    (void)file_explorer::parse_history(value);
    (void)file_explorer::parse_metadata(value);
    (void)vask_collab::parse_history_read_response(value);
    (void)vask_collab::parse_review_response(value);
    (void)vask_collab::parse_checked_response(value);
    static const auto conflict = *vask_base::Uuid::parse("d4e5f6a7-b8c9-4d0e-9f1a-3b4c5d6e7f80");
    (void)vask_collab::parse_merge_preflight(value, conflict);
    same_reading<file_explorer::AvailabilityProjection>(value);
    same_reading<file_explorer::ShareProjection>(value);
    same_reading<file_explorer::HistoryProjection>(value);
    // The strict parser alone, without a size bound.
    (void)vask_base::json::parse_strict(value);
    return 0;
}

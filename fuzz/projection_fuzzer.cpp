// Feeds arbitrary bytes to the readers of the synchronisation service's projections, as an
// attribute value would arrive: each must either read a whole record or give none, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/sync_facets.hpp"
#include "platform/base/json_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    (void)file_explorer::parse_sync_state(value);
    (void)file_explorer::parse_availability(value);
    (void)file_explorer::parse_share(value);
    (void)file_explorer::parse_history(value);
    (void)file_explorer::parse_metadata(value);
    // The strict parser alone, without a size bound.
    (void)vask_base::json::parse_strict(value);
    return 0;
}

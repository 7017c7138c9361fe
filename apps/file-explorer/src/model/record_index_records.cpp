// Reading and checking the record index's attribute values. Every value is read whole by the
// strict record reader (unknown and repeated keys refused) and then checked; a value that fails
// is not used at all.
#include "model/record_index_records.hpp"

#include <algorithm>
#include <span>

#include "platform/base/hex.hpp"

namespace file_explorer {

namespace {

constexpr std::uint64_t kPageEntries = 32;

bool is_strictly_ascending(std::span<const RecordIndexEntry> records)
{
    return std::ranges::adjacent_find(records, [](const RecordIndexEntry& a, const RecordIndexEntry& b) {
               return a.record_id.bytes >= b.record_id.bytes;
           }) == records.end();
}

// Inside a page a record listed twice in a row is tolerated: resolving the batch keeps its first
// listing. Refusing the page for it would abandon every later page of the root over a harmless
// repeat; records out of order still refuse the page, as they break the order the walk relies on
// from one page to the next.
bool is_ascending_allowing_repeats(std::span<const RecordIndexEntry> records)
{
    return std::ranges::adjacent_find(records, [](const RecordIndexEntry& a, const RecordIndexEntry& b) {
               return a.record_id.bytes > b.record_id.bytes;
           }) == records.end();
}

} // namespace

bool is_record_index_revision(std::string_view revision)
{
    return revision.size() == 64 &&
           std::ranges::all_of(revision, [](char c) { return vask_base::hex_digit_value(c) >= 0; });
}

std::optional<RecordIndexProjection> parse_record_index_document(std::string_view value)
{
    auto document = vask_base::json::read_record<RecordIndexProjection>(value);
    if (!document || document->schema_version != 1 || !is_strictly_ascending(document->records.items))
        return std::nullopt;
    return document;
}

std::optional<RecordIndexManifestV2> parse_record_index_manifest_v2(std::string_view value)
{
    auto manifest = vask_base::json::read_record<RecordIndexManifestV2>(value);
    if (!manifest || manifest->schema_version != 2 || !is_record_index_revision(manifest->revision) ||
        manifest->page_entries != kPageEntries)
        return std::nullopt;
    return manifest;
}

std::optional<RecordIndexManifestV3> parse_record_index_manifest_v3(std::string_view value)
{
    auto manifest = vask_base::json::read_record<RecordIndexManifestV3>(value);
    if (!manifest || manifest->schema_version != 3 || !is_record_index_revision(manifest->revision) ||
        !vask_base::Uuid::parse(manifest->initial_cursor) || manifest->page_entries != kPageEntries)
        return std::nullopt;
    return manifest;
}

std::optional<RecordIndexPageV2> parse_record_index_page_v2(std::string_view value)
{
    auto page = vask_base::json::read_record<RecordIndexPageV2>(value);
    if (!page || page->schema_version != 2 || !is_ascending_allowing_repeats(page->records.items))
        return std::nullopt;
    return page;
}

std::optional<RecordIndexPageV3> parse_record_index_page_v3(std::string_view value)
{
    auto page = vask_base::json::read_record<RecordIndexPageV3>(value);
    if (!page || page->schema_version != 3 || !is_ascending_allowing_repeats(page->records.items) ||
        (page->next_cursor && !vask_base::Uuid::parse(*page->next_cursor)))
        return std::nullopt;
    return page;
}

} // namespace file_explorer

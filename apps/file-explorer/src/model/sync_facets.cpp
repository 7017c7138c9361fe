// The readers of the synchronisation service's item projections: each attribute read with its
// bound, parsed by the strict record reader, then checked; a projection is used whole or not at all.
#include "model/sync_facets.hpp"

#include <algorithm>
#include <cstring>

#include "platform/base/json_record.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/xattr.hpp"

namespace file_explorer {

namespace {

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool check(const AvailabilityProjection& a)
{
    if (a.schema_version != 1)
        return false;
    if (a.transfer.last_error.has_value() != a.transfer.last_error_at_ms.has_value())
        return false;
    if (const auto& p = a.transfer.progress; p && p->total_bytes && p->completed_bytes > *p->total_bytes)
        return false;
    return true;
}

bool check(const ShareProjection& s) { return s.schema_version == 1 && s.grants.size() <= 32; }

bool check(const HistoryProjection& h)
{
    auto record = vask_base::Uuid::parse(h.record_id);
    if (!record || h.schema_version != 1 || h.versions.size() > 12 || h.heads.size() > 8 ||
        h.total_versions < h.versions.size() || h.conflicts.size() > 8)
        return false;
    for (const auto& v : h.versions)
        if (v.record_id != h.record_id || v.parents.size() > 8 || std::ranges::find(v.parents, v.id) != v.parents.end())
            return false;
    // Beyond the record, what makes a conflict valid is the collaboration library's to say; this
    // build accepts every conflict of the right record.
    return std::ranges::all_of(h.conflicts, [&](const FileConflictV1& c) { return c.record_id == *record; });
}

bool check(const MetadataProjection& m) { return m.schema_version == 1 && !m.record_id.is_nil(); }

template <typename T>
std::optional<T> parse_checked(std::string_view value)
{
    auto record = vask_base::json::read_record<T>(value);
    if (!record || !check(*record))
        return std::nullopt;
    return record;
}

// The buffers an item's attributes are read into, kept by each thread that lists folders so that
// a listing allocates them once rather than once per item. One value buffer serves every
// attribute: each is parsed before the next is read.
struct AttributeBuffers {
    std::string path;
    std::string names;
    std::string value;
};

AttributeBuffers& buffers()
{
    thread_local AttributeBuffers held;
    return held;
}

// The value of attribute `name`, none when it is absent, unreadable or longer than `bound`; a
// view into the thread's value buffer, valid until the next attribute is read.
std::optional<std::string_view> value_of(const char* path, const char* name, std::size_t bound)
{
    auto value = vask_base::read_attribute_into(path, name, bound, buffers().value);
    return value ? *value : std::nullopt;
}

template <typename T>
std::optional<T> read_projection(const char* path, const char* name, std::size_t bound)
{
    auto value = value_of(path, name, bound);
    return value ? parse_checked<T>(*value) : std::nullopt;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> read_exact(const char* path, const char* name)
{
    auto value = value_of(path, name, N);
    if (!value || value->size() != N)
        return std::nullopt;
    std::array<std::uint8_t, N> bytes;
    std::memcpy(bytes.data(), value->data(), N);
    return bytes;
}

} // namespace

std::optional<SyncState> parse_sync_state(std::string_view value)
{
    if (!vask_base::is_valid_utf8(value))
        return std::nullopt;
    while (!value.empty() && is_white(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && is_white(value.back()))
        value.remove_suffix(1);
    if (value == "local")
        return SyncState::Local;
    if (value == "projected")
        return SyncState::Projected;
    if (value == "downloading")
        return SyncState::Downloading;
    return std::nullopt;
}

std::optional<AvailabilityProjection> parse_availability(std::string_view value)
{
    return value.size() > kAvailabilityBound ? std::nullopt : parse_checked<AvailabilityProjection>(value);
}
std::optional<ShareProjection> parse_share(std::string_view value)
{
    return value.size() > kShareBound ? std::nullopt : parse_checked<ShareProjection>(value);
}
std::optional<HistoryProjection> parse_history(std::string_view value)
{
    return value.size() > kHistoryBound ? std::nullopt : parse_checked<HistoryProjection>(value);
}
std::optional<MetadataProjection> parse_metadata(std::string_view value)
{
    return value.size() > kMetadataBound ? std::nullopt : parse_checked<MetadataProjection>(value);
}

std::optional<SyncState> read_sync_state(const char* path)
{
    // The word is short; anything long is not one of the three.
    auto value = value_of(path, kSyncAttribute, 256);
    return value ? parse_sync_state(*value) : std::nullopt;
}
std::optional<std::array<std::uint8_t, 32>> read_content_hash(const char* path) { return read_exact<32>(path, kContentHashAttribute); }
std::optional<std::array<std::uint8_t, 16>> read_record_id(const char* path) { return read_exact<16>(path, kRecordIdAttribute); }
std::optional<AvailabilityProjection> read_availability(const char* path)
{
    return read_projection<AvailabilityProjection>(path, kAvailabilityAttribute, kAvailabilityBound);
}
std::optional<ShareProjection> read_share(const char* path) { return read_projection<ShareProjection>(path, kShareAttribute, kShareBound); }
std::optional<HistoryProjection> read_history(const char* path)
{
    return read_projection<HistoryProjection>(path, kHistoryAttribute, kHistoryBound);
}
std::optional<MetadataProjection> read_metadata(const char* path)
{
    return read_projection<MetadataProjection>(path, kMetadataAttribute, kMetadataBound);
}

std::optional<std::string> read_thumbnail_attribute(const char* path)
{
    auto value = vask_base::read_attribute(path, kThumbnailAttribute, kThumbnailBound);
    if (!value || !*value || (*value)->empty())
        return std::nullopt;
    return std::move(**value);
}

void read_sync_facets(DirectoryEntry& entry)
{
    std::string& full = buffers().path;
    full.assign(entry.folder_bytes()).append(entry.file_name_bytes());
    const char* path = full.c_str();
    // One question for the names; an item the service knows nothing about costs nothing more.
    auto names = vask_base::attribute_name_list(path, buffers().names);
    if (!names || names->empty())
        return;
    auto has = [&](const char* name) { return vask_base::lists_attribute(*names, name); };
    const bool file = !entry.is_dir;
    if (file && has(kSyncAttribute))
        entry.edit_sync().sync_state = read_sync_state(path);
    if (file && has(kContentHashAttribute))
        entry.edit_sync().content_hash = read_content_hash(path);
    if (has(kRecordIdAttribute))
        entry.edit_sync().record_id = read_record_id(path);
    if (has(kAvailabilityAttribute))
        entry.edit_sync().availability = read_availability(path);
    if (has(kShareAttribute))
        entry.edit_sync().share = read_share(path);
    if (has(kHistoryAttribute))
        entry.edit_sync().history = read_history(path);
    if (file && has(kMetadataAttribute))
        entry.edit_sync().metadata = read_metadata(path);
}

} // namespace file_explorer

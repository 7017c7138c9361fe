/*
 * Indexes a folder tree by the 16-byte record ids kept in its items' extended attributes, mapping
 * each id to one item path; a record's projection is read from and published to another attribute
 * of that same item. Every lookup goes through item_of, which trusts a cached path only after
 * re-reading the id there and otherwise walks the whole tree again, so an item moved between calls
 * is still found. announce writes the service's address on the root for clients to find.
 */
#include "platform/share-sim/xattr_share_store.hpp"

#include <spdlog/spdlog.h>

#include "platform/base/xattr.hpp"

namespace vask_share_sim {

namespace {

// The largest value an extended attribute may have on Linux.
constexpr std::size_t kAttributeBound = 65536;

// The record id on `path`, none when it has none or not one of 16 bytes.
std::optional<Uuid> record_id_of(const std::filesystem::path& path)
{
    // At most 16 bytes are read; a failed read and an absent attribute both count as no record.
    auto value = vask_base::read_attribute(path.c_str(), kRecordIdAttribute, 16);
    if (!value || !*value || (*value)->size() != 16)
        return std::nullopt;
    Uuid id;
    std::copy((*value)->begin(), (*value)->end(), id.bytes.begin());
    return id;
}

} // namespace

XattrShareStore::XattrShareStore(std::filesystem::path root) : m_root(std::move(root)) {}

void XattrShareStore::scan()
{
    m_items.clear();
    auto visit = [&](const std::filesystem::path& path) {
        if (auto id = record_id_of(path))
            m_items.try_emplace(id->bytes, path);
    };
    visit(m_root);
    std::error_code error;
    // The iterator does not follow links into folders unless told to.
    for (std::filesystem::recursive_directory_iterator it(
             m_root, std::filesystem::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
        visit(it->path());
    // A walk error ends the scan but keeps the items already found.
    if (error)
        spdlog::warn("scanning {} for records stopped: {}", m_root.string(), error.message());
}

std::optional<std::filesystem::path> XattrShareStore::item_of(const Uuid& record)
{
    if (auto found = m_items.find(record.bytes); found != m_items.end() && record_id_of(found->second) == record)
        return found->second;
    // After a rescan the map is trusted without re-reading; an unknown id costs a full walk on
    // every call.
    scan();
    if (auto found = m_items.find(record.bytes); found != m_items.end())
        return found->second;
    return std::nullopt;
}

bool XattrShareStore::has_record(const Uuid& record) { return item_of(record).has_value(); }

std::optional<std::string> XattrShareStore::current_projection(const Uuid& record)
{
    auto item = item_of(record);
    if (!item)
        return std::nullopt;
    auto value = vask_base::read_attribute(item->c_str(), kShareAttribute, kAttributeBound);
    return value ? *value : std::nullopt;
}

vask_base::Status XattrShareStore::publish(const Uuid& record, const std::string& json)
{
    auto item = item_of(record);
    if (!item)
        return vask_base::failure("the record's item is gone", vask_base::ErrorKind::NotFound);
    return vask_base::write_attribute(item->c_str(), kShareAttribute, json);
}

std::vector<Uuid> XattrShareStore::record_ids()
{
    scan();
    std::vector<Uuid> ids;
    for (const auto& [key, path] : m_items)
        ids.push_back(Uuid{key});
    return ids;
}

vask_base::Status announce(const std::filesystem::path& root, std::string_view address)
{
    return vask_base::write_attribute(root.c_str(), kShareControlAttribute, address);
}

} // namespace vask_share_sim

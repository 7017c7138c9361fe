/*
 * Builds a paged listing of every item that carries a 16-byte record id and serves it as
 * extended-attribute values. build sorts the records by id and keeps one per id, then hashes them
 * into a revision. It writes a manifest naming that revision, the first page's cursor and the page
 * size, and each page but the last names the cursor of the next. Cursors come from the revision
 * and page number, so the same items always give the same attribute names. value looks a name up
 * in the manifest or the page map.
 */
#include "platform/workspace-sim/record_index.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "platform/base/hex.hpp"
#include "platform/base/sha256.hpp"
#include "platform/base/uuid.hpp"

namespace vask_workspace_sim {

namespace {

struct Record {
    std::string id; // 16 bytes
    std::string path;
    bool is_dir = false;
};

// The cursor is the first UUID-sized bytes of a SHA-256 over the revision and page number, so
// pages of a different revision carry different names.
std::string cursor(const std::string& revision, std::size_t page)
{
    const auto digest = vask_base::sha256(fmt::format("record-index-cursor/{}/{}", revision, page));
    vask_base::Uuid uuid;
    std::copy_n(digest.begin(), uuid.bytes.size(), uuid.bytes.begin());
    return uuid.text();
}

std::string page_name(const std::string& revision, const std::string& cursor)
{
    return fmt::format("{}.{}.{}", kRecordIndexManifest, revision, cursor);
}

std::string uuid_text(std::string_view bytes)
{
    vask_base::Uuid uuid;
    // Expects at least as many bytes as the UUID holds; build passes only 16-byte record ids.
    std::copy_n(bytes.begin(), uuid.bytes.size(), uuid.bytes.begin());
    return uuid.text();
}

} // namespace

bool is_record_index_attribute(std::string_view name)
{
    // Matches the manifest name or any name that continues it with a dot, which covers every page
    // name but not a longer name without the dot.
    return name == kRecordIndexManifest || (name.starts_with(kRecordIndexManifest) &&
                                            name.substr(kRecordIndexManifest.size()).starts_with('.'));
}

PublishedRecordIndex PublishedRecordIndex::build(const ItemMap& items,
                                                 const std::function<bool(std::string_view)>& is_dir)
{
    std::vector<Record> records;
    for (const auto& [key, item] : items)
        if (item.record_id && item.record_id->size() == 16)
            records.push_back({*item.record_id, "/" + key, is_dir(key)});
    // A stable sort before unique means that, of items sharing an id, the one with the first key
    // in map order is kept.
    std::ranges::stable_sort(records, {}, &Record::id);
    // One entry per record id: the index names each record once.
    auto repeated = std::ranges::unique(records, {}, &Record::id);
    records.erase(repeated.begin(), repeated.end());

    vask_base::Sha256 hash;
    for (const auto& r : records) {
        hash.update(r.id);
        hash.update(r.path);
        // The revision changes whenever any id, path or kind changes, or a record is added or
        // removed.
        hash.update(std::string_view(r.is_dir ? "d\n" : "f\n"));
    }
    PublishedRecordIndex index;
    const auto digest = hash.finish();
    index.m_revision = vask_base::to_hex(digest);
    index.m_manifest = Json{{"schema_version", 3},
                            {"revision", index.m_revision},
                            {"initial_cursor", cursor(index.m_revision, 0)},
                            {"page_entries", kRecordIndexPageEntries}}
                           .dump();
    // There is always at least one page, even with no records; with a page size of 100, 250
    // records would need (250 + 99) / 100 = 3 pages.
    const std::size_t pages =
        std::max<std::size_t>(1, (records.size() + kRecordIndexPageEntries - 1) / kRecordIndexPageEntries);
    for (std::size_t p = 0; p < pages; ++p) {
        Json entries = Json::array();
        for (std::size_t i = p * kRecordIndexPageEntries;
             i < std::min(records.size(), (p + 1) * kRecordIndexPageEntries); ++i)
            entries.push_back({{"record_id", uuid_text(records[i].id)},
                               {"path", records[i].path},
                               {"is_dir", records[i].is_dir}});
        Json page{{"schema_version", 3}, {"revision", index.m_revision}};
        // Only the last page lacks next_cursor, which marks the end of the listing.
        if (p + 1 < pages)
            page["next_cursor"] = cursor(index.m_revision, p + 1);
        page["records"] = std::move(entries);
        index.m_pages.emplace(page_name(index.m_revision, cursor(index.m_revision, p)),
                              page.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    return index;
}

std::optional<std::string> PublishedRecordIndex::value(std::string_view name) const
{
    if (name == kRecordIndexManifest)
        return m_manifest;
    auto it = m_pages.find(name);
    // Unknown names, including pages of another revision, give none.
    return it == m_pages.end() ? std::nullopt : std::optional(it->second);
}

} // namespace vask_workspace_sim

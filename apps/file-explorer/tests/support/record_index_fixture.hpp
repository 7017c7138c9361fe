#pragma once

#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/base/uuid.hpp"

namespace test_support {

// One record as an index lists it: its id, its path below the root ("/" first) and its kind.
struct IndexedItem {
    vask_base::Uuid id;
    std::string path;
    bool is_dir = false;
};

// The record id whose first two bytes are `n` (big-endian) and last byte 1: ids ascend with n.
inline vask_base::Uuid numbered_record(unsigned n)
{
    vask_base::Uuid id;
    id.bytes[0] = std::uint8_t(n >> 8);
    id.bytes[1] = std::uint8_t(n);
    id.bytes[15] = 1;
    return id;
}

inline std::string cursor_of(unsigned page)
{
    return numbered_record(0xf000 + page).text();
}

inline void set_attribute(const std::filesystem::path& path, const std::string& name,
                          const std::string& value)
{
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        throw std::runtime_error(fmt::format("cannot set {} on {}", name, path.string()));
}

// Writes a cursor-paged index of `items` (in the order given, `per_page` to a page) on `root`
// under `revision` (64 hexadecimal digits): the manifest and its pages.
inline void write_cursor_index(const std::filesystem::path& root, const std::vector<IndexedItem>& items,
                               const std::string& revision = std::string(64, 'a'), std::size_t per_page = 32)
{
    const std::size_t pages = std::max<std::size_t>(1, (items.size() + per_page - 1) / per_page);
    set_attribute(root, "user.vask.record-index.v3",
                  nlohmann::json{{"schema_version", 3},
                                 {"revision", revision},
                                 {"initial_cursor", cursor_of(0)},
                                 {"page_entries", 32}}
                      .dump());
    for (std::size_t p = 0; p < pages; ++p) {
        auto records = nlohmann::json::array();
        for (std::size_t i = p * per_page; i < std::min(items.size(), (p + 1) * per_page); ++i)
            records.push_back(
                {{"record_id", items[i].id.text()}, {"path", items[i].path}, {"is_dir", items[i].is_dir}});
        nlohmann::json page{{"schema_version", 3}, {"revision", revision}, {"records", records}};
        if (p + 1 < pages)
            page["next_cursor"] = cursor_of(unsigned(p + 1));
        set_attribute(root, fmt::format("user.vask.record-index.v3.{}.{}", revision, cursor_of(unsigned(p))),
                      page.dump());
    }
}

// Gives `path` the record id `id` as the service publishes it (16 raw bytes).
inline void set_record_id(const std::filesystem::path& path, const vask_base::Uuid& id)
{
    set_attribute(path, "user.vask.record-id", std::string(id.bytes.begin(), id.bytes.end()));
}

} // namespace test_support

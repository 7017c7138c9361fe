/*
 * Derives resource ids for entries and places from a path's local resource key, tagged
 * "files.entry" or "files.place", and maps an entry id back to its listing index.
 */
#include "explorer/resource_ids.hpp"

#include "platform/actions/resource_id.hpp"
#include "platform/base/uuid.hpp"

namespace file_explorer {

std::string entry_resource_id(const std::filesystem::path& path)
{
    return vask_actions::resource_id("files.entry", vask_actions::local_resource_key(path));
}

std::string place_resource_id(const std::filesystem::path& path)
{
    return vask_actions::resource_id("files.place", vask_actions::local_resource_key(path));
}

std::string record_id_text(const std::array<std::uint8_t, 16>& id) { return vask_base::Uuid{id}.text(); }

std::optional<std::size_t> entry_index_for(const Listing& entries, std::string_view resource)
{
    // A linear scan that recomputes each entry's id; the first match wins, and an entry no longer
    // listed gives nullopt.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entry_resource_id(entries[i].path()) == resource)
            return i;
    return std::nullopt;
}

} // namespace file_explorer

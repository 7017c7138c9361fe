#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/listing.hpp"

namespace file_explorer {

// The application id: the bus name, the desktop entry's name and every action address's app.
inline constexpr std::string_view kAppId = "so.vask.file-explorer";

// Resource ids of a listed entry and of a place.
std::string entry_resource_id(const std::filesystem::path& path);
std::string place_resource_id(const std::filesystem::path& path);
// A collaborative record id as a hyphenated lower-case UUID.
std::string record_id_text(const std::array<std::uint8_t, 16>& id);

// The index of the listed entry whose resource id is `resource`, if it is still listed.
std::optional<std::size_t> entry_index_for(const Listing& entries, std::string_view resource);

} // namespace file_explorer

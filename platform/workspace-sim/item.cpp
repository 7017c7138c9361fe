/*
 * Turns relative paths into item keys, relates keys to the folders that hold them, and serves an
 * item's published extended attributes from one ordered table. Each table entry points either at a
 * raw string member, served byte for byte, or at a JSON projection that is dumped compactly when
 * asked for. is_published_attribute, published_value and published_names all walk the same table,
 * so its order is the order in which names are listed.
 */
#include "platform/workspace-sim/item.hpp"

#include <array>

namespace vask_workspace_sim {

namespace {

// The published attributes in the order they are listed, each with where its value lives.
struct Published {
    std::string_view name;
    // Each entry in the table sets exactly one of the two member pointers; value_of and
    // published_names test raw first and otherwise use projection.
    std::optional<std::string> Item::*raw = nullptr;
    std::optional<Json> Item::*projection = nullptr;
};
constexpr std::array kPublished{
    Published{kSyncAttribute, &Item::sync},
    Published{kContentHashAttribute, &Item::content_hash},
    Published{kRecordIdAttribute, &Item::record_id},
    Published{kAvailabilityAttribute, nullptr, &Item::availability},
    Published{kShareAttribute, nullptr, &Item::share},
    Published{kHistoryAttribute, nullptr, &Item::history},
    Published{kMetadataAttribute, nullptr, &Item::metadata},
    Published{kShareControlAttribute, &Item::share_control},
};

std::optional<std::string> value_of(const Item& item, const Published& p)
{
    // A raw entry is returned as stored, including none when the member is unset.
    if (p.raw)
        return item.*p.raw;
    const auto& projection = item.*p.projection;
    if (!projection)
        return std::nullopt;
    // Every string came from a parsed UTF-8 file or from the service itself; replacing is a
    // guard, not a path taken.
    return projection->dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

// Splits on '/' and drops empty and "." parts, so leading and doubled slashes vanish: "/a/./b//"
// gives the parts "", "a", ".", "b" and "", and the key "a/b".
std::optional<std::string> item_key(std::string_view relative)
{
    std::string key;
    while (!relative.empty()) {
        const auto slash = relative.find('/');
        const auto part = relative.substr(0, slash);
        // With no slash left, the last part was taken whole, so the view is emptied to end the
        // loop.
        relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return std::nullopt;
        if (!key.empty())
            key += '/';
        key += part;
    }
    return key;
}

// Each pass cuts off the last component: "a/b/c" gives "a/b", then "a", then "".
std::vector<std::string> ancestor_keys(std::string_view key)
{
    std::vector<std::string> out;
    while (!key.empty()) {
        const auto slash = key.rfind('/');
        key = slash == std::string_view::npos ? std::string_view{} : key.substr(0, slash);
        out.emplace_back(key);
    }
    return out;
}

bool is_within(std::string_view key, std::string_view folder)
{
    if (folder.empty())
        return true;
    // The boundary check keeps "ab" from counting as inside "a"; an empty folder is the root and
    // holds every key.
    return key.starts_with(folder) && (key.size() == folder.size() || key[folder.size()] == '/');
}

bool is_published_attribute(std::string_view name)
{
    for (const auto& p : kPublished)
        if (p.name == name)
            return true;
    return false;
}

std::optional<std::string> published_value(const Item& item, std::string_view name)
{
    for (const auto& p : kPublished)
        if (p.name == name)
            return value_of(item, p);
    return std::nullopt;
}

std::vector<std::string> published_names(const Item& item)
{
    std::vector<std::string> names;
    for (const auto& p : kPublished)
        if (p.raw ? (item.*p.raw).has_value() : (item.*p.projection).has_value())
            names.emplace_back(p.name);
    return names;
}

} // namespace vask_workspace_sim

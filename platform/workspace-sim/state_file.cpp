/*
 * Reads the service's starting state from a JSON text or file into a StateFile. The text must
 * first pass the strict reader, and is then parsed with nlohmann-json; the top object may hold
 * only "workspace_id" and "items". Each item's path becomes a map key through item_key, and
 * read_item hands each member of its description to read_member, which checks the member by name
 * and stores it in the Item; the two maps keyed by UUID go through read_by_uuid. The first problem
 * found ends the parse with an InvalidData error naming where it was found, and nothing partial is
 * returned.
 */
#include "platform/workspace-sim/state_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/base/fd.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/json_value.hpp"
#include "platform/base/os_error.hpp"
#include "platform/base/uuid.hpp"

namespace vask_workspace_sim {

namespace {

using vask_base::ErrorKind;
using vask_base::Result;
using vask_base::Status;

// Every parse error is built here, so all carry the "state file: " prefix and the InvalidData
// kind; the returned value converts into the failure of any Result or Status.
std::unexpected<vask_base::Error> invalid(std::string text)
{
    return vask_base::failure("state file: " + std::move(text), ErrorKind::InvalidData);
}

// The bytes of a hexadecimal text of exactly `size` bytes.
std::optional<std::string> bytes_from_hex(const Json& value, std::size_t size)
{
    if (!value.is_string())
        return std::nullopt;
    auto bytes = vask_base::from_hex(value.get_ref<const std::string&>());
    // Both a text that does not decode and one that decodes to a byte count other than `size` give
    // none, so the caller reports a single error for either.
    if (!bytes || bytes->size() != size)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> bytes_of_uuid(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    auto uuid = vask_base::Uuid::parse(value.get_ref<const std::string&>());
    if (!uuid)
        return std::nullopt;
    // The raw bytes of the parsed UUID are kept, not its text.
    return std::string(uuid->bytes.begin(), uuid->bytes.end());
}

// A UUID in any standard form, as lower-case text.
std::optional<std::string> uuid_text(const std::string& text)
{
    auto uuid = vask_base::Uuid::parse(text);
    // Normalizing means two spellings of one UUID, such as upper and lower case, become the same
    // key, which the duplicate check in read_by_uuid then refuses.
    return uuid ? std::optional(uuid->text()) : std::nullopt;
}

// An object whose keys are UUIDs, each value read by `read_value` (false: not one).
template <typename Map, typename ReadValue>
Status read_by_uuid(const std::string& where, const std::string& name, const Json& value, Map& out,
                    const char* what, ReadValue read_value)
{
    if (!value.is_object())
        return invalid(fmt::format("{}: \"{}\" must be a JSON object", where, name));
    for (const auto& [key, member] : value.items()) {
        auto id = uuid_text(key);
        if (!id)
            return invalid(fmt::format("{}: \"{}\": \"{}\" is not a UUID", where, name, key));
        // A fresh value for each member, so `read_value` always starts from an empty value.
        typename Map::mapped_type read{};
        if (!read_value(member, read))
            return invalid(fmt::format("{}: \"{}\": \"{}\" must be {}", where, name, key, what));
        // Emplacing on the normalized id means a second spelling of the same UUID fails here
        // rather than overwriting the first value.
        if (!out.emplace(std::move(*id), std::move(read)).second)
            return invalid(fmt::format("{}: \"{}\": \"{}\" is given twice", where, name, key));
    }
    return {};
}

// Reads one member of an item description into `item`.
Status read_member(const std::string& where, const std::string& name, const Json& value, Item& item)
{
    // The four projections are only checked to be objects and are kept whole; their contents are
    // not validated.
    auto projection = [&](std::optional<Json>& out) -> Status {
        if (!value.is_object())
            return invalid(fmt::format("{}: \"{}\" must be a JSON object", where, name));
        out = value;
        return {};
    };
    if (name == "sync") {
        if (!value.is_string())
            return invalid(fmt::format("{}: \"sync\" must be a string", where));
        // Any string is accepted; its value is not checked here.
        item.sync = value.get<std::string>();
    } else if (name == "content_hash") {
        item.content_hash = bytes_from_hex(value, 32);
        if (!item.content_hash)
            return invalid(fmt::format("{}: \"content_hash\" must be 64 hexadecimal digits", where));
    } else if (name == "record_id") {
        item.record_id = bytes_of_uuid(value);
        if (!item.record_id)
            return invalid(fmt::format("{}: \"record_id\" must be a UUID", where));
    } else if (name == "availability") {
        // These branches return the projection's status directly; only the sync, content_hash and
        // record_id branches fall through to the final success.
        return projection(item.availability);
    } else if (name == "share") {
        return projection(item.share);
    } else if (name == "history") {
        return projection(item.history);
    } else if (name == "metadata") {
        return projection(item.metadata);
    } else if (name == "history_content") {
        return read_by_uuid(where, name, value, item.history_content, "a string",
                            [](const Json& v, std::string& out) {
                                if (!v.is_string())
                                    return false;
                                out = v.get<std::string>();
                                return true;
                            });
    } else if (name == "merge_preflight") {
        return read_by_uuid(where, name, value, item.merge_preflight, "a JSON object",
                            [](const Json& v, Json& out) {
                                // The value is copied before the check, but a false result ends
                                // the whole parse, so the copy is never kept.
                                out = v;
                                return v.is_object();
                            });
    } else {
        return invalid(fmt::format("{}: unknown member \"{}\"", where, name));
    }
    return {};
}

Result<Item> read_item(const std::string& where, const Json& description)
{
    if (!description.is_object())
        return invalid(where + ": an item must be a JSON object");
    Item item;
    // The first failing member stops the read, and its error is the only one reported.
    for (const auto& [name, value] : description.items())
        if (auto read = read_member(where, name, value, item); !read)
            return std::unexpected(read.error());
    return item;
}

// The whole content of the file at `path`.
Result<std::string> read_file(const std::filesystem::path& path)
{
    // O_CLOEXEC keeps the descriptor out of child processes; UniqueFd closes it on every return
    // path.
    vask_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.is_valid())
        return vask_base::last_os_failure();
    return vask_base::read_all(fd.get());
}

} // namespace

Result<StateFile> parse_state_file(std::string_view text)
{
    // The strict reader catches what nlohmann-json lets pass (a key given twice, deep nesting).
    if (auto strict = vask_base::json::parse_strict(text); !strict)
        return invalid(strict.error().text);
    // The strict pass above only validates; this parse builds the document that is actually read,
    // and any exception it still throws becomes an InvalidData result.
    Json document;
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        return invalid(e.what());
    }
    if (!document.is_object())
        return invalid("the document must be a JSON object");
    StateFile state;
    ItemMap& items = state.items;
    for (const auto& [name, value] : document.items()) {
        if (name == "workspace_id") {
            // A workspace_id that is not a string takes the same error as a malformed UUID.
            auto id = value.is_string() ? vask_base::Uuid::parse(value.get<std::string>()) : std::nullopt;
            if (!id || id->is_nil())
                return invalid("\"workspace_id\" must be a UUID other than the nil one");
            // Stored as the parsed id's text, so every accepted spelling ends up in one form;
            // without this member the StateFile's default id stays.
            state.workspace_id = id->text();
            continue;
        }
        if (name != "items")
            return invalid(fmt::format("unknown member \"{}\"", name));
        if (!value.is_object())
            return invalid("\"items\" must be a JSON object");
        for (const auto& [path, description] : value.items()) {
            const std::string where = fmt::format("item \"{}\"", path);
            // None means the path leaves the backing folder.
            auto key = item_key(path);
            if (!key)
                return invalid(where + ": a path may not leave the backing folder");
            auto item = read_item(where, description);
            if (!item)
                return std::unexpected(item.error());
            // Two path texts can yield the same key, and the second is refused rather than
            // replacing the first.
            if (!items.emplace(*key, std::move(*item)).second)
                return invalid(where + ": the item is described twice");
        }
    }
    return state;
}

Result<ItemMap> parse_state(std::string_view text)
{
    auto state = parse_state_file(text);
    if (!state)
        return std::unexpected(state.error());
    // The workspace id is dropped; only the items are returned.
    return std::move(state->items);
}

Result<StateFile> load_state_file(const std::filesystem::path& path)
{
    auto text = read_file(path);
    // The read error is rewrapped as InvalidData with the path in front, so a missing or
    // unreadable file is reported like any other state-file error.
    if (!text)
        return invalid(fmt::format("{}: {}", path.string(), text.error().text));
    return parse_state_file(*text);
}

} // namespace vask_workspace_sim

/*
 * Reads and writes the accounts file under the configuration root, a JSON object holding a version
 * number and a list of account records, each with id, kind, display name, enabled flag and a
 * settings object. parse_accounts checks keys, types and version, refuses duplicate ids, and fails
 * the whole file on its first bad record; serialize_accounts writes the same shape back.
 * AccountStore::load fills an in-memory list that get, add and remove work on, and nothing reaches
 * disk until save writes the whole list again.
 */
#include "platform/accounts/account_store.hpp"

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/accounts/private_files.hpp"
#include "platform/base/utf8.hpp"

namespace accounts {

namespace json = vask_base::json;
using vask_base::ErrorKind;

namespace {

// Passed to read_small_file as its bound, so a file above 4 MiB fails to load before any parsing.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;
// The one version parse_accounts accepts and serialize_accounts writes; any other number, or a
// signed or fractional one, makes the whole file invalid.
constexpr std::uint64_t kVersion = 1;

std::unexpected<vask_base::Error> invalid(std::string_view why)
{
    return vask_base::failure(fmt::format("invalid accounts file: {}", why), ErrorKind::InvalidData);
}

// Only refuses unknown keys: an empty object passes, and callers must test that each required key
// is present.
bool only_keys(const json::Value& object, std::initializer_list<std::string_view> keys)
{
    return std::ranges::all_of(object.members, [&](const json::Member& m) {
        return std::ranges::find(keys, m.first) != keys.end();
    });
}

// Null both when the key is absent and when its value is not a string, so callers refuse either
// case the same way.
const std::string* text_member(const json::Value& object, std::string_view key)
{
    const json::Value* v = object.member(key);
    return v && v->kind == json::Value::Kind::String ? &v->text : nullptr;
}

// Settings may hold any JSON the writer can give back unchanged: no signed or fractional numbers.
bool is_storable(const json::Value& v)
{
    // Nested arrays and objects are checked recursively, so one negative number deep inside
    // settings refuses the whole record; null, booleans, unsigned numbers and strings pass.
    switch (v.kind) {
    case json::Value::Kind::Signed:
    case json::Value::Kind::Float:
        return false;
    case json::Value::Kind::Array:
        return std::ranges::all_of(v.items, is_storable);
    case json::Value::Kind::Object:
        return std::ranges::all_of(v.members, [](const json::Member& m) { return is_storable(m.second); });
    default:
        return true;
    }
}

vask_base::Result<AccountRecord> parse_record(const json::Value& v)
{
    if (v.kind != json::Value::Kind::Object ||
        !only_keys(v, {"id", "kind", "display_name", "enabled", "settings"}))
        return invalid("an account is not an object of id, kind, display_name, enabled and settings");
    const std::string* id = text_member(v, "id");
    const std::string* kind = text_member(v, "kind");
    const std::string* name = text_member(v, "display_name");
    const json::Value* enabled = v.member("enabled");
    const json::Value* settings = v.member("settings");
    // Only the id has to be non-empty; kind and display_name may be empty strings.
    if (!id || id->empty() || !kind || !name)
        return invalid("an account lacks its id, kind or display_name text");
    if (!enabled || enabled->kind != json::Value::Kind::Bool)
        return invalid("an account's enabled flag is not a boolean");
    if (!settings || settings->kind != json::Value::Kind::Object || !is_storable(*settings))
        return invalid("an account's settings are not an object of storable values");
    // Settings are kept as the parsed member list, in the order they appeared in the file.
    return AccountRecord{*id, *kind, *name, enabled->boolean, settings->members};
}

nlohmann::ordered_json to_json(const json::Value& v)
{
    switch (v.kind) {
    case json::Value::Kind::Null:
        return nullptr;
    case json::Value::Kind::Bool:
        return v.boolean;
    case json::Value::Kind::Unsigned:
        return v.number;
    case json::Value::Kind::String:
        return v.text;
    case json::Value::Kind::Array: {
        auto out = nlohmann::ordered_json::array();
        for (const auto& item : v.items)
            out.push_back(to_json(item));
        return out;
    }
    case json::Value::Kind::Object: {
        auto out = nlohmann::ordered_json::object();
        // An ordered_json object keeps insertion order, so settings come out in stored order; a
        // key given twice keeps only the later value.
        for (const auto& [key, value] : v.members)
            out[key] = to_json(value);
        return out;
    }
    default:
        return nullptr; // never stored (is_storable)
    }
}

} // namespace

const json::Value* AccountRecord::setting(std::string_view key) const
{
    for (const auto& member : settings)
        if (member.first == key)
            return &member.second;
    return nullptr;
}

// An existing key is replaced in place and keeps its position; a new key is appended at the end.
void AccountRecord::set_text_setting(std::string_view key, std::string value)
{
    json::Value text{.kind = json::Value::Kind::String, .text = std::move(value)};
    for (auto& member : settings)
        if (member.first == key) {
            member.second = std::move(text);
            return;
        }
    settings.push_back({std::string(key), std::move(text)});
}

vask_base::Result<std::vector<AccountRecord>> parse_accounts(std::string_view text)
{
    auto document = json::parse_strict(text);
    // The strict parser's own message is wrapped in the accounts-file prefix.
    if (!document)
        return invalid(document.error().text);
    if (document->kind != json::Value::Kind::Object || !only_keys(*document, {"version", "accounts"}))
        return invalid("the document is not an object of version and accounts");
    const json::Value* version = document->member("version");
    if (!version || version->kind != json::Value::Kind::Unsigned || version->number != kVersion)
        return invalid("unknown version");
    const json::Value* list = document->member("accounts");
    if (!list || list->kind != json::Value::Kind::Array)
        return invalid("accounts is not an array");
    std::vector<AccountRecord> records;
    for (const auto& item : list->items) {
        auto record = parse_record(item);
        if (!record)
            return std::unexpected(record.error());
        // Each id is compared with every earlier record, so ids "a", "b", "a" fail on the third
        // record and name "a".
        if (std::ranges::any_of(records, [&](const AccountRecord& r) { return r.id == record->id; }))
            return invalid(fmt::format("the account id {} is listed twice", record->id));
        records.push_back(std::move(*record));
    }
    return records;
}

std::string serialize_accounts(const std::vector<AccountRecord>& records)
{
    auto list = nlohmann::ordered_json::array();
    for (const auto& record : records) {
        nlohmann::ordered_json settings = nlohmann::ordered_json::object();
        for (const auto& [key, value] : record.settings)
            settings[key] = to_json(value);
        list.push_back({{"id", record.id},
                        {"kind", record.kind},
                        {"display_name", record.display_name},
                        {"enabled", record.enabled},
                        {"settings", std::move(settings)}});
    }
    nlohmann::ordered_json document = {{"version", kVersion}, {"accounts", std::move(list)}};
    // Indented by two spaces, non-ASCII text written as is, and invalid UTF-8 replaced rather than
    // thrown on, then a final newline.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

vask_base::Result<AccountStore> AccountStore::load()
{
    auto root = config_root();
    if (!root)
        return std::unexpected(root.error());
    return load(*root);
}

vask_base::Result<AccountStore> AccountStore::load(const ConfigRoot& root)
{
    AccountStore store;
    store.m_file = root.config / "accounts.json";
    auto text = detail::read_small_file(store.m_file, kMaxFileSize);
    // A missing file (ENOENT) gives an empty store whose m_file is already set, so a later save
    // creates the file; every other read error is returned.
    if (!text) {
        if (text.error().os_error == ENOENT)
            return store;
        return std::unexpected(text.error());
    }
    auto records = parse_accounts(*text);
    if (!records)
        return std::unexpected(records.error());
    store.m_accounts = std::move(*records);
    return store;
}

std::optional<AccountRecord> AccountStore::get(std::string_view id) const
{
    for (const auto& record : m_accounts)
        if (record.id == id)
            return record;
    return std::nullopt;
}

vask_base::Status AccountStore::add(AccountRecord record)
{
    // Only the id is checked here, for being non-empty UTF-8 and unused among the loaded or added
    // records.
    if (record.id.empty() || !vask_base::is_valid_utf8(record.id))
        return vask_base::failure("an account id must be UTF-8 text", ErrorKind::InvalidInput);
    if (get(record.id))
        return vask_base::failure(fmt::format("an account with the id {} already exists", record.id),
                                  ErrorKind::AlreadyExists);
    m_accounts.push_back(std::move(record));
    return {};
}

// True when at least one record had this id.
bool AccountStore::remove(std::string_view id)
{
    return std::erase_if(m_accounts, [&](const AccountRecord& r) { return r.id == id; }) > 0;
}

vask_base::Status AccountStore::save() const
{
    // The parent folder is created, owner-only, before the write, which needs it to exist; the
    // file itself is written with owner-only permissions.
    if (auto folders = detail::create_folders(m_file.parent_path(), 0700); !folders)
        return folders;
    return detail::write_atomically(m_file, serialize_accounts(m_accounts), 0600);
}

} // namespace accounts

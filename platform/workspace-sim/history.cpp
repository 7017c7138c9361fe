/*
 * Answers one item's history attributes. read dispatches on the attribute name: merge preflight,
 * intent result and content values are looked up as stored, while review and history-read answers
 * are built as compact JSON from the item's revision and history projection. answer hands restore
 * and control requests to the history record helpers. A built answer is wrapped as
 * {"schema_version":1,"result":…} holding {"Ok":…} or {"Err":kind}, and failures are errno codes
 * returned through refuse.
 */
#include "platform/workspace-sim/history.hpp"

#include <cerrno>
#include <charconv>

#include "platform/workspace-sim/history_records.hpp"

namespace vask_workspace_sim {

namespace {

using history::is_uuid_text;
using history::refuse;
using vask_base::Result;

// No indentation, non-ASCII text kept as it is, and invalid UTF-8 replaced rather than thrown on.
std::string compact(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string read_answer(Json result)
{
    return compact(Json{{"schema_version", 1}, {"result", std::move(result)}});
}

std::string read_error(std::string_view kind)
{
    return read_answer(Json{{"Err", kind}});
}

// A read's "Ok" answer, or "TooLarge" when it would not fit in an attribute's value.
std::string read_value(Json value)
{
    auto text = read_answer(Json{{"Ok", std::move(value)}});
    // The whole wrapped text is measured, envelope included.
    return text.size() <= kMaxHistoryValue ? text : read_error("TooLarge");
}

// The scope says whose history an answer describes: the workspace, the mount lifetime, the record
// and the frontier of its current revision.
Json scope_of(const history::Revision& revision, const std::string& workspace_id)
{
    return Json{{"workspace_id", workspace_id},
                {"mount_lifetime", history::key32_json(kMountLifetime)},
                {"record_id", revision.record_id},
                {"frontier", revision.frontier}};
}

// A page size: 1 to 32 in decimal without a leading zero.
std::optional<unsigned> page_size(std::string_view text)
{
    unsigned n = 0;
    // from_chars rejects signs and non-digits. The checks after it refuse trailing characters
    // ("5x"), leading zeros ("05", "0") and counts outside 1 to kMaxPageVersions.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc{} || end != text.data() + text.size() || text.starts_with('0') || n < 1 ||
        n > kMaxPageVersions)
        return std::nullopt;
    return n;
}

// A list of the history projection, empty when it has none.
Json listed(const Json& history, const char* key)
{
    auto it = history.find(key);
    // A missing or non-array member reads as empty, so a projection without versions gives an
    // empty page.
    return it != history.end() && it->is_array() ? *it : Json::array();
}

// "page.<N>" or "page.<N>.after.<id>".
std::string read_page(const Json& history, std::string_view query, const Json& scope,
                      const history::Revision& revision)
{
    // Example: "page.5.after.<id>" leaves "5.after.<id>", so dot is 1 and the size text is "5".
    query.remove_prefix(std::string_view("page.").size());
    const auto dot = query.find('.');
    auto size = page_size(query.substr(0, dot));
    if (!size)
        return read_error("InvalidRequest");
    // The projection lists the versions oldest first; a page gives them newest first.
    const Json versions = listed(history, "versions");
    // Pointers hold the reversed order without copying each version.
    std::vector<const Json*> newest;
    for (auto it = versions.rbegin(); it != versions.rend(); ++it)
        newest.push_back(&*it);
    std::size_t first = 0;
    if (dot != std::string_view::npos) {
        constexpr std::string_view kAfter = ".after.";
        const auto after = query.substr(dot);
        if (!after.starts_with(kAfter) || !is_uuid_text(after.substr(kAfter.size())))
            return read_error("InvalidRequest");
        const auto id = after.substr(kAfter.size());
        auto found = std::find_if(newest.begin(), newest.end(), [&](const Json* v) {
            auto member = v->find("id");
            return member != v->end() && member->is_string() && member->get<std::string>() == id;
        });
        if (found == newest.end())
            return read_error("MissingVersion");
        // The page starts just after the named version, which is not repeated.
        first = std::size_t(found - newest.begin()) + 1;
    }
    // Example: with 10 versions, first 3 and size 5 give indexes 3 to 7. next_after is then the id
    // at index 7, since indexes 8 and 9 remain.
    const std::size_t end = std::min(newest.size(), first + *size);
    Json page = Json::array();
    for (std::size_t i = first; i < end; ++i)
        page.push_back(*newest[i]);
    Json next_after = nullptr;
    // next_after stays null on the last page, and also when the last version on the page has no
    // id.
    if (end < newest.size() && !page.empty())
        next_after = page.back().value("id", Json());
    // The projection's own total is preferred; the count of listed versions is used only when the
    // projection has none.
    auto total = history.find("total_versions");
    return read_value(Json{{"kind", "Page"},
                           {"scope", scope},
                           {"versions", std::move(page)},
                           {"total_versions", total != history.end() ? *total : Json(versions.size())},
                           {"heads", listed(history, "heads")},
                           {"current_revision", revision.frontier},
                           {"next_after", std::move(next_after)}});
}

// What follows "user.vask.history-read.".
std::string read_history(const Json& history, std::string_view query, const Json& scope,
                         const history::Revision& revision)
{
    // A query that is neither a page nor a well-formed "version.<id>" is InvalidRequest; an
    // unknown id is MissingVersion.
    if (query.starts_with("page."))
        return read_page(history, query, scope, revision);
    constexpr std::string_view kVersion = "version.";
    if (!query.starts_with(kVersion) || !is_uuid_text(query.substr(kVersion.size())))
        return read_error("InvalidRequest");
    const Json* version = history::find_version(history, query.substr(kVersion.size()));
    if (!version)
        return read_error("MissingVersion");
    return read_value(Json{{"kind", "Version"}, {"scope", scope}, {"version", *version}});
}

// The id after `prefix` in `name`; EINVAL when it is not a UUID in lower-case hyphenated form.
Result<std::string_view> id_after(std::string_view name, std::string_view prefix)
{
    // Callers have already checked that name starts with prefix.
    const auto id = name.substr(prefix.size());
    if (!is_uuid_text(id))
        return refuse(EINVAL);
    return id;
}

// One lookup serves three per-item maps: Json values are compacted, an AppliedIntent yields its
// result, and any other mapped type is returned as it is. A well-formed id that is not present
// gives ENODATA.
template <typename Map>
Result<std::string> lookup(const Map& map, std::string_view name, std::string_view prefix)
{
    auto id = id_after(name, prefix);
    if (!id)
        return std::unexpected(id.error());
    auto it = map.find(*id);
    if (it == map.end())
        return refuse(ENODATA);
    if constexpr (std::is_same_v<typename Map::mapped_type, Json>)
        return compact(it->second);
    else if constexpr (std::is_same_v<typename Map::mapped_type, AppliedIntent>)
        return it->second.result;
    else
        return it->second;
}

} // namespace

HistoryService::HistoryService(std::string workspace_id, int backing_folder)
    : m_workspace_id(std::move(workspace_id)), m_files(backing_folder)
{
}

bool HistoryService::is_history_read(std::string_view name)
{
    // The names the read side serves: the review attribute and every name under the read, content,
    // result and merge preflight prefixes.
    return name == kHistoryReviewAttribute || name.starts_with(kHistoryReadPrefix) ||
           name.starts_with(kHistoryContentPrefix) || name.starts_with(kHistoryResultPrefix) ||
           name.starts_with(kMergePreflightPrefix);
}

bool HistoryService::is_history_request(std::string_view name)
{
    // Only these two exact names are requests, and answer handles them.
    return name == kHistoryRestoreAttribute || name == kHistoryControlAttribute;
}

Result<std::string> HistoryService::read(const Item& item, std::string_view name) const
{
    // Stored answers are looked up before the revision, so they can be read even when the item has
    // no revision.
    if (name.starts_with(kMergePreflightPrefix))
        return lookup(item.merge_preflight, name, kMergePreflightPrefix);
    if (name.starts_with(kHistoryResultPrefix))
        return lookup(item.intents, name, kHistoryResultPrefix);
    if (name.starts_with(kHistoryContentPrefix)) {
        auto content = lookup(item.history_content, name, kHistoryContentPrefix);
        // Stored content larger than an attribute value is refused with E2BIG rather than cut.
        if (content && content->size() > kMaxHistoryValue)
            return refuse(E2BIG);
        return content;
    }
    auto revision = history::revision_of(item);
    if (!revision)
        return refuse(ENODATA);
    const Json scope = scope_of(*revision, m_workspace_id);
    if (name == kHistoryReviewAttribute) {
        // The review is the scope's fields placed beside schema_version, without a kind.
        Json review = {{"schema_version", 1}};
        review.update(scope);
        return read_value(std::move(review));
    }
    if (name.starts_with(kHistoryReadPrefix))
        return read_history(*item.history, name.substr(kHistoryReadPrefix.size()), scope, *revision);
    // Names outside those above get ENODATA.
    return refuse(ENODATA);
}

vask_base::Status HistoryService::answer(Item& item, std::string_view key, std::string_view name,
                                         std::string_view value, std::uint64_t now_ms) const
{
    if (name == kHistoryRestoreAttribute)
        return history::answer_restore(item, key, value, m_workspace_id, m_files, now_ms);
    if (name == kHistoryControlAttribute)
        return history::answer_control(item, key, value, m_files, now_ms);
    // Any name other than the two requests is refused with EOPNOTSUPP.
    return refuse(EOPNOTSUPP);
}

} // namespace vask_workspace_sim

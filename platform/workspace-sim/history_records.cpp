/*
 * Holds the helpers every history request shares: UUID text checks and generation, lookups into an
 * item's history projection, and the commit of new content. revision_of reads the record id and
 * the first head of the projection, while version_index and find_version scan its "versions" array
 * for an id. commit_content builds on all of these: it writes the backing file first and only
 * afterwards changes the item's history, recorded contents and content hash, so a failed write
 * leaves the item as it was.
 */
#include "platform/workspace-sim/history_records.hpp"

#include <cassert>
#include <cerrno>
#include <sys/random.h>

#include "platform/base/sha256.hpp"
#include "platform/base/uuid.hpp"

namespace vask_workspace_sim::history {

namespace {

// The service's own actor, for changes no listed version speaks for.
constexpr Key32 kServicePerson = {0x73, 0x65, 0x72, 0x76, 0x69, 0x63, 0x65, 0x2d, 0x70, 0x65, 0x72,
                                  0x73, 0x6f, 0x6e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
// Paired with kServicePerson; actor_of returns both when the version a change is modelled on has
// no actor.
constexpr Key32 kServiceDevice = {0x73, 0x65, 0x72, 0x76, 0x69, 0x63, 0x65, 0x2d, 0x64, 0x65, 0x76,
                                  0x69, 0x63, 0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

// The largest file whose content is kept when a restore replaces an unrecorded revision.
constexpr std::size_t kMaxKeptContent = 16 * 1024 * 1024;

// Returns null rather than throwing, both for a non-object and for a missing key, so callers can
// probe malformed state JSON freely.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts any form Uuid::parse takes and returns it lower-case hyphenated, so a stored id in
// another form still matches a request id, which must already be lower-case.
std::optional<std::string> uuid_member(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return normalized_uuid(value->get_ref<const std::string&>());
}

// The metadata hash of the current revision, zeros when it is not listed with one.
Json current_metadata_hash(const Json& history, std::string_view frontier)
{
    // With no listed frontier, or one without a metadata_hash member, the result is 32 zeros.
    const Json* current = find_version(history, frontier);
    const Json* hash = current ? member(*current, "metadata_hash") : nullptr;
    return hash ? *hash : key32_json(Key32{});
}

} // namespace

// Wraps `error` as an OS error, the form the request and read answers report as errno.
std::unexpected<vask_base::Error> refuse(int error)
{
    return vask_base::failure(vask_base::Error::os(error));
}

// Round-trip test: the text must parse and render back identically, so an upper-case UUID parses
// but is rejected here.
bool is_uuid_text(std::string_view text)
{
    auto uuid = vask_base::Uuid::parse(text);
    return uuid && uuid->text() == text;
}

// Parses a second time only after the first parse has succeeded, so the dereference always has a
// value.
bool is_id_text(std::string_view text)
{
    return is_uuid_text(text) && !vask_base::Uuid::parse(text)->is_nil();
}

std::optional<std::string> normalized_uuid(std::string_view text)
{
    auto uuid = vask_base::Uuid::parse(text);
    return uuid ? std::optional(uuid->text()) : std::nullopt;
}

// getrandom may fill fewer bytes than asked, so this loops until all 16 are filled and retries
// after EINTR.
std::string random_uuid()
{
    vask_base::Uuid uuid;
    std::size_t filled = 0;
    while (filled < uuid.bytes.size()) {
        const ssize_t n = ::getrandom(uuid.bytes.data() + filled, uuid.bytes.size() - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // getrandom fails only without the system call (a kernel before 3.17): out of the question.
        assert(n > 0);
        filled += std::size_t(n);
    }
    // Keeps the random low nibble and forces the high nibble to 4.
    uuid.bytes[6] = std::uint8_t((uuid.bytes[6] & 0x0f) | 0x40); // version 4
    // Keeps the random low six bits and forces the top two bits to 10.
    uuid.bytes[8] = std::uint8_t((uuid.bytes[8] & 0x3f) | 0x80); // RFC 4122 variant
    return uuid.text();
}

Json key32_json(const Key32& key)
{
    Json out = Json::array();
    for (auto byte : key)
        out.push_back(byte);
    return out;
}

// Only the first head counts as the frontier; further heads are ignored here. Both the record id
// and that head are normalized.
std::optional<Revision> revision_of(const Item& item)
{
    if (!item.history)
        return std::nullopt;
    auto record = uuid_member(*item.history, "record_id");
    const Json* heads = member(*item.history, "heads");
    if (!record || !heads || !heads->is_array() || heads->empty() || !heads->front().is_string())
        return std::nullopt;
    auto frontier = normalized_uuid(heads->front().get_ref<const std::string&>());
    if (!frontier)
        return std::nullopt;
    return Revision{std::move(*record), std::move(*frontier)};
}

// Linear scan that returns the first match. Stored ids are normalized before the comparison, but
// `id` is compared as given, and an entry without a valid id never matches.
std::optional<std::size_t> version_index(const Json& history, std::string_view id)
{
    const Json* versions = member(history, "versions");
    if (!versions || !versions->is_array())
        return std::nullopt;
    for (std::size_t i = 0; i < versions->size(); ++i)
        if (uuid_member((*versions)[i], "id") == id)
            return i;
    return std::nullopt;
}

const Json* find_version(const Json& history, std::string_view id)
{
    auto index = version_index(history, id);
    // at() cannot throw here, because version_index returns an index only after finding "versions"
    // to be an array of that size.
    return index ? &history.at("versions").at(*index) : nullptr;
}

// The actor member is copied as it stands, without checking its shape.
Json actor_of(const Json* version)
{
    if (const Json* actor = version ? member(*version, "actor") : nullptr)
        return *actor;
    return Json{{"person", key32_json(kServicePerson)}, {"device", key32_json(kServiceDevice)}};
}

vask_base::Result<std::string> commit_content(Item& item, std::string_view key, const BackingFiles& files,
                                              std::string_view content, const NewVersion& version,
                                              std::uint64_t now_ms)
{
    auto revision = revision_of(item);
    assert(revision); // the callers answer only items with a history
    // The file holds the revision about to be replaced: kept as its content when none was
    // recorded, so that going back to it (an undo) has something to restore.
    std::optional<std::string> replaced;
    // Reads the file before it is replaced, and only when the frontier has no recorded content,
    // capped at kMaxKeptContent. If that read fails, nothing is kept for the frontier.
    if (!item.history_content.contains(revision->frontier))
        if (auto current = files.read(key, kMaxKeptContent))
            replaced = std::move(*current);
    // The write comes first, and the error returns before the item is touched. This is what makes
    // the commit all or nothing.
    if (auto written = files.replace(key, content); !written)
        return std::unexpected(written.error());
    if (replaced)
        item.history_content.emplace(revision->frontier, std::move(*replaced));
    const auto digest = vask_base::sha256(content);
    Json& history = *item.history;
    const Json* model_hash = version.model ? member(*version.model, "metadata_hash") : nullptr;
    // Precedence: the model version's metadata hash, then the current revision's, then zeros.
    Json metadata_hash = model_hash ? *model_hash : current_metadata_hash(history, revision->frontier);
    std::string id = random_uuid();
    Json entry = Json::object();
    entry["id"] = id;
    entry["record_id"] = revision->record_id;
    entry["parents"] = version.parents;
    entry["actor"] = actor_of(version.model);
    entry["timestamp_ms"] = now_ms;
    entry["content_hash"] = key32_json(digest);
    entry["metadata_hash"] = std::move(metadata_hash);
    entry["provenance"] = version.provenance;

    // Creates "versions" when it is absent and replaces a non-array value with an empty array
    // before the append.
    Json& versions = history["versions"];
    if (!versions.is_array())
        versions = Json::array();
    versions.push_back(std::move(entry)); // the projection lists versions oldest first
    history["heads"] = Json::array({id});
    // An unsigned count is incremented. Anything else is recomputed from the array, which already
    // includes the new entry: with 4 versions listed and no valid count, the total becomes 5.
    if (Json* total = &history["total_versions"]; total->is_number_unsigned())
        *total = total->get<std::uint64_t>() + 1;
    else
        *total = versions.size();
    item.history_content[id] = std::string(content);
    // The item's content hash holds the 32 raw digest bytes, not the JSON array form.
    item.content_hash = std::string(digest.begin(), digest.end());
    return id;
}

} // namespace vask_workspace_sim::history

// The record index reader: which index each workspace root carries, the walk that returns it one
// page (or one single document) per step, and the fingerprints that notice a rewritten index.
#include "model/record_index.hpp"

#include <algorithm>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <utility>

#include "model/record_index_records.hpp"
#include "platform/base/fs.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/result.hpp"
#include "platform/base/sha256.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/xattr.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

static_assert(kRecordIndexPageEntries == decltype(RecordIndexPageV2::records)::max_size);
static_assert(kRecordIndexPageEntries == decltype(RecordIndexPageV3::records)::max_size);
static_assert(kRecordIndexDocumentRecords == decltype(RecordIndexProjection::records)::max_size);

// One index attribute of a root.
struct Attribute {
    std::optional<std::string_view> value; // none when missing, unreadable or above its bound
    bool exists = false;                   // present, even when too large to be read
};

// Reads the attribute `name` of `root` itself (a link is never followed), at most `bound` bytes.
// The value views a buffer of the calling thread, valid until its next read: each value is parsed
// or hashed before the next one is read, so one buffer serves the walk and the fingerprints.
Attribute read_index_attribute(const fs::path& root, const char* name, std::size_t bound)
{
    thread_local std::string buffer;
    auto read = vask_base::read_attribute_into(root.c_str(), name, bound, buffer);
    if (read)
        return {*read, read->has_value()};
    const bool oversized =
        read.error().kind == vask_base::ErrorKind::InvalidData && read.error().os_error == 0;
    return {std::nullopt, oversized};
}

void append_u64(vask_base::Sha256& hash, std::uint64_t value)
{
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = std::uint8_t(value >> (56 - 8 * i));
    hash.update(std::span<const std::uint8_t>(bytes));
}

void append_u32(vask_base::Sha256& hash, std::uint32_t value)
{
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = std::uint8_t(value >> (24 - 8 * i));
    hash.update(std::span<const std::uint8_t>(bytes));
}

// The length as a big-endian u64, then the bytes.
void append_sized(vask_base::Sha256& hash, std::string_view bytes)
{
    append_u64(hash, bytes.size());
    hash.update(bytes);
}

// The part of a record's path after its leading "/", when that part holds only ordinary names:
// an empty component (a doubled or trailing "/"), "." or ".." could name another place, and a NUL
// byte would cut the path short at the system call. Empty for "/", the root itself.
std::optional<std::string_view> relative_part(std::string_view path)
{
    if (!path.starts_with('/'))
        return std::nullopt;
    const std::string_view rest = path.substr(1);
    if (rest.empty())
        return rest;
    for (std::size_t start = 0;;) {
        const std::size_t end = rest.find('/', start);
        const std::string_view component =
            rest.substr(start, end == std::string_view::npos ? end : end - start);
        if (component.empty() || component == "." || component == ".." ||
            component.find('\0') != std::string_view::npos)
            return std::nullopt;
        if (end == std::string_view::npos)
            return rest;
        start = end + 1;
    }
}

// `root` (without trailing slashes) joined with a checked relative part, built as one string: a
// path is split into its components each time one is made, most of what a record costs.
fs::path joined(std::string_view root, std::string_view rest)
{
    if (rest.empty())
        return fs::path(std::string(root));
    std::string path;
    path.reserve(root.size() + 1 + rest.size());
    path.append(root);
    if (!path.ends_with('/'))
        path.push_back('/');
    path.append(rest);
    return fs::path(std::move(path));
}

// Resolves `entries` against `root` into `batch`, leaving out (and marking `incomplete`) every
// record whose path is refused; then orders the batch by identifier and keeps the first of repeats.
void add_resolved(const fs::path& root, std::span<const RecordIndexEntry> entries, IndexBatch& batch)
{
    const std::string_view base = vask_base::without_trailing_slashes(root);
    std::optional<std::string> root_name; // made when a record names the root
    batch.records.reserve(batch.records.size() + entries.size());
    for (const auto& entry : entries) {
        const auto rest = relative_part(entry.path);
        if (!rest) {
            batch.incomplete = true;
            continue;
        }
        std::string name;
        if (rest->empty()) {
            if (!root_name)
                root_name = record_name(root);
            name = *root_name;
        } else {
            // The joined path's last component is the relative part's last.
            name = vask_base::lossy_utf8(rest->substr(rest->rfind('/') + 1));
        }
        batch.records.push_back({std::move(name), joined(base, *rest), entry.record_id, entry.is_dir});
    }
    const auto by_id = [](const SearchRecord& a, const SearchRecord& b) {
        return a.record_id.bytes < b.record_id.bytes;
    };
    // Pages and documents come in order; sorting is for the rest.
    if (!std::ranges::is_sorted(batch.records, by_id))
        std::ranges::stable_sort(batch.records, by_id);
    const auto repeats =
        std::ranges::unique(batch.records, {}, [](const SearchRecord& r) { return r.record_id; });
    batch.records.erase(repeats.begin(), repeats.end());
}

// True when a page's records all lie above the last record of the root's previous page.
bool follows_previous_page(const std::optional<vask_base::Uuid>& last,
                           std::span<const RecordIndexEntry> records)
{
    return records.empty() || !last || records.front().record_id.bytes > last->bytes;
}

} // namespace

std::optional<fs::path> resolve_record_path(const fs::path& root, std::string_view path)
{
    const auto rest = relative_part(path);
    if (!rest)
        return std::nullopt;
    return joined(vask_base::without_trailing_slashes(root), *rest);
}

std::string record_name(const fs::path& path)
{
    const fs::path name = fs::path(std::string(vask_base::without_trailing_slashes(path))).filename();
    return name.empty() ? vask_base::lossy_utf8(path) : vask_base::lossy_utf8(name);
}

RecordIndexLayout read_record_index_layout(const fs::path& root)
{
    if (auto value = read_index_attribute(root, kRecordIndexV3Attribute, kRecordIndexManifestBound).value)
        if (auto manifest = parse_record_index_manifest_v3(*value))
            return {RecordIndexLayoutKind::CursorPages, std::move(manifest->revision), 0,
                    std::move(manifest->initial_cursor)};
    // A v2 manifest that is there but invalid or too large rules out the single document too: the
    // service has moved on from it, and what it holds may be stale.
    if (auto v2 = read_index_attribute(root, kRecordIndexV2Attribute, kRecordIndexManifestBound); v2.exists) {
        auto manifest = v2.value ? parse_record_index_manifest_v2(*v2.value) : std::nullopt;
        if (!manifest)
            return {};
        return {RecordIndexLayoutKind::OffsetPages, std::move(manifest->revision), manifest->records, {}};
    }
    if (auto value = read_index_attribute(root, kRecordIndexV1Attribute, kRecordIndexDocumentBound).value;
        value && parse_record_index_document(*value))
        return {RecordIndexLayoutKind::Document, {}, 0, {}};
    return {};
}

std::string record_index_fingerprint(const fs::path& root)
{
    vask_base::Sha256 hash;
    // The labels end in the two characters backslash and zero, not in a NUL byte.
    hash.update(std::string_view("vask.files.record-index-root-generation.v2\\0"));
    append_sized(hash, root.native());
    if (auto v3 = read_index_attribute(root, kRecordIndexV3Attribute, kRecordIndexManifestBound).value) {
        // The v3 manifest names a new revision whenever any page changes; it says it all.
        hash.update(std::string_view("opaque-v3\\0"));
        append_sized(hash, *v3);
        return vask_base::to_hex(hash.finish());
    }
    struct statx status;
    if (::statx(AT_FDCWD, root.c_str(), AT_STATX_SYNC_AS_STAT, STATX_SIZE | STATX_MTIME, &status) != 0) {
        hash.update(std::string_view("missing\\0"));
    } else {
        hash.update(std::string_view("metadata\\0"));
        append_u64(hash, status.stx_size);
        if ((status.stx_mask & STATX_MTIME) && status.stx_mtime.tv_sec >= 0) {
            append_u64(hash, std::uint64_t(status.stx_mtime.tv_sec));
            append_u32(hash, status.stx_mtime.tv_nsec);
        }
    }
    for (const auto& [name, bound] : {std::pair{kRecordIndexV2Attribute, kRecordIndexManifestBound},
                                      std::pair{kRecordIndexV1Attribute, kRecordIndexDocumentBound}}) {
        append_sized(hash, name);
        if (auto value = read_index_attribute(root, name, bound).value)
            append_sized(hash, *value);
    }
    return vask_base::to_hex(hash.finish());
}

RecordIndexState::RecordIndexState(RootsSource roots) : m_roots_source(std::move(roots)) {}

bool RecordIndexState::is_complete() const
{
    return m_roots && !m_reset_pending && m_current >= m_roots->size();
}

void RecordIndexState::rebuild_roots()
{
    std::vector<Root> roots;
    for (auto& path : m_roots_source()) {
        auto layout = read_record_index_layout(path);
        if (layout.kind != RecordIndexLayoutKind::None)
            roots.push_back(Root{.path = std::move(path), .layout = std::move(layout)});
    }
    m_roots = std::move(roots);
    m_current = 0;
}

IndexBatch RecordIndexState::step()
{
    if (!m_polled)
        poll();
    IndexBatch batch;
    if (m_reset_pending || !m_roots) {
        batch.reset = std::exchange(m_reset_pending, false);
        rebuild_roots();
    }
    if (read_unit(batch) == Unit::RevisionChanged) {
        // A root's index was rewritten under a new revision during its walk: what was returned
        // may mix two revisions, so everything is discarded and the walk starts again.
        batch = IndexBatch{.reset = true};
        rebuild_roots();
        if (read_unit(batch) == Unit::RevisionChanged) {
            // Rewritten again at once. This batch carries the reset; the next step starts afresh.
            batch = IndexBatch{.reset = true};
            m_roots.reset();
            return batch;
        }
    }
    batch.complete = m_current >= m_roots->size();
    return batch;
}

RecordIndexState::Unit RecordIndexState::read_unit(IndexBatch& batch)
{
    auto& roots = *m_roots;
    if (m_current >= roots.size())
        return Unit::Read;
    Root& root = roots[m_current];
    Unit unit = Unit::Read;
    switch (root.layout.kind) {
    case RecordIndexLayoutKind::Document:
        unit = read_document(root, batch);
        break;
    case RecordIndexLayoutKind::OffsetPages:
        unit = read_offset_page(root, batch);
        break;
    case RecordIndexLayoutKind::CursorPages:
        unit = read_cursor_page(root, batch);
        break;
    case RecordIndexLayoutKind::None:
        root.done = true;
        break;
    }
    if (unit == Unit::Read && root.done)
        ++m_current;
    return unit;
}

// A root whose page could not be used: nothing of the page is returned, and its walk ends.
void RecordIndexState::abandon(Root& root, IndexBatch& batch)
{
    root.done = true;
    batch.records.clear();
    batch.incomplete = true;
}

RecordIndexState::Unit RecordIndexState::read_document(Root& root, IndexBatch& batch)
{
    root.done = true;
    auto value = read_index_attribute(root.path, kRecordIndexV1Attribute, kRecordIndexDocumentBound).value;
    auto document = value ? parse_record_index_document(*value) : std::nullopt;
    if (!document) {
        abandon(root, batch);
        return Unit::Read;
    }
    batch.incomplete = batch.incomplete || document->truncated;
    add_resolved(root.path, document->records.items, batch);
    return Unit::Read;
}

RecordIndexState::Unit RecordIndexState::read_offset_page(Root& root, IndexBatch& batch)
{
    auto manifest_value =
        read_index_attribute(root.path, kRecordIndexV2Attribute, kRecordIndexManifestBound).value;
    auto manifest = manifest_value ? parse_record_index_manifest_v2(*manifest_value) : std::nullopt;
    if (!manifest) {
        abandon(root, batch);
        return Unit::Read;
    }
    if (manifest->revision != root.layout.revision)
        return Unit::RevisionChanged;
    if (manifest->records == 0) {
        root.done = true;
        return Unit::Read;
    }
    const std::uint64_t offset = root.next_offset;
    const std::string name =
        std::string(kRecordIndexV2Attribute) + "." + manifest->revision + "." + std::to_string(offset);
    auto page_value = read_index_attribute(root.path, name.c_str(), kRecordIndexPageBound).value;
    auto page = page_value ? parse_record_index_page_v2(*page_value) : std::nullopt;
    const auto accepted = [&] {
        const auto& records = page->records.items;
        const bool continues = page->next_offset
                                   ? *page->next_offset > offset && *page->next_offset <= manifest->records &&
                                         *page->next_offset % manifest->page_entries == 0
                                   : offset < manifest->records;
        return page->revision == manifest->revision && page->offset == offset &&
               records.size() <= manifest->page_entries && follows_previous_page(root.last_record, records) &&
               continues;
    };
    if (!page || !accepted()) {
        abandon(root, batch);
        return Unit::Read;
    }
    add_resolved(root.path, page->records.items, batch);
    if (!page->records.items.empty())
        root.last_record = page->records.items.back().record_id;
    if (page->next_offset)
        root.next_offset = *page->next_offset;
    else
        root.done = true;
    return Unit::Read;
}

RecordIndexState::Unit RecordIndexState::read_cursor_page(Root& root, IndexBatch& batch)
{
    auto manifest_value =
        read_index_attribute(root.path, kRecordIndexV3Attribute, kRecordIndexManifestBound).value;
    auto manifest = manifest_value ? parse_record_index_manifest_v3(*manifest_value) : std::nullopt;
    if (!manifest) {
        abandon(root, batch);
        return Unit::Read;
    }
    if (manifest->revision != root.layout.revision)
        return Unit::RevisionChanged;
    const std::string cursor = root.next_cursor.empty() ? manifest->initial_cursor : root.next_cursor;
    const std::string name = std::string(kRecordIndexV3Attribute) + "." + manifest->revision + "." + cursor;
    auto page_value = read_index_attribute(root.path, name.c_str(), kRecordIndexPageBound).value;
    auto page = page_value ? parse_record_index_page_v3(*page_value) : std::nullopt;
    if (!page || page->revision != manifest->revision ||
        page->records.items.size() > manifest->page_entries ||
        !follows_previous_page(root.last_record, page->records.items)) {
        abandon(root, batch);
        return Unit::Read;
    }
    add_resolved(root.path, page->records.items, batch);
    if (!page->records.items.empty()) {
        root.last_record = page->records.items.back().record_id;
        root.empty_run.clear();
    } else {
        root.empty_run.insert(cursor);
    }
    if (!page->next_cursor)
        root.done = true;
    else if (root.empty_run.contains(*page->next_cursor))
        abandon(root, batch); // empty pages leading back to one another: the walk would never end
    else
        root.next_cursor = std::move(*page->next_cursor);
    return Unit::Read;
}

bool RecordIndexState::poll()
{
    m_polled = true;
    const auto roots = m_roots_source();
    if (roots.empty())
        return false;
    const std::size_t count = std::min(kRecordIndexPollRoots, roots.size());
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& root = roots[(m_poll_counter + i) % roots.size()];
        auto digest = record_index_fingerprint(root);
        auto [known, first_seen] = m_fingerprints.try_emplace(root, digest);
        if (!first_seen && known->second != digest) {
            known->second = std::move(digest);
            changed = true;
        }
    }
    m_poll_counter = (m_poll_counter + count) % roots.size();
    if (changed) {
        m_roots.reset();
        m_current = 0;
        m_reset_pending = true;
    }
    return changed;
}

IndexBatch read_record_index_step(RecordIndexState& state)
{
    return state.step();
}

bool poll_record_index_roots(RecordIndexState& state)
{
    return state.poll();
}

} // namespace file_explorer

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/uuid.hpp"

// The record indexes the synchronisation service publishes on each workspace root: every
// collaborative record below the root with its identifier, its path and whether it is a folder, as
// a single document, offset pages or cursor pages in extended attributes of the root. The reader
// walks them one unit (a page or the single document) per step so that the UI thread never reads
// a whole large index at once, and notices through a fingerprint when a root's index is rewritten.
namespace file_explorer {

inline constexpr const char* kRecordIndexV1Attribute = "user.vask.record-index";
inline constexpr const char* kRecordIndexV2Attribute = "user.vask.record-index.v2";
inline constexpr const char* kRecordIndexV3Attribute = "user.vask.record-index.v3";
inline constexpr std::size_t kRecordIndexDocumentBound = 61440;
inline constexpr std::size_t kRecordIndexManifestBound = 49152;
inline constexpr std::size_t kRecordIndexPageBound = 49152;
inline constexpr std::size_t kRecordIndexDocumentRecords = 256;
inline constexpr std::size_t kRecordIndexPageEntries = 32;
// Roots whose fingerprints one poll recomputes.
inline constexpr std::size_t kRecordIndexPollRoots = 8;

// One resolved index record.
struct SearchRecord {
    std::string name;           // last component of `path` (lossy UTF-8), or the whole path for "/"
    std::filesystem::path path; // absolute: the root joined with the record's relative path
    vask_base::Uuid record_id;
    bool is_dir = false;

    friend bool operator==(const SearchRecord&, const SearchRecord&) = default;
};

// The result of one reading step. `records` are sorted by identifier (bytes ascending) with
// repeated identifiers dropped, keeping the first.
struct IndexBatch {
    std::vector<SearchRecord> records;
    bool reset = false;      // everything returned before must be discarded
    bool complete = false;   // every root has been read to its end
    bool incomplete = false; // records were skipped or a root was abandoned
};

enum class RecordIndexLayoutKind { None, Document, OffsetPages, CursorPages };

// Which index a root carries, with what its manifest says.
struct RecordIndexLayout {
    RecordIndexLayoutKind kind = RecordIndexLayoutKind::None;
    std::string revision;       // offset and cursor pages
    std::uint64_t records = 0;  // offset pages: the total the manifest announces
    std::string initial_cursor; // cursor pages, exactly as written
};

// Decides a root's layout: a valid v3 manifest, else a v2 manifest when that attribute exists
// (an invalid or oversized one means no index at all), else a valid single document, else none.
RecordIndexLayout read_record_index_layout(const std::filesystem::path& root);

// Resolves an index record's path ("/" followed by ordinary components only) against its root;
// none when the path does not start with "/" or holds ".", "..", an empty component or anything
// else that could name a place outside the root. "/" names the root itself.
std::optional<std::filesystem::path> resolve_record_path(const std::filesystem::path& root,
                                                         std::string_view path);

// The name a resolved record is shown under: the last component of `path` as lossy UTF-8, or the
// whole path's display text when it has none (the root "/").
std::string record_name(const std::filesystem::path& path);

// The change fingerprint of one root's index attributes, as lower-case hexadecimal SHA-256.
std::string record_index_fingerprint(const std::filesystem::path& root);

// The reading state over every workspace root: the roots with their layouts, the current root,
// per root the first revision seen, the next offset or cursor and the last identifier returned;
// the fingerprints by root path, the poll counter and the pending reset.
class RecordIndexState {
  public:
    using RootsSource = std::function<std::vector<std::filesystem::path>()>;

    // `roots` gives the workspace roots each time the list of indexed roots is (re)built.
    explicit RecordIndexState(RootsSource roots);

    // True once the list of indexed roots has been built and every root read to its end; false
    // again after a reset.
    bool is_complete() const;

  private:
    friend IndexBatch read_record_index_step(RecordIndexState& state);
    friend bool poll_record_index_roots(RecordIndexState& state);

    struct Root {
        std::filesystem::path path;
        RecordIndexLayout layout;
        std::uint64_t next_offset = 0;
        std::string next_cursor;                    // empty until the first cursor page is read
        std::optional<vask_base::Uuid> last_record; // the last identifier of the previous page
        // The cursors of the pages read since the last page that held records: a chain of empty
        // pages that leads back to one of them would otherwise be walked for ever.
        std::set<std::string> empty_run;
        bool done = false;
    };

    // What reading one unit of a root came to.
    enum class Unit { Read, RevisionChanged };

    IndexBatch step();
    bool poll();
    void rebuild_roots();
    Unit read_unit(IndexBatch& batch);
    static Unit read_document(Root& root, IndexBatch& batch);
    static Unit read_offset_page(Root& root, IndexBatch& batch);
    static Unit read_cursor_page(Root& root, IndexBatch& batch);
    static void abandon(Root& root, IndexBatch& batch);

    RootsSource m_roots_source;
    std::optional<std::vector<Root>> m_roots; // none until built, and again after a reset
    std::size_t m_current = 0;
    std::map<std::filesystem::path, std::string> m_fingerprints;
    std::size_t m_poll_counter = 0;
    bool m_polled = false;
    bool m_reset_pending = false;
};

// Reads the next unit of the index (one page, or one whole single document) and returns its
// resolved records. The first step ever runs one poll first; a step after a detected change or a
// changed revision rebuilds the roots, starts again from the first and has `reset` set.
IndexBatch read_record_index_step(RecordIndexState& state);

// Recomputes the fingerprints of up to kRecordIndexPollRoots roots, round-robin, and reports
// whether any changed (a root seen for the first time does not count); a change discards the
// reading state so that the next step rebuilds it with `reset` set.
bool poll_record_index_roots(RecordIndexState& state);

} // namespace file_explorer

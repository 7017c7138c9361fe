#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/workspace-sim/backing_files.hpp"
#include "platform/workspace-sim/item.hpp"

// The service's checked version history, conflict resolution and merge preflight, all spoken
// through extended attributes of the file itself (by path, or on a descriptor open for reading).
// Every JSON text is compact UTF-8; a UUID is written in lower-case hyphenated form; KEY32 is an
// array of exactly 32 integers 0–255. None of the names below is listed by listxattr.
//
// The history of an item is its "history" projection ("user.vask.history"); its "versions" are
// listed oldest first and its first head is the current revision, the "frontier". An item without
// a history projection, or whose projection names no record or head, has no history to read.
//
//   SCOPE   = {"workspace_id":UUID,"mount_lifetime":KEY32,"record_id":UUID,"frontier":UUID}
//   REVIEW  = {"schema_version":1,"workspace_id":UUID,"mount_lifetime":KEY32,"record_id":UUID,
//              "frontier":UUID}
//   VERSION = {"id":UUID,"record_id":UUID,"parents":[UUID…],"actor":{"person":KEY32,"device":KEY32},
//              "timestamp_ms":N,"content_hash":KEY32|null,"metadata_hash":KEY32,
//              "provenance":"Create"|"Edit"|"Rename"|"Move"|"Delete"|"ConflictResolution"
//                          |{"Restore":{"from":UUID}}}
//
// Reads (values of at most 61440 bytes; a size-0 probe answers the length):
//   "user.vask.history-read.page.<N>"             the N newest versions (N = 1…32, decimal, no
//   "user.vask.history-read.page.<N>.after.<id>"  leading zero); or the N after version <id>:
//       {"schema_version":1,"result":{"Ok":{"kind":"Page","scope":SCOPE,"versions":[VERSION…],
//        "total_versions":N,"heads":[UUID…],"current_revision":UUID,"next_after":UUID|null}}}
//       next_after is the page's last version when more are listed after it, else null.
//   "user.vask.history-read.version.<id>"
//       {"schema_version":1,"result":{"Ok":{"kind":"Version","scope":SCOPE,"version":VERSION}}}
//   Errors of these reads are values, {"schema_version":1,"result":{"Err":E}}, with E
//   "MissingVersion" (<id> is not listed), "InvalidRequest" (the rest of the name is malformed)
//   or "TooLarge" (the answer would exceed 61440 bytes); no history at all is ENODATA.
//   "user.vask.history-content.<id>"
//       the recorded content of version <id>, raw bytes; ENODATA when none is recorded (or the
//       version is unknown), EINVAL for a malformed <id>, E2BIG above 61440 bytes.
//   "user.vask.history-review"
//       {"schema_version":1,"result":{"Ok":REVIEW}}, the review a restore must carry; ENODATA
//       without history.
//   "user.vask.history-result.<intent>"
//       RESULT, what a restore request with that intent did; ENODATA when none was applied.
//   "user.vask.merge-preflight.<conflict>"
//       the service's merge verdict for that conflict, e.g. {"schema_version":1,"conflict_id":
//       UUID,"safe":true,"explanation":"…","diff_summary":"…"}; ENODATA when it has none.
//
// Requests (writes of at most 1024 bytes; members may come in any order, none may be missing or
// unknown, UUIDs must be lower-case hyphenated; a request either does everything or nothing):
//   "user.vask.history-restore" = {"schema_version":1,"intent_id":UUID,"review":REVIEW,
//                                  "operation":OP}
//     OP = {"operation":"restore","version_id":UUID}     make that version's content current
//        | {"operation":"undo","restore_intent":UUID}    put back the revision a restore replaced
//        | {"operation":"redo","undo_intent":UUID}       restore again what an undo put back
//     Fails, in this order of checks, with: EINVAL (malformed, a nil id), EOPNOTSUPP (no
//     history), EALREADY (the intent was applied before: nothing changes, its result stays
//     readable), EBUSY (the review is stale: another revision is current, or it names another
//     workspace, record or mount), EINVAL (an unknown version; an intent that is no applied
//     restore or redo for an undo, no applied undo for a redo), EOPNOTSUPP (no recorded content
//     to restore), or the errno of writing the file.
//     Applied: the file's content is replaced at once (written beside it, synced, renamed over
//     it) and a new version (a random UUID) becomes the only head, listed first, total_versions
//     one more, with parents [the old frontier], the restored version's actor (the service's own
//     when it is not listed) and metadata hash, the new content's SHA-256 and the provenance
//     {"Restore":{"from":<restored version>}}; the content hash attribute follows, and the new
//     version's content is recorded (so is the replaced revision's, taken from the file, when it
//     had none recorded). Its result:
//     RESULT  = {"schema_version":1,"outcome":{"outcome":"applied","receipt":RECEIPT}}
//     RECEIPT = {"schema_version":1,"intent_id":UUID,"workspace_id":UUID,"mount_lifetime":KEY32,
//                "record_id":UUID,"selected_version":UUID,"prior_revision":UUID,
//                "prior_reference":{"observed_revision":UUID},"restored_revision":UUID,
//                "compensates":UUID|null}
//     selected_version is the version whose content was restored (for an undo, the revision the
//     restore replaced); prior_revision and observed_revision the frontier before; compensates
//     the restore an undo undid or the undo a redo redid.
//   "user.vask.history-control" = {"schema_version":1,"operation":{"operation":"resolve_conflict",
//        "conflict_id":UUID,"strategy":"KeepCurrent"|"UseOther"|"KeepBoth"|"Merge","version_id":UUID}}
//     KeepCurrent  version_id becomes the only head; the file stays as it is.
//     UseOther     the file gets version_id's content and a new version (parents: the conflict's
//                  versions, provenance "ConflictResolution") becomes the only head.
//     KeepBoth     as KeepCurrent, and the content of the conflict's first other version with
//                  recorded content is written beside the file as "<stem> (conflict copy)<ext>"
//                  unless that name is taken.
//     Merge        as UseOther, only when the conflict's merge preflight says "safe": true.
//     The conflict becomes "Resolved", with "resolution":{"strategy":S,"result":UUID,"actor":
//     {"person":KEY32,"device":KEY32},"timestamp_ms":N}, result the version now current.
//     Fails with: EINVAL (malformed, an unknown conflict, a version not in the conflict),
//     EALREADY (the conflict is resolved already), EBUSY (Merge without a safe preflight),
//     EOPNOTSUPP (no history, or the content to use or keep is not recorded), or the errno of
//     writing the file.
//
// A failure injected with --fail (writes) or --fail-read (reads) answers before all of this. Note
// that Linux's FUSE client hands an EAGAIN answer to setxattr on to the caller as EOPNOTSUPP
// (seen with 6.18); getxattr's EAGAIN arrives as it is.
namespace vask_workspace_sim {

using Key32 = std::array<std::uint8_t, 32>;

inline constexpr std::string_view kHistoryReadPrefix = "user.vask.history-read.";
inline constexpr std::string_view kHistoryContentPrefix = "user.vask.history-content.";
inline constexpr std::string_view kHistoryReviewAttribute = "user.vask.history-review";
inline constexpr std::string_view kHistoryResultPrefix = "user.vask.history-result.";
inline constexpr std::string_view kMergePreflightPrefix = "user.vask.merge-preflight.";
inline constexpr std::string_view kHistoryRestoreAttribute = "user.vask.history-restore";
inline constexpr std::string_view kHistoryControlAttribute = "user.vask.history-control";

// The largest request the service reads and the largest value it serves.
inline constexpr std::size_t kMaxHistoryRequest = 1024;
inline constexpr std::size_t kMaxHistoryValue = 61440;
// The most versions one page may ask for.
inline constexpr unsigned kMaxPageVersions = 32;

// The workspace's id when the state file names none.
inline constexpr std::string_view kDefaultWorkspaceId = "6f1d2c3b-4a59-4e87-9c6d-5b4a39281706";

// This mount's lifetime key: a review taken under another mount of the workspace is stale. The
// stand-in never outlives one run, so one constant serves.
inline constexpr Key32 kMountLifetime = {0x6d, 0x6f, 0x75, 0x6e, 0x74, 0x2d, 0x6c, 0x69, 0x66, 0x65, 0x74,
                                         0x69, 0x6d, 0x65, 0x2d, 0x73, 0x69, 0x6d, 0x01, 0x02, 0x03, 0x04,
                                         0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};

// Answers the history reads and requests of the items of one workspace.
class HistoryService {
  public:
    // `backing_folder` (borrowed; -1 for none) holds the files whose content a request rewrites.
    explicit HistoryService(std::string workspace_id = std::string(kDefaultWorkspaceId),
                            int backing_folder = -1);

    const std::string& workspace_id() const { return m_workspace_id; }

    // True when `name` is one of the history attributes read above (whatever follows its prefix).
    static bool is_history_read(std::string_view name);
    // True when `name` is one of the two request attributes.
    static bool is_history_request(std::string_view name);

    // The value of the history attribute `name` of `item`; fails with the errno described above.
    vask_base::Result<std::string> read(const Item& item, std::string_view name) const;

    // Answers the request `name` = `value` on the item `key`, its time `now_ms` (milliseconds since
    // 1970); fails with the errno described above and then changes nothing.
    vask_base::Status answer(Item& item, std::string_view key, std::string_view name, std::string_view value,
                             std::uint64_t now_ms) const;

  private:
    std::string m_workspace_id;
    BackingFiles m_files;
};

} // namespace vask_workspace_sim

#include "fileops/transfer.hpp"

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "fileops/collision_names.hpp"
#include "fileops/fault_points.hpp"
#include "fileops/progress.hpp"
#include "fileops/source_leaving.hpp"
#include "fileops/staging.hpp"
#include "i18n/messages.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/os_error.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/fs.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> canonical_or_none(const fs::path& path)
{
    std::error_code ec;
    auto resolved = fs::canonical(path, ec);
    if (ec)
        return std::nullopt;
    return resolved;
}

vask_base::Status sync_folder_of(const fs::path& path)
{
    auto dir = vask_base::open_directory(AT_FDCWD, path.parent_path().empty() ? "." : path.parent_path().c_str());
    if (!dir)
        return std::unexpected(dir.error());
    if (::fsync(dir->get()) != 0)
        return vask_base::last_os_failure();
    return {};
}

// Builds the source back at `record.source` from the staged payload, through its private
// restoration name, so that no partial item ever stands under the source's name. Before the
// rename the record learns the identity of the copy, so that a later run finding it at the
// source's place knows it whole.
vask_base::Status copy_back(const StagingGuard& guard, SourceLeaving record)
{
    if (auto copied = copy_tree(guard.payload(), record.restoration); !copied) {
        (void)remove_own_tree(record.restoration);
        return copied;
    }
    fault_point();
    if (auto synced = vask_base::sync_file_system(record.restoration.parent_path().c_str()); !synced) {
        (void)remove_own_tree(record.restoration);
        return synced;
    }
    fault_point();
    auto copy = ItemIdentity::of(record.restoration);
    if (!copy) {
        auto error = vask_base::last_os_failure();
        (void)remove_own_tree(record.restoration);
        return error;
    }
    record.identity = *copy;
    if (auto marked = write_source_leaving(guard.staging(), record); !marked) {
        (void)remove_own_tree(record.restoration);
        return marked;
    }
    fault_point();
    if (auto renamed = no_replace_rename(record.restoration, record.source); !renamed) {
        (void)remove_own_tree(record.restoration);
        return renamed;
    }
    fault_point();
    return sync_folder_of(record.source);
}

// Puts a moved source back at its place from the staged payload after it left it. Runs to its end
// whatever the user asks meanwhile: stopping halfway would leave the only whole copy in the
// hidden staging. `quarantine_left` says whether the quarantine may still hold part of it.
vask_base::Error restore(const SourceLeaving& record, bool quarantine_left, StagingGuard& guard, vask_base::Error error)
{
    PhaseScope phase(TransferPhase::Restoration);
    StopShield shield;
    // Whatever happens next, the user asked for a move that did not happen: never a clean stop.
    if (error.kind == vask_base::ErrorKind::Cancelled)
        error.kind = vask_base::ErrorKind::Other;
    std::optional<std::string> quarantine_error;
    if (quarantine_left) {
        if (auto removed = remove_path(record.quarantine); !removed) {
            // Logged at once: should this process die before the end, the log still names it.
            quarantine_error = removed.error().text;
            log_staging_warning("partial source quarantine retained", record.quarantine, *quarantine_error);
        }
    }
    fault_point();
    if (auto copied = copy_back(guard, record); !copied) {
        guard.mark_finished();
        log_staging_warning("a moved item could not be put back; its staged copy is kept", guard.payload(),
                            copied.error().text);
        error.text = fmt::format("{}; source restoration failed: {}; staged data retained at {}", error.text,
                                 copied.error().text, vask_base::lossy_utf8(guard.payload()));
        return error;
    }
    // The source is whole again: the staging is an ordinary one from now on.
    if (auto unmarked = remove_source_leaving(guard.staging()); !unmarked) {
        guard.mark_finished();
        error.text = fmt::format("{}; private staging retained at {}: {}", error.text,
                                 vask_base::lossy_utf8(guard.payload()), unmarked.error().text);
        return error;
    }
    fault_point();
    error = guard.abandon(std::move(error));
    if (quarantine_error) {
        error.text += fmt::format("; partial source quarantine retained at {}: {}",
                                  vask_base::lossy_utf8(record.quarantine), *quarantine_error);
    }
    return error;
}

// Two private names next to `source` that nothing uses now.
SourceLeaving leaving_record(const fs::path& source, const ItemIdentity& identity)
{
    const fs::path parent = source.parent_path();
    return SourceLeaving{source, parent / (std::string(kQuarantinePrefix) + random_uuid_text()),
                         parent / (std::string(kQuarantinePrefix) + random_uuid_text()), identity};
}

// Records that the source starts to leave and renames it to its quarantine name, retrying with new
// names on collisions. Gives the record the staging holds.
vask_base::Result<SourceLeaving> quarantine_source(const fs::path& source, const StagingGuard& guard)
{
    auto identity = ItemIdentity::of(source);
    if (!identity)
        return vask_base::last_os_failure();
    for (int attempt = 0; attempt < 32; ++attempt) {
        SourceLeaving record = leaving_record(source, *identity);
        {
            PhaseScope phase(TransferPhase::Marker);
            fault_point();
            if (auto marked = write_source_leaving(guard.staging(), record); !marked)
                return std::unexpected(marked.error());
            fault_point();
        }
        PhaseScope phase(TransferPhase::Quarantine);
        auto renamed = no_replace_rename(source, record.quarantine);
        if (renamed) {
            fault_point();
            return record;
        }
        if (renamed.error().kind != vask_base::ErrorKind::AlreadyExists)
            return std::unexpected(renamed.error());
    }
    return vask_base::failure("could not allocate private source quarantine", vask_base::ErrorKind::AlreadyExists);
}

enum class DirectStep { Done, Fallback };

// Renames `from` to the first free collision name in `destination`, never replacing anything.
// Gives the published path, or the rename's failure text, or neither when every name is taken.
struct NameAttempt {
    std::optional<fs::path> published;
    std::optional<std::string> rename_error;
};
vask_base::Result<NameAttempt> rename_to_free_name(const fs::path& from, const fs::path& destination,
                                                   const NamePieces& pieces)
{
    for (int n = 1; n <= kMaxCandidate; ++n) {
        fs::path candidate = destination / candidate_name(pieces, n);
        auto is_free = inspect_destination(candidate);
        if (!is_free)
            return std::unexpected(is_free.error());
        if (!*is_free)
            continue;
        fault_point();
        auto renamed = no_replace_rename(from, candidate);
        if (renamed)
            return NameAttempt{candidate, std::nullopt};
        if (renamed.error().kind != vask_base::ErrorKind::AlreadyExists)
            return NameAttempt{std::nullopt, renamed.error().text};
    }
    return NameAttempt{};
}

// A move's first try: rename straight to a free collision name (works within one file system).
vask_base::Result<std::pair<DirectStep, fs::path>>
try_direct_move(const fs::path& source, const fs::path& destination, const NamePieces& pieces)
{
    auto attempt = rename_to_free_name(source, destination, pieces);
    if (!attempt)
        return std::unexpected(attempt.error());
    if (attempt->published)
        return std::pair{DirectStep::Done, *attempt->published};
    return std::pair{DirectStep::Fallback, fs::path()};
}

} // namespace

vask_base::Result<fs::path> publish_under_free_name(const fs::path& payload, const fs::path& destination,
                                                    const NamePieces& pieces)
{
    auto attempt = rename_to_free_name(payload, destination, pieces);
    if (!attempt)
        return std::unexpected(attempt.error());
    if (attempt->published)
        return *attempt->published;
    if (attempt->rename_error)
        return vask_base::failure(*attempt->rename_error);
    return vask_base::failure(names_exhausted_text(pieces.name, destination));
}

namespace {

// The checks made before anything changes on disk; success gives the item's name pieces.
vask_base::Result<NamePieces> preflight(const fs::path& source, const fs::path& destination,
                                        TransferMode mode)
{
    if (holds_nul(source) || holds_nul(destination))
        return vask_base::failure(kNulInPathText, vask_base::ErrorKind::InvalidInput);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return vask_base::last_os_failure();

    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        auto canonical_source = fs::canonical(source, ec);
        if (ec)
            return vask_base::failure(vask_base::Error::os(ec.value()));
        auto canonical_destination = fs::canonical(destination, ec);
        if (ec)
            return vask_base::failure(vask_base::Error::os(ec.value()));
        if (path_starts_with(canonical_destination, canonical_source))
            return vask_base::failure("cannot copy or move a folder into itself");
    }

    auto name = item_name_bytes(source);
    if (!name)
        return vask_base::failure(i18n::message("files-source-no-name"));
    if (mode == TransferMode::Move) {
        auto parent = canonical_or_none(source.parent_path().empty() ? fs::path(".") : source.parent_path());
        auto folder = canonical_or_none(destination);
        if (parent && folder && *parent == *folder)
            return vask_base::failure("the item is already in this folder");
    }
    NamePieces pieces = name_pieces(*name);
    if (auto inspected = inspect_destination(destination / pieces.name); !inspected)
        return std::unexpected(inspected.error());
    return pieces;
}

} // namespace

OperationOutcome transfer(const fs::path& source_path, const fs::path& destination, TransferMode mode,
                          const CopyTreeHooks& hooks)
{
    // "a/b/" names the same item as "a/b"; without the slash its parent is "a".
    const fs::path source(vask_base::without_trailing_slashes(source_path));

    auto pieces = preflight(source, destination, mode);
    if (!pieces)
        return std::unexpected(pieces.error());

    if (mode == TransferMode::Move) {
        PhaseScope phase(TransferPhase::Publish);
        auto direct = try_direct_move(source, destination, *pieces);
        if (!direct)
            return std::unexpected(direct.error());
        if (direct->first == DirectStep::Done)
            return direct->second;
    }

    auto created = StagingGuard::create(destination, mode == TransferMode::Move ? StagingKind::Move : StagingKind::Copy);
    if (!created)
        return vask_base::failure(created.error().text);
    // The guard owns the staging from its creation, so even an exception during the copy removes it.
    StagingGuard guard = std::move(*created);
    {
        PhaseScope phase(TransferPhase::Copy);
        if (auto copied = copy_tree(source, guard.payload(), hooks); !copied)
            return std::unexpected(guard.abandon(copied.error()));
    }

    std::optional<SourceLeaving> leaving;
    if (mode == TransferMode::Move) {
        // The source leaves its place only now that a full copy exists and is on stable storage:
        // a crash or an unplugged device after the removal must not lose both.
        {
            PhaseScope phase(TransferPhase::Sync);
            fault_point();
            if (auto synced = vask_base::sync_file_system(destination.c_str()); !synced)
                return std::unexpected(guard.abandon(synced.error()));
            fault_point();
        }
        // The last moment a stop leaves the source whole where it was.
        if (stop_requested())
            return std::unexpected(guard.abandon(cancelled_failure().error()));
        // From here on every step runs to its end: a stop is honoured before the next item.
        StopShield shield;
        std::error_code ec;
        auto absolute = fs::absolute(source, ec);
        if (ec)
            return std::unexpected(guard.abandon(vask_base::Error::os(ec.value())));
        auto quarantined = quarantine_source(absolute, guard);
        if (!quarantined)
            return std::unexpected(guard.abandon(quarantined.error()));
        leaving = std::move(*quarantined);
        PhaseScope phase(TransferPhase::SourceRemoval);
        if (auto removed = remove_path(leaving->quarantine); !removed)
            return std::unexpected(restore(*leaving, true, guard, removed.error()));
        fault_point();
    }

    StopShield shield;
    PhaseScope phase(TransferPhase::Publish);
    auto published = publish_under_free_name(guard.payload(), destination, *pieces);
    if (!published) {
        if (leaving)
            return std::unexpected(restore(*leaving, false, guard, published.error()));
        return std::unexpected(guard.abandon(published.error()));
    }
    fault_point();
    PhaseScope cleanup(TransferPhase::Cleanup);
    // The record first: a staging cut short here must not look like a move still to finish.
    (void)::unlink((guard.staging() / kSourceLeavingMarker).c_str());
    if (auto removed = remove_path(guard.staging()); !removed)
        log_staging_warning("empty Files transfer staging container could not be removed", guard.staging(),
                            removed.error().text);
    guard.mark_finished();
    return *published;
}

std::string finish_interrupted_move(const fs::path& staging, const SourceLeaving& record)
{
    StopShield shield;
    PhaseScope phase(TransferPhase::Cleanup);
    const fs::path payload = staging / "payload";
    const fs::path destination = staging.parent_path();
    std::string what;
    struct stat st {};
    if (::lstat(payload.c_str(), &st) != 0) {
        // Published before the process died: only the empty staging is left.
        what = "the move had finished";
    } else if (ItemIdentity::of(record.source) == record.identity) {
        // The source (or its whole copy back) is in its place: the staged copy is a duplicate.
        what = "the source was whole in its place";
    } else {
        // The source left, in part or whole: the staged copy, whole and durable since the record
        // was written, becomes the moved item, as the user asked.
        auto name = item_name_bytes(record.source);
        if (!name)
            return "the record names no item";
        auto published = publish_under_free_name(payload, destination, name_pieces(*name));
        if (!published) {
            log_staging_warning("an interrupted move could not be finished; its staged copy is kept", payload,
                                published.error().text);
            return {};
        }
        what = "finished as " + vask_base::lossy_utf8(*published);
        if (ItemIdentity::of(record.source))
            what += "; another item has taken the source's place";
    }
    // The quarantine is what is left of the user's item (its folders keep their modes); the copy
    // back is ours.
    if (auto removed = remove_path(record.quarantine); !removed)
        log_staging_warning("a leftover of an interrupted move could not be removed", record.quarantine,
                            removed.error().text);
    if (auto removed = remove_own_tree(record.restoration); !removed)
        log_staging_warning("a leftover of an interrupted move could not be removed", record.restoration,
                            removed.error().text);
    if (auto unmarked = remove_source_leaving(staging); !unmarked)
        return {};
    if (auto removed = remove_own_tree(staging); !removed)
        log_staging_warning("abandoned Files transfer staging could not be removed", staging, removed.error().text);
    return what;
}

} // namespace file_explorer

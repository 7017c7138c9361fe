/*
 * Runs one remote operation for an account and, for a download, saves the fetched bytes into a
 * local folder. run_remote_job opens the account's context, and run_operation dispatches on the
 * first argument to the request functions and wraps their outcome in the RemoteResult variant. A
 * download then goes through save_download. That writes into a staging folder through
 * write_new_file and publishes with a non-replacing rename, so the final name only ever shows a
 * complete, synced file.
 */
#include "remote/remote_job.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/staging.hpp"
#include "fileops/transfer.hpp"
#include "platform/base/fd.hpp"
#include "remote/remote_context.hpp"
#include "remote/remote_requests.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

// Creates `file` afresh and writes all of `bytes`. O_EXCL and O_NOFOLLOW turn an existing file or
// a link at the path into an OS error instead of something written through. Empty bytes still
// create and sync an empty file.
vask_base::Status write_new_file(const fs::path& file, std::string_view bytes)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return vask_base::failure(vask_base::Error::os(errno));
    vask_base::UniqueFd out(fd);
    std::size_t done = 0;
    // write may accept fewer bytes than asked, so the loop resumes at `done` until every byte is
    // out; EINTR retries the same slice.
    while (done < bytes.size()) {
        ssize_t n = ::write(out.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return vask_base::failure(vask_base::Error::os(errno));
        done += std::size_t(n);
    }
    // Syncing before close puts the data on disk before the caller renames the file into view.
    if (::fsync(out.get()) != 0)
        return vask_base::failure(vask_base::Error::os(errno));
    return out.close();
}

RemoteResult done(RemoteOutcome<void> outcome, std::string message)
{
    if (!outcome)
        return outcome.error();
    return RemoteDone{std::move(message)};
}

RemoteResult run_operation(const RemoteContext& context, const RemoteJob& job)
{
    const auto& args = job.arguments;
    // Arguments are laid out as operation word, account id, then operands, so each operation's
    // first operand is args[2]. An empty list gives an empty word and ends in NeedsAttention.
    const std::string_view word = args.empty() ? std::string_view() : std::string_view(args[0]);
    if (word == "browse") {
        auto entries = list_root(context);
        if (!entries)
            return entries.error();
        return RemoteListing{std::move(*entries)};
    }
    if (word == "create-folder" && args.size() >= 3)
        return done(create_folder(context, args[2]), "Created remote folder");
    if (word == "rename" && args.size() >= 4)
        return done(rename_item(context, args[2], args[3]), "Renamed remote file");
    if (word == "delete" && args.size() >= 3)
        return done(delete_item(context, args[2]), "Deleted remote file");
    if (word == "download" && args.size() >= 3) {
        auto bytes = download(context, args[2]);
        if (!bytes)
            return bytes.error();
        auto saved = save_download(job.local_folder, args[2], *bytes);
        if (!saved)
            return saved.error();
        return RemoteDownloaded{std::move(*saved)};
    }
    // Reached for an unknown word, or a known one with too few operands, such as "rename" with
    // only three arguments.
    return RemoteFailure::NeedsAttention;
}

} // namespace

RemoteOutcome<fs::path> save_download(const fs::path& folder, std::string_view item_url,
                                      std::string_view bytes)
{
    auto slash = item_url.rfind('/');
    std::string name(slash == std::string_view::npos ? item_url : item_url.substr(slash + 1));
    if (name.empty())
        return remote_failure(RemoteFailure::InvalidResponse);
    if (name == "." || name == ".." || name.find('\0') != std::string::npos)
        return remote_failure(RemoteFailure::Changed); // names an existing folder entry, never a new file
    const fs::path target = folder / name;
    // lstat sees a link itself rather than its target, so even a dangling link at the target is
    // Changed. Any error other than ENOENT is Failed.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0)
        return remote_failure(RemoteFailure::Changed);
    if (errno != ENOENT)
        return remote_failure(RemoteFailure::Failed);

    auto staging = StagingGuard::create(folder, StagingKind::Download);
    if (!staging)
        return remote_failure(RemoteFailure::Failed);
    StagingGuard guard = std::move(*staging);
    if (auto written = write_new_file(guard.payload(), bytes); !written) {
        guard.abandon(written.error().text);
        return remote_failure(RemoteFailure::Failed);
    }
    // EEXIST here means something appeared at the target after the lstat check, which is again
    // Changed.
    if (auto published = no_replace_rename(guard.payload(), target); !published) {
        const bool exists = published.error().os_error == EEXIST;
        guard.abandon(published.error().text);
        return remote_failure(exists ? RemoteFailure::Changed : RemoteFailure::Failed);
    }
    guard.abandon(std::string()); // only the empty staging folder is left to remove
    return target;
}

RemoteResult run_remote_job(const RemoteJob& job, const accounts::ConfigRoot& root)
{
    auto context = open_remote_context(job.account_id, root);
    if (!context)
        return context.error();
    return run_operation(*context, job);
}

RemoteResult run_remote_job(const RemoteJob& job)
{
    auto context = open_remote_context(job.account_id);
    if (!context)
        return context.error();
    return run_operation(*context, job);
}

} // namespace file_explorer

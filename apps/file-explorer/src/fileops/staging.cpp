#include "fileops/staging.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "fileops/desktop_trash.hpp"
#include "fileops/fault_points.hpp"
#include "fileops/progress.hpp"
#include "fileops/source_leaving.hpp"
#include "fileops/transfer.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/os_error.hpp"
#include "platform/base/utf8.hpp"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace file_explorer {

namespace fs = std::filesystem;

bool holds_nul(const fs::path& path)
{
    return path.native().find('\0') != std::string::npos;
}

namespace {

std::unexpected<vask_base::Error> nul_failure()
{
    return vask_base::failure(kNulInPathText, vask_base::ErrorKind::InvalidInput);
}

constexpr int kPrivateNameAttempts = 32;

// Whether a removal may make the folders it empties writable first: only for a tree this program
// made itself (a staging payload, whose folders keep their sources' read-only modes). A user's own
// read-only folder is never made writable: its mode is the user's word that it stays.
enum class Ownership { Users, Ours };

// Empties and removes the directory `name` inside `parent_fd`, never following links.
vask_base::Result<void> remove_tree_at(int parent_fd, const char* name, Ownership ownership = Ownership::Users)
{
    int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && ownership == Ownership::Ours &&
        ::fchmodat(parent_fd, name, S_IRWXU, 0) == 0)
        fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return vask_base::last_os_failure();
    vask_base::UniqueFd dir(fd);
    if (ownership == Ownership::Ours) {
        struct stat st {};
        if (::fstat(dir.get(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
            (void)::fchmod(dir.get(), (st.st_mode & 07777) | S_IRWXU);
    }
    auto children = vask_base::read_directory(dir.get());
    if (!children)
        return std::unexpected(std::move(children.error()));
    for (const auto& [child, type] : *children) {
        fault_point();
        bool is_dir = type == DT_DIR;
        if (!is_dir) {
            // d_type may be unknown on some file systems; ask without following.
            struct stat st {};
            if (::fstatat(dir.get(), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                is_dir = S_ISDIR(st.st_mode);
        }
        if (is_dir) {
            if (auto removed = remove_tree_at(dir.get(), child.c_str(), ownership); !removed)
                return removed;
        } else if (::unlinkat(dir.get(), child.c_str(), 0) != 0 && errno != ENOENT) {
            return vask_base::last_os_failure();
        }
    }
    dir.reset();
    if (::unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        return vask_base::last_os_failure();
    return {};
}

} // namespace

vask_base::Status remove_own_tree(const fs::path& path)
{
    auto parent = vask_base::open_directory(AT_FDCWD, path.parent_path().empty() ? "." : path.parent_path().c_str());
    auto removed = parent ? remove_tree_at(parent->get(), path.filename().c_str(), Ownership::Ours)
                          : vask_base::Status(std::unexpected(parent.error()));
    if (!removed && removed.error().kind == vask_base::ErrorKind::NotFound)
        return {}; // already gone, as remove_path counts it
    return removed;
}


vask_base::Result<void> no_replace_rename(const fs::path& from, const fs::path& to)
{
    if (holds_nul(from) || holds_nul(to))
        return nul_failure();
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return vask_base::last_os_failure();
    return {};
}

vask_base::Result<void> remove_path(const fs::path& path)
{
    if (holds_nul(path))
        return nul_failure();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? vask_base::Result<void>{} : vask_base::last_os_failure();
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return vask_base::last_os_failure();
        return {};
    }
    fs::path parent = path.parent_path();
    fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        // No last component to remove relative to a parent; fall back to the path itself.
        return remove_tree_at(AT_FDCWD, path.c_str());
    }
    int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return vask_base::last_os_failure();
    vask_base::UniqueFd parent_fd(fd);
    return remove_tree_at(parent_fd.get(), name.c_str());
}

std::string random_uuid_text()
{
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0)
            filled += std::size_t(n);
        else if (errno != EINTR)
            break;
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text += fmt::format("{:02x}", bytes[i]);
    }
    return text;
}

vask_base::Result<fs::path> create_private_folder(const fs::path& folder, std::string_view prefix,
                                         std::string_view exhausted_text)
{
    for (int attempt = 0; attempt < kPrivateNameAttempts; ++attempt) {
        fs::path candidate = folder / (std::string(prefix) + random_uuid_text());
        if (holds_nul(candidate))
            return nul_failure();
        if (::mkdir(candidate.c_str(), 0700) == 0)
            return candidate;
        if (errno != EEXIST)
            return vask_base::last_os_failure();
    }
    return vask_base::failure(std::string(exhausted_text), vask_base::ErrorKind::AlreadyExists);
}

vask_base::Result<fs::path> rename_to_private_name(const fs::path& source, std::string_view prefix,
                                          std::string_view exhausted_text)
{
    fs::path parent = source.parent_path();
    for (int attempt = 0; attempt < kPrivateNameAttempts; ++attempt) {
        fs::path candidate = parent / (std::string(prefix) + random_uuid_text());
        auto renamed = no_replace_rename(source, candidate);
        if (renamed)
            return candidate;
        if (renamed.error().kind != vask_base::ErrorKind::AlreadyExists)
            return std::unexpected(renamed.error());
    }
    return vask_base::failure(std::string(exhausted_text), vask_base::ErrorKind::AlreadyExists);
}

namespace {

constexpr std::string_view kOwnerSignature = "vask-files transfer staging 1\n";

std::string_view kind_word(StagingKind kind)
{
    switch (kind) {
    case StagingKind::Copy: return "copy";
    case StagingKind::Move: return "move";
    case StagingKind::Download: return "download";
    }
    return "copy";
}

// Creates, locks and signs the owner file of the fresh staging folder `staging`.
vask_base::Result<vask_base::UniqueFd> claim_staging(const fs::path& staging, StagingKind kind)
{
    vask_base::UniqueFd dir(::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.is_valid())
        return vask_base::last_os_failure();
    vask_base::UniqueFd owner(
        ::openat(dir.get(), kStagingOwnerFile, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!owner.is_valid())
        return vask_base::last_os_failure();
    // The lock comes before the signature: a signed owner file without a lock is abandoned. A file
    // system without locks leaves it unlocked; the settle time then protects the live transfer.
    (void)::flock(owner.get(), LOCK_EX | LOCK_NB);
    const std::string text = fmt::format("{}kind {}\n", kOwnerSignature, kind_word(kind));
    if (::write(owner.get(), text.data(), text.size()) != ssize_t(text.size()))
        return vask_base::last_os_failure();
    return owner;
}

// The kind a signed owner file names, or none when the file is not ours.
std::optional<StagingKind> read_owner(int owner_fd)
{
    struct stat st {};
    if (::fstat(owner_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > 256)
        return std::nullopt;
    char buffer[257];
    ssize_t n = ::pread(owner_fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0)
        return std::nullopt;
    std::string_view text(buffer, std::size_t(n));
    if (!text.starts_with(kOwnerSignature))
        return std::nullopt;
    text.remove_prefix(kOwnerSignature.size());
    for (auto kind : {StagingKind::Copy, StagingKind::Move, StagingKind::Download})
        if (text == fmt::format("kind {}\n", kind_word(kind)))
            return kind;
    return std::nullopt;
}

// Logs that the staging-like folder `path` is left alone, once per path and process.
void log_left_alone(const fs::path& path, std::string_view why)
{
    static std::mutex mutex;
    static std::set<fs::path> logged;
    {
        std::lock_guard lock(mutex);
        if (!logged.insert(path).second)
            return;
    }
    log_staging_warning("left-over Files transfer staging left alone", path, why);
}

enum class Verdict { Remove, Trash, Recover, Keep, Live };

// What to do with the staging candidate open as `staging`. Unless it is kept or live, `lock`
// holds the owner file's lock, so that no other process's cleanup takes the folder meanwhile;
// for Recover, `record` is what the move wrote before its source started to leave.
Verdict judge_staging(int staging, vask_base::UniqueFd& lock, std::optional<SourceLeaving>& record, std::string& why)
{
    auto entries = vask_base::read_directory(staging);
    if (!entries) {
        why = entries.error().text;
        return Verdict::Keep;
    }
    bool owner_seen = false, marker_seen = false, payload_seen = false;
    for (const auto& [entry, type] : *entries) {
        if (entry == kStagingOwnerFile) {
            owner_seen = true;
        } else if (entry == kSourceLeavingMarker) {
            marker_seen = true;
        } else if (entry == "payload") {
            payload_seen = true;
        } else {
            why = "it holds more than a transfer's payload";
            return Verdict::Keep;
        }
    }
    if (!owner_seen) {
        why = "it has no owner file of ours";
        return Verdict::Keep;
    }
    vask_base::UniqueFd owner(::openat(staging, kStagingOwnerFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!owner.is_valid()) {
        why = vask_base::last_os_failure().error().text;
        return Verdict::Keep;
    }
    auto kind = read_owner(owner.get());
    if (!kind) {
        why = "its owner file is not ours";
        return Verdict::Keep;
    }
    if (marker_seen) {
        vask_base::UniqueFd marker(::openat(staging, kSourceLeavingMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (marker.is_valid() && *kind == StagingKind::Move)
            record = read_source_leaving(marker.get());
        if (!record) {
            why = "its source-leaving record is not one this program wrote: it may hold the only whole copy";
            return Verdict::Keep;
        }
    }
    if (::flock(owner.get(), LOCK_EX | LOCK_NB) != 0)
        return Verdict::Live;
    lock = std::move(owner);
    if (record)
        return Verdict::Recover;
    return *kind == StagingKind::Move && payload_seen ? Verdict::Trash : Verdict::Remove;
}

} // namespace

vask_base::Result<StagingGuard> StagingGuard::create(const fs::path& folder, StagingKind kind)
{
    PhaseScope phase(TransferPhase::Staging);
    auto staging = create_private_folder(folder, kStagingPrefix, "could not allocate private transfer staging");
    if (!staging)
        return std::unexpected(staging.error());
    fault_point();
    auto owner = claim_staging(*staging, kind);
    if (!owner) {
        (void)remove_path(*staging);
        return std::unexpected(owner.error());
    }
    fault_point();
    return StagingGuard(*staging, std::move(*owner));
}

StagingGuard::StagingGuard(fs::path staging, vask_base::UniqueFd lock)
    : m_staging(std::move(staging)), m_payload(m_staging / "payload"), m_lock(std::move(lock))
{
}

StagingGuard::StagingGuard(StagingGuard&& other) noexcept
    : m_staging(std::move(other.m_staging)), m_payload(std::move(other.m_payload)), m_lock(std::move(other.m_lock)),
      m_finished(std::exchange(other.m_finished, true))
{
}

StagingGuard::~StagingGuard()
{
    if (m_finished)
        return;
    PhaseScope phase(TransferPhase::Cleanup);
    if (auto removed = remove_own_tree(m_staging); !removed)
        log_staging_warning("Files transfer staging cleanup failed during unwinding", m_staging,
                            removed.error().text);
}

vask_base::Error StagingGuard::abandon(vask_base::Error error)
{
    PhaseScope phase(TransferPhase::Cleanup);
    StopShield shield;
    // A source-leaving record goes first and durably: a removal cut short must never leave it
    // beside a partial payload, which a later run would take for a whole one.
    auto removed = remove_source_leaving(m_staging);
    if (removed)
        removed = remove_own_tree(m_staging);
    m_finished = true;
    if (!removed) {
        // What is left is no longer a clean stop or a plain failure: the text names it, and the
        // kind is the removal's, so nobody takes it for an interruption with nothing left behind.
        error.text = fmt::format("{}; private staging retained at {}: {}", error.text, vask_base::lossy_utf8(m_payload),
                                 removed.error().text);
        error.kind = removed.error().kind == vask_base::ErrorKind::Cancelled ? vask_base::ErrorKind::Io
                                                                               : removed.error().kind;
        log_staging_warning("private staging retained", m_payload, removed.error().text);
    }
    return error;
}

bool is_staging_name(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || name.size() != prefix.size() + 36)
        return false;
    const std::string_view uuid = name.substr(prefix.size());
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        const char c = uuid[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Version 4, RFC 4122 variant.
    return uuid[14] == '4' && std::string_view("89ab").find(uuid[19]) != std::string_view::npos;
}

std::size_t remove_abandoned_staging(const fs::path& folder, std::string_view prefix, std::chrono::seconds settle)
{
    // A live transfer locks its owner file right after creating its folder; younger folders are
    // left alone so that one caught between the two steps is never taken.
    const time_t kSettleSeconds = time_t(settle.count());
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    vask_base::UniqueFd dir(fd);
    auto entries = vask_base::read_directory(dir.get());
    if (!entries)
        return 0;
    std::size_t removed = 0;
    const time_t now = ::time(nullptr);
    for (const auto& [name, type] : *entries) {
        if (!name.starts_with(prefix))
            continue;
        const fs::path path = folder / name;
        if (!is_staging_name(name, prefix)) {
            log_left_alone(path, "its name is not one this program gives");
            continue;
        }
        int staging_fd = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (staging_fd < 0) {
            log_left_alone(path, "it is not a folder");
            continue;
        }
        vask_base::UniqueFd staging(staging_fd);
        struct stat st {};
        if (::fstat(staging.get(), &st) != 0 || st.st_uid != ::geteuid()) {
            log_left_alone(path, "it is not this user's");
            continue;
        }
        if (now - st.st_ctime < kSettleSeconds)
            continue; // a transfer may be between its first steps
        std::string why;
        vask_base::UniqueFd lock;
        std::optional<SourceLeaving> record;
        const Verdict verdict = judge_staging(staging.get(), lock, record, why);
        if (verdict == Verdict::Live)
            continue;
        if (verdict == Verdict::Keep) {
            log_left_alone(path, why);
            continue;
        }
        if (verdict == Verdict::Recover) {
            // A move cut short after its source started to leave: finished from its record.
            if (auto done = finish_interrupted_move(path, *record); !done.empty()) {
                log_staging_warning("an interrupted move was recovered", path, done);
                ++removed;
            }
            continue;
        }
        if (verdict == Verdict::Trash) {
            // A move that never let its source go: the source is whole where it was, but it may
            // have changed since, so the copy goes where the user can still find it.
            if (auto trashed = desktop_trash::trash_item(path); !trashed)
                log_left_alone(path, "cannot move it to the Trash: " + trashed.error().text);
            else
                ++removed;
            continue;
        }
        if (auto gone = remove_tree_at(dir.get(), name.c_str(), Ownership::Ours); !gone)
            log_staging_warning("abandoned Files transfer staging could not be removed", path, gone.error().text);
        else
            ++removed;
    }
    return removed;
}

void log_staging_warning(std::string_view message, const fs::path& path, std::string_view error)
{
    constexpr const char* kTarget = "file_explorer::fileops";
    auto logger = spdlog::get(kTarget);
    if (!logger) {
        try {
            logger = spdlog::stderr_color_mt(kTarget);
        } catch (const spdlog::spdlog_ex&) {
            logger = spdlog::get(kTarget); // another thread registered it first
        }
    }
    if (logger)
        logger->warn("{} path={} error={}", message, vask_base::lossy_utf8(path), error);
}

} // namespace file_explorer

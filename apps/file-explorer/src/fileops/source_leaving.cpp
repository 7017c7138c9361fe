/*
 * Stores the marker that a cross-device move leaves in its staging folder, reads it back and
 * removes it. The marker is a text file: a signature line, three lines each holding a hex-encoded
 * absolute path, and an identity line of four decimal numbers. Writing syncs the file first and
 * then its folder. Removing unlinks the file and then syncs the folder. Reading rejects any file
 * whose owner, type, size, line order, number format or path placement differs from what the
 * writer makes. ItemIdentity::of reads device, inode and times with statx.
 */
#include "fileops/source_leaving.hpp"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fmt/format.h>

#include "fileops/staging.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/os_error.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSignature = "vask-files source-leaving 1\n";
// Caps both the size check and the read, so a larger file is refused rather than read in part.
constexpr std::size_t kMaxRecord = 3 * 2 * 4096 + 256;

std::string hex_of(const fs::path& path)
{
    const auto& text = path.native();
    // Hex-encodes the raw bytes of the native path. A newline in a name then cannot break the
    // line-per-field format.
    return vask_base::to_hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The value of the line "`key` value\n" at the start of `text`, which it then leaves.
std::optional<std::string_view> take_line(std::string_view& text, std::string_view key)
{
    // The key must be followed by a space, so the key "source" does not match a line "sourcex 1".
    // For example, "identity 1 2 3 4\n" yields "1 2 3 4" and leaves the text empty.
    if (!text.starts_with(key) || text.size() <= key.size() || text[key.size()] != ' ')
        return std::nullopt;
    const auto end = text.find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    auto value = text.substr(key.size() + 1, end - key.size() - 1);
    text.remove_prefix(end + 1);
    return value;
}

std::optional<fs::path> take_path(std::string_view& text, std::string_view key)
{
    auto value = take_line(text, key);
    if (!value)
        return std::nullopt;
    auto bytes = vask_base::from_hex(*value);
    // An empty decoded value is rejected, which also keeps path.front() below in range.
    if (!bytes || bytes->empty())
        return std::nullopt;
    std::string path(bytes->begin(), bytes->end());
    if (path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    return fs::path(std::move(path));
}

vask_base::Status sync_folder(const fs::path& folder)
{
    auto dir = vask_base::open_directory(AT_FDCWD, folder.c_str());
    if (!dir)
        return std::unexpected(dir.error());
    if (::fsync(dir->get()) != 0)
        return vask_base::last_os_failure();
    return {};
}

} // namespace

std::optional<ItemIdentity> ItemIdentity::of(const fs::path& path)
{
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return std::nullopt;
    // Whole nanoseconds since the epoch: tv_sec 2 and tv_nsec 5 give 2000000005.
    auto ns = [](const struct statx_timestamp& t) { return std::uint64_t(t.tv_sec) * 1'000'000'000u + t.tv_nsec; };
    // born_ns is 0 when statx did not return a birth time, as shown by the missing STATX_BTIME
    // bit.
    return ItemIdentity{std::uint64_t(makedev(st.stx_dev_major, st.stx_dev_minor)), std::uint64_t(st.stx_ino),
                        (st.stx_mask & STATX_BTIME) ? ns(st.stx_btime) : 0, ns(st.stx_mtime)};
}

vask_base::Status write_source_leaving(const fs::path& staging, const SourceLeaving& record)
{
    const auto& id = record.identity;
    const std::string text = fmt::format("{}source {}\nquarantine {}\nrestoration {}\nidentity {} {} {} {}\n", kSignature,
                                         hex_of(record.source), hex_of(record.quarantine), hex_of(record.restoration),
                                         id.device, id.inode, id.born_ns, id.modified_ns);
    // O_TRUNC replaces an earlier marker, and O_NOFOLLOW refuses a link planted at the name.
    vask_base::UniqueFd marker(::open((staging / kSourceLeavingMarker).c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!marker.is_valid())
        return vask_base::last_os_failure();
    // The call fails unless one write puts down the whole text.
    if (::write(marker.get(), text.data(), text.size()) != ssize_t(text.size()))
        return vask_base::last_os_failure();
    // The file's content is made durable before the folder entry, so the marker that survives a
    // crash is never half written.
    if (::fsync(marker.get()) != 0)
        return vask_base::last_os_failure();
    if (auto closed = marker.close(); !closed)
        return closed;
    // The marker's entry lives in the staging folder, beside the payload's.
    return sync_folder(staging);
}

std::optional<SourceLeaving> read_source_leaving(int fd)
{
    struct stat st {};
    // Only a regular file owned by the effective user and no larger than kMaxRecord is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || std::size_t(st.st_size) > kMaxRecord)
        return std::nullopt;
    auto content = vask_base::read_all(fd, kMaxRecord);
    if (!content)
        return std::nullopt;
    std::string_view text = *content;
    if (!text.starts_with(kSignature))
        return std::nullopt;
    text.remove_prefix(kSignature.size());
    SourceLeaving record;
    auto source = take_path(text, "source");
    auto quarantine = take_path(text, "quarantine");
    auto restoration = take_path(text, "restoration");
    auto identity = take_line(text, "identity");
    // The four fields must come in this order, and nothing may follow the identity line.
    if (!source || !quarantine || !restoration || !identity || !text.empty())
        return std::nullopt;
    record.source = std::move(*source);
    record.quarantine = std::move(*quarantine);
    record.restoration = std::move(*restoration);
    std::uint64_t* fields[] = {&record.identity.device, &record.identity.inode, &record.identity.born_ns,
                               &record.identity.modified_ns};
    std::string_view rest = *identity;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const auto space = rest.find(' ');
        const bool last = i + 1 == std::size(fields);
        // A space must follow each of the first three numbers and must not follow the fourth. "1 2
        // 3" fails at the third number, and "1 2 3 4 5" fails at the fourth.
        if (last != (space == std::string_view::npos))
            return std::nullopt;
        const std::string_view digits = rest.substr(0, space);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *fields[i]);
        // Rejects an empty field, as a double space would give, as well as signs and any trailing
        // non-digits.
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
            return std::nullopt;
        rest = last ? std::string_view() : rest.substr(space + 1);
    }
    // The private names lie next to the source, as the move made them.
    if (record.quarantine.parent_path() != record.source.parent_path() ||
        record.restoration.parent_path() != record.source.parent_path() ||
        !is_staging_name(record.quarantine.filename().native(), kQuarantinePrefix) ||
        !is_staging_name(record.restoration.filename().native(), kQuarantinePrefix))
        return std::nullopt;
    return record;
}

vask_base::Status remove_source_leaving(const fs::path& staging)
{
    // A marker that is already gone counts as removed. Otherwise the folder is synced so that the
    // unlink survives a crash.
    if (::unlink((staging / kSourceLeavingMarker).c_str()) != 0)
        return errno == ENOENT ? vask_base::Status{} : vask_base::last_os_failure();
    return sync_folder(staging);
}

} // namespace file_explorer

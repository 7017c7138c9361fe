// The text forms of the desktop Trash: percent-encoded paths, the .trashinfo record and the
// kernel's mount table, and reading and writing the small files that hold them.

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "fileops/desktop_trash.hpp"
#include "fileops/desktop_trash_internal.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/os_error.hpp"

namespace file_explorer::desktop_trash {

namespace fs = std::filesystem;
using detail::split_lines;
using vask_base::failure;

namespace detail {

// The path is resolved against the current folder, and an absolute path ignores the folder
// argument.
vask_base::Result<std::string> read_small_file(const fs::path& path, std::size_t limit)
{
    return read_small_file_at(AT_FDCWD, path.c_str(), path, limit);
}

// O_NOFOLLOW makes a link in the final place fail to open rather than be read through.
vask_base::Result<std::string> read_small_file_at(int dir_fd, const char* name, const fs::path& path,
                                                  std::size_t limit)
{
    // O_NONBLOCK: a FIFO planted where a record belongs must not stall the look-up.
    int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return vask_base::last_os_failure();
    vask_base::UniqueFd file(fd);
    struct stat st {};
    // The type check uses the opened descriptor, so it judges the very file that is then read.
    if (::fstat(file.get(), &st) != 0)
        return vask_base::last_os_failure();
    if (!S_ISREG(st.st_mode))
        return failure(fmt::format("{} is not a regular file", shown(path)));
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return vask_base::last_os_failure();
        if (n == 0)
            return text;
        text.append(buffer, std::size_t(n));
        // The size is checked after each chunk of up to 8192 bytes, so a file of exactly `limit`
        // bytes passes.
        if (text.size() > limit)
            return failure(fmt::format("{} is too large", shown(path)));
    }
}

// A write may take fewer bytes than asked; the loop continues from where it stopped until
// everything is written.
vask_base::Status write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return vask_base::last_os_failure();
        text.remove_prefix(std::size_t(n));
    }
    return {};
}

// "a\nb" and "a\nb\n" both give {"a","b"}; "a\n\nb" keeps the empty middle line; empty text gives
// no lines.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace detail

namespace {

// Strips spaces and tabs on both ends plus a trailing '\r', so a record with CRLF line ends parses
// like one with plain '\n'.
std::string_view trim_blanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Undoes the kernel's octal escapes (\040 space, \011 tab, \012 newline, \134 backslash).
std::string decode_mount_field(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        auto is_octal = [&](std::size_t at) {
            return at < field.size() && field[at] >= '0' && field[at] <= '7';
        };
        // A backslash not followed by three octal digits is copied unchanged.
        if (field[i] == '\\' && is_octal(i + 1) && is_octal(i + 2) && is_octal(i + 3)) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

} // namespace

std::string percent_encode(std::string_view bytes)
{
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        // Only letters, digits, "-._~" and '/' stay, so "a b" becomes "a%20b" and each byte of a
        // multibyte character is escaped separately.
        bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                    (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                    byte == '~' || byte == '/';
        if (keep) {
            out.push_back(c);
        } else {
            out.push_back('%');
            // High nibble, then low nibble, in uppercase: byte 0xE9 becomes "%E9".
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two more characters must follow the '%': "%41" decodes to 'A', while "%zz", "%4" and a
        // trailing '%' are copied as they stand.
        if (text[i] == '%' && i + 2 < text.size() && vask_base::hex_digit_value(text[i + 1]) >= 0 &&
            vask_base::hex_digit_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(vask_base::hex_digit_value(text[i + 1]) * 16 +
                                            vask_base::hex_digit_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Values are written unchanged, so the Path passed in must already be percent-encoded.
std::string format_trash_info(const TrashInfo& info)
{
    return fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", info.path, info.deletion_date);
}

std::optional<TrashInfo> parse_trash_info(std::string_view text)
{
    TrashInfo info;
    bool in_group = false, has_path = false, has_date = false;
    for (auto raw : split_lines(text)) {
        auto line = trim_blanks(raw);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any group header switches groups; keys count only while inside "[Trash Info]", so a
            // Path in a later group is ignored.
            in_group = line == "[Trash Info]";
            continue;
        }
        auto equals = line.find('=');
        if (!in_group || equals == std::string_view::npos)
            continue;
        auto key = trim_blanks(line.substr(0, equals));
        auto value = trim_blanks(line.substr(equals + 1));
        // The first Path and the first DeletionDate win; repeated keys are ignored.
        if (key == "Path" && !has_path) {
            info.path = value;
            has_path = true;
        } else if (key == "DeletionDate" && !has_date) {
            info.deletion_date = value;
            has_date = true;
        }
    }
    // An empty Path counts as none; a missing DeletionDate still parses, leaving the date empty.
    if (!has_path || info.path.empty())
        return std::nullopt;
    return info;
}

std::vector<MountEntry> parse_mountinfo(std::string_view text)
{
    std::vector<MountEntry> mounts;
    for (auto line : split_lines(text)) {
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            auto space = line.find(' ');
            // A space at the very start marks a run of spaces; skipping that empty field keeps the
            // field positions right.
            if (space != 0)
                fields.push_back(line.substr(0, space));
            if (space == std::string_view::npos)
                break;
            line.remove_prefix(space + 1);
        }
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        auto separator =
            std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
        // The "-" separator is searched for from the seventh field on, past any optional fields;
        // the type is the field after it and the mount point is the fifth field, so lines lacking
        // either are skipped.
        if (fields.size() < 5 || separator == fields.end() || separator + 1 == fields.end())
            continue;
        mounts.push_back({fs::path(decode_mount_field(fields[4])), decode_mount_field(*(separator + 1))});
    }
    return mounts;
}

} // namespace file_explorer::desktop_trash

// Reading archives through the codec: input callbacks, entry limits and the member header walk.
#include <algorithm>
#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fileops/archive_internal.hpp"
#include "fileops/staging.hpp"
#include "platform/base/os_error.hpp"

namespace file_explorer::archive_detail {

namespace fs = std::filesystem;

namespace {

// Large reads keep stored members zero-copy and cut the number of system calls.
constexpr std::size_t kReadBlock = 1 << 20;

// Created once each and kept for the life of the process.
locale_t ctype_locale(NameText text)
{
    // Tries the "C.UTF-8" spelling, then "C.utf8"; when neither exists the value is zero and
    // NameLocaleScope leaves the thread's locale untouched.
    static const locale_t utf8 = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return made != static_cast<locale_t>(0)
                   ? made
                   : ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    }();
    static const locale_t bytes = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    return text == NameText::Utf8 ? utf8 : bytes;
}

} // namespace

// Checks run in order (entry count, sum overflow, total cap) and nothing is recorded on failure.
// The cap is inclusive: with m_total at 16 GiB minus 10, a declared size of 10 passes and 11
// fails. Since the check precedes the increment, the 100,001st call fails.
vask_base::Status EntryLimits::count(std::uint64_t declared_size)
{
    if (m_counted >= kMaxEntries)
        return vask_base::failure(kTooManyText, vask_base::ErrorKind::InvalidData);
    std::uint64_t total = 0;
    // A declared size near 2^64 would wrap to a small total without this check and slip under the
    // cap.
    if (__builtin_add_overflow(m_total, declared_size, &total))
        return vask_base::failure(kOverflowText, vask_base::ErrorKind::InvalidData);
    if (total > kMaxTotalSize)
        return vask_base::failure(kTooLargeText, vask_base::ErrorKind::InvalidData);
    m_total = total;
    ++m_counted;
    return {};
}

NameLocaleScope::NameLocaleScope(NameText text)
{
    // uselocale returns the thread's previous locale; m_previous stays null when no locale could
    // be made, so the destructor then does nothing.
    if (locale_t wanted = ctype_locale(text); wanted != static_cast<locale_t>(0))
        m_previous = ::uselocale(wanted);
}

NameLocaleScope::~NameLocaleScope()
{
    if (m_previous != nullptr)
        ::uselocale(m_previous);
}

// Runs before the members are destroyed, so m_fd is still open while the codec is freed.
ArchiveReader::~ArchiveReader()
{
    if (m_archive != nullptr)
        archive_read_free(m_archive);
}

vask_base::Status ArchiveReader::open(const fs::path& path)
{
    // Set before anything can fail; the format comes from the name, not the bytes.
    m_format = archive_format(path);
    if (holds_nul(path))
        return vask_base::failure(kNulInPathText, vask_base::ErrorKind::InvalidInput);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return vask_base::last_os_failure();
    m_fd.reset(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return vask_base::last_os_failure();
    // -1 marks a non-regular file (a pipe, say), which makes skip_callback decline every skip.
    m_file_size = S_ISREG(st.st_mode) ? st.st_size : -1;
    // Allocated before the codec is opened, because read_callback fills this buffer.
    m_buffer = std::make_unique<char[]>(kReadBlock);

    m_archive = archive_read_new();
    if (m_archive == nullptr)
        return vask_base::failure(vask_base::Error::os(ENOMEM));
    switch (m_format) {
    case ArchiveFormat::Zip:
        // The central directory gives every member's declared size and Unix mode.
        archive_read_support_format_zip_seekable(m_archive);
        break;
    case ArchiveFormat::GzipTar:
        archive_read_support_filter_gzip(m_archive);
        archive_read_support_format_tar(m_archive);
        break;
    case ArchiveFormat::Tar:
        archive_read_support_format_tar(m_archive);
        break;
    }
    // The codec keeps this reader's address, which is one reason copying is deleted.
    archive_read_set_callback_data(m_archive, this);
    archive_read_set_read_callback(m_archive, &ArchiveReader::read_callback);
    archive_read_set_skip_callback(m_archive, &ArchiveReader::skip_callback);
    archive_read_set_seek_callback(m_archive, &ArchiveReader::seek_callback);
    // Warnings are accepted; only worse statuses fail.
    if (archive_read_open1(m_archive) < ARCHIVE_WARN)
        return vask_base::failure(error_text());
    // Refuses a file named as gzip that the codec opened without the gzip filter, such as a plain
    // tar renamed to .tar.gz.
    if (m_format == ArchiveFormat::GzipTar && archive_filter_code(m_archive, 0) != ARCHIVE_FILTER_GZIP)
        return vask_base::failure(kNotGzipText, vask_base::ErrorKind::InvalidData);
    return {};
}

vask_base::Result<std::optional<EntryHeader>> ArchiveReader::next(EntryLimits& limits)
{
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(m_archive, &entry);
        if (status == ARCHIVE_EOF)
            return std::nullopt;
        // A warning still delivers a usable header (for example a name the codec could not convert).
        if (status < ARCHIVE_WARN)
            return vask_base::failure(error_text());

        auto type = archive_entry_filetype(entry);
        bool is_link = type == AE_IFLNK;
        // Hard-link detection applies only outside ZIP; links are skipped before they are counted
        // against the limits.
        if (m_format != ArchiveFormat::Zip && archive_entry_hardlink(entry) != nullptr)
            is_link = true;
        if (is_link)
            continue;

        if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0)
            return vask_base::failure(kNoDeclaredSizeText, vask_base::ErrorKind::InvalidData);
        auto size = static_cast<std::uint64_t>(archive_entry_size(entry));
        // Counting comes before the archive-top check, so a skipped "./" folder member still uses
        // up one entry.
        if (auto counted = limits.count(size); !counted)
            return std::unexpected(std::move(counted.error()));

        std::optional<std::string> raw_name;
        if (m_format == ArchiveFormat::Zip)
            raw_name = zip_stored_name();
        const char* converted = archive_entry_pathname(entry);
        const std::string_view stored =
            raw_name ? std::string_view(*raw_name) : std::string_view(converted != nullptr ? converted : "");
        // A folder member naming the archive's own top ("./", as `tar -C dir .` writes it) has
        // nothing to create: it is the destination folder itself.
        if (type == AE_IFDIR && names_archive_top(stored))
            continue;
        auto path = sanitise_entry_path(stored);
        if (!path)
            return std::unexpected(std::move(path.error()));

        EntryKind kind = EntryKind::File;
        if (type == AE_IFDIR)
            kind = EntryKind::Folder;
        else if (m_format != ArchiveFormat::Zip && type != AE_IFREG)
            kind = EntryKind::Other;
        std::optional<struct timespec> modified;
        if (archive_entry_mtime_is_set(entry))
            modified = timespec{archive_entry_mtime(entry), long(archive_entry_mtime_nsec(entry))};
        return EntryHeader{kind, std::move(*path), size, mode_t(archive_entry_perm(entry)), modified};
    }
}

namespace {

constexpr std::size_t kLocalHeaderSize = 30;
// The farthest a member's data can start after its local header: fixed part, name and extra field.
constexpr std::size_t kLocalHeaderSpan = kLocalHeaderSize + 2 * 0xFFFF;

unsigned little_endian_16(const unsigned char* bytes)
{
    return bytes[0] | (unsigned(bytes[1]) << 8);
}

// Finds, in `bytes` that end where a member's data starts, the local header that leads to exactly
// that point, and gives its name.
std::optional<std::string> name_before_data(const unsigned char* bytes, std::size_t length)
{
    // Scans backward from the last offset a 30-byte header fits at, taking the first "PK\3\4"
    // header whose fixed part, name and extra field end exactly at `length`. For example, with
    // length 50, a header at 0 with a 12-byte name and an 8-byte extra field matches (30 + 12 + 8
    // = 50).
    if (length < kLocalHeaderSize)
        return std::nullopt;
    // `at` starts one past length - 30, so the post-decrement makes length - 30 the first offset
    // tried and 0 the last.
    for (std::size_t at = length - kLocalHeaderSize + 1; at-- > 0;) {
        const unsigned char* header = bytes + at;
        if (header[0] != 'P' || header[1] != 'K' || header[2] != 3 || header[3] != 4)
            continue;
        // Offsets 26 and 28 hold the name and extra-field lengths in a ZIP local header.
        std::size_t name_length = little_endian_16(header + 26);
        std::size_t extra_length = little_endian_16(header + 28);
        if (at + kLocalHeaderSize + name_length + extra_length == length)
            return std::string(reinterpret_cast<const char*>(header + kLocalHeaderSize), name_length);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ArchiveReader::zip_stored_name()
{
    // Right after the header the codec has consumed everything up to the member's data.
    la_int64_t data_start = archive_filter_bytes(m_archive, -1);
    if (data_start <= 0)
        return std::nullopt;
    auto span = static_cast<la_int64_t>(kLocalHeaderSpan);
    // The window reaches at most 30 + 2 × 65535 bytes back, or to the file's start.
    la_int64_t from = data_start > span ? data_start - span : 0;
    // Usually the header was read through the current block, so no extra read is needed.
    if (m_block_offset <= data_start &&
        data_start <= m_block_offset + static_cast<la_int64_t>(m_block_length)) {
        la_int64_t in_block_from = std::max(from, m_block_offset);
        auto* bytes =
            reinterpret_cast<const unsigned char*>(m_buffer.get()) + (in_block_from - m_block_offset);
        if (auto name = name_before_data(bytes, static_cast<std::size_t>(data_start - in_block_from)))
            return name;
        // The block held the whole window and nothing matched, so reading it again would not help.
        if (in_block_from == from)
            return std::nullopt;
    }
    std::vector<unsigned char> window(static_cast<std::size_t>(data_start - from));
    std::size_t filled = 0;
    while (filled < window.size()) {
        // pread leaves the file offset alone, so m_position still matches where read_callback's
        // next read starts.
        ssize_t n = ::pread(m_fd.get(), window.data() + filled, window.size() - filled,
                            static_cast<off_t>(from + static_cast<la_int64_t>(filled)));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes means the file ended before the window was filled; the caller then falls back
        // to the codec's name.
        if (n <= 0)
            return std::nullopt;
        filled += static_cast<std::size_t>(n);
    }
    return name_before_data(window.data(), window.size());
}

std::string ArchiveReader::error_text() const
{
    const char* text = m_archive != nullptr ? archive_error_string(m_archive) : nullptr;
    // The codec may have no message, so a fixed text keeps every failure described.
    return text != nullptr ? std::string(text) : std::string("the archive could not be read");
}

const char* ArchiveReader::truncated_text() const
{
    return m_format == ArchiveFormat::Zip ? kTruncatedZipText : kTruncatedTarText;
}

la_ssize_t ArchiveReader::read_callback(struct archive* handle, void* self_data, const void** buffer)
{
    auto* self = static_cast<ArchiveReader*>(self_data);
    *buffer = self->m_buffer.get();
    for (;;) {
        ssize_t n = ::read(self->m_fd.get(), self->m_buffer.get(), kReadBlock);
        if (n >= 0) {
            if (n == 0)
                self->m_input_ended = true;
            self->m_block_offset = self->m_position;
            self->m_block_length = static_cast<std::size_t>(n);
            self->m_position += n;
            return n;
        }
        if (errno == EINTR)
            continue;
        int error = errno;
        // Passing the text through "%s" keeps any '%' in it from being read as a format.
        archive_set_error(handle, error, "%s", vask_base::os_error_text(error).c_str());
        return -1;
    }
}

la_int64_t ArchiveReader::skip_callback(struct archive*, void* self_data, la_int64_t request)
{
    auto* self = static_cast<ArchiveReader*>(self_data);
    // Returning 0 makes the codec read the bytes through read_callback instead.
    if (self->m_file_size < 0 || request <= 0)
        return 0; // the codec reads through instead
    la_int64_t here = self->m_position;
    // The skip is clamped to what is left. For example, with size 1000, position 900 and request
    // 300, step is 100, input_ended is set and 100 is returned.
    la_int64_t available = self->m_file_size > here ? self->m_file_size - here : 0;
    la_int64_t step = request < available ? request : available;
    if (step < request)
        self->m_input_ended = true;
    // On a failed lseek, m_position stays unchanged and 0 is returned.
    if (step > 0 && ::lseek(self->m_fd.get(), static_cast<off_t>(here + step), SEEK_SET) < 0)
        return 0;
    self->m_position = here + step;
    return step;
}

la_int64_t ArchiveReader::seek_callback(struct archive* handle, void* self_data, la_int64_t offset,
                                        int whence)
{
    auto* self = static_cast<ArchiveReader*>(self_data);
    off_t position = ::lseek(self->m_fd.get(), offset, whence);
    if (position < 0) {
        int error = errno;
        archive_set_error(handle, error, "%s", vask_base::os_error_text(error).c_str());
        return ARCHIVE_FATAL;
    }
    // A seek may move back before the end, so the earlier end-of-input finding no longer holds;
    // m_position follows so that later blocks record correct offsets.
    self->m_input_ended = false;
    self->m_position = position;
    return position;
}

} // namespace file_explorer::archive_detail

/*
 * Writes `bytes` to `name` in `folder` by filling a new owner-only temporary file beside it and
 * renaming it over the target, so readers see the old file or the whole new one; on any failure
 * the temporary file is removed and the OS error returned.
 */
#include "platform/thumbnail/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fmt/format.h>

#include "platform/base/fd.hpp"

namespace thumbnail {

vask_base::Status write_private_file(const std::filesystem::path& folder, std::string_view name,
                                     std::string_view bytes)
{
    static std::atomic<unsigned> s_counter{0};
    // The process id and a shared atomic counter keep temporary names distinct across processes
    // and threads.
    const auto temporary =
        folder / fmt::format(".{}.{}-{}.tmp", std::string(name), ::getpid(), s_counter.fetch_add(1));
    // O_EXCL and O_NOFOLLOW refuse any existing name, link or not, instead of writing through it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return vask_base::failure(vask_base::Error::os(errno));
    vask_base::UniqueFd owned(fd);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it fails as EIO.
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::unlink(temporary.c_str());
            return vask_base::failure(vask_base::Error::os(error));
        }
        done += std::size_t(n);
    }
    // A write error can first show at close; release stops UniqueFd closing the descriptor again.
    if (::close(owned.release()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return vask_base::failure(vask_base::Error::os(error));
    }
    if (::rename(temporary.c_str(), (folder / std::string(name)).c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return vask_base::failure(vask_base::Error::os(error));
    }
    return {};
}

} // namespace thumbnail

/*
 * Turns an errno value into an Error for callers to return: error_kind_of sorts it into a kind for
 * code to branch on, os_error_text gives the system's wording with the number, and Error::os joins
 * the two, while last_os_failure does this for errno as it stands right after a failed call.
 */
#include "platform/base/os_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vask_base {

std::string os_error_text(int error)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", text, error);
}

ErrorKind error_kind_of(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return ErrorKind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorKind::PermissionDenied;
    case EEXIST:
    case ENOTEMPTY: return ErrorKind::AlreadyExists;
    case EINVAL:
    case ENAMETOOLONG:
    case ELOOP: return ErrorKind::InvalidInput;
    case EXDEV:
    case EOPNOTSUPP:
    case ENOSYS: return ErrorKind::Unsupported;
    case ENOSPC:
    case EDQUOT: return ErrorKind::StorageFull;
    // Any number not listed, 0 included, counts as Io.
    default: return ErrorKind::Io;
    }
}

Error Error::os(int errnum) { return {error_kind_of(errnum), errnum, os_error_text(errnum)}; }

std::unexpected<Error> last_os_failure() { return std::unexpected(Error::os(errno)); }

} // namespace vask_base

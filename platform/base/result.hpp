#pragma once

#include <expected>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vask_base {

// What went wrong, for code to branch on; the text is for people.
enum class ErrorKind {
    Other,            // nothing finer is known; the text says it all
    NotFound,         // ENOENT and the like
    PermissionDenied, // EACCES, EPERM, EROFS
    AlreadyExists,    // EEXIST, ENOTEMPTY
    InvalidInput,     // a request that cannot be carried out as asked (EINVAL, a NUL in a path)
    InvalidData,      // input that breaks its format (a hostile archive member, a bad record)
    UnexpectedEof,    // data ended before it said it would
    Unsupported,      // the file system or kernel cannot do it (EXDEV, EOPNOTSUPP, ENOSYS)
    StorageFull,      // ENOSPC, EDQUOT
    Io,               // any other failed system call
    Cancelled,        // its user asked it to stop, and it stopped before it was done
};

// A failure: its kind, the OS error number when a system call failed (else 0), and the finished
// user-facing text ("Permission denied (os error 13)", or a catalogue message).
struct Error {
    ErrorKind kind = ErrorKind::Other;
    int os_error = 0;
    std::string text;

    // The failure of a system call that set `errnum`: the system's wording with its number.
    static Error os(int errnum);
    // The same failure told with another text (wrapped in a message, say).
    Error with_text(std::string new_text) const { return {kind, os_error, std::move(new_text)}; }

    friend bool operator==(const Error&, const Error&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Error& e) { return out << e.text; }
};

// A value or why it could not be had.
template <typename T>
using Result = std::expected<T, Error>;

// Success without a value, or the failure.
using Status = Result<void>;

inline std::unexpected<Error> failure(std::string text, ErrorKind kind = ErrorKind::Other)
{
    return std::unexpected(Error{kind, 0, std::move(text)});
}
inline std::unexpected<Error> failure(Error error) { return std::unexpected(std::move(error)); }

} // namespace vask_base

// An Error formats as its text.
template <>
struct fmt::formatter<vask_base::Error> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const vask_base::Error& error, Context& context) const
    {
        return fmt::formatter<std::string_view>::format(error.text, context);
    }
};

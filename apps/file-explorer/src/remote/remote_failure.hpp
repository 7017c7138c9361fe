#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace file_explorer {

// Why a remote operation failed; each code has one fixed user-facing text.
enum class RemoteFailure : std::uint8_t {
    AccountUnavailable = 0,
    SignInRequired = 1,
    Offline = 2,
    NeedsAttention = 3,
    RedirectRefused = 4,
    InvalidResponse = 5,
    TooLarge = 6,
    Changed = 7,
    Failed = 8,
};

// The fixed English text shown for `failure`.
std::string_view remote_failure_text(RemoteFailure failure);

// A value of a remote step, or the failure that ended the operation.
template <typename T> using RemoteOutcome = std::expected<T, RemoteFailure>;

inline std::unexpected<RemoteFailure> remote_failure(RemoteFailure failure)
{
    return std::unexpected(failure);
}

} // namespace file_explorer

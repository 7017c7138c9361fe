/*
 * Maps each RemoteFailure code to the one fixed English sentence the user is shown for it.
 */
#include "remote/remote_failure.hpp"

namespace file_explorer {

std::string_view remote_failure_text(RemoteFailure failure)
{
    switch (failure) {
    case RemoteFailure::AccountUnavailable:
        return "This remote file account is unavailable";
    case RemoteFailure::SignInRequired:
        return "Sign in again in Settings before opening remote files";
    case RemoteFailure::Offline:
        return "The remote file service is unavailable while offline";
    case RemoteFailure::NeedsAttention:
        return "This remote account needs attention in Settings";
    case RemoteFailure::RedirectRefused:
        return "The server redirected to another origin; credentials were not sent";
    case RemoteFailure::InvalidResponse:
        return "The remote server returned an invalid file response";
    case RemoteFailure::TooLarge:
        return "The remote response is larger than Files can safely handle";
    case RemoteFailure::Changed:
        return "The remote file changed before this operation completed";
    // Failed and any value outside the enumeration both fall through to the generic sentence after
    // the switch.
    case RemoteFailure::Failed:
        break;
    }
    return "The remote file operation failed";
}

} // namespace file_explorer

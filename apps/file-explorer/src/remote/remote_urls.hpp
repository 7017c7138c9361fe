#pragma once

#include <string_view>

#include "platform/net/url.hpp"
#include "remote/remote_failure.hpp"

// Which URLs a remote account's operations may touch.
namespace file_explorer::remote_urls {

// The link check every item URL and listed link passes: the base's scheme, host and port; no
// credentials, query or fragment; no control character in the path; and every "%" in the path
// followed by two hex digits that do not stand for a control byte, ".", "/" or "\".
bool passes_link_check(const vask_net::Url& url, const vask_net::Url& base);

// The base URL with `relative` appended segment by segment ("" is the base itself). A path
// starting with "/" or holding an empty, "." or ".." segment is NeedsAttention; a result outside
// the base's origin is RedirectRefused.
RemoteOutcome<vask_net::Url> resolve_relative_path(const vask_net::Url& base, std::string_view relative);

// An absolute item URL that passes the link check and lies under the base path; else NeedsAttention.
RemoteOutcome<vask_net::Url> resolve_item_url(const vask_net::Url& base, std::string_view text);

// The destination of renaming the item at `source` to `new_name`: "." resolved against the
// source, then the name against that (a file's sibling, a folder URL's child). The name must be
// non-empty, hold no "/" or "\" and be neither "." nor ".."; the destination must pass the link
// check and lie under the base path. Else NeedsAttention.
RemoteOutcome<vask_net::Url> rename_destination(const vask_net::Url& base, const vask_net::Url& source,
                                                std::string_view new_name);

// `path` without its trailing slashes ("/a/" → "/a", "/" → "").
std::string_view without_trailing_slashes(std::string_view path);

} // namespace file_explorer::remote_urls

#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vask_ui::dnd {

// Offers `paths` to the desktop as a file drag out of the window. True when the platform took the
// drag over: it runs once the current event has been handled, and the caller forgets its own drag.
// False without a backend (tests, headless frames) or where the platform has no drags.
bool start_file_drag(std::span<const std::filesystem::path> paths);

// Installed by the window host; answers as start_file_drag does.
using Backend = std::function<bool(std::span<const std::filesystem::path>)>;
void set_backend(Backend backend);

// The file URI of absolute `path` (RFC 8089 "file:///…"): every byte outside the unreserved set
// and "/" is percent-encoded, so names that are not UTF-8 survive byte for byte.
std::string file_uri(const std::filesystem::path& path);

// `paths` as text/uri-list (RFC 2483): one file URI per line, each line ending in CRLF.
std::string uri_list(std::span<const std::filesystem::path> paths);

// The local files a text/uri-list names, in order. Comment and blank lines are ignored; a line
// ends in LF or CRLF. Only "file:///…" and "file://localhost/…" (scheme and host in any case)
// are taken; a line is skipped when it has another scheme or host, no "//" authority
// ("file:relative", "file:/x"), a query or fragment, a space or control character, a malformed
// escape, an escaped NUL or "/" (%00, %2F), an empty, "." or ".." segment, or a decoded path of
// PATH_MAX (4096) bytes or more. One trailing "/" is dropped (except from "/" itself).
std::vector<std::filesystem::path> parse_uri_list(std::string_view text);

} // namespace vask_ui::dnd

/*
 * Decides which URLs a remote account's operations may reach, all measured against the account's
 * base URL. Item URLs and rename destinations are parsed, run through passes_link_check and then
 * is_under_base. Relative paths are instead built segment by segment onto the base.
 */
#include "remote/remote_urls.hpp"

#include <string>
#include <vector>

#include "platform/base/hex.hpp"

namespace file_explorer::remote_urls {

using vask_net::Url;

namespace {

// Control characters U+0000–U+001F and U+007F–U+009F, the latter as their UTF-8 bytes.
bool has_control_character(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // 0xC2 followed by 0x80–0x9F is the two-byte UTF-8 form of U+0080–U+009F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

bool has_forbidden_escape(std::string_view path)
{
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%')
            continue;
        // Fewer than two characters after "%" is refused. In "a%4" the "%" is at index 1, and 1 +
        // 2 >= 3.
        if (i + 2 >= path.size())
            return true;
        int high = vask_base::hex_digit_value(path[i + 1]);
        int low = vask_base::hex_digit_value(path[i + 2]);
        if (high < 0 || low < 0)
            return true;
        // "%2e" and "%2F" decode to "." and "/" and are refused, while "%41" decodes to "A" and
        // passes; i then skips both hex digits.
        int byte = high * 16 + low;
        if (byte < 0x20 || byte == 0x7F || byte == '.' || byte == '/' || byte == '\\')
            return true;
        i += 2;
    }
    return false;
}

bool is_under_base(const Url& url, const Url& base)
{
    return url.path().starts_with(base.path());
}

} // namespace

std::string_view without_trailing_slashes(std::string_view path)
{
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

bool passes_link_check(const Url& url, const Url& base)
{
    if (!url.same_origin(base) || url.has_credentials() || url.query() || url.fragment())
        return false;
    std::string path = url.path();
    return !has_control_character(path) && !has_forbidden_escape(path);
}

RemoteOutcome<Url> resolve_relative_path(const Url& base, std::string_view relative)
{
    Url url = base;
    // Splitting keeps empty pieces. "a//b" gives "a", "", "b", and "a/" ends with "", so both are
    // refused below as empty segments.
    if (!relative.empty()) {
        if (relative.front() == '/' || base.has_opaque_path())
            return remote_failure(RemoteFailure::NeedsAttention);
        std::vector<std::string_view> segments;
        std::size_t start = 0;
        for (;;) {
            auto slash = relative.find('/', start);
            segments.push_back(
                relative.substr(start, slash == std::string_view::npos ? slash : slash - start));
            if (slash == std::string_view::npos)
                break;
            start = slash + 1;
        }
        for (auto segment : segments) {
            if (segment.empty() || segment == "." || segment == "..")
                return remote_failure(RemoteFailure::NeedsAttention);
            // A segment the Url type will not append is NeedsAttention as well.
            if (!url.push_path_segment(segment))
                return remote_failure(RemoteFailure::NeedsAttention);
        }
    }
    // Checked for every result, the empty relative path included.
    if (!url.same_origin(base))
        return remote_failure(RemoteFailure::RedirectRefused);
    return url;
}

RemoteOutcome<Url> resolve_item_url(const Url& base, std::string_view text)
{
    auto url = Url::parse(text);
    if (!url || !passes_link_check(*url, base) || !is_under_base(*url, base))
        return remote_failure(RemoteFailure::NeedsAttention);
    return std::move(*url);
}

RemoteOutcome<Url> rename_destination(const Url& base, const Url& source, std::string_view new_name)
{
    if (new_name.empty() || new_name == "." || new_name == ".." ||
        new_name.find_first_of("/\\") != std::string_view::npos)
        return remote_failure(RemoteFailure::NeedsAttention);
    auto folder = Url::parse(".", source);
    if (!folder)
        return remote_failure(RemoteFailure::NeedsAttention);
    auto destination = Url::parse(new_name, *folder);
    // A name that reads as a scheme, query or fragment would leave the account's folder.
    if (!destination || !passes_link_check(*destination, base) || !is_under_base(*destination, base))
        return remote_failure(RemoteFailure::NeedsAttention);
    return std::move(*destination);
}

} // namespace file_explorer::remote_urls

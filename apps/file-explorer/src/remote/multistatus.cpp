/*
 * Reads a WebDAV multistatus answer and turns it into listing entries in two passes. parse checks
 * UTF-8, parses within depth and node limits, and records for each response its href and the first
 * usable value of each wanted property. build_listing then resolves each href against the base
 * URL, drops responses outside the listed folder, and validates names and URLs. A hard breach
 * fails the whole result with InvalidResponse, while a bad optional property is just dropped.
 */
#include "remote/multistatus.hpp"

#include <charconv>
#include <cstdint>

#include "platform/base/utf8.hpp"
#include "platform/xml/bounded_xml.hpp"
#include "remote/remote_urls.hpp"

namespace file_explorer::multistatus {

namespace {

using vask_xml::local_name;

bool is_xml_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_xml_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_xml_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The element's own text (its text and CDATA children), trimmed.
std::string own_text(const pugi::xml_node& element)
{
    std::string text;
    // Only direct text and CDATA children count; text inside nested elements is ignored.
    for (auto child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return std::string(trim(text));
}

pugi::xml_node child_named(const pugi::xml_node& parent, std::string_view name)
{
    // Elements match by local name, so any namespace prefix is accepted. A missing child gives an
    // empty node, which tests false.
    for (auto child : parent.children())
        if (child.type() == pugi::node_element && local_name(child) == name)
            return child;
    return {};
}

// The status code of a status line: its second word as a decimal number up to 65535.
std::optional<std::uint32_t> status_code(std::string_view line)
{
    line = trim(line);
    // Example: "HTTP/1.1 404 Not Found" skips "HTTP/1.1" and reads 404. A line of a single word
    // has no code.
    auto space = line.find_first_of(" \t\r\n");
    if (space == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = trim(line.substr(space));
    std::string_view word = rest.substr(0, rest.find_first_of(" \t\r\n"));
    std::uint32_t value = 0;
    // from_chars accepts no sign or spaces, and a value beyond the uint32 range fails with an
    // error, so only plain digits pass.
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size() || value > 65535)
        return std::nullopt;
    return value;
}

// The property elements of a response's propstats whose status is absent or 2xx, in order.
std::vector<pugi::xml_node> usable_properties(const pugi::xml_node& response)
{
    std::vector<pugi::xml_node> properties;
    for (auto propstat : response.children()) {
        if (propstat.type() != pugi::node_element || local_name(propstat) != "propstat")
            continue;
        auto status = child_named(propstat, "status");
        if (status) {
            auto code = status_code(own_text(status));
            // A status whose code cannot be read keeps the propstat; only a readable code outside
            // 200–299 drops it.
            if (code && (*code < 200 || *code > 299))
                continue;
        }
        // A propstat without a prop gives an empty node whose children range is empty, so it adds
        // nothing.
        auto prop = child_named(propstat, "prop");
        for (auto property : prop.children())
            if (property.type() == pugi::node_element)
                properties.push_back(property);
    }
    return properties;
}

// The first usable property named `name`: its text, none when empty; and the element itself.
std::pair<std::optional<std::string>, pugi::xml_node>
find_property(const std::vector<pugi::xml_node>& properties, std::string_view name)
{
    // The first element with the name wins even when its text is empty, so a later propstat's
    // value is never used.
    for (const auto& property : properties)
        if (local_name(property) == name) {
            std::string text = own_text(property);
            return {text.empty() ? std::nullopt : std::optional(std::move(text)), property};
        }
    return {std::nullopt, {}};
}

bool has_control_character(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // C1 controls, U+0080 to U+009F, are the two-byte UTF-8 sequences C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

std::size_t character_count(std::string_view text)
{
    // Characters are counted as code point starts, so length limits apply to characters rather
    // than bytes.
    return vask_base::char_starts(text).size();
}

// Text of 1 to `max` characters without control characters.
bool is_plain_text(std::string_view text, std::size_t max)
{
    if (text.empty() || has_control_character(text))
        return false;
    return character_count(text) <= max;
}

std::optional<std::uint64_t> unsigned_decimal(std::string_view text)
{
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leading signs or spaces, and values beyond 64 bits, give none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The last non-empty segment of a URL path, as written.
std::string last_segment(std::string_view path)
{
    // Example: "/dav/files/a%20b/" loses its trailing slash and yields "a%20b", still
    // percent-encoded.
    path = remote_urls::without_trailing_slashes(path);
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

RemoteOutcome<std::vector<DavResponse>> parse(std::string_view body)
{
    // The UTF-8 check runs before parsing, so every stored text is valid UTF-8.
    if (!vask_base::is_valid_utf8(body))
        return remote_failure(RemoteFailure::InvalidResponse);
    auto document = vask_xml::parse_bounded(body, {.max_depth = kMaxDepth, .max_nodes = kMaxNodes});
    if (!document)
        return remote_failure(RemoteFailure::InvalidResponse);
    auto root = (*document)->document_element();
    if (!root || local_name(root) != "multistatus")
        return remote_failure(RemoteFailure::InvalidResponse);

    std::vector<DavResponse> responses;
    for (auto element : root.children()) {
        if (element.type() != pugi::node_element || local_name(element) != "response")
            continue;
        // A response beyond kMaxResponses fails the whole parse rather than being ignored.
        if (responses.size() == kMaxResponses)
            return remote_failure(RemoteFailure::InvalidResponse);
        auto href = child_named(element, "href");
        if (!href)
            return remote_failure(RemoteFailure::InvalidResponse);
        DavResponse response{.href = own_text(href)};
        // This limit is in bytes, unlike the character limits used later for names and URLs.
        if (response.href.empty() || response.href.size() > kMaxHrefBytes)
            return remote_failure(RemoteFailure::InvalidResponse);
        auto properties = usable_properties(element);
        response.display_name = find_property(properties, "displayname").first;
        response.content_length = find_property(properties, "getcontentlength").first;
        response.content_type = find_property(properties, "getcontenttype").first;
        response.etag = find_property(properties, "getetag").first;
        // Only the element is kept for resourcetype. A collection child marks a folder, and a
        // missing property leaves is_collection false.
        auto resource_type = find_property(properties, "resourcetype").second;
        response.is_collection = resource_type && child_named(resource_type, "collection");
        responses.push_back(std::move(response));
    }
    return responses;
}

RemoteOutcome<std::vector<RemoteEntry>> build_listing(const std::vector<DavResponse>& responses,
                                                      const vask_net::Url& base)
{
    const std::string base_path = base.path();
    std::vector<RemoteEntry> entries;
    for (const auto& response : responses) {
        // Reaching kMaxEntries ends the listing quietly, unlike the response limit in parse, which
        // fails.
        if (entries.size() == kMaxEntries)
            break;
        // Relative hrefs resolve against the base; an href that cannot be parsed fails the
        // listing.
        auto url = vask_net::Url::parse(response.href, base);
        if (!url)
            return remote_failure(RemoteFailure::InvalidResponse);
        const std::string path = url->path();
        // The folder's own response is recognised by comparing both paths without trailing
        // slashes, so it is skipped rather than listed as its own child.
        if (!remote_urls::passes_link_check(*url, base) || !path.starts_with(base_path) ||
            remote_urls::without_trailing_slashes(path) == remote_urls::without_trailing_slashes(base_path))
            continue;

        RemoteEntry entry;
        // When the response has no non-empty display name, the name falls back to the last segment
        // of the URL.
        entry.name = response.display_name ? *response.display_name : last_segment(path);
        if (!is_plain_text(entry.name, 255))
            return remote_failure(RemoteFailure::InvalidResponse);
        if (response.content_length)
            entry.size = unsigned_decimal(*response.content_length);
        // An invalid content type or etag is dropped rather than failing the listing.
        if (response.content_type && is_plain_text(*response.content_type, 255))
            entry.content_type = response.content_type;
        if (response.etag && is_plain_text(*response.etag, 1024))
            entry.etag = response.etag;
        entry.url = url->href();
        // The check applies to the resolved href, so a short relative href can still grow past the
        // limit.
        if (character_count(entry.url) > kMaxUrlLength || has_control_character(entry.url))
            return remote_failure(RemoteFailure::InvalidResponse);
        entry.is_folder = response.is_collection;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace file_explorer::multistatus

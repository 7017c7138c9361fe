#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/url.hpp"
#include "remote/remote_entry.hpp"
#include "remote/remote_failure.hpp"

// The WebDAV listing: the PROPFIND request document, the multistatus answer read into responses,
// and the responses turned into entries.
namespace file_explorer::multistatus {

// The PROPFIND body that asks for the properties a listing shows.
inline constexpr std::string_view kPropfindDocument =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname/>"
    "<D:getcontentlength/><D:getcontenttype/><D:getetag/><D:resourcetype/></D:prop></D:propfind>";

inline constexpr std::size_t kMaxDepth = 32;
inline constexpr std::size_t kMaxNodes = 1'000'000;
inline constexpr std::size_t kMaxResponses = 65'536;
inline constexpr std::size_t kMaxHrefBytes = 8'192;
inline constexpr std::size_t kMaxEntries = 512;
inline constexpr std::size_t kMaxUrlLength = 2'048;

// One "response" of a multistatus answer, with the properties the listing uses as the first
// successful propstat gives them (trimmed text; none when empty or absent).
struct DavResponse {
    std::string href; // trimmed, 1 to 8192 bytes
    std::optional<std::string> display_name;
    std::optional<std::string> content_length;
    std::optional<std::string> content_type;
    std::optional<std::string> etag;
    bool is_collection = false;

    friend bool operator==(const DavResponse&, const DavResponse&) = default;
};

// Reads a multistatus body; InvalidResponse when it is not UTF-8, nests too deep, fails to
// parse, is not a multistatus or breaks the limits on responses and hrefs.
RemoteOutcome<std::vector<DavResponse>> parse(std::string_view body);

// The entries of a listing of `base`, in order, at most 512: responses for other origins, with
// forbidden escapes, outside the base path or for the base folder itself are skipped. A response
// that cannot be resolved, or whose name or URL breaks the rules, fails the whole listing with
// InvalidResponse.
RemoteOutcome<std::vector<RemoteEntry>> build_listing(const std::vector<DavResponse>& responses,
                                                      const vask_net::Url& base);

} // namespace file_explorer::multistatus

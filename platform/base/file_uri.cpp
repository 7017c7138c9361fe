/*
 * Converts between file URIs and local paths. path_from_file_uri accepts only the file scheme with
 * an empty or localhost host and no query or fragment, then decodes percent escapes into raw
 * bytes. file_uri_from_path escapes every byte outside letters, digits and -._~/ as an uppercase
 * %XX.
 */
#include "platform/base/file_uri.hpp"

#include <optional>

#include "platform/base/hex.hpp"

namespace vask_base {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

Result<std::filesystem::path> path_from_file_uri(std::string_view uri)
{
    auto refuse = [&](std::string_view why) {
        return failure("not a local file URI (" + std::string(why) + ")",
                                  ErrorKind::InvalidInput);
    };
    if (!starts_with_ignoring_case(uri, "file://"))
        return refuse("the scheme is not file");
    std::string_view rest = uri.substr(7);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return refuse("no path");
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && starts_with_ignoring_case(host, "localhost")))
        return refuse("another host");
    // The path keeps its leading slash.
    rest = rest.substr(slash);
    // A query or a fragment has no meaning for a local file.
    if (rest.find_first_of("?#") != std::string_view::npos)
        return refuse("a query or fragment");
    std::string bytes;
    bytes.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            bytes.push_back(rest[i]);
            continue;
        }
        // A % needs two more characters after it, so "/a%4" is refused as cut.
        if (i + 2 >= rest.size())
            return refuse("a cut escape");
        const int high = hex_digit_value(rest[i + 1]);
        const int low = hex_digit_value(rest[i + 2]);
        if (high < 0 || low < 0)
            return refuse("a bad escape");
        // "%20" gives 2*16+0 = 32, a space. Escapes that decode to NUL or / are refused, so an
        // escape can neither end the path early nor add a path step.
        const char byte = char(high * 16 + low);
        if (byte == '\0' || byte == '/')
            return refuse("an escaped NUL or slash");
        bytes.push_back(byte);
        i += 2;
    }
    return std::filesystem::path(std::move(bytes));
}

std::string file_uri_from_path(const std::filesystem::path& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path.native()) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            uri.push_back(char(c));
        } else {
            uri.push_back('%');
            uri.push_back(kHex[c >> 4]);
            uri.push_back(kHex[c & 15]);
        }
    }
    return uri;
}

} // namespace vask_base

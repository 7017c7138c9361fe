#pragma once

#include <string>
#include <string_view>

// Percent-encoding as the URL Standard defines it, byte by byte over UTF-8 (encoding the bytes of
// a code point one by one is what encoding its UTF-8 form does).
namespace vask_net::url_detail {

enum class EncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    PathSegment,
    SpecialPathSegment
};

// True when `byte` is in `set` (every byte past 0x7E is in each set).
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `byte`, escaped as "%XX" (upper-case hex) when it is in `set`.
void append_encoded(std::string& out, unsigned char byte, EncodeSet set);
void append_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

inline bool is_ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}
inline char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace vask_net::url_detail

/*
 * Decides whether each byte belongs to one of the URL Standard's percent-encode sets, escapes
 * bytes of a chosen set as upper-case "%XX", and undoes such escapes. The sets build on one
 * another: query adds space, '"', '#', '<' and '>' to the C0 control set, path adds to query, and
 * userinfo and both path-segment sets add to path. Widening a base set therefore widens every set
 * built on it.
 */
#include "platform/net/url_encoding.hpp"

#include "platform/base/hex.hpp"

namespace vask_net::url_detail {

namespace {

bool in_query_set(unsigned char b)
{
    return b < 0x20 || b > 0x7E || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool in_path_set(unsigned char b)
{
    return in_query_set(b) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
}

} // namespace

bool in_encode_set(unsigned char b, EncodeSet set)
{
    switch (set) {
    case EncodeSet::C0Control:
        return b < 0x20 || b > 0x7E;
    case EncodeSet::Fragment:
        return b < 0x20 || b > 0x7E || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query:
        return in_query_set(b);
    case EncodeSet::SpecialQuery:
        return in_query_set(b) || b == '\'';
    case EncodeSet::Path:
        return in_path_set(b);
    case EncodeSet::Userinfo:
        return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
               (b >= '[' && b <= '^') || b == '|';
    case EncodeSet::PathSegment:
        return in_path_set(b) || b == '/' || b == '%';
    case EncodeSet::SpecialPathSegment:
        return in_path_set(b) || b == '/' || b == '%' || b == '\\';
    }
    // Reached only for a value outside the enumerators; such a byte is escaped.
    return true;
}

void append_encoded(std::string& out, unsigned char byte, EncodeSet set)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!in_encode_set(byte, set)) {
        out.push_back(char(byte));
        return;
    }
    out.push_back('%');
    // High nibble first, then the low one: byte 0xE9 becomes "%E9", and a space in the Path set
    // becomes "%20".
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0xF]);
}

void append_encoded(std::string& out, std::string_view bytes, EncodeSet set)
{
    for (char c : bytes)
        append_encoded(out, static_cast<unsigned char>(c), set);
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = vask_base::hex_digit_value(text[i + 1]);
            int low = vask_base::hex_digit_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // high and low are each 0..15 here, so the decoded byte is 0..255; "%2f" and "%2F"
                // both give '/'.
                out.push_back(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace vask_net::url_detail

/*
 * Reads a UUID from four text forms into 16 bytes and prints it back hyphenated. parse chooses a
 * form by length and prefix, and parse_digits checks the hyphen positions and packs two
 * hexadecimal digits per byte.
 */
#include "platform/base/uuid.hpp"

#include <algorithm>

#include "platform/base/hex.hpp"

namespace vask_base {

namespace {

// 32 hexadecimal digits, with hyphens exactly at 8, 13, 18 and 23 when `hyphenated`.
std::optional<Uuid> parse_digits(std::string_view text, bool hyphenated)
{
    if (text.size() != (hyphenated ? 36u : 32u))
        return std::nullopt;
    Uuid uuid;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        int value = hex_digit_value(text[i]);
        if (value < 0)
            return std::nullopt;
        // Even nibble indices fill a byte's high half and odd ones its low half, so "0f" yields
        // byte 0x0f.
        uuid.bytes[nibble / 2] = std::uint8_t(uuid.bytes[nibble / 2] | (nibble % 2 ? value : value << 4));
        ++nibble;
    }
    return uuid;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // Only the character from text is folded to lower case, so prefix must be given in
               // lower case.
               return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
           });
}

} // namespace

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() == 32)
        return parse_digits(text, false);
    if (text.size() == 36)
        return parse_digits(text, true);
    // A 38-character text without both braces falls through to the URN check and is refused there
    // unless it has the prefix.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        return parse_digits(text.substr(1, 36), true);
    // What follows the prefix must be exactly the 36-character hyphenated form.
    if (starts_with_ignoring_case(text, "urn:uuid:"))
        return parse_digits(text.substr(9), true);
    return std::nullopt;
}

std::string Uuid::text() const
{
    std::string hex = to_hex(bytes);
    // Cuts the 32 hex digits into groups of 8, 4, 4, 4 and 12.
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
           hex.substr(20);
}

bool Uuid::is_nil() const
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace vask_base

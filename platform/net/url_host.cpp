// The URL Standard's host parser: domains (internationalized ones through UTS #46 processing by
// libidn2), IPv4 addresses in every form the
// standard accepts, bracketed IPv6 addresses and the opaque hosts of non-special schemes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <idn2.h>

#include "platform/base/hex.hpp"
#include "platform/net/url.hpp"
#include "platform/net/url_encoding.hpp"

namespace vask_net {

using namespace url_detail;

namespace {

// The forbidden host code points, all of them ASCII; an opaque host is checked against this set
// alone.
bool is_forbidden_host_byte(unsigned char c)
{
    switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// Domains also refuse every other C0 control, '%' and DEL; bytes above 0x7F are not listed, but
// domain_to_ascii has already turned a domain into ASCII before this check runs.
bool is_forbidden_domain_byte(unsigned char c)
{
    return is_forbidden_host_byte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// Always yields at least one part, and empty parts are kept, so "a..b." splits into "a", "", "b"
// and "".
std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// The IPv4 number parser: decimal, octal ("0" prefix) or hex ("0x" prefix). Values past 2^32
// are kept saturated; only whether they exceed a bound matters then.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input)
{
    // An empty part is no number, but a bare prefix counts as zero: "0x" strips to nothing and
    // gives 0.
    if (input.empty())
        return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    if (input.empty())
        return 0;
    std::uint64_t value = 0;
    for (char c : input) {
        int digit = vask_base::hex_digit_value(c);
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        // Once the value passes 2^40 it stops growing, so long digit strings cannot overflow, and
        // any bound checked later (255, or at most 2^32) is already exceeded.
        value =
            value > (std::uint64_t(1) << 40) ? value : value * std::uint64_t(radix) + std::uint64_t(digit);
    }
    return value;
}

// Chooses whether a domain goes to the IPv4 parser: after one trailing dot is dropped, its last
// label must be all decimal digits or parse as an IPv4 number. "example.com" does not qualify,
// "a.0x1f." does, and "." does not.
bool ends_in_a_number(std::string_view domain)
{
    auto parts = split_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last)
            digits = digits && is_ascii_digit(c);
        if (digits)
            return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input)
{
    auto parts = split_dots(input);
    // Only one trailing empty part is dropped, so "1.2.3.4." keeps four numbers while "1.2.3.4.."
    // leaves five parts and fails.
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    std::uint64_t limit = std::uint64_t(1) << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return std::nullopt;
    std::uint64_t address = numbers.back();
    // Leading numbers fill the top bytes in order: "127.1" is 127<<24 plus 1, serialised as
    // 127.0.0.1.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return fmt::format("{}.{}.{}.{}", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                       address & 0xFF);
}

// Parses the text inside the brackets into eight 16-bit pieces. `compress` records the piece index
// where "::" stood, and the pieces written after it are moved to the end once parsing is done.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input)
{
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    std::optional<int> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
    };
    // A leading colon must be doubled. For "::1", compress is 1, the "1" lands in piece 1, and the
    // final shift moves it to piece 7.
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8)
            return std::nullopt;
        if (at(p) == ':') {
            if (compress)
                return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        int value = 0, length = 0;
        // At most four hex digits make one piece. A fifth digit is left as the next byte, and no
        // branch below accepts it, so "12345::" fails.
        while (length < 4 && at(p) != -1 && vask_base::hex_digit_value(char(at(p))) >= 0) {
            value = value * 16 + vask_base::hex_digit_value(char(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0)
                return std::nullopt;
            // An embedded IPv4 tail is reread from its start as decimal. It needs two free pieces,
            // hence piece may be at most 6.
            p -= std::size_t(length);
            if (piece > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (at(p) == -1 || !is_ascii_digit(char(at(p))))
                    return std::nullopt;
                while (at(p) != -1 && is_ascii_digit(char(at(p)))) {
                    int number = at(p) - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255)
                        return std::nullopt;
                    ++p;
                }
                address[std::size_t(piece)] = std::uint16_t(address[std::size_t(piece)] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            // A colon that ends the input, as in "1::2:", is refused.
            if (at(p) == -1)
                return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[std::size_t(piece)] = std::uint16_t(value);
        ++piece;
    }
    if (compress) {
        // Moves the pieces written after the compression point to the end, last one first, leaving
        // zeros where "::" stood.
        int swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[std::size_t(piece)], address[std::size_t(*compress + swaps - 1)]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address)
{
    // The first longest run of two or more zero pieces is compressed to "::".
    int best_start = -1, best_length = 1;
    for (int i = 0; i < 8;) {
        if (address[std::size_t(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[std::size_t(j)] == 0)
            ++j;
        // Requiring a strictly longer run keeps the first of equal runs, and starting from length
        // 1 leaves single zero pieces alone, so they print as "0".
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    std::string out = "[";
    bool ignore_zero = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore_zero && address[std::size_t(i)] == 0)
            continue;
        ignore_zero = false;
        if (i == best_start) {
            // At index 0 nothing comes before, so both colons are written; elsewhere the previous
            // piece has already appended one. [1,0,0,0,0,0,0,1] prints as "[1::1]".
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        out += fmt::format("{:x}", address[std::size_t(i)]);
        if (i != 7)
            out.push_back(':');
    }
    out.push_back(']');
    return out;
}

// Domain to ASCII: an ASCII domain is lower-cased; one with other characters goes through UTS #46
// processing (mapping, normalisation, IDNA 2008 validity) into its "xn--" form, as browsers do.
// Text that is not UTF-8, or that the processing refuses, is no domain.
std::optional<std::string> domain_to_ascii(std::string_view domain)
{
    const bool plain = std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (plain) {
        std::string ascii;
        ascii.reserve(domain.size());
        for (char c : domain)
            ascii.push_back(ascii_lower(c));
        return ascii;
    }
    // The C string handed to libidn2 would stop at an interior NUL, so such text is refused here.
    if (domain.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string text(domain);
    char* converted = nullptr;
    // IDN2_NONTRANSITIONAL selects UTS #46 nontransitional processing, and IDN2_NFC_INPUT
    // normalises the input to NFC first.
    if (idn2_to_ascii_8z(text.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
        return std::nullopt;
    std::string ascii(converted);
    // The converted string is allocated by libidn2, so it is copied and then released with
    // idn2_free.
    idn2_free(converted);
    return ascii;
}

// The checks every domain passes once in ASCII: not empty, no forbidden byte, and one that ends
// in a number is an IPv4 address.
std::optional<std::string> finish_domain(std::string ascii)
{
    if (ascii.empty())
        return std::nullopt;
    for (char c : ascii)
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c)))
            return std::nullopt;
    if (ends_in_a_number(ascii))
        return parse_ipv4(ascii);
    return ascii;
}

} // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque)
{
    // A bracketed host is parsed as IPv6 whether or not the scheme is special.
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2)
            return std::nullopt;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::nullopt;
        return serialize_ipv6(*address);
    }
    // Opaque hosts are neither decoded nor lower-cased; once forbidden bytes are refused, only
    // bytes outside printable ASCII are escaped.
    if (is_opaque) {
        for (char c : input)
            if (is_forbidden_host_byte(static_cast<unsigned char>(c)))
                return std::nullopt;
        std::string out;
        append_encoded(out, input, EncodeSet::C0Control);
        return out;
    }
    // Decoding comes before the domain checks, so "ex%41mple.com" ends up as "example.com" after
    // lower-casing, and an escaped forbidden byte such as "%2F" is still refused.
    std::string domain = percent_decode(input);
    auto ascii = domain_to_ascii(domain);
    if (!ascii)
        return std::nullopt;
    return finish_domain(std::move(*ascii));
}

} // namespace vask_net

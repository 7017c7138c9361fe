/*
 * Validates, repairs, lower-cases, splits and trims UTF-8 text. is_valid_utf8 and lossy_utf8
 * alternate skip_ascii's eight-byte scan with decode, and lossy_utf8 writes one replacement per
 * ill-formed subpart. append_lower_unicode lowers ASCII runs directly and looks other code points
 * up in the included tables. On ill-formed bytes it starts over on the lossy form.
 */
#include "platform/base/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace vask_base {

namespace {

// One-to-one lowering entries; kLowerSingle is binary-searched, so it must be sorted by code.
struct LowerPair {
    std::uint32_t code;
    std::uint32_t lower;
};
// Entries whose lower case is a whole UTF-8 string, appended as it stands.
struct LowerMulti {
    std::uint32_t code;
    const char* lower;
};
#include "platform/base/unicode_lower_table.inc"

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes one well-formed sequence at `i`; returns its length, or 0 and the length of the
// maximal ill-formed subpart in `bad` when the bytes there are not well-formed.
std::size_t decode(std::string_view s, std::size_t i, std::uint32_t& code, std::size_t& bad)
{
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        code = c;
        return 1;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are not lead bytes because they could only start overlong two-byte forms; F5 and
    // above would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        code = c & 0x0F;
        // The first continuation byte's range narrows. After E0 it must be at least A0 and after
        // F0 at least 90, rejecting overlong forms. After ED it must be at most 9F, rejecting
        // surrogates, and after F4 at most 8F, staying within U+10FFFF.
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        code = c & 0x07;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // Text that ends inside a sequence reports the k bytes read so far as one ill-formed
        // subpart.
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        unsigned char t = b(i + k);
        unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (t < l || t > h) {
            // bad counts the lead and the continuation bytes accepted before t, so t starts the
            // next decode: for E2 82 41, bad is 2 and 41 is read afresh.
            bad = k;
            return 0;
        }
        // Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (t & 0x3F);
    }
    return need + 1;
}

void append_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// The offset of the first byte at or after `from` that is not ASCII, or the size of `s`.
std::size_t skip_ascii(std::string_view s, std::size_t from)
{
    // Eight bytes at a time: names are mostly ASCII and this runs for every listed name.
    std::size_t i = from;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        // Any byte with its top bit set leaves this masked word nonzero; the byte loop below then
        // finds which one it is.
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Appends ASCII `text` lower-cased; a plain loop the compiler can vectorise.
void append_lower_ascii(std::string& out, std::string_view text)
{
    auto start = out.size();
    // Grows the string once and writes into it instead of pushing each character.
    out.resize(start + text.size());
    char* target = out.data() + start;
    for (std::size_t i = 0; i < text.size(); ++i)
        target[i] = lower_ascii(text[i]);
}

// Appends the lower case of one code point that is not ASCII.
void append_lower_code(std::string& out, std::uint32_t code)
{
    auto single = std::lower_bound(std::begin(kLowerSingle), std::end(kLowerSingle), code,
                                   [](const LowerPair& p, std::uint32_t c) { return p.code < c; });
    if (single != std::end(kLowerSingle) && single->code == code) {
        append_utf8(out, single->lower);
        return;
    }
    auto multi = std::find_if(std::begin(kLowerMulti), std::end(kLowerMulti),
                              [&](const LowerMulti& m) { return m.code == code; });
    // A code point in neither table has no lower-case mapping and is copied unchanged.
    if (multi != std::end(kLowerMulti))
        out.append(multi->lower);
    else
        append_utf8(out, code);
}

} // namespace

bool is_valid_utf8(std::string_view bytes)
{
    // decode runs only at a non-ASCII byte; ASCII runs are passed over in bulk.
    std::size_t i = skip_ascii(bytes, 0);
    while (i < bytes.size()) {
        std::uint32_t code;
        std::size_t bad = 0;
        std::size_t len = decode(bytes, i, code, bad);
        if (len == 0)
            return false;
        i = skip_ascii(bytes, i + len);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes)
{
    // Well-formed text, the common case, is its own lossy form.
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    // Each replacement can turn one bad byte into three, so the text may grow; the spare room
    // covers a few such replacements before reallocating.
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint32_t code;
        std::size_t bad = 0;
        std::size_t len = decode(bytes, i, code, bad);
        if (len == 0) {
            out.append(kReplacement);
            // Skips the whole maximal ill-formed subpart, so each subpart yields exactly one
            // replacement.
            i += bad;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string to_lower_unicode(std::string_view text)
{
    std::string out;
    append_lower_unicode(out, text);
    return out;
}

void append_lower_unicode(std::string& out, std::string_view text)
{
    // Lets a fall-back undo what this call appended without touching what out already held.
    const std::size_t start = out.size();
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t ascii_end = skip_ascii(text, i);
        append_lower_ascii(out, text.substr(i, ascii_end - i));
        if (ascii_end == text.size())
            return;
        std::uint32_t code;
        std::size_t bad = 0;
        std::size_t length = decode(text, ascii_end, code, bad);
        if (length == 0) {
            // Ill-formed text is lowered in its lossy form, which is well-formed.
            out.resize(start);
            // lossy_utf8 returns well-formed text, so the recursive call never takes this branch
            // again.
            append_lower_unicode(out, lossy_utf8(text));
            return;
        }
        append_lower_code(out, code);
        i = ascii_end + length;
    }
}

// Records the offset of every byte that is not a continuation byte (10xxxxxx); for "aé", stored as
// 61 C3 A9, the result is 0 and 1.
std::vector<std::size_t> char_starts(std::string_view text)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

namespace {

// The UTF-8 encodings of the Unicode White_Space characters.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
    "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
    "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
    "\xe3\x80\x80",
};

} // namespace

std::string_view trim_unicode_whitespace(std::string_view text)
{
    // Repeats passes until none strips anything, because removing one space can expose another
    // listed earlier in kWhiteSpace.
    for (bool changed = true; changed && !text.empty();) {
        changed = false;
        for (auto space : kWhiteSpace) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                changed = true;
            }
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                changed = true;
            }
        }
    }
    return text;
}

} // namespace vask_base

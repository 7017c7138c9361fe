#include "platform/ui/search_catalog.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <tuple>
#include <utility>

#include "platform/base/utf8.hpp"

namespace vask_ui::search::provider {

namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// Code points past ASCII that are neither letters, digits nor marks (Unicode 14 general
// categories P, S, Z and C), as closed ranges in ascending order. Unassigned code points between
// two separators are taken into the range to keep the table short; all others read as letters.
constexpr CodeRange kSeparators[] = {
    {0x80, 0xA9},       {0xAB, 0xB1},       {0xB4, 0xB4},       {0xB6, 0xB8},       {0xBB, 0xBB},
    {0xBF, 0xBF},       {0xD7, 0xD7},       {0xF7, 0xF7},       {0x2C2, 0x2C5},     {0x2D2, 0x2DF},
    {0x2E5, 0x2EB},     {0x2ED, 0x2ED},     {0x2EF, 0x2FF},     {0x375, 0x375},     {0x37E, 0x37E},
    {0x384, 0x385},     {0x387, 0x387},     {0x3F6, 0x3F6},     {0x482, 0x482},     {0x55A, 0x55F},
    {0x589, 0x58F},     {0x5BE, 0x5BE},     {0x5C0, 0x5C0},     {0x5C3, 0x5C3},     {0x5C6, 0x5C6},
    {0x5F3, 0x60F},     {0x61B, 0x61F},     {0x66A, 0x66D},     {0x6D4, 0x6D4},     {0x6DD, 0x6DE},
    {0x6E9, 0x6E9},     {0x6FD, 0x6FE},     {0x700, 0x70F},     {0x7F6, 0x7F9},     {0x7FE, 0x7FF},
    {0x830, 0x83E},     {0x85E, 0x85E},     {0x888, 0x888},     {0x890, 0x891},     {0x8E2, 0x8E2},
    {0x964, 0x965},     {0x970, 0x970},     {0x9F2, 0x9F3},     {0x9FA, 0x9FB},     {0x9FD, 0x9FD},
    {0xA76, 0xA76},     {0xAF0, 0xAF1},     {0xB70, 0xB70},     {0xBF3, 0xBFA},     {0xC77, 0xC77},
    {0xC7F, 0xC7F},     {0xC84, 0xC84},     {0xD4F, 0xD4F},     {0xD79, 0xD79},     {0xDF4, 0xDF4},
    {0xE3F, 0xE3F},     {0xE4F, 0xE4F},     {0xE5A, 0xE5B},     {0xF01, 0xF17},     {0xF1A, 0xF1F},
    {0xF34, 0xF34},     {0xF36, 0xF36},     {0xF38, 0xF38},     {0xF3A, 0xF3D},     {0xF85, 0xF85},
    {0xFBE, 0xFC5},     {0xFC7, 0xFDA},     {0x104A, 0x104F},   {0x109E, 0x109F},   {0x10FB, 0x10FB},
    {0x1360, 0x1368},   {0x1390, 0x1399},   {0x1400, 0x1400},   {0x166D, 0x166E},   {0x1680, 0x1680},
    {0x169B, 0x169C},   {0x16EB, 0x16ED},   {0x1735, 0x1736},   {0x17D4, 0x17D6},   {0x17D8, 0x17DB},
    {0x1800, 0x180A},   {0x180E, 0x180E},   {0x1940, 0x1945},   {0x19DE, 0x19FF},   {0x1A1E, 0x1A1F},
    {0x1AA0, 0x1AA6},   {0x1AA8, 0x1AAD},   {0x1B5A, 0x1B6A},   {0x1B74, 0x1B7E},   {0x1BFC, 0x1BFF},
    {0x1C3B, 0x1C3F},   {0x1C7E, 0x1C7F},   {0x1CC0, 0x1CC7},   {0x1CD3, 0x1CD3},   {0x1FBD, 0x1FBD},
    {0x1FBF, 0x1FC1},   {0x1FCD, 0x1FCF},   {0x1FDD, 0x1FDF},   {0x1FED, 0x1FEF},   {0x1FFD, 0x206F},
    {0x207A, 0x207E},   {0x208A, 0x208E},   {0x20A0, 0x20C0},   {0x2100, 0x2101},   {0x2103, 0x2106},
    {0x2108, 0x2109},   {0x2114, 0x2114},   {0x2116, 0x2118},   {0x211E, 0x2123},   {0x2125, 0x2125},
    {0x2127, 0x2127},   {0x2129, 0x2129},   {0x212E, 0x212E},   {0x213A, 0x213B},   {0x2140, 0x2144},
    {0x214A, 0x214D},   {0x214F, 0x214F},   {0x218A, 0x244A},   {0x249C, 0x24E9},   {0x2500, 0x2775},
    {0x2794, 0x2BFF},   {0x2CE5, 0x2CEA},   {0x2CF9, 0x2CFC},   {0x2CFE, 0x2CFF},   {0x2D70, 0x2D70},
    {0x2E00, 0x2E2E},   {0x2E30, 0x3004},   {0x3008, 0x3020},   {0x3030, 0x3030},   {0x3036, 0x3037},
    {0x303D, 0x303F},   {0x309B, 0x309C},   {0x30A0, 0x30A0},   {0x30FB, 0x30FB},   {0x3190, 0x3191},
    {0x3196, 0x319F},   {0x31C0, 0x31E3},   {0x3200, 0x321E},   {0x322A, 0x3247},   {0x3250, 0x3250},
    {0x3260, 0x327F},   {0x328A, 0x32B0},   {0x32C0, 0x33FF},   {0x4DC0, 0x4DFF},   {0xA490, 0xA4C6},
    {0xA4FE, 0xA4FF},   {0xA60D, 0xA60F},   {0xA673, 0xA673},   {0xA67E, 0xA67E},   {0xA6F2, 0xA716},
    {0xA720, 0xA721},   {0xA789, 0xA78A},   {0xA828, 0xA82B},   {0xA836, 0xA839},   {0xA874, 0xA877},
    {0xA8CE, 0xA8CF},   {0xA8F8, 0xA8FA},   {0xA8FC, 0xA8FC},   {0xA92E, 0xA92F},   {0xA95F, 0xA95F},
    {0xA9C1, 0xA9CD},   {0xA9DE, 0xA9DF},   {0xAA5C, 0xAA5F},   {0xAA77, 0xAA79},   {0xAADE, 0xAADF},
    {0xAAF0, 0xAAF1},   {0xAB5B, 0xAB5B},   {0xAB6A, 0xAB6B},   {0xABEB, 0xABEB},   {0xD800, 0xF8FF},
    {0xFB29, 0xFB29},   {0xFBB2, 0xFBC2},   {0xFD3E, 0xFD4F},   {0xFDCF, 0xFDCF},   {0xFDFC, 0xFDFF},
    {0xFE10, 0xFE19},   {0xFE30, 0xFE6B},   {0xFEFF, 0xFF0F},   {0xFF1A, 0xFF20},   {0xFF3B, 0xFF40},
    {0xFF5B, 0xFF65},   {0xFFE0, 0xFFFD},   {0x10100, 0x10102}, {0x10137, 0x1013F}, {0x10179, 0x10189},
    {0x1018C, 0x101FC}, {0x1039F, 0x1039F}, {0x103D0, 0x103D0}, {0x1056F, 0x1056F}, {0x10857, 0x10857},
    {0x10877, 0x10878}, {0x1091F, 0x1091F}, {0x1093F, 0x1093F}, {0x10A50, 0x10A58}, {0x10A7F, 0x10A7F},
    {0x10AC8, 0x10AC8}, {0x10AF0, 0x10AF6}, {0x10B39, 0x10B3F}, {0x10B99, 0x10B9C}, {0x10EAD, 0x10EAD},
    {0x10F55, 0x10F59}, {0x10F86, 0x10F89}, {0x11047, 0x1104D}, {0x110BB, 0x110C1}, {0x110CD, 0x110CD},
    {0x11140, 0x11143}, {0x11174, 0x11175}, {0x111C5, 0x111C8}, {0x111CD, 0x111CD}, {0x111DB, 0x111DB},
    {0x111DD, 0x111DF}, {0x11238, 0x1123D}, {0x112A9, 0x112A9}, {0x1144B, 0x1144F}, {0x1145A, 0x1145D},
    {0x114C6, 0x114C6}, {0x115C1, 0x115D7}, {0x11641, 0x11643}, {0x11660, 0x1166C}, {0x116B9, 0x116B9},
    {0x1173C, 0x1173F}, {0x1183B, 0x1183B}, {0x11944, 0x11946}, {0x119E2, 0x119E2}, {0x11A3F, 0x11A46},
    {0x11A9A, 0x11A9C}, {0x11A9E, 0x11AA2}, {0x11C41, 0x11C45}, {0x11C70, 0x11C71}, {0x11EF7, 0x11EF8},
    {0x11FD5, 0x11FFF}, {0x12470, 0x12474}, {0x12FF1, 0x12FF2}, {0x13430, 0x13438}, {0x16A6E, 0x16A6F},
    {0x16AF5, 0x16AF5}, {0x16B37, 0x16B3F}, {0x16B44, 0x16B45}, {0x16E97, 0x16E9A}, {0x16FE2, 0x16FE2},
    {0x1BC9C, 0x1BC9C}, {0x1BC9F, 0x1BCA3}, {0x1CF50, 0x1D164}, {0x1D16A, 0x1D16C}, {0x1D173, 0x1D17A},
    {0x1D183, 0x1D184}, {0x1D18C, 0x1D1A9}, {0x1D1AE, 0x1D241}, {0x1D245, 0x1D245}, {0x1D300, 0x1D356},
    {0x1D6C1, 0x1D6C1}, {0x1D6DB, 0x1D6DB}, {0x1D6FB, 0x1D6FB}, {0x1D715, 0x1D715}, {0x1D735, 0x1D735},
    {0x1D74F, 0x1D74F}, {0x1D76F, 0x1D76F}, {0x1D789, 0x1D789}, {0x1D7A9, 0x1D7A9}, {0x1D7C3, 0x1D7C3},
    {0x1D800, 0x1D9FF}, {0x1DA37, 0x1DA3A}, {0x1DA6D, 0x1DA74}, {0x1DA76, 0x1DA83}, {0x1DA85, 0x1DA8B},
    {0x1E14F, 0x1E14F}, {0x1E2FF, 0x1E2FF}, {0x1E95E, 0x1E95F}, {0x1ECAC, 0x1ECAC}, {0x1ECB0, 0x1ECB0},
    {0x1ED2E, 0x1ED2E}, {0x1EEF0, 0x1F0F5}, {0x1F10D, 0x1FBCA}, {0xE0001, 0xE007F}, {0xF0000, 0x10FFFD},
};

// The base letter of each Latin letter with a diacritic, from its compatibility decomposition:
// one character per code point from the block's first, '.' where there is none and '*' where
// the base is several letters (kLatinExpansions).
constexpr char32_t kLatinFirst = 0xC0;
constexpr std::string_view kLatinBases = // U+00C0..U+024F
    "aaaaaa*ceeeeiiiidnooooo.ouuuuy**aaaaaa*ceeeeiiiidnooooo.ouuuuy*y"
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii**jjkk.lllllll"
    "lllnnnnnnn..oooooo**rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs"
    "b...............................oo.............uu..............."
    "....*********aaiioouuuuuuuuuu.aaaa....ggkkoooo..j***gg..nnaa...."
    "aaaaeeeeiiiioooorrrruuuusstt..hh......aaeeooooooooyy............"
    "................";
static_assert(kLatinBases.size() == 0x250 - 0xC0);
constexpr char32_t kLatinAdditionalFirst = 0x1E00;
constexpr std::string_view kLatinAdditionalBases = // U+1E00..U+1EFF
    "aabbbbbbccddddddddddeeeeeeeeeeffgghhhhhhhhhhiiiikkkkkkllllllllmm"
    "mmmmnnnnnnnnoooooooopppprrrrrrrrssssssssssttttttttuuuuuuuuuuvvvv"
    "wwwwwwwwwwxxxxyyzzzzzzhtwy.s..*.aaaaaaaaaaaaaaaaaaaaaaaaeeeeeeee"
    "eeeeeeeeiiiioooooooooooooooooooooooouuuuuuuuuuuuuuyyyyyyyy......";
static_assert(kLatinAdditionalBases.size() == 0x100);

struct Expansion {
    char32_t code;
    std::string_view letters;
};
// Latin letters searched as two letters (ß as "ss", as people type it without the key).
constexpr Expansion kLatinExpansions[] = {
    {0xC6, "ae"},  {0xDE, "th"},  {0xDF, "ss"},  {0xE6, "ae"},   {0xFE, "th"},  {0x132, "ij"},
    {0x133, "ij"}, {0x152, "oe"}, {0x153, "oe"}, {0x1C4, "dz"},  {0x1C5, "dz"}, {0x1C6, "dz"},
    {0x1C7, "lj"}, {0x1C8, "lj"}, {0x1C9, "lj"}, {0x1CA, "nj"},  {0x1CB, "nj"}, {0x1CC, "nj"},
    {0x1F1, "dz"}, {0x1F2, "dz"}, {0x1F3, "dz"}, {0x1E9E, "ss"},
};

struct Fold {
    char32_t code;
    char32_t folded;
};
// Where simple case folding differs from lower case (Greek symbol forms, final sigma, old
// Cyrillic letter shapes); the Latin ones are covered by the base letters.
constexpr Fold kFolds[] = {
    {0xB5, 0x3BC},   {0x3C2, 0x3C3},  {0x3D0, 0x3B2},   {0x3D1, 0x3B8},  {0x3D5, 0x3C6},
    {0x3D6, 0x3C0},  {0x3F0, 0x3BA},  {0x3F1, 0x3C1},   {0x3F5, 0x3B5},  {0x1C80, 0x432},
    {0x1C81, 0x434}, {0x1C82, 0x43E}, {0x1C83, 0x441},  {0x1C84, 0x442}, {0x1C85, 0x442},
    {0x1C86, 0x44A}, {0x1C87, 0x463}, {0x1C88, 0xA64B}, {0x1FBE, 0x3B9},
};

// Invisible format characters that may sit inside a word (soft hyphen, zero-width space and
// joiners, word joiner, byte order mark): skipped rather than splitting the word.
constexpr char32_t kIgnorable[] = {0xAD, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF};

bool is_separator(char32_t code)
{
    auto after = std::upper_bound(std::begin(kSeparators), std::end(kSeparators), code,
                                  [](char32_t c, const CodeRange& r) { return c < r.first; });
    return after != std::begin(kSeparators) && code <= std::prev(after)->last;
}

// Accents that combine with the letter before them (the combining diacritical mark blocks and
// the variation selectors).
bool is_combining_accent(char32_t code)
{
    return (code >= 0x300 && code <= 0x36F) || (code >= 0x1AB0 && code <= 0x1AFF) ||
           (code >= 0x1DC0 && code <= 0x1DFF) || (code >= 0x20D0 && code <= 0x20FF) ||
           (code >= 0xFE00 && code <= 0xFE0F) || (code >= 0xFE20 && code <= 0xFE2F);
}

bool is_latin(char32_t code)
{
    return (code >= 'a' && code <= 'z') || (code >= kLatinFirst && code < kLatinFirst + kLatinBases.size()) ||
           (code >= kLatinAdditionalFirst && code < kLatinAdditionalFirst + kLatinAdditionalBases.size());
}

// The unaccented letters of Latin `code`, or an empty view when it has no other form.
std::string_view latin_base(char32_t code)
{
    // The Latin ligatures of the alphabetic presentation forms (ﬁ, ﬂ, ﬆ).
    static constexpr std::string_view kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    if (code >= 0xFB00 && code <= 0xFB06)
        return kLigatures[code - 0xFB00];
    char base = '.';
    if (code >= kLatinFirst && code < kLatinFirst + kLatinBases.size())
        base = kLatinBases[code - kLatinFirst];
    else if (code >= kLatinAdditionalFirst && code < kLatinAdditionalFirst + kLatinAdditionalBases.size())
        base = kLatinAdditionalBases[code - kLatinAdditionalFirst];
    if (base == '.')
        return {};
    if (base == '*') {
        auto it = std::find_if(std::begin(kLatinExpansions), std::end(kLatinExpansions),
                               [&](const Expansion& e) { return e.code == code; });
        assert(it != std::end(kLatinExpansions));
        return it->letters;
    }
    // The returned view outlives the call, so a single letter is taken from a static alphabet.
    static constexpr std::string_view kAscii = "abcdefghijklmnopqrstuvwxyz";
    assert(base >= 'a' && base <= 'z');
    return kAscii.substr(static_cast<std::size_t>(base - 'a'), 1);
}

char32_t fold(char32_t code)
{
    auto it = std::lower_bound(std::begin(kFolds), std::end(kFolds), code,
                               [](const Fold& f, char32_t c) { return f.code < c; });
    if (it != std::end(kFolds) && it->code == code)
        return it->folded;
    // Full-width Latin letters and digits read as their ASCII forms.
    if ((code >= 0xFF10 && code <= 0xFF19) || (code >= 0xFF41 && code <= 0xFF5A))
        return code - 0xFEE0;
    return code;
}

void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Decodes the code point at `i` of well-formed UTF-8 `text` and moves `i` past it.
char32_t next_code(std::string_view text, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (byte(i + k) & 0x3F);
    i += length;
    return code;
}

// Splits text into tokens one code point at a time.
class Tokeniser {
  public:
    explicit Tokeniser(std::vector<std::string>& tokens) : m_tokens(tokens) {}

    void feed(char32_t code)
    {
        if (code < 0x80) {
            feed_ascii(static_cast<char>(code));
            return;
        }
        if (std::find(std::begin(kIgnorable), std::end(kIgnorable), code) != std::end(kIgnorable))
            return;
        if (is_separator(code)) {
            finish();
            return;
        }
        // Lower case may give several code points (İ is i and a combining dot).
        m_scratch.clear();
        append_utf8(m_scratch, code);
        m_lowered.clear();
        vask_base::append_lower_unicode(m_lowered, m_scratch);
        for (std::size_t i = 0; i < m_lowered.size();)
            add_letter(next_code(m_lowered, i));
    }

    void finish()
    {
        if (!m_token.empty())
            m_tokens.push_back(std::move(m_token));
        m_token.clear();
        m_after_latin = false;
    }

  private:
    void feed_ascii(char c)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            m_token.push_back(c);
            m_after_latin = c >= 'a';
        } else {
            finish();
        }
    }

    // Appends one lower-cased letter, digit or mark to the token.
    void add_letter(char32_t code)
    {
        if (is_combining_accent(code)) {
            // An accent on a Latin letter is dropped with the letter's other accents; one with no
            // letter before it carries nothing to search for.
            if (!m_token.empty() && !m_after_latin)
                append_utf8(m_token, code);
            return;
        }
        if (auto base = latin_base(code); !base.empty()) {
            m_token.append(base);
            m_after_latin = true;
            return;
        }
        code = fold(code);
        if (code < 0x80) {
            m_token.push_back(static_cast<char>(code));
            m_after_latin = code >= 'a';
            return;
        }
        append_utf8(m_token, code);
        m_after_latin = is_latin(code);
    }

    std::vector<std::string>& m_tokens;
    std::string m_token;
    std::string m_scratch;
    std::string m_lowered;
    bool m_after_latin = false;
};

// How well one query token matches a list of entry tokens.
enum class Match { None, Prefix, Whole };

Match best_match(const std::vector<std::string>& tokens, std::string_view query)
{
    Match best = Match::None;
    for (const auto& token : tokens) {
        if (!std::string_view(token).starts_with(query))
            continue;
        if (token.size() == query.size())
            return Match::Whole;
        best = Match::Prefix;
    }
    return best;
}

std::size_t count_chars(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::vector<std::string> normalise_tokens(std::string_view text)
{
    std::vector<std::string> tokens;
    Tokeniser tokeniser(tokens);
    const std::string valid = vask_base::lossy_utf8(text);
    for (std::size_t i = 0; i < valid.size();)
        tokeniser.feed(next_code(valid, i));
    tokeniser.finish();
    return tokens;
}

SearchCatalog::SearchCatalog(std::string title) : m_title(std::move(title)) {}

void SearchCatalog::insert_or_replace(std::string key, SearchEntry entry)
{
    Indexed indexed{
        .title_tokens = normalise_tokens(entry.title),
        .text_tokens = normalise_tokens(entry.search_text),
        .title_length = count_chars(entry.title),
    };
    indexed.entry = std::move(entry);
    // Assigning into an existing node keeps the entry's address, so a hit taken before a
    // replacement points at the new entry rather than at freed memory.
    m_entries.insert_or_assign(std::move(key), std::move(indexed));
    ++m_generation;
}

bool SearchCatalog::remove(std::string_view key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    ++m_generation;
    return true;
}

void SearchCatalog::clear()
{
    if (m_entries.empty())
        return;
    m_entries.clear();
    ++m_generation;
}

const SearchEntry* SearchCatalog::find(std::string_view key) const
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second.entry;
}

SearchPage SearchCatalog::query_page(std::string_view query, std::size_t offset, std::size_t limit) const
{
    const auto tokens = normalise_tokens(query);
    if (tokens.empty())
        return {};

    // Smaller is better in every field; `order` is the key order, as the map iterates.
    struct Ranked {
        std::size_t text_only;   // query tokens found only in the search text
        std::size_t prefix_only; // query tokens that are only a prefix of what they matched
        std::size_t title_length;
        std::size_t order;
        const std::string* key;
        const SearchEntry* entry;

        bool operator<(const Ranked& other) const
        {
            return std::tie(text_only, prefix_only, title_length, order) <
                   std::tie(other.text_only, other.prefix_only, other.title_length, other.order);
        }
    };
    std::vector<Ranked> matches;
    std::size_t order = 0;
    for (const auto& [key, item] : m_entries) {
        Ranked ranked{0, 0, item.title_length, order++, &key, &item.entry};
        bool matched = true;
        for (const auto& token : tokens) {
            Match match = best_match(item.title_tokens, token);
            if (match == Match::None) {
                match = best_match(item.text_tokens, token);
                ++ranked.text_only;
            }
            if (match == Match::None) {
                matched = false;
                break;
            }
            if (match == Match::Prefix)
                ++ranked.prefix_only;
        }
        if (matched)
            matches.push_back(ranked);
    }

    SearchPage page;
    page.total = matches.size();
    if (offset >= matches.size())
        return page;
    const std::size_t end = offset + std::min(limit, matches.size() - offset);
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(end), matches.end());
    page.hits.reserve(end - offset);
    for (std::size_t i = offset; i < end; ++i)
        page.hits.push_back({*matches[i].key, matches[i].entry});
    return page;
}

} // namespace vask_ui::search::provider

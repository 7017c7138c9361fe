// The strict JSON reader (RFC 8259), written by hand for the attribute values read on every
// listing: one pass, no intermediate tree, and each array's or object's children gathered on a
// scratch stack and moved into place once, at exactly their number.
#include "platform/base/json_value.hpp"
#include "platform/base/hex.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <span>

namespace vask_base::json {

namespace {

// Objects with more members than this are checked for a repeated key by sorting their keys
// rather than by comparing every pair.
constexpr std::size_t kPairwiseKeyCheck = 16;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        const char bytes[] = {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
        out.append(bytes, 2);
    } else if (code < 0x10000) {
        const char bytes[] = {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
        out.append(bytes, 3);
    } else {
        const char bytes[] = {char(0xF0 | (code >> 18)), char(0x80 | ((code >> 12) & 0x3F)),
                              char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
        out.append(bytes, 4);
    }
}

// The length of the well-formed UTF-8 sequence starting at `at` (its lead byte 0x80 or above),
// or 0 when it is ill-formed: overlong, a surrogate, past U+10FFFF or cut short.
std::size_t utf8_sequence(const unsigned char* at, const unsigned char* end)
{
    const unsigned char lead = at[0];
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (std::size_t(end - at) < length || at[1] < low || at[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (at[i] < 0x80 || at[i] > 0xBF)
            return 0;
    return length;
}

// Whether the float `digits` (valid JSON number syntax) is too large for a double. It is called
// only once the conversion said "out of range", which a number far too small says too; the
// two lie hundreds of decimal orders apart, so the order of the first significant digit decides.
bool float_overflows(std::string_view digits)
{
    std::size_t i = digits.starts_with('-') ? 1 : 0;
    long order = 0; // the decimal order of the first significant digit, plus one
    bool significant = false;
    for (; i < digits.size() && is_digit(digits[i]); ++i)
        if (significant || digits[i] != '0') {
            significant = true;
            ++order;
        }
    if (i < digits.size() && digits[i] == '.')
        for (++i; i < digits.size() && is_digit(digits[i]); ++i) {
            if (significant)
                continue;
            if (digits[i] != '0')
                significant = true;
            else
                --order;
        }
    if (!significant)
        return false; // zero
    long exponent = 0;
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        ++i;
        const bool negative = i < digits.size() && digits[i] == '-';
        if (i < digits.size() && (digits[i] == '-' || digits[i] == '+'))
            ++i;
        for (; i < digits.size() && is_digit(digits[i]); ++i)
            exponent = std::min(exponent * 10 + (digits[i] - '0'), 1'000'000L);
        if (negative)
            exponent = -exponent;
    }
    return order + exponent > 0;
}

class Parser {
public:
    Parser(const char* at, const char* end, std::vector<Value>& items, std::vector<Member>& members, bool pack)
        : m_at(at), m_end(end), m_pack(pack), m_items(items), m_members(members)
    {
    }

    const char* position() const { return m_at; }

    bool document(Value& root)
    {
        // A byte order mark before the text may be ignored, and always has been here.
        if (m_end - m_at >= 3 && std::memcmp(m_at, "\xEF\xBB\xBF", 3) == 0)
            m_at += 3;
        skip_space();
        if (!any_value(root, 0))
            return false;
        skip_space();
        return m_at == m_end || fail("more follows the value");
    }

    const char* error() const { return m_error; }

    // A value of any kind; `depth` is the number of arrays and objects around it.
    bool any_value(Value& out, std::size_t depth)
    {
        if (m_at == m_end)
            return fail("a value is missing");
        if (*m_at == '[' || *m_at == '{') {
            if (depth + 1 > kMaxDepth)
                return fail("nested too deeply");
            return *m_at == '[' ? array(out, depth + 1) : object(out, depth + 1);
        }
        return scalar(out);
    }

    // The rest of a string, its opening quote read; plain runs are copied whole.
    bool string(std::string& out)
    {
        const char* run = m_at;
        for (;;) {
            while (m_at != m_end) {
                const auto c = static_cast<unsigned char>(*m_at);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_at;
            }
            if (m_at == m_end)
                return fail("a string is not closed");
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                out.append(run, m_at);
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return fail("a control character in a string");
            if (c >= 0x80) {
                const std::size_t length = utf8_sequence(reinterpret_cast<const unsigned char*>(m_at),
                                                         reinterpret_cast<const unsigned char*>(m_end));
                if (length == 0)
                    return fail("a string is not UTF-8");
                m_at += length;
                continue;
            }
            out.append(run, m_at);
            ++m_at; // '\\'
            if (!escape(out))
                return false;
            run = m_at;
        }
    }

private:
    bool fail(const char* why)
    {
        if (!m_error)
            m_error = why;
        return false;
    }

    void skip_space()
    {
        while (m_at != m_end && is_space(*m_at))
            ++m_at;
    }

    // A child of the array or object being read, at depth `depth` (its parent's): a scalar is
    // built where it will stay, an array or object aside and moved in when done, since its own
    // children grow the scratch stack the slot lies in.
    template <typename Place>
    bool child(std::size_t depth, Place place)
    {
        if (m_at == m_end)
            return fail("a value is missing");
        if (*m_at == '[' || *m_at == '{') {
            Value nested;
            if (!any_value(nested, depth))
                return false;
            place() = std::move(nested);
            return true;
        }
        return scalar(place());
    }

    bool array(Value& out, std::size_t depth)
    {
        ++m_at; // '['
        out.kind = Value::Kind::Array;
        const std::size_t first = m_items.size();
        skip_space();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        if (const std::size_t count = flat_count(); count != 0) {
            if (m_pack && packed_array(out, count))
                return true;
            return flat_array(out, count);
        }
        for (After next = After::More; next != After::Closed;) {
            const std::size_t slot = m_items.size();
            m_items.emplace_back();
            if (!child(depth, [&]() -> Value& { return m_items[slot]; }))
                return false;
            if ((next = after_array_item()) == After::Failed)
                return false;
        }
        out.items.reserve(m_items.size() - first);
        std::move(m_items.begin() + std::ptrdiff_t(first), m_items.end(), std::back_inserter(out.items));
        m_items.resize(first);
        return true;
    }

    // The number of items of the array ahead when it holds only numbers, true, false and null
    // (as key arrays do), told by counting its commas; 0 when it holds anything else or is not
    // closed. Such an array's items are built in place, without the scratch stack.
    std::size_t flat_count() const
    {
        std::size_t count = 1;
        for (const char* at = m_at; at != m_end; ++at) {
            switch (*at) {
            case ',': ++count; break;
            case ']': return count;
            case '"':
            case '[':
            case '{': return 0;
            default: break;
            }
        }
        return 0;
    }

    // Reads the flat array ahead as packed bytes when every item is an integer 0–255; otherwise
    // reads nothing (and returns false), leaving the array to be read item by item.
    bool packed_array(Value& out, std::size_t count)
    {
        const char* start = m_at;
        out.text.clear();
        out.text.reserve(count);
        for (;;) {
            unsigned value = 0;
            const char* digits = m_at;
            while (m_at != m_end && is_digit(*m_at) && m_at - digits < 3)
                value = value * 10 + unsigned(*m_at++ - '0');
            const std::ptrdiff_t length = m_at - digits;
            // Exactly the plain integer syntax: no leading zero, nothing numeric following.
            const bool plain = length > 0 && value <= 255 && (length == 1 || *digits != '0') &&
                               (m_at == m_end || (!is_digit(*m_at) && *m_at != '.' && *m_at != 'e' && *m_at != 'E'));
            if (!plain)
                break;
            out.text.push_back(char(value));
            skip_space();
            if (m_at != m_end && *m_at == ']') {
                ++m_at;
                out.packed = true;
                return true;
            }
            if (m_at == m_end || *m_at != ',')
                break;
            ++m_at;
            skip_space();
        }
        m_at = start;
        out.text.clear();
        return false;
    }

    bool flat_array(Value& out, std::size_t count)
    {
        out.items.reserve(count);
        for (After next = After::More; next != After::Closed;) {
            if (m_at == m_end)
                return fail("a value is missing");
            if (!scalar(out.items.emplace_back()))
                return false;
            if ((next = after_array_item()) == After::Failed)
                return false;
        }
        return true;
    }

    // What follows an item of an array or object: a comma, with more items after it, or the
    // closing bracket, which is read.
    enum class After { More, Closed, Failed };
    After after_item(char close, const char* not_closed, const char* missing)
    {
        skip_space();
        if (m_at == m_end) {
            fail(not_closed);
            return After::Failed;
        }
        if (*m_at == close) {
            ++m_at;
            return After::Closed;
        }
        if (*m_at != ',') {
            fail(missing);
            return After::Failed;
        }
        ++m_at;
        skip_space();
        return After::More;
    }
    After after_array_item() { return after_item(']', "an array is not closed", "a comma or ']' is missing"); }

    bool object(Value& out, std::size_t depth)
    {
        ++m_at; // '{'
        out.kind = Value::Kind::Object;
        const std::size_t first = m_members.size();
        skip_space();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        for (After next = After::More; next != After::Closed;) {
            if (m_at == m_end || *m_at != '"')
                return fail("a key is missing");
            const std::size_t slot = m_members.size();
            m_members.emplace_back();
            ++m_at;
            if (!string(m_members[slot].first))
                return false;
            skip_space();
            if (m_at == m_end || *m_at != ':')
                return fail("a colon is missing");
            ++m_at;
            skip_space();
            if (!child(depth, [&]() -> Value& { return m_members[slot].second; }))
                return false;
            if ((next = after_item('}', "an object is not closed", "a comma or '}' is missing")) == After::Failed)
                return false;
        }
        const auto begin = m_members.begin() + std::ptrdiff_t(first);
        if (has_repeated_key(std::span(begin, m_members.end())))
            return fail("a key is given twice");
        out.members.reserve(m_members.size() - first);
        std::move(begin, m_members.end(), std::back_inserter(out.members));
        m_members.resize(first);
        return true;
    }

    static bool has_repeated_key(std::span<const Member> members)
    {
        if (members.size() <= kPairwiseKeyCheck) {
            for (std::size_t i = 1; i < members.size(); ++i)
                for (std::size_t j = 0; j < i; ++j)
                    if (members[i].first == members[j].first)
                        return true;
            return false;
        }
        std::vector<std::string_view> keys;
        keys.reserve(members.size());
        for (const auto& m : members)
            keys.emplace_back(m.first);
        std::ranges::sort(keys);
        return std::ranges::adjacent_find(keys) != keys.end();
    }

    bool scalar(Value& out)
    {
        switch (*m_at) {
        case '"':
            ++m_at;
            out.kind = Value::Kind::String;
            return string(out.text);
        case 't':
            out.kind = Value::Kind::Bool;
            out.boolean = true;
            return word("true");
        case 'f':
            out.kind = Value::Kind::Bool;
            return word("false");
        case 'n':
            return word("null");
        default:
            return number(out);
        }
    }

    bool word(std::string_view w)
    {
        if (std::size_t(m_end - m_at) < w.size() || std::memcmp(m_at, w.data(), w.size()) != 0)
            return fail("an unknown word");
        m_at += w.size();
        return true;
    }

    bool escape(std::string& out)
    {
        if (m_at == m_end)
            return fail("a string is not closed");
        const char c = *m_at++;
        switch (c) {
        case '"': out.push_back('"'); return true;
        case '\\': out.push_back('\\'); return true;
        case '/': out.push_back('/'); return true;
        case 'b': out.push_back('\b'); return true;
        case 'f': out.push_back('\f'); return true;
        case 'n': out.push_back('\n'); return true;
        case 'r': out.push_back('\r'); return true;
        case 't': out.push_back('\t'); return true;
        case 'u': break;
        default: return fail("an unknown escape");
        }
        std::uint32_t code = 0;
        if (!hex4(code))
            return false;
        if (code >= 0xDC00 && code <= 0xDFFF)
            return fail("a low surrogate alone");
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate stands only before its low one.
            std::uint32_t low = 0;
            if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                return fail("a high surrogate alone");
            m_at += 2;
            if (!hex4(low))
                return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return fail("a high surrogate alone");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        return true;
    }

    bool hex4(std::uint32_t& code)
    {
        if (m_end - m_at < 4)
            return fail("a \\u escape is cut short");
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit_value(m_at[i]);
            if (digit < 0)
                return fail("a \\u escape is not hexadecimal");
            code = code << 4 | std::uint32_t(digit);
        }
        m_at += 4;
        return true;
    }

    // A number: unsigned when it is a plain integer that fits 64 bits, signed when it has a sign
    // (even "-0") and fits, else a float, which must be finite.
    bool number(Value& out)
    {
        const char* start = m_at;
        const bool negative = *m_at == '-';
        if (negative)
            ++m_at;
        if (m_at == m_end || !is_digit(*m_at))
            return fail("a number is missing its digits");
        std::uint64_t magnitude = 0;
        bool overflow = false;
        if (*m_at == '0') {
            ++m_at;
        } else {
            for (; m_at != m_end && is_digit(*m_at); ++m_at) {
                const auto digit = std::uint64_t(*m_at - '0');
                if (magnitude > (UINT64_MAX - digit) / 10)
                    overflow = true;
                else
                    magnitude = magnitude * 10 + digit;
            }
        }
        bool integral = true;
        if (m_at != m_end && *m_at == '.') {
            integral = false;
            ++m_at;
            if (!digits())
                return false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            integral = false;
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        if (integral && !negative && !overflow) {
            out.kind = Value::Kind::Unsigned;
            out.number = magnitude;
            return true;
        }
        if (integral && negative && !overflow && magnitude <= std::uint64_t(INT64_MAX) + 1) {
            out.kind = Value::Kind::Signed;
            return true;
        }
        out.kind = Value::Kind::Float;
        double value = 0;
        auto [end, ec] = std::from_chars(start, m_at, value);
        if (ec == std::errc::result_out_of_range && float_overflows(std::string_view(start, m_at)))
            return fail("a number too large");
        return true;
    }

    bool digits()
    {
        if (m_at == m_end || !is_digit(*m_at))
            return fail("a number is missing its digits");
        while (m_at != m_end && is_digit(*m_at))
            ++m_at;
        return true;
    }

    const char* m_at;
    const char* m_end;
    const char* m_error = nullptr;
    const bool m_pack;
    // The children of the arrays and of the objects being read, innermost last.
    std::vector<Value>& m_items;
    std::vector<Member>& m_members;
};

} // namespace

const Value* Value::member(std::string_view key) const
{
    for (const auto& m : members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

namespace {

// The scratch stacks of the parser, keeping their room from one document to the next.
struct Scratch {
    std::vector<Value> items;
    std::vector<Member> members;
};

Scratch& scratch()
{
    thread_local Scratch held;
    return held;
}

Result<Value> parse(std::string_view text, bool pack)
{
    auto& stacks = scratch();
    stacks.items.clear();
    stacks.members.clear();
    Parser parser(text.data(), text.data() + text.size(), stacks.items, stacks.members, pack);
    Value root;
    if (!parser.document(root))
        return failure(std::string("invalid JSON: ") + parser.error(), ErrorKind::InvalidData);
    return root;
}

} // namespace

Result<Value> parse_strict(std::string_view text) { return parse(text, false); }

Result<Value> parse_strict_packed(std::string_view text) { return parse(text, true); }

// ---- Stream ----


void Stream::begin_document()
{
    if (m_end - m_at >= 3 && std::memcmp(m_at, "\xEF\xBB\xBF", 3) == 0)
        m_at += 3;
    skip_space();
}

bool Stream::end_document()
{
    skip_space();
    return m_at == m_end;
}

bool Stream::null()
{
    if (m_end - m_at >= 4 && std::memcmp(m_at, "null", 4) == 0) {
        m_at += 4;
        return true;
    }
    return false;
}

bool Stream::unsigned_integer(std::uint64_t& out)
{
    if (m_at == m_end || !is_digit(*m_at))
        return false;
    std::uint64_t value = 0;
    if (*m_at == '0') {
        ++m_at;
    } else {
        for (; m_at != m_end && is_digit(*m_at); ++m_at) {
            const auto digit = std::uint64_t(*m_at - '0');
            if (value > (UINT64_MAX - digit) / 10)
                return false; // a float to the parser, never an unsigned integer
            value = value * 10 + digit;
        }
    }
    // A fraction or exponent makes a float; a digit after a leading zero is no number at all.
    if (m_at != m_end && (is_digit(*m_at) || *m_at == '.' || *m_at == 'e' || *m_at == 'E'))
        return false;
    out = value;
    return true;
}

bool Stream::boolean(bool& out)
{
    if (m_end - m_at >= 4 && std::memcmp(m_at, "true", 4) == 0) {
        m_at += 4;
        out = true;
        return true;
    }
    if (m_end - m_at >= 5 && std::memcmp(m_at, "false", 5) == 0) {
        m_at += 5;
        out = false;
        return true;
    }
    return false;
}

namespace {

// Bytes that may stand in a string as they are and are ASCII: not a quote, a backslash, a
// control byte or the start of a multi-byte sequence.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[std::size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

// The end of the run of plain ASCII starting at `at`.
const char* plain_run(const char* at, const char* end)
{
    while (at != end && kPlain[static_cast<unsigned char>(*at)])
        ++at;
    return at;
}

} // namespace

bool Stream::string(std::string& out)
{
    if (m_at == m_end || *m_at != '"')
        return false;
    const char* start = m_at + 1;
    if (const char* at = plain_run(start, m_end); at != m_end && *at == '"') {
        out.assign(start, at);
        m_at = at + 1;
        return true;
    }
    auto& stacks = scratch();
    Parser parser(start, m_end, stacks.items, stacks.members, false);
    out.clear();
    if (!parser.string(out))
        return false;
    m_at = parser.position();
    return true;
}

bool Stream::text(std::string_view& out)
{
    if (m_at == m_end || *m_at != '"')
        return false;
    // A run of plain ASCII up to the closing quote is the text itself.
    const char* start = m_at + 1;
    if (const char* at = plain_run(start, m_end); at != m_end && *at == '"') {
        out = std::string_view(start, std::size_t(at - start));
        m_at = at + 1;
        return true;
    }
    if (!string(m_buffer))
        return false;
    out = m_buffer;
    return true;
}

bool Stream::byte_array(std::uint8_t* out, std::size_t count)
{
    // Keys and hashes come by the million: one tight loop over "[b,b,…]" instead of a call per
    // item. Anything that is not exactly `count` integers 0–255 is refused, as the reader of the
    // parsed array refuses it.
    if (!begin_array())
        return false;
    skip_space();
    if (count == 0)
        return next_item(true) == Next::End;
    for (std::size_t n = 0; n < count; ++n) {
        unsigned value = 0;
        if (m_end - m_at >= 4) {
            // Room for three digits and what follows them: no bound checks per digit.
            const unsigned d0 = unsigned(m_at[0] - '0'), d1 = unsigned(m_at[1] - '0');
            const unsigned d2 = unsigned(m_at[2] - '0'), d3 = unsigned(m_at[3] - '0');
            if (d0 > 9)
                return false;
            if (d1 > 9) {
                value = d0;
                m_at += 1;
            } else if (d0 == 0 || d2 <= 9) {
                // A leading zero, or three digits: a fourth makes it too large.
                if (d0 == 0 || d3 <= 9)
                    return false;
                value = d0 * 100 + d1 * 10 + d2;
                m_at += 3;
            } else {
                value = d0 * 10 + d1;
                m_at += 2;
            }
        } else {
            if (m_at == m_end || !is_digit(*m_at))
                return false;
            value = unsigned(*m_at++ - '0');
            if (value != 0)
                for (int more = 0; more < 2 && m_at != m_end && is_digit(*m_at); ++more)
                    value = value * 10 + unsigned(*m_at++ - '0');
            if (m_at != m_end && is_digit(*m_at))
                return false;
        }
        if (value > 255)
            return false;
        out[n] = std::uint8_t(value);
        // Only the separator may follow (so no fraction or exponent), with white space around.
        const char separator = n + 1 == count ? ']' : ',';
        if (m_at != m_end && *m_at != separator)
            skip_space();
        if (m_at == m_end || *m_at != separator)
            return false;
        ++m_at;
        if (m_at != m_end && is_space(*m_at))
            skip_space();
    }
    --m_depth;
    return true;
}

bool Stream::open(char bracket)
{
    if (m_at == m_end || *m_at != bracket || m_depth + 1 > kMaxDepth)
        return false;
    ++m_at;
    ++m_depth;
    return true;
}

Stream::Next Stream::separator(char close, bool first)
{
    skip_space();
    if (m_at == m_end)
        return Next::Failed;
    if (*m_at == close) {
        ++m_at;
        --m_depth;
        return Next::End;
    }
    if (!first) {
        if (*m_at != ',')
            return Next::Failed;
        ++m_at;
        skip_space();
        // "[1,]" and "{"a":1,}" are refused: after a comma an item must follow.
        if (m_at == m_end || *m_at == close)
            return Next::Failed;
    }
    return Next::Member;
}

bool Stream::begin_object() { return open('{'); }

Stream::Next Stream::next_member(std::string_view& key, bool first)
{
    if (const Next next = separator('}', first); next != Next::Member)
        return next;
    if (!text(key))
        return Next::Failed;
    skip_space();
    if (m_at == m_end || *m_at != ':')
        return Next::Failed;
    ++m_at;
    skip_space();
    return m_at != m_end ? Next::Member : Next::Failed;
}

bool Stream::begin_array() { return open('['); }

Stream::Next Stream::next_item(bool first) { return separator(']', first); }

bool Stream::any(Value& out, bool pack)
{
    auto& stacks = scratch();
    const std::size_t items = stacks.items.size(), members = stacks.members.size();
    Parser parser(m_at, m_end, stacks.items, stacks.members, pack);
    const bool ok = parser.any_value(out, m_depth);
    stacks.items.resize(items);
    stacks.members.resize(members);
    if (ok)
        m_at = parser.position();
    return ok;
}

bool Stream::skip()
{
    Value ignored;
    return any(ignored, true);
}

bool Stream::value(Value& out) { return any(out, true); }

} // namespace vask_base::json

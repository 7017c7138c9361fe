#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/result.hpp"

namespace vask_base::json {

struct Member;

// One JSON value as it was written: numbers keep their kind (unsigned, signed, with a fraction or
// exponent), so that a reader can refuse "1.0", "-0" and "1e0" where only an unsigned integer may
// stand; object members keep their order.
struct Value {
    enum class Kind { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    // For Array, when the parse was asked to pack byte arrays: the array held only integers
    // 0–255, kept one byte each in `text` instead of as items.
    bool packed = false;
    std::uint64_t number = 0; // for Unsigned
    std::string text;         // for String, and a packed Array's bytes
    std::vector<Value> items; // for Array (empty when packed)
    std::vector<Member> members; // for Object, in the order written

    // The member with `key`, or null when there is none (or this is not an object).
    const Value* member(std::string_view key) const;
};

// One member of an object.
struct Member {
    std::string first; // the key
    Value second;
};

// The deepest nesting of arrays and objects a strict document may have.
inline constexpr std::size_t kMaxDepth = 64;

// Parses `text` as exactly one JSON value followed by nothing but white space. Refused, as
// invalid data: anything else after the value, a key given twice in one object, strings that are
// not UTF-8, and nesting deeper than kMaxDepth.
Result<Value> parse_strict(std::string_view text);

// The same, keeping each array of only integers 0–255 packed (see Value::packed). Records carry
// keys and hashes as such arrays; a tree of one value per byte cost most of reading them.
Result<Value> parse_strict_packed(std::string_view text);

// Reads one document front to back for a reader that knows what it expects there, building no
// values: each call reads one piece, checked exactly as parse_strict checks it, and returns false
// when the text is not that piece. What the reader does not know is read whole (`skip`, `value`)
// by the same rules, so a document read this way is refused exactly when parse_strict refuses it
// or the reader does.
class Stream {
public:
    explicit Stream(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    // Before the value: a byte order mark and white space. After it: nothing but white space.
    void begin_document();
    bool end_document();

    // The next byte, or 0 at the end.
    char peek() const { return m_at != m_end ? *m_at : '\0'; }
    // Reads "null" when it is next.
    bool null();
    // A plain unsigned integer (no sign, fraction or exponent) of at most 64 bits.
    bool unsigned_integer(std::uint64_t& out);
    bool boolean(bool& out);
    bool string(std::string& out);
    // A string as a view, into the document when it holds no escapes, else into a buffer of the
    // stream: valid until the next string is read.
    bool text(std::string_view& out);
    // An array of exactly `count` integers 0–255.
    bool byte_array(std::uint8_t* out, std::size_t count);

    // After begin_object, each next_member reads the separator and either a key and its colon
    // (Member, `key` valid until the next string is read) or the closing brace (End). The same
    // for arrays: next_item reads the separator and says whether an item follows.
    enum class Next { Member, End, Failed };
    bool begin_object();
    Next next_member(std::string_view& key, bool first);
    bool begin_array();
    Next next_item(bool first);

    // One whole value of any kind, checked; `value` keeps it (byte arrays packed).
    bool skip();
    bool value(Value& out);

    // Where the stream stands, to come back to.
    struct Mark {
        const char* at;
        std::size_t depth;
    };
    Mark mark() const { return {m_at, m_depth}; }
    void rewind(Mark m)
    {
        m_at = m.at;
        m_depth = m.depth;
    }

private:
    // Enters an array or object at `bracket`.
    bool open(char bracket);
    // Before an item: End at `close`, else the comma every item after the first needs.
    Next separator(char close, bool first);
    void skip_space()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }
    bool any(Value& out, bool pack);

    const char* m_at;
    const char* m_end;
    std::size_t m_depth = 0; // arrays and objects open around the position
    std::string m_buffer;
};

} // namespace vask_base::json

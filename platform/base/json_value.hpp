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

} // namespace vask_base::json

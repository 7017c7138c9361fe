#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/json_value.hpp"
#include "platform/base/utf8.hpp"
#include "platform/base/uuid.hpp"

// Typed, strict reading of JSON records, each record type declared once as a table of its fields.
//
// The conventions the platform's records follow: an object rejects keys it does not list (the
// variant objects of tagged unions ignore them); a required field must be present and not null;
// an optional field may be absent or null, both meaning none; integers are unsigned, without
// fraction, sign or exponent, and within their width; 32-byte arrays hold exactly 32 integers
// 0–255; UUIDs are text in a standard form; enumerations are strings spelled exactly.
//
// A record type declares
//     static constexpr auto json_fields() { return std::tuple{json::field("a", &R::a), …}; }
// an enumeration is read through a table found by argument-dependent lookup,
//     constexpr auto json_names(E) { return std::array{std::pair{"x", E::X}, …}; }
// and an internally tagged union is a struct holding one std::variant, with
//     static constexpr std::string_view json_tag = "state";
// and each alternative naming itself with `static constexpr std::string_view json_name`.
namespace vask_base::json {

enum class Presence { Required, Optional };

template <typename Record, typename Member>
struct Field {
    std::string_view key;
    Member Record::*member;
    Presence presence;
};

// A field of `Record`: optional when the member is a std::optional, else required unless said.
template <typename Record, typename Member>
constexpr Field<Record, Member> field(std::string_view key, Member Record::*member, Presence presence = Presence::Required)
{
    return {key, member, presence};
}
template <typename Record, typename Member>
constexpr Field<Record, std::optional<Member>> field(std::string_view key, std::optional<Member> Record::*member)
{
    return {key, member, Presence::Optional};
}

// A list that may hold at most N items.
template <typename T, std::size_t N>
struct Bounded {
    std::vector<T> items;
    static constexpr std::size_t max_size = N;
    friend bool operator==(const Bounded&, const Bounded&) = default;
};

// A value kept as it was written, unread (for fields the reader accepts in any form).
struct AnyValue {
    friend bool operator==(const AnyValue&, const AnyValue&) { return true; }
};

template <typename T>
struct Reader;

template <typename T>
concept Record = requires { T::json_fields(); };
template <typename T>
concept TaggedUnion = requires { T::json_tag; };
template <typename T>
concept Enumeration = std::is_enum_v<T> && requires(T t) { json_names(t); };

// Reads `value` as a T; false when it is not one.
template <typename T>
bool read(const Value& value, T& out)
{
    return Reader<T>::read(value, out);
}

// Reads the next value of `stream` as a T. A reader that only knows values (it has no `stream`)
// gets the value read whole.
template <typename T>
bool read(Stream& stream, T& out)
{
    if constexpr (requires { Reader<T>::stream(stream, out); }) {
        return Reader<T>::stream(stream, out);
    } else {
        Value value;
        return stream.value(value) && Reader<T>::read(value, out);
    }
}

// Reads `text` strictly as a T, straight from the text; none when it is not one. Accepts exactly
// what read_tree_record accepts, with the same result.
template <typename T>
std::optional<T> read_record(std::string_view text)
{
    Stream stream(text);
    stream.begin_document();
    T out{};
    if (!read(stream, out) || !stream.end_document())
        return std::nullopt;
    return out;
}

// The same through a parsed value tree (parse_strict_packed, then read).
template <typename T>
std::optional<T> read_tree_record(std::string_view text)
{
    auto value = parse_strict_packed(text);
    if (!value)
        return std::nullopt;
    T out{};
    if (!read(*value, out))
        return std::nullopt;
    return out;
}

template <typename T>
    requires std::is_unsigned_v<T> && std::is_integral_v<T> && (!std::is_same_v<T, bool>)
struct Reader<T> {
    static bool read(const Value& v, T& out)
    {
        if (v.kind != Value::Kind::Unsigned || v.number > std::numeric_limits<T>::max())
            return false;
        out = T(v.number);
        return true;
    }
    static bool stream(Stream& s, T& out)
    {
        std::uint64_t number = 0;
        if (!s.unsigned_integer(number) || number > std::numeric_limits<T>::max())
            return false;
        out = T(number);
        return true;
    }
};

template <>
struct Reader<bool> {
    static bool read(const Value& v, bool& out)
    {
        if (v.kind != Value::Kind::Bool)
            return false;
        out = v.boolean;
        return true;
    }
    static bool stream(Stream& s, bool& out) { return s.boolean(out); }
};

template <>
struct Reader<std::string> {
    static bool read(const Value& v, std::string& out)
    {
        if (v.kind != Value::Kind::String || !is_valid_utf8(v.text))
            return false;
        out = v.text;
        return true;
    }
    static bool stream(Stream& s, std::string& out) { return s.string(out); }
};

template <>
struct Reader<Uuid> {
    static bool read(const Value& v, Uuid& out)
    {
        if (v.kind != Value::Kind::String)
            return false;
        auto parsed = Uuid::parse(v.text);
        if (!parsed)
            return false;
        out = *parsed;
        return true;
    }
    static bool stream(Stream& s, Uuid& out)
    {
        std::string_view text;
        if (!s.text(text))
            return false;
        auto parsed = Uuid::parse(text);
        if (!parsed)
            return false;
        out = *parsed;
        return true;
    }
};

template <>
struct Reader<AnyValue> {
    static bool read(const Value&, AnyValue&) { return true; }
    static bool stream(Stream& s, AnyValue&) { return s.skip(); }
};

namespace detail {

// The number of items of the array `v`, packed or not.
inline std::size_t array_size(const Value& v) { return v.packed ? v.text.size() : v.items.size(); }

// Reads item `i` of the array `v` as a T.
template <typename T>
bool read_item(const Value& v, std::size_t i, T& out)
{
    if (!v.packed)
        return Reader<T>::read(v.items[i], out);
    Value byte;
    byte.kind = Value::Kind::Unsigned;
    byte.number = static_cast<unsigned char>(v.text[i]);
    return Reader<T>::read(byte, out);
}

} // namespace detail

template <>
struct Reader<std::array<std::uint8_t, 32>> {
    static bool read(const Value& v, std::array<std::uint8_t, 32>& out)
    {
        if (v.kind != Value::Kind::Array || detail::array_size(v) != out.size())
            return false;
        if (v.packed) {
            std::memcpy(out.data(), v.text.data(), out.size());
            return true;
        }
        for (std::size_t i = 0; i < out.size(); ++i)
            if (!Reader<std::uint8_t>::read(v.items[i], out[i]))
                return false;
        return true;
    }
    static bool stream(Stream& s, std::array<std::uint8_t, 32>& out) { return s.byte_array(out.data(), out.size()); }
};

namespace detail {

// Reads an array of T from the stream into `out`, refusing more than `max` items.
template <typename T>
bool stream_array(Stream& s, std::vector<T>& out, std::size_t max)
{
    out.clear();
    if (!s.begin_array())
        return false;
    for (bool first = true;; first = false) {
        const Stream::Next next = s.next_item(first);
        if (next != Stream::Next::Member)
            return next == Stream::Next::End;
        if (out.size() == max || !json::read(s, out.emplace_back()))
            return false;
    }
}

} // namespace detail

template <typename T>
struct Reader<std::vector<T>> {
    static bool read(const Value& v, std::vector<T>& out)
    {
        if (v.kind != Value::Kind::Array)
            return false;
        out.resize(detail::array_size(v));
        for (std::size_t i = 0; i < out.size(); ++i)
            if (!detail::read_item(v, i, out[i]))
                return false;
        return true;
    }
    static bool stream(Stream& s, std::vector<T>& out)
    {
        return detail::stream_array(s, out, std::numeric_limits<std::size_t>::max());
    }
};

template <typename T, std::size_t N>
struct Reader<Bounded<T, N>> {
    static bool read(const Value& v, Bounded<T, N>& out)
    {
        return v.kind == Value::Kind::Array && detail::array_size(v) <= N && Reader<std::vector<T>>::read(v, out.items);
    }
    static bool stream(Stream& s, Bounded<T, N>& out) { return detail::stream_array(s, out.items, N); }
};

template <Enumeration E>
struct Reader<E> {
    static bool read(const Value& v, E& out)
    {
        if (v.kind != Value::Kind::String)
            return false;
        return named(v.text, out);
    }
    static bool stream(Stream& s, E& out)
    {
        std::string_view text;
        return s.text(text) && named(text, out);
    }

private:
    static bool named(std::string_view text, E& out)
    {
        for (const auto& [name, value] : json_names(E{}))
            if (text == name) {
                out = value;
                return true;
            }
        return false;
    }
};

namespace detail {

// Reads one field of a record from the object `v`.
template <typename R, typename M>
bool read_field(const Value& v, R& out, const Field<R, M>& f)
{
    const Value* member = v.member(f.key);
    if (!member || member->kind == Value::Kind::Null)
        return f.presence == Presence::Optional;
    if constexpr (requires { typename M::value_type; requires std::is_same_v<M, std::optional<typename M::value_type>>; }) {
        typename M::value_type inner{};
        if (!Reader<typename M::value_type>::read(*member, inner))
            return false;
        (out.*f.member) = std::move(inner);
        return true;
    } else {
        return Reader<M>::read(*member, out.*f.member);
    }
}

// True when `key` is one of the record's field keys (or the union's tag).
template <typename Fields>
bool lists_key(const Fields& fields, std::string_view key, std::string_view tag)
{
    if (!tag.empty() && key == tag)
        return true;
    return std::apply([&](const auto&... f) { return ((f.key == key) || ...); }, fields);
}

template <typename R>
bool read_fields(const Value& v, R& out, bool ignore_unknown, std::string_view tag = {})
{
    if (v.kind != Value::Kind::Object)
        return false;
    constexpr auto fields = R::json_fields();
    if (!ignore_unknown)
        for (const auto& [key, member] : v.members)
            if (!lists_key(fields, key, tag))
                return false;
    return std::apply([&](const auto&... f) { return (read_field(v, out, f) && ...); }, fields);
}

// The field table of R; none for an alternative of a tagged union without fields.
template <typename R>
constexpr auto fields_of()
{
    if constexpr (Record<R>)
        return R::json_fields();
    else
        return std::tuple<>{};
}

// Reads the value of field `f` from the stream.
template <typename R, typename M>
bool stream_field(Stream& s, R& out, const Field<R, M>& f)
{
    if (s.null())
        return f.presence == Presence::Optional;
    if constexpr (requires { typename M::value_type; requires std::is_same_v<M, std::optional<typename M::value_type>>; }) {
        typename M::value_type inner{};
        if (!json::read(s, inner))
            return false;
        (out.*f.member) = std::move(inner);
        return true;
    } else {
        return json::read(s, out.*f.member);
    }
}

// Reads the members of an object whose opening brace is read (and, for a variant of a tagged
// union, its first member, the tag `tag`) into R's fields. A variant ignores keys it does not
// list; a plain record refuses them. Keys given twice are refused either way, as the parser
// refuses them.
template <typename R>
bool stream_members(Stream& s, R& out, bool first, std::string_view tag)
{
    constexpr auto fields = fields_of<R>();
    constexpr std::size_t count = std::tuple_size_v<decltype(fields)>;
    static_assert(count <= 64, "a record of more than 64 fields");
    constexpr auto keys = std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.key...}; }, fields);
    constexpr std::uint64_t required = std::apply(
        [](const auto&... f) {
            std::uint64_t mask = 0, bit = 1;
            ((mask |= f.presence == Presence::Required ? bit : 0, bit <<= 1), ...);
            return mask;
        },
        fields);
    std::uint64_t seen = 0;
    std::vector<std::string> ignored;
    std::string_view key;
    // Writers mostly put the keys in the table's order: the field after the last one read is
    // tried first.
    std::size_t expected = 0;
    for (;; first = false) {
        const Stream::Next next = s.next_member(key, first);
        if (next == Stream::Next::Failed)
            return false;
        if (next == Stream::Next::End)
            return (seen & required) == required;
        std::size_t index = expected;
        if (index >= count || keys[index] != key)
            for (index = 0; index < count && keys[index] != key;)
                ++index;
        expected = index + 1;
        if (index == count) {
            // A key the record does not list: only a variant may carry one, once, and the tag is
            // read already.
            if (tag.empty() || key == tag || std::ranges::find(ignored, key) != ignored.end())
                return false;
            ignored.emplace_back(key);
            if (!s.skip())
                return false;
            continue;
        }
        if (seen & (std::uint64_t(1) << index))
            return false;
        seen |= std::uint64_t(1) << index;
        const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
            bool result = false;
            ((index == I ? (result = stream_field(s, out, std::get<I>(fields)), 0) : 0), ...);
            return result;
        }(std::make_index_sequence<count>{});
        if (!ok)
            return false;
    }
}

} // namespace detail

template <Record R>
    requires(!TaggedUnion<R>)
struct Reader<R> {
    static bool read(const Value& v, R& out) { return detail::read_fields(v, out, false); }
    static bool stream(Stream& s, R& out) { return s.begin_object() && detail::stream_members(s, out, true, {}); }
};

// An alternative of a tagged union with no fields of its own.
template <typename T>
concept EmptyAlternative = !Record<T>;

template <TaggedUnion U>
struct Reader<U> {
    static bool read(const Value& v, U& out)
    {
        if (v.kind != Value::Kind::Object)
            return false;
        const Value* tag = v.member(U::json_tag);
        if (!tag || tag->kind != Value::Kind::String)
            return false;
        return read_alternative(v, tag->text, out.value);
    }

    // Straight from the text when the tag is the object's first member, as writers put it;
    // otherwise the object is read whole and then as a value.
    static bool stream(Stream& s, U& out)
    {
        const Stream::Mark start = s.mark();
        if (!s.begin_object())
            return false;
        std::string_view key;
        const Stream::Next next = s.next_member(key, true);
        if (next == Stream::Next::Failed)
            return false;
        if (next == Stream::Next::Member && key == U::json_tag && s.peek() == '"') {
            std::string_view name;
            if (!s.text(name))
                return false;
            return stream_alternative(s, name, out.value);
        }
        s.rewind(start);
        Value value;
        return s.value(value) && read(value, out);
    }

private:
    static bool read_alternative(const Value& v, std::string_view name, decltype(U::value)& out)
    {
        return with_alternative(name, out, [&](auto& alternative) {
            // The variants' objects ignore keys they do not list.
            if constexpr (Record<std::remove_cvref_t<decltype(alternative)>>)
                return detail::read_fields(v, alternative, true, U::json_tag);
            else
                return true;
        });
    }
    static bool stream_alternative(Stream& s, std::string_view name, decltype(U::value)& out)
    {
        return with_alternative(name, out, [&](auto& alternative) {
            return detail::stream_members(s, alternative, false, U::json_tag);
        });
    }

    // Reads the alternative named `name` with `fill` and keeps it in `out` when that succeeds;
    // false for a name no alternative has.
    template <typename Fill>
    static bool with_alternative(std::string_view name, decltype(U::value)& out, Fill fill)
    {
        return with_alternative(name, out, fill, std::make_index_sequence<std::variant_size_v<decltype(U::value)>>{});
    }
    template <typename Fill, std::size_t... I>
    static bool with_alternative(std::string_view name, decltype(U::value)& out, Fill& fill, std::index_sequence<I...>)
    {
        bool matched = false, ok = false;
        (
            [&] {
                using A = std::variant_alternative_t<I, decltype(U::value)>;
                if (matched || name != A::json_name)
                    return;
                matched = true;
                A alternative{};
                ok = fill(alternative);
                if (ok)
                    out = std::move(alternative);
            }(),
            ...);
        return matched && ok;
    }
};

} // namespace vask_base::json

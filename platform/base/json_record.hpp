#pragma once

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

// Parses `text` strictly and reads it as a T; none when either fails.
template <typename T>
std::optional<T> read_record(std::string_view text)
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
};

template <>
struct Reader<AnyValue> {
    static bool read(const Value&, AnyValue&) { return true; }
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
};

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
};

template <typename T, std::size_t N>
struct Reader<Bounded<T, N>> {
    static bool read(const Value& v, Bounded<T, N>& out)
    {
        return v.kind == Value::Kind::Array && detail::array_size(v) <= N && Reader<std::vector<T>>::read(v, out.items);
    }
};

template <Enumeration E>
struct Reader<E> {
    static bool read(const Value& v, E& out)
    {
        if (v.kind != Value::Kind::String)
            return false;
        for (const auto& [name, value] : json_names(E{}))
            if (v.text == name) {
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
    if (key == tag)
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

} // namespace detail

template <Record R>
    requires(!TaggedUnion<R>)
struct Reader<R> {
    static bool read(const Value& v, R& out) { return detail::read_fields(v, out, false); }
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
        return read_alternative(v, tag->text, out.value, std::make_index_sequence<std::variant_size_v<decltype(out.value)>>{});
    }

private:
    template <typename Variant, std::size_t... I>
    static bool read_alternative(const Value& v, std::string_view name, Variant& out, std::index_sequence<I...>)
    {
        bool matched = false, ok = false;
        (
            [&] {
                using A = std::variant_alternative_t<I, Variant>;
                if (matched || name != A::json_name)
                    return;
                matched = true;
                A alternative{};
                // The variants' objects ignore keys they do not list.
                if constexpr (Record<A>)
                    ok = detail::read_fields(v, alternative, true, U::json_tag);
                else
                    ok = true;
                if (ok)
                    out = std::move(alternative);
            }(),
            ...);
        return matched && ok;
    }
};

} // namespace vask_base::json

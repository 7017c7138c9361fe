/*
 * Tests the strict JSON layer and the UUID text forms. json::parse_strict must take exactly one
 * well-formed value and refuse anything looser. parse_strict_packed must give byte-array readers
 * the same items as the plain tree. read_record must follow each type's field table. The streaming
 * read_record and read_tree_record must agree on acceptance and on the result for every text,
 * including every one-byte mutation of two valid records.
 */
#include <gtest/gtest.h>

#include "platform/base/json_record.hpp"
#include "platform/base/uuid.hpp"

#include <variant>

namespace vask_base {
namespace {

// Accepted: surrounding white space, a leading byte-order mark, an underflowing exponent and the
// largest double. Refused: duplicate keys at any level, a second value, ill-formed UTF-8, lone or
// misordered surrogate escapes, a raw control character in a string, loose number forms, trailing
// commas and an exponent that overflows a double.
TEST(StrictJson, OneValueKindsKeptDepthBounded)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"  {\"a\": [1, -2, 3.5, 1e0, \"x\", null, true]}  \n", true},
        {"{\"a\": 1, \"a\": 1}", false},
        {"{\"a\": {\"b\": 1, \"b\": 2}}", false},
        {"1 2", false},
        {"{} x", false},
        {"\"\xff\"", false},
        {"", false},
        {"\"\\ud83d\\ude00 \\u00e9 \\u0000\"", true},
        {"\"\\ud800\"", false},
        {"\"\\udc00\\ud800\"", false},
        {"\"\\ud800\\u0041\"", false},
        {"\"\xed\xa0\x80\"", false},
        {"\"\xc0\x80\"", false},
        {"\"\xf4\x90\x80\x80\"", false},
        {"\"tab\tinside\"", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[1e]", false},
        {"[+1]", false},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"[1e999]", false},
        {"[1e-999, 1.7976931348623157e308]", true},
        {"\xef\xbb\xbf[]", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::parse_strict(c.text).has_value(), c.valid) << c.text;
    // Builds depth opening brackets followed by as many closing ones, so a depth of 2 gives
    // "[[]]".
    auto nested = [](int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); };
    // Exactly kMaxDepth levels pass and one more fails, pinning the bound at its edge.
    EXPECT_TRUE(json::parse_strict(nested(int(json::kMaxDepth))));
    EXPECT_FALSE(json::parse_strict(nested(int(json::kMaxDepth) + 1)));
    // At a depth of 100000 a recursive parser would exhaust the stack, so the refusal must come
    // before it recurses that deep.
    EXPECT_FALSE(json::parse_strict(nested(100000))) << "refused without recursing";
    // The explicit length of 3 makes the NUL byte part of the input rather than the end of a C
    // string.
    EXPECT_FALSE(json::parse_strict(std::string_view("[]\0", 3))) << "a NUL after the value is more text";
    // Keys k0 to k99, each followed by a comma, so either ending below closes the object.
    std::string many = "{";
    for (int i = 0; i < 100; ++i)
        many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    EXPECT_TRUE(json::parse_strict(many + "\"last\":0}"));
    // k50 sits in the middle of the hundred keys, so a duplicate check that only looked at recent
    // keys would miss it.
    EXPECT_FALSE(json::parse_strict(many + "\"k50\":0}")) << "a key repeated among many";
    // Escapes are decoded into UTF-8 in the member's text: a surrogate pair becomes one four-byte
    // sequence and the newline escape becomes a raw newline byte.
    auto text = json::parse_strict(R"({"a": "x\u00e9\ud83d\ude00\n", "b": [true, false, null]})");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->member("a")->text, "x\xc3\xa9\xf0\x9f\x98\x80\n");
    ASSERT_EQ(text->member("b")->items.size(), 3u);
    EXPECT_TRUE(text->member("b")->items[0].boolean);
    EXPECT_EQ(text->member("b")->items[2].kind, json::Value::Kind::Null);

    // Each literal sits at an edge of the integer kinds. The largest unsigned 64-bit value stays
    // Unsigned, and one more becomes Float. The smallest signed 64-bit value stays Signed, and one
    // less becomes Float. The minus sign alone makes -0 Signed, and a dot or exponent makes a
    // whole value Float.
    auto numbers = json::parse_strict("[1, -0, 1.0, 18446744073709551615, 18446744073709551616, -9223372036854775808, "
                                      "-9223372036854775809, 1e0, 0]");
    ASSERT_TRUE(numbers);
    using K = json::Value::Kind;
    const K expected[] = {K::Unsigned, K::Signed, K::Float, K::Unsigned, K::Float,
                          K::Signed,   K::Float,  K::Float, K::Unsigned};
    EXPECT_EQ(numbers->items[3].number, 18446744073709551615u);
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(numbers->items[i].kind, expected[i]) << i;
}

// x is required and must fit in 16 bits, y may be absent or null, and flag is marked optional so
// it may be left out.
struct Point {
    std::uint16_t x = 0;
    std::optional<std::uint32_t> y;
    bool flag = false;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("x", &Point::x), json::field("y", &Point::y),
                          json::field("flag", &Point::flag, json::Presence::Optional)};
    }
};

// Byte arrays may be kept packed; what a reader is given must not depend on it.
TEST(StrictJson, PackedByteArraysReadAsTheirItems)
{
    struct Case {
        const char* text;
        bool packed; // the whole array could be packed
    };
    // Only arrays of plain integers from 0 to 255 are expected packed here. A value over 255, -0,
    // a fraction, an exponent or a non-number item leaves the array unpacked. Malformed arrays
    // must be refused by both parsers.
    const Case cases[] = {
        {"[0, 1, 255]", true},       {"[ 7 ,8 ]", true},      {"[256]", false},      {"[1, 0255]", false},
        {"[1000]", false},           {"[-0]", false},         {"[1.0]", false},      {"[1e0]", false},
        {"[1, true]", false},        {"[1, null]", false},    {"[01]", false},       {"[1,]", false},
        {"[1 2]", false},            {"[12, 3", false},       {"[255, 300, 1]", false},
    };
    // For every case, the packed and plain parses succeed or fail together. An accepted text must
    // match the packed flag and read into an equal vector with the same outcome.
    for (const auto& c : cases) {
        auto plain = json::parse_strict(c.text);
        auto packed = json::parse_strict_packed(c.text);
        ASSERT_EQ(plain.has_value(), packed.has_value()) << c.text;
        if (!plain)
            continue;
        EXPECT_EQ(packed->packed, c.packed) << c.text;
        std::vector<std::uint64_t> from_plain, from_packed;
        json::Reader<std::vector<std::uint64_t>>::read(*plain, from_plain);
        EXPECT_EQ(json::Reader<std::vector<std::uint64_t>>::read(*packed, from_packed),
                  json::Reader<std::vector<std::uint64_t>>::read(*plain, from_plain))
            << c.text;
        EXPECT_EQ(from_packed, from_plain) << c.text;
    }
    // Builds thirty-two items 0, 8, …, 31 × 8 = 248, each fitting in a byte, to fill the 32-byte
    // array below.
    std::string key = "[";
    for (int i = 0; i < 32; ++i)
        key += std::to_string(i * 8) + (i < 31 ? "," : "]");
    std::array<std::uint8_t, 32> bytes{};
    auto value = json::parse_strict_packed(key);
    ASSERT_TRUE(value && value->packed);
    ASSERT_TRUE(json::read(*value, bytes));
    EXPECT_EQ(bytes[31], 248);
    // Three items cannot fill a 32-byte array, so the read must report failure.
    EXPECT_FALSE(json::read(*json::parse_strict_packed("[1,2,3]"), bytes)) << "too short";
}

// x is a uint16_t, so 65535 fits and 65536 fails. Null does not stand in for the required x, and a
// missing x, an unknown key z, a string for the bool or an array as the record all fail.
TEST(StrictJson, RecordsFollowTheirFieldTables)
{
    const std::pair<const char*, bool> cases[] = {
        {R"({"x": 65535})", true},         {R"({"x": 65536})", false},       {R"({"x": 1, "y": null})", true},
        {R"({"x": null})", false},         {R"({"y": 1})", false},            {R"({"x": 1, "z": 1})", false},
        {R"({"x": 1, "flag": "yes"})", false}, {R"([1])", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(json::read_record<Point>(text).has_value(), valid) << text;
    auto point = json::read_record<Point>(R"({"x": 7, "y": 4294967295, "flag": true})");
    ASSERT_TRUE(point);
    EXPECT_EQ(point->x, 7);
    EXPECT_EQ(point->y, 4294967295u);
    EXPECT_TRUE(point->flag);
}

// A record that uses every kind of field the reader knows, to hold the streaming reader to the
// value-tree reader.
enum class Colour { Red, Green };
constexpr auto json_names(Colour)
{
    return std::array{std::pair{std::string_view("red"), Colour::Red}, std::pair{std::string_view("green"), Colour::Green}};
}
// json_name is the tag value that selects this alternative, as "circle" in the texts below.
struct Circle {
    static constexpr std::string_view json_name = "circle";
    std::uint32_t radius = 0;
    std::optional<std::string> label;
    static constexpr auto json_fields() { return std::tuple{json::field("radius", &Circle::radius), json::field("label", &Circle::label)}; }
    friend bool operator==(const Circle&, const Circle&) = default;
};
// Has no fields, yet the first valid text gives it an extra key, "more", and must still be read.
struct Dot {
    static constexpr std::string_view json_name = "dot";
    friend bool operator==(const Dot&, const Dot&) = default;
};
// json_tag names the member that picks the alternative of value; the valid texts put it before and
// after the other members.
struct Form {
    static constexpr std::string_view json_tag = "kind";
    std::variant<Circle, Dot> value;
    friend bool operator==(const Form&, const Form&) = default;
};
struct Inner {
    std::uint8_t level = 0;
    static constexpr auto json_fields() { return std::tuple{json::field("level", &Inner::level)}; }
    friend bool operator==(const Inner&, const Inner&) = default;
};
// extra is the one field marked optional, so the second valid text can leave it out, while id and
// inner take null there.
struct Shape {
    std::string name;
    Form form;
    std::array<std::uint8_t, 32> key{};
    std::vector<std::string> tags;
    json::Bounded<std::uint8_t, 3> small;
    Colour colour = Colour::Red;
    std::optional<Uuid> id;
    json::AnyValue extra;
    std::optional<Inner> inner;
    std::vector<Form> forms;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("name", &Shape::name),     json::field("form", &Shape::form),
                          json::field("key", &Shape::key),       json::field("tags", &Shape::tags),
                          json::field("small", &Shape::small),   json::field("colour", &Shape::colour),
                          json::field("id", &Shape::id),         json::field("extra", &Shape::extra, json::Presence::Optional),
                          json::field("inner", &Shape::inner),   json::field("forms", &Shape::forms)};
    }
    friend bool operator==(const Shape&, const Shape&) = default;
};

// Every text is read the same way, or refused, by both readers.
void expect_same_reading(std::string_view text)
{
    // Each reader parses the text on its own. Acceptance must match, and when both accept, the
    // defaulted equality compares every field, including each variant's active alternative.
    const auto streamed = json::read_record<Shape>(text);
    const auto tree = json::read_tree_record<Shape>(text);
    ASSERT_EQ(streamed.has_value(), tree.has_value()) << text;
    if (streamed) {
        EXPECT_TRUE(*streamed == *tree) << text;
    }
}

TEST(StrictJson, StreamedRecordsReadAsTheValueTree)
{
    std::string key = "[";
    for (int i = 0; i < 32; ++i)
        key += std::to_string(i * 8) + (i < 31 ? "," : "]");
    // The first text fills every field with non-trivial values. The second has a byte-order mark,
    // spaces around every token, the tag after radius, empty strings and arrays, and nulls.
    const std::string valid[] = {
        R"({"name":"a\u00e9\n","form":{"kind":"circle","radius":4,"label":"x"},"key":)" + key +
            R"(,"tags":["p","q"],"small":[1,2],"colour":"green","id":"0f0e0d0c-0b0a-4908-8706-050403020100",)"
            R"("extra":{"z":[1,{"y":null}]},"inner":{"level":9},"forms":[{"kind":"dot","more":1},{"kind":"circle","radius":0}]})",
        "\xef\xbb\xbf { \"name\" : \"\" , \"form\" : { \"radius\" : 7 , \"kind\" : \"circle\" } , \"key\" : " + key +
            R"( , "tags" : [ ] , "small" : [ ] , "colour" : "red" , "id" : null , "inner" : null , "forms" : [ ] } )",
    };
    for (const auto& text : valid) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(json::read_record<Shape>(text)) << text;
        expect_same_reading(text);
    }
    // Returns valid[0] with the first occurrence of from replaced by to. The check flags a
    // fragment that is not found, since replace would then be given npos.
    auto with = [&](std::string_view from, std::string_view to) {
        std::string text = valid[0];
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Cases where a reader that takes shortcuts would part from the tree.
    const std::string cases[] = {
        with(R"("name")", R"("n\u0061me")"),                     // an escaped key
        with(R"("name":"a)", R"("":1,"name":"a)"),                // an empty key is as unknown as any
        with(R"({"kind":"circle","radius":4,)", R"({"radius":4,"kind":"circle",)"), // the tag last
        with(R"("radius":4,)", R"("radius":4,"kind":"dot",)"),   // the tag twice
        with(R"("more":1)", R"("more":1,"more":2)"),              // an ignored key twice
        with(R"("more":1)", R"("more":1.5e999)"),                 // an ignored value out of range
        with(R"("more":1)", R"("kind":"dot")"),                   // the tag repeated in a variant
        with(R"("small":[1,2])", R"("small":[1,2,3,4])"),         // more than the bound
        with(R"("small":[1,2])", R"("small":[1,2,])"),
        with(R"("small":[1,2])", R"("small":[01])"),
        with(R"("small":[1,2])", R"("small":[256])"),
        with(R"("small":[1,2])", R"("small":[1.0])"),
        with(R"("small":[1,2])", R"("small":[-0])"),
        with(R"("small":[1,2])", R"("small":[1e0])"),
        with(R"("small":[1,2])", R"("small":[1 2])"),
        with(R"("level":9)", R"("level":18446744073709551616)"),
        with(R"("level":9)", R"("level":null)"),
        with(R"("level":9)", R"("level":9,"level":9)"),
        with(R"("colour":"green")", R"("colour":"gr\u0065en")"),
        with(R"("colour":"green")", R"("colour":"Green")"),
        with(R"("label":"x")", "\"label\":\"\xc0\x80\""),
        with(R"("label":"x")", R"("label":"\ud800")"),
        with(R"("label":"x")", R"("label":null)"),
        with(R"("id":"0f0e0d0c-0b0a-4908-8706-050403020100")", R"("id":"{0f0e0d0c-0b0a-4908-8706-050403020100}")"),
        with(R"("id":"0f0e0d0c-0b0a-4908-8706-050403020100")", R"("id":"0f0e0d0c-0b0a-4908-8706-05040302010")"),
        with(key, "[1,2,3]"),
        with(key, key.substr(0, key.size() - 1) + ",1]"),
        with(R"("extra":{"z":[1,{"y":null}]})", R"("extra":)" + std::string(62, '[') + std::string(62, ']')),
        with(R"("extra":{"z":[1,{"y":null}]})", R"("extra":)" + std::string(63, '[') + std::string(63, ']')),
        with(R"("forms":[{"kind":"dot","more":1})", R"("forms":[{"kind":"dot","more":1},{})"),
        with(R"("forms":[{"kind":"dot","more":1})", R"("forms":[{"kind":1})"),
        valid[0] + " x",
        valid[0] + std::string("\0", 1),
    };
    // These cases require only agreement: whether each is accepted is left to the tree reader, so
    // a shortcut in the streaming reader shows up as a mismatch.
    for (const auto& text : cases)
        expect_same_reading(text);

    // Every one-byte change of the valid texts: cut, replaced or followed by a byte that matters
    // to the syntax.
    const std::string_view bytes = "\"\\,:{}[]0 9-.eEn\x80\xff";
    // At each offset of each valid text, the byte is erased once. It is also overwritten by each
    // of the 18 bytes listed, and each of them is inserted before it: 37 comparisons per offset.
    for (const auto& text : valid)
        for (std::size_t at = 0; at < text.size(); ++at) {
            expect_same_reading(std::string(text).erase(at, 1));
            for (const char c : bytes) {
                std::string replaced = text;
                replaced[at] = c;
                expect_same_reading(replaced);
                expect_same_reading(std::string(text).insert(at, 1, c));
            }
        }
}

// Every accepted form, upper-case digits and the URN prefix included, must print as the same
// lower-case hyphenated text.
TEST(Uuid, FourTextFormsAndNothingElse)
{
    const std::string hyphenated = "0f0e0d0c-0b0a-4908-8706-050403020100";
    for (const char* text : {"0f0e0d0c-0b0a-4908-8706-050403020100", "0F0E0D0C0B0A49088706050403020100",
                             "{0f0e0d0c-0b0a-4908-8706-050403020100}", "urn:uuid:0f0e0d0c-0b0a-4908-8706-050403020100"}) {
        auto uuid = Uuid::parse(text);
        ASSERT_TRUE(uuid) << text;
        EXPECT_EQ(uuid->text(), hyphenated);
    }
    // Refused: misplaced hyphens, braces around bare digits, a non-hexadecimal digit, the empty
    // text and one digit too many.
    for (const char* text : {"0f0e0d0c0b0a-4908-8706-050403020100", "{0f0e0d0c0b0a49088706050403020100}",
                             "0f0e0d0c-0b0a-4908-8706-05040302010g", "", "0f0e0d0c-0b0a-4908-8706-0504030201000"})
        EXPECT_FALSE(Uuid::parse(text)) << text;
    EXPECT_TRUE(Uuid{}.is_nil());
}

} // namespace
} // namespace vask_base

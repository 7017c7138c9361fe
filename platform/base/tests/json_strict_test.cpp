#include <gtest/gtest.h>

#include "platform/base/json_record.hpp"
#include "platform/base/uuid.hpp"

namespace vask_base {
namespace {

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::parse_strict(c.text).has_value(), c.valid) << c.text;
    auto nested = [](int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); };
    EXPECT_TRUE(json::parse_strict(nested(int(json::kMaxDepth))));
    EXPECT_FALSE(json::parse_strict(nested(int(json::kMaxDepth) + 1)));
    EXPECT_FALSE(json::parse_strict(nested(100000))) << "refused without recursing";

    auto numbers = json::parse_strict("[1, -0, 1.0, 18446744073709551615, 18446744073709551616]");
    ASSERT_TRUE(numbers);
    using K = json::Value::Kind;
    const K expected[] = {K::Unsigned, K::Signed, K::Float, K::Unsigned, K::Float};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(numbers->items[i].kind, expected[i]) << i;
}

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

TEST(Uuid, FourTextFormsAndNothingElse)
{
    const std::string hyphenated = "0f0e0d0c-0b0a-4908-8706-050403020100";
    for (const char* text : {"0f0e0d0c-0b0a-4908-8706-050403020100", "0F0E0D0C0B0A49088706050403020100",
                             "{0f0e0d0c-0b0a-4908-8706-050403020100}", "urn:uuid:0f0e0d0c-0b0a-4908-8706-050403020100"}) {
        auto uuid = Uuid::parse(text);
        ASSERT_TRUE(uuid) << text;
        EXPECT_EQ(uuid->text(), hyphenated);
    }
    for (const char* text : {"0f0e0d0c0b0a-4908-8706-050403020100", "{0f0e0d0c0b0a49088706050403020100}",
                             "0f0e0d0c-0b0a-4908-8706-05040302010g", "", "0f0e0d0c-0b0a-4908-8706-0504030201000"})
        EXPECT_FALSE(Uuid::parse(text)) << text;
    EXPECT_TRUE(Uuid{}.is_nil());
}

} // namespace
} // namespace vask_base

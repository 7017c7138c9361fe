/*
 * Runs one table of cases through payload_from_arguments: each case gives the texts and either the
 * expected JSON payload or none, meaning refused. The table shows that no texts give JSON null and
 * that several texts become a positional array. A single text becomes the parsed JSON when it
 * parses completely, even with leading spaces, and a one-element array when it is plain text.
 * Truncated JSON, trailing text, deep nesting, too many arguments and an oversized argument are
 * refused.
 */
#include <gtest/gtest.h>

#include "platform/bus/invoke_arguments.hpp"

namespace vask_bus {
namespace {

TEST(InvokeArguments, TextsBecomePositionalOrOneJsonPayload)
{
    using Texts = std::vector<std::string>;
    struct Case {
        Texts arguments;
        std::optional<nlohmann::json> payload; // none: refused
    };
    // 65 nested brackets are refused while 40 parse, so the nesting limit lies between the two.
    // The 200 brackets inside a string show that only structural nesting counts.
    const Case cases[] = {
        {{}, nlohmann::json(nullptr)},
        {{"trash", "files.entry:abc"}, nlohmann::json::array({"trash", "files.entry:abc"})},
        {{"plain text"}, nlohmann::json::array({"plain text"})},
        {{R"({"path": "/tmp"})"}, nlohmann::json{{"path", "/tmp"}}},
        {{R"(  ["a", 1])"}, nlohmann::json::array({"a", 1})},
        {{R"({"path": )"}, std::nullopt},
        {{R"({"a": 1} trailing)"}, std::nullopt},
        {{std::string(65, '[') + std::string(65, ']')}, std::nullopt},
        {{std::string(40, '[') + std::string(40, ']')}, nlohmann::json::parse(std::string(40, '[') + std::string(40, ']'))},
        // Brackets inside strings are not nesting.
        {{"[\"" + std::string(200, '[') + "\"]"}, nlohmann::json::array({std::string(200, '[')})},
        // Two texts are positional even when one looks like JSON.
        {{R"({"a": 1})", "x"}, nlohmann::json::array({R"({"a": 1})", "x"})},
        {Texts(kMaxArguments + 1, "x"), std::nullopt},
        {{std::string(kMaxArgumentBytes + 1, 'x')}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto payload = payload_from_arguments(c.arguments);
        // Only the first argument, cut to 40 bytes, labels a failure, which keeps the messages
        // short for the oversized cases.
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front().substr(0, 40);
        if (c.payload) {
            // ASSERT stops at the first unexpected refusal. error() is only read when that
            // assertion fails, that is, when payload holds an error.
            ASSERT_TRUE(payload) << shown << ": " << payload.error().text;
            EXPECT_EQ(*payload, *c.payload) << shown;
        } else {
            EXPECT_FALSE(payload) << shown;
        }
    }
}

} // namespace
} // namespace vask_bus

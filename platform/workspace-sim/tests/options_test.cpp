/*
 * Checks command-line parsing for the workspace simulator. The tests cover every flag, the
 * defaults when only the two positional paths are given, how one failure spec splits into key,
 * attribute and error, and which command lines are refused. Failures keep their command-line
 * order; --fail gives Write access and --fail-read gives Read.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/workspace-sim/options.hpp"

namespace vask_workspace_sim {
namespace {

// Wraps parse_options so each test can write its command line inline as a braced list.
vask_base::Result<Options> parse(std::vector<std::string_view> arguments)
{
    return parse_options(arguments);
}

TEST(Options, ReadsTheWholeCommandLine)
{
    // Flags may come in any order and sit between repeated --fail options; the two trailing
    // positionals are the backing folder, then the mount point.
    auto options = parse({"--state", "s.json", "--fail", "Docs/a.txt:user.vask.pin:13", "--foreground",
                          "--fail", "b:user.x:EIO", "--fail-read", "c:user.vask.history-review:EAGAIN",
                          "--retry-delay", "2000", "/back", "/mnt"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->state_file, std::filesystem::path("s.json"));
    ASSERT_EQ(options->failures.size(), 3u);
    EXPECT_EQ(options->failures[0].key, "Docs/a.txt");
    EXPECT_EQ(options->failures[0].attribute, "user.vask.pin");
    // The numeric error 13 in the first spec is expected to come back as EACCES.
    EXPECT_EQ(options->failures[0].error, EACCES);
    EXPECT_EQ(options->failures[0].access, Access::Write);
    EXPECT_EQ(options->failures[1].error, EIO);
    EXPECT_EQ(options->failures[2].key, "c");
    EXPECT_EQ(options->failures[2].error, EAGAIN);
    EXPECT_EQ(options->failures[2].access, Access::Read);
    EXPECT_TRUE(options->foreground);
    EXPECT_EQ(options->retry_delay, std::chrono::milliseconds(2000));
    EXPECT_EQ(options->backing, "/back");
    EXPECT_EQ(options->mount_point, "/mnt");

    // With no flags, state_file is empty, foreground is off and the retry delay is
    // kDefaultRetryDelay.
    auto plain = parse({"/back", "/mnt"});
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->state_file);
    EXPECT_FALSE(plain->foreground);
    EXPECT_EQ(plain->retry_delay, kDefaultRetryDelay);
}

TEST(Options, AFailureSplitsAtItsLastTwoColons)
{
    // The key holds a colon of its own, so the split must use the last two colons; the leading
    // "./" is dropped from the key.
    auto failure = parse_failure("./Odd: name.txt:user.vask.availability-control:16");
    ASSERT_TRUE(failure) << failure.error();
    EXPECT_EQ(failure->key, "Odd: name.txt");
    EXPECT_EQ(failure->attribute, "user.vask.availability-control");
    EXPECT_EQ(failure->error, EBUSY);
    // Each is refused: too few fields, an empty attribute or error, error 0 or above 4095, a
    // lower-case, unknown or bare "E" name, a key climbing out with "../", an empty key, or junk
    // after the number.
    for (const char* bad : {"a", "a:13", "a::13", "a:x:0", "a:x:4096", "a:x:eacces", "a:x:EWHATEVER", "a:x:E",
                            "a:x:", "../a:x:13", ":x:13z"})
        EXPECT_FALSE(parse_failure(bad)) << bad;
}

TEST(Options, AFailuresErrorIsANumberOrItsName)
{
    // Numbers up to 4095 pass through unchanged; names must be the exact upper-case errno names.
    const std::pair<const char*, int> cases[] = {
        {"a:x:13", EACCES},     {"a:x:EACCES", EACCES}, {"a:x:EBUSY", EBUSY},
        {"a:x:ENOSPC", ENOSPC}, {"a:x:4095", 4095},
    };
    for (const auto& [text, error] : cases) {
        auto failure = parse_failure(text);
        ASSERT_TRUE(failure) << text << ": " << failure.error();
        EXPECT_EQ(failure->error, error) << text;
    }
}

TEST(Options, RefusesAnIncompleteOrUnknownCommandLine)
{
    // Refused: no arguments, one or three positionals, a flag missing its value, a failure spec
    // that does not parse, a non-numeric delay, and an unknown flag; each is reported as
    // InvalidInput.
    const std::vector<std::vector<std::string_view>> cases = {
        {},
        {"/back"},
        {"/back", "/mnt", "/more"},
        {"--state"},
        {"--fail", "x", "/back", "/mnt"},
        {"--fail-read", "/back", "/mnt"},
        {"--retry-delay", "soon", "/back", "/mnt"},
        {"--colour", "/back", "/mnt"},
    };
    for (const auto& arguments : cases) {
        auto options = parse(arguments);
        ASSERT_FALSE(options) << arguments.size();
        EXPECT_EQ(options.error().kind, vask_base::ErrorKind::InvalidInput);
    }
    // --help alone is accepted without the two paths and comes back with help set.
    auto help = parse({"--help"});
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->help);
}

} // namespace
} // namespace vask_workspace_sim

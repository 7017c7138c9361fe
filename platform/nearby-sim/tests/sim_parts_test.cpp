// The stand-in's parts without a bus: its command line and the chunked copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/nearby-sim/item_copy.hpp"
#include "platform/nearby-sim/sim_options.hpp"
#include "platform/nearby-sim/tests/nearby_test_support.hpp"

namespace vask_nearby_sim {
namespace {

using namespace testing;

vask_base::Result<SimOptions> parse(std::vector<std::string_view> arguments)
{
    return parse_sim_options(arguments);
}

TEST(SimOptions, DefaultsToTwoDevicesOfAda)
{
    auto options = parse({});
    ASSERT_TRUE(options);
    ASSERT_EQ(options->devices.size(), 2u);
    EXPECT_EQ(options->devices[0].label, "Ada's laptop");
    EXPECT_EQ(options->devices[1].label, "Ada's phone");
    EXPECT_EQ(options->fail_next, FailMode::None);
    EXPECT_FALSE(options->raise_offer);
}

TEST(SimOptions, ReadsEveryOption)
{
    auto options =
        parse({"--bus", "unix:path=/x", "--device", "11111111-2222-4333-8444-555555555555:Desk: left",
               "--out", "/o", "--chunk", "10", "--interval", "3", "--fail-next", "fatal", "--destination",
               "dl:My Downloads:/home/ada/Down:loads"});
    ASSERT_TRUE(options) << options.error().text;
    EXPECT_EQ(options->bus_address, "unix:path=/x");
    ASSERT_EQ(options->devices.size(), 1u);
    EXPECT_EQ(options->devices[0].label, "Desk: left");
    EXPECT_EQ(options->out, "/o");
    EXPECT_EQ(options->chunk_bytes, 10u);
    EXPECT_EQ(options->interval, std::chrono::milliseconds(3));
    EXPECT_EQ(options->fail_next, FailMode::Fatal);
    const std::vector<SimDestination> destinations{{"dl", "My Downloads", "/home/ada/Down:loads"}};
    EXPECT_EQ(options->destinations, destinations);
}

TEST(SimOptions, RaiseOfferMode)
{
    auto options = parse({"--raise-offer", "photo.jpg", "123", "--sender", "Desk"});
    ASSERT_TRUE(options);
    ASSERT_TRUE(options->raise_offer);
    EXPECT_EQ(options->raise_offer->item_name, "photo.jpg");
    EXPECT_EQ(options->raise_offer->size, 123u);
    EXPECT_EQ(options->raise_offer->sender_label, "Desk");
}

TEST(SimOptions, RefusesMalformedValues)
{
    const std::vector<std::vector<std::string_view>> cases{
        {"--device", "nope:Desk"},
        {"--device", "11111111-2222-4333-8444-555555555555"},
        {"--chunk", "0"},
        {"--chunk", "12x"},
        {"--interval", "-1"},
        {"--fail-next", "sometimes"},
        {"--destination", "dl:Downloads"},
        {"--raise-offer", "a"},
        {"--raise-offer", "a", "big"},
        {"--sender", "Desk"},
        {"--bus"},
        {"--what"},
    };
    for (const auto& arguments : cases)
        EXPECT_FALSE(parse(arguments)) << arguments[0] << " " << (arguments.size() > 1 ? arguments[1] : "");
}

TEST(SimOptions, LabelsBecomeSingleFileNames)
{
    EXPECT_EQ(file_name_for("Ada's laptop"), "Ada's laptop");
    EXPECT_EQ(file_name_for("a/b"), "a_b");
    EXPECT_EQ(file_name_for(".."), "_");
    EXPECT_EQ(file_name_for(""), "_");
}

TEST(ItemCopy, CopiesAFolderInChunksWithoutFollowingLinks)
{
    TempDir dir;
    write_file(dir / "src/album/a.bin", pattern(10'000, 1));
    write_file(dir / "src/album/sub/b.txt", "b");
    write_file(dir / "secret.txt", "secret");
    ASSERT_EQ(::symlink((dir / "secret.txt").c_str(), (dir / "src/album/link.txt").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "src").c_str(), (dir / "src/album/sub/loop").c_str()), 0);

    auto copy = ItemCopy::of_item(dir / "src/album/", dir / "out");
    ASSERT_TRUE(copy) << copy.error().text;
    EXPECT_EQ(copy->total_bytes(), 10'001u);
    EXPECT_EQ(copy->target(), dir / "out/album");
    int steps = 0;
    while (!copy->is_finished()) {
        ASSERT_TRUE(copy->step(3000));
        EXPECT_LE(copy->done_bytes(), std::uint64_t(3000 * ++steps));
    }
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(copy->done_bytes(), 10'001u);
    EXPECT_EQ(read_file(dir / "out/album/a.bin"), pattern(10'000, 1));
    EXPECT_EQ(read_file(dir / "out/album/sub/b.txt"), "b");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out/album/link.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out/album/sub/loop")));

    // A second copy goes beside the first.
    auto again = ItemCopy::of_item(dir / "src/album", dir / "out");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->target(), dir / "out/album (2)");
}

TEST(ItemCopy, RemovingTheOutputStartsOver)
{
    TempDir dir;
    write_file(dir / "one.bin", pattern(5000, 2));
    auto copy = ItemCopy::of_item(dir / "one.bin", dir / "out");
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->step(1000));
    EXPECT_EQ(fs::file_size(dir / "out/one.bin"), 1000u);
    copy->remove_output();
    EXPECT_FALSE(fs::exists(dir / "out/one.bin"));
    EXPECT_EQ(copy->done_bytes(), 0u);
    while (!copy->is_finished())
        ASSERT_TRUE(copy->step(4096));
    EXPECT_EQ(read_file(dir / "out/one.bin"), pattern(5000, 2));
}

TEST(ItemCopy, GeneratesAnItemOfTheOfferedSize)
{
    TempDir dir;
    auto copy = ItemCopy::generated("photo.jpg", 70'000, dir / "in");
    ASSERT_TRUE(copy);
    while (!copy->is_finished())
        ASSERT_TRUE(copy->step(65'536));
    EXPECT_EQ(fs::file_size(dir / "in/photo.jpg"), 70'000u);
}

TEST(ItemCopy, RefusesWhatIsNeitherFileNorFolder)
{
    TempDir dir;
    ASSERT_EQ(::symlink("/etc/hostname", (dir / "link").c_str()), 0);
    EXPECT_FALSE(ItemCopy::of_item(dir / "link", dir / "out"));
    EXPECT_FALSE(ItemCopy::of_item(dir / "missing", dir / "out"));
}

} // namespace
} // namespace vask_nearby_sim

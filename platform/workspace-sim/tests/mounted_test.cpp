// The stand-in mounted for real: what a program sees through the mount point.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "platform/workspace-sim/item.hpp"
#include "platform/workspace-sim/tests/mounted_sim.hpp"

namespace vask_workspace_sim {
namespace {

using namespace vask_workspace_sim::testing;

// Splits the NUL-separated list from llistxattr into names; a failed call (n < 0) or an empty list
// gives an empty vector, and 4096 bytes bound the list read.
std::vector<std::string> names(const std::filesystem::path& path)
{
    std::string list(4096, '\0');
    const ssize_t n = ::llistxattr(path.c_str(), list.data(), list.size());
    std::vector<std::string> out;
    for (std::size_t start = 0; n > 0 && start < std::size_t(n);) {
        const auto end = list.find('\0', start);
        out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// An absent attribute gives a null Json, and parse is called with exceptions turned off, so bad
// text does not throw here.
Json availability_of(const std::filesystem::path& path)
{
    auto text = get(path, "user.vask.availability");
    return text ? Json::parse(*text, nullptr, false) : Json();
}

constexpr const char* kRecord = "0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10";

// An availability projection in the form the explorer reads.
std::string availability(std::string_view residency, std::string_view replicas,
                         std::string_view policy = "automatic",
                         std::string_view transfer = R"({"phase":"idle","error_truncated":false})")
{
    return std::string(R"({"schema_version":1,"record_id":")") + kRecord + R"(","residency":)" +
           std::string(residency) + R"(,"transfer":)" + std::string(transfer) + R"(,"policy":")" +
           std::string(policy) + R"(","policy_inherited":false,"replicas":)" + std::string(replicas) +
           R"(,"freshness":{}})";
}

// 5 bytes matches the "hello" the tests write to the backing files.
constexpr std::string_view kResident = R"({"state":"resident","bytes":5})";
// Two reachable copies with one durable one, which is what allows a plain eviction; kNotDurable
// has no durable copy.
constexpr std::string_view kDurable = R"({"state":"known","reachable":2,"durable":1})";
constexpr std::string_view kNotDurable = R"({"state":"known","reachable":1,"durable":0})";

TEST_F(MountedSim, ServesTheStateFilesAttributesAsExactBytes)
{
    const std::string report = availability(kResident, kDurable);
    const std::string share = R"({"schema_version":1,"record_id":"x","observed_at_ms":5,"grants":[]})";
    SimMount& sim = mount(with_state(R"({"items": {
        "Docs/report.txt": {"sync": "local",
            "content_hash": "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
            "record_id": ")" + std::string(kRecord) +
                                     R"(", "availability": )" + report + R"(, "share": )" + share + R"(},
        "Docs": {"availability": )" + availability(kResident, kDurable, "pinned") +
                                     R"(}}})"));
    REQUIRE_MOUNTED(sim);
    // The backing files are written directly, not through the mount, so what is read through the
    // mount is the simulator's view of them.
    write_file(sim.backing() / "Docs/report.txt", "hello");
    write_file(sim.backing() / "Docs/plain.txt", "plain");
    ASSERT_EQ(::lsetxattr((sim.backing() / "Docs/report.txt").c_str(), "user.note", "n", 1, 0), 0);
    // A service attribute on the backing item itself is not what the service says.
    ASSERT_EQ(::lsetxattr((sim.backing() / "Docs/plain.txt").c_str(), "user.vask.sync", "local", 5, 0), 0);

    const auto file = sim / "Docs/report.txt";
    EXPECT_EQ(get(file, "user.vask.sync"), "local");
    std::string hash;
    // The 64 hex digits of content_hash are served as their 32 raw bytes, here 0 to 31.
    for (int i = 0; i < 32; ++i)
        hash.push_back(char(i));
    EXPECT_EQ(get(file, "user.vask.content-hash"), hash);
    // The record id is served as the 16 raw bytes of the UUID's hex digits, without hyphens.
    EXPECT_EQ(get(file, "user.vask.record-id"),
              std::string("\x0b\x8e\x2a\x9c\x4f\x61\x4f\x0e\x9c\x1a\x3d\x2b\x5e\x7f\x9a\x10", 16));
    // Availability is served in the form a parse and dump of the state file's text gives, not as
    // the text itself.
    EXPECT_EQ(get(file, "user.vask.availability"), Json::parse(report).dump());
    EXPECT_EQ(get(file, "user.vask.share"), share);
    EXPECT_EQ(get(file, "user.note"), "n") << "other attributes pass through";
    // An item without a history has no history attribute, and the failed read leaves errno at
    // ENODATA.
    EXPECT_FALSE(get(file, "user.vask.history"));
    EXPECT_EQ(errno, ENODATA);
    // Pass-through attributes are listed before the service's, which follow in a fixed order.
    const std::vector<std::string> listed{
        "user.note",           "user.vask.sync",         "user.vask.content-hash",
        "user.vask.record-id", "user.vask.availability", "user.vask.share"};
    EXPECT_EQ(names(file), listed);
    EXPECT_EQ(availability_of(sim / "Docs").at("policy"), "pinned");

    // plain.txt has no entry in the state, so the user.vask.sync written on its backing file is
    // neither listed nor readable through the mount.
    EXPECT_TRUE(names(sim / "Docs/plain.txt").empty());
    EXPECT_FALSE(get(sim / "Docs/plain.txt", "user.vask.sync"));

    // A buffer too small for the value is refused, as by any file system.
    char small[4];
    // Asking for a value larger than the buffer fails with ERANGE.
    EXPECT_EQ(::lgetxattr(file.c_str(), "user.vask.availability", small, sizeof small), -1);
    EXPECT_EQ(errno, ERANGE);
}

TEST_F(MountedSim, PinningChangesThePolicyOfTheItemAndWhatAFolderHolds)
{
    SimMount& sim = mount(with_state(R"({"items": {
        "Photos": {"availability": )" +
                                     availability(kResident, kDurable) + R"(},
        "Photos/beach.jpg": {"availability": )" +
                                     availability(kResident, kDurable) + R"(},
        "Photos/Trip/dunes.jpg": {"availability": )" +
                                     availability(kResident, kDurable) + R"(},
        "notes.txt": {"availability": )" +
                                     availability(kResident, kDurable) + R"(}}})"));
    REQUIRE_MOUNTED(sim);
    write_file(sim.backing() / "Photos/beach.jpg", "jpeg");
    write_file(sim.backing() / "Photos/Trip/dunes.jpg", "jpeg");
    write_file(sim.backing() / "notes.txt", "notes");

    ASSERT_EQ(set(sim / "notes.txt", "user.vask.pin", "pinned"), 0);
    EXPECT_EQ(availability_of(sim / "notes.txt").at("policy"), "pinned");
    EXPECT_EQ(availability_of(sim / "notes.txt").at("policy_inherited"), false);

    // Pinning a folder makes its descendants report the pinned policy as inherited, nested folders
    // included; setting the folder back to automatic clears that again.
    ASSERT_EQ(set(sim / "Photos", "user.vask.pin", "pinned"), 0);
    for (const char* child : {"Photos/beach.jpg", "Photos/Trip/dunes.jpg"}) {
        EXPECT_EQ(availability_of(sim / child).at("policy"), "pinned") << child;
        EXPECT_EQ(availability_of(sim / child).at("policy_inherited"), true) << child;
    }
    ASSERT_EQ(set(sim / "Photos", "user.vask.pin", "automatic"), 0);
    EXPECT_EQ(availability_of(sim / "Photos").at("policy"), "automatic");
    EXPECT_EQ(availability_of(sim / "Photos/beach.jpg").at("policy"), "automatic");
    EXPECT_EQ(availability_of(sim / "Photos/beach.jpg").at("policy_inherited"), false);

    // Only known policy values are accepted, and the availability projection cannot be written
    // through the mount.
    EXPECT_EQ(set(sim / "notes.txt", "user.vask.pin", "sometimes"), EINVAL);
    EXPECT_EQ(set(sim / "notes.txt", "user.vask.availability", "{}"), EPERM)
        << "the projection is the service's";
}

TEST_F(MountedSim, EvictionWithoutADurableCopyIsBusyAndChangesNothing)
{
    SimMount& sim = mount(with_state(R"({"items": {
        "single.txt": {"sync": "local", "availability": )" +
                                     availability(kResident, kNotDurable) + R"(},
        "unknown.txt": {"availability": )" +
                                     availability(kResident, R"({"state":"unknown"})") + R"(},
        "safe.txt": {"sync": "local", "availability": )" +
                                     availability(kResident, kDurable) + R"(}}})"));
    REQUIRE_MOUNTED(sim);
    for (const char* name : {"single.txt", "unknown.txt", "safe.txt"})
        write_file(sim.backing() / name, "hello");

    // With no durable copy, or replicas in an unknown state, eviction is refused with EBUSY and
    // the projection stays byte for byte as before.
    for (const char* name : {"single.txt", "unknown.txt"}) {
        const auto before = get(sim / name, "user.vask.availability");
        EXPECT_EQ(set(sim / name, "user.vask.availability-control", "evict"), EBUSY) << name;
        EXPECT_EQ(get(sim / name, "user.vask.availability"), before) << name;
    }
    EXPECT_EQ(get(sim / "single.txt", "user.vask.sync"), "local");

    // With a durable copy, eviction makes the item not resident and its sync state projected, yet
    // reading it still returns the backing bytes.
    ASSERT_EQ(set(sim / "safe.txt", "user.vask.availability-control", "evict"), 0);
    EXPECT_EQ(availability_of(sim / "safe.txt").at("residency"), Json::parse(R"({"state":"not_resident"})"));
    EXPECT_EQ(get(sim / "safe.txt", "user.vask.sync"), "projected");
    EXPECT_EQ(read_file(sim / "safe.txt"), "hello") << "the content still reads";
}

TEST_F(MountedSim, DestructiveEvictionFreesTheLocalBytesAnyway)
{
    SimMount& sim = mount(with_state(R"({"items": {"single.txt": {"availability": )" +
                                     availability(kResident, kNotDurable) + "}}}"));
    REQUIRE_MOUNTED(sim);
    write_file(sim.backing() / "single.txt", "hello");
    // The destructive form evicts even with no durable copy.
    ASSERT_EQ(set(sim / "single.txt", "user.vask.availability-control", "evict-destructive"), 0);
    EXPECT_EQ(availability_of(sim / "single.txt").at("residency").at("state"), "not_resident");
}

TEST_F(MountedSim, RetryQueuesTheDownloadThenFinishesResident)
{
    const std::string failed =
        R"({"phase":"idle","last_error":"peer went away","last_error_at_ms":1700000000000,"error_truncated":false})";
    // A long delay, so that the queued state is surely seen before it ends.
    SimMount& sim = mount(
        with_state(R"({"items": {"clip.mp4": {"sync": "projected", "availability": )" +
                       availability(R"({"state":"not_resident"})", kDurable, "automatic", failed) + "}}}",
                   {}, {"--retry-delay", "2000"}));
    REQUIRE_MOUNTED(sim);
    write_file(sim.backing() / "clip.mp4", std::string(4096, 'v'));

    ASSERT_EQ(set(sim / "clip.mp4", "user.vask.availability-control", "retry"), 0);
    const auto queued = availability_of(sim / "clip.mp4");
    // A retry clears the earlier last_error from the transfer and sets the sync state to
    // downloading.
    EXPECT_EQ(queued.at("transfer"), Json::parse(R"({"phase":"queued","error_truncated":false})"));
    EXPECT_EQ(get(sim / "clip.mp4", "user.vask.sync"), "downloading");

    // Looked at until it is done (the deadline only bounds a failure).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Json done = queued;
    // Polls every 50 ms while the phase is queued; the 30-second deadline only stops a hang.
    while (done.at("transfer").at("phase") == "queued" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = availability_of(sim / "clip.mp4");
    }
    EXPECT_EQ(done.at("transfer").at("phase"), "idle");
    // Resident bytes becomes 4096, the size of the backing file written above.
    EXPECT_EQ(done.at("residency"), Json::parse(R"({"state":"resident","bytes":4096})"));
    EXPECT_EQ(get(sim / "clip.mp4", "user.vask.sync"), "local");
}

TEST_F(MountedSim, AnInjectedFailureFailsExactlyThatWrite)
{
    SimMount& sim = mount(with_state(R"({"items": {
        "Docs/a.txt": {"availability": )" +
                                         availability(kResident, kDurable) + R"(},
        "Docs/b.txt": {"availability": )" +
                                         availability(kResident, kDurable) + R"(}}})",
                                     {"Docs/a.txt:user.vask.pin:13"}));
    REQUIRE_MOUNTED(sim);
    write_file(sim.backing() / "Docs/a.txt", "a");
    write_file(sim.backing() / "Docs/b.txt", "b");

    EXPECT_EQ(set(sim / "Docs/a.txt", "user.vask.pin", "pinned"), EACCES);
    EXPECT_EQ(availability_of(sim / "Docs/a.txt").at("policy"), "automatic")
        << "the failed write changed nothing";
    EXPECT_EQ(set(sim / "Docs/b.txt", "user.vask.pin", "pinned"), 0);
    EXPECT_EQ(availability_of(sim / "Docs/b.txt").at("policy"), "pinned");
    // Other attribute writes on the same item, service or pass-through, are not affected.
    EXPECT_EQ(set(sim / "Docs/a.txt", "user.vask.availability-control", "evict"), 0);
    EXPECT_EQ(set(sim / "Docs/a.txt", "user.note", "x"), 0);
}

TEST_F(MountedSim, FileOperationsPassThroughToTheBackingFolder)
{
    SimMount& sim = mount(with_state(R"({"items": {"Docs/report.txt": {"sync": "local"}}})"));
    REQUIRE_MOUNTED(sim);
    const auto& back = sim.backing();
    write_file(back / "Docs/report.txt", "draft");

    write_file(sim / "new.txt", "written through the mount");
    EXPECT_EQ(read_file(back / "new.txt"), "written through the mount");
    EXPECT_EQ(read_file(sim / "Docs/report.txt"), "draft");
    {
        std::ofstream out(sim / "new.txt", std::ios::binary | std::ios::app);
        out << ", twice";
    }
    EXPECT_EQ(read_file(sim / "new.txt"), "written through the mount, twice");
    // Truncating to 7 bytes through the mount leaves "written" in the backing file.
    std::filesystem::resize_file(sim / "new.txt", 7);
    EXPECT_EQ(read_file(back / "new.txt"), "written");

    std::filesystem::create_directory(sim / "Archive");
    EXPECT_TRUE(std::filesystem::is_directory(back / "Archive"));
    std::filesystem::rename(sim / "Docs/report.txt", sim / "Archive/final.txt");
    EXPECT_FALSE(std::filesystem::exists(back / "Docs/report.txt"));
    EXPECT_EQ(read_file(back / "Archive/final.txt"), "draft");
    // After a rename the service state follows the item to its new path.
    EXPECT_EQ(get(sim / "Archive/final.txt", "user.vask.sync"), "local")
        << "what the service knows follows the item";

    std::filesystem::remove(sim / "new.txt");
    EXPECT_FALSE(std::filesystem::exists(back / "new.txt"));
    // Docs can be removed because the rename above emptied it.
    std::filesystem::remove(sim / "Docs");
    EXPECT_FALSE(std::filesystem::exists(back / "Docs"));

    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(sim.mount_point()))
        listed.push_back(entry.path().filename());
    EXPECT_EQ(listed, std::vector<std::string>{"Archive"});
    // 5 is the length of "draft", the renamed file's content.
    EXPECT_EQ(std::filesystem::file_size(sim / "Archive/final.txt"), 5u);
}

TEST_F(MountedSim, StoppingUnmountsAndEndsTheProgram)
{
    SimMount& sim = mount(with_state(""));
    REQUIRE_MOUNTED(sim);
    ASSERT_TRUE(SimMount::is_fuse_mount(sim.mount_point()));
    auto stopped = sim.stop();
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_FALSE(sim.is_mounted());
    // After stop the mount point is no longer a FUSE mount and is left empty.
    EXPECT_FALSE(SimMount::is_fuse_mount(sim.mount_point()));
    EXPECT_TRUE(std::filesystem::is_empty(sim.mount_point()));
}

// A program that leaves as libfuse's main does when the mount is refused counts as "FUSE cannot
// mount here" (the tests skip); any other early exit is a failure of the program.
TEST(SimMountLauncher, OnlyARefusedMountCountsAsUnsupported)
{
    // The launcher only starts programs when /dev/fuse is usable, so the test skips otherwise.
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "FUSE cannot mount here: no usable /dev/fuse";
    // Only exit status 4 counts as a refused mount; statuses 1 and 0 before mounting are failures
    // of the program.
    const std::pair<int, bool> cases[] = {{4, true}, {1, false}, {0, false}};
    for (const auto& [status, unsupported] : cases) {
        const auto script =
            std::filesystem::temp_directory_path() / ("vask-sim-exits-" + std::to_string(::getpid()));
        write_file(script, "#!/bin/sh\necho refusing\nexit " + std::to_string(status) + "\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        SimMount sim(MountOptions{script, ""});
        // The script is removed only after SimMount has run it; the program's output, "refusing",
        // must be kept in the error.
        std::filesystem::remove(script);
        EXPECT_FALSE(sim.is_mounted()) << status;
        EXPECT_EQ(sim.is_unsupported(), unsupported) << status << ": " << sim.error();
        EXPECT_NE(sim.error().text.find("refusing"), std::string::npos) << "the program's output is kept";
    }
}

TEST_F(MountedSim, AMalformedStateFileStopsTheStart)
{
    // A sync value that is not a string makes the program exit with status 1 and its parse error,
    // which the launcher reports instead of a mount.
    SimMount& sim = mount(with_state(R"({"items": {"a.txt": {"sync": 1}}})"));
    if (sim.is_unsupported())
        GTEST_SKIP() << sim.error();
    EXPECT_FALSE(sim.is_mounted());
    EXPECT_NE(sim.error().text.find("exited with status 1"), std::string::npos) << sim.error();
    EXPECT_NE(sim.error().text.find("\"sync\" must be a string"), std::string::npos) << sim.error();
}

} // namespace
} // namespace vask_workspace_sim

// Staging that a killed process left: only what is provably ours is taken away, a move's payload
// goes to the Trash, and a move cut short after its source started to leave is finished.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "fileops/fileops_fixtures.hpp"
#include "fileops/source_leaving.hpp"
#include "fileops/staging.hpp"
#include "fileops/transfer.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
using fileops_test::names_in;
namespace fs = std::filesystem;

namespace {

constexpr auto kNow = std::chrono::seconds(0);

// Collects what the file operations log while it lives.
class CapturedLog {
  public:
    CapturedLog()
    {
        spdlog::drop("file_explorer::fileops");
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_text);
        spdlog::register_logger(std::make_shared<spdlog::logger>("file_explorer::fileops", sink));
    }
    ~CapturedLog() { spdlog::drop("file_explorer::fileops"); }
    std::string text() const { return m_text.str(); }
    std::size_t count(const std::string& needle) const
    {
        const std::string all = text();
        std::size_t n = 0;
        for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
            ++n;
        return n;
    }

  private:
    std::ostringstream m_text;
};

// A staging folder as a killed transfer leaves it: claimed, with a payload, and nobody holding it.
fs::path abandoned(const fs::path& folder, StagingKind kind, const std::string& payload)
{
    auto guard = StagingGuard::create(folder, kind);
    EXPECT_TRUE(guard) << guard.error().text;
    std::ofstream(guard->payload()) << payload;
    guard->mark_finished();
    return guard->staging();
}

TEST(AbandonedStaging, OnlyWhatIsProvablyOursIsTakenAway)
{
    test_support::TempDir dir;
    test_support::ScopedEnv data_home{"XDG_DATA_HOME", (dir / "data").string()};
    auto dest = dir.mkdir("dest");
    CapturedLog log;

    auto copy = abandoned(dest, StagingKind::Copy, "half");
    auto download = abandoned(dest, StagingKind::Download, "half");
    auto move = abandoned(dest, StagingKind::Move, "whole, source still in place");
    auto live = StagingGuard::create(dest, StagingKind::Copy);
    ASSERT_TRUE(live);
    std::ofstream(live->payload()) << "in progress";

    // Folders of the user that only look like staging, each with something in it.
    const std::string uuid_name = std::string(kStagingPrefix) + "0f1e2d3c-4b5a-4987-a6b5-c4d3e2f1a0b9";
    std::vector<fs::path> kept;
    kept.push_back(dir.write("dest/.vask-transfer-my-own-notes-about-the-move-2024-v02/notes.txt", "mine"));
    kept.push_back(dir.write("dest/" + uuid_name + "/payload", "no owner file"));
    kept.push_back(dir.write("dest/.vask-transfer-0F1E2D3C-4B5A-4987-A6B5-C4D3E2F1A0B9/payload", "upper case"));
    {
        auto forged = abandoned(dest, StagingKind::Copy, "forged owner");
        std::ofstream(forged / kStagingOwnerFile) << "someone else's\n";
        kept.push_back(forged / "payload");
    }
    {
        auto extra = abandoned(dest, StagingKind::Copy, "payload");
        kept.push_back(dir.write(fs::relative(extra / "diary.txt", dir.path()).string(), "more than a payload"));
    }
    {
        auto foreign = abandoned(dest, StagingKind::Copy, "another user's");
        for (const auto& p : {foreign, foreign / kStagingOwnerFile, foreign / "payload"})
            ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
        kept.push_back(foreign / "payload");
    }
    auto target = dir.write("elsewhere/precious.txt", "not to be followed");
    auto link_name = std::string(kStagingPrefix) + random_uuid_text();
    fs::create_directory_symlink(target.parent_path(), dest / link_name);

    EXPECT_EQ(remove_abandoned_staging(dest, kStagingPrefix, kNow), 3u);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(download));
    EXPECT_FALSE(fs::exists(move));
    EXPECT_TRUE(fs::exists(live->payload())) << "its owner still runs";
    for (const auto& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_EQ(test_support::read_file(target), "not to be followed");
    EXPECT_TRUE(fs::is_symlink(dest / link_name));

    // The move's payload went to the Trash, not away.
    auto trashed = dir / "data/Trash/files" / move.filename();
    EXPECT_EQ(test_support::read_file(trashed / "payload"), "whole, source still in place");

    // Each folder left alone is logged once, however often the cleanup looks.
    EXPECT_EQ(remove_abandoned_staging(dest, kStagingPrefix, kNow), 0u);
    EXPECT_EQ(log.count("my-own-notes-about-the-move-2024-v02"), 1u) << log.text();
    EXPECT_EQ(log.count(uuid_name), 1u) << log.text();
    live->mark_finished();
}

TEST(AbandonedStaging, YoungFoldersAreLeftAloneWhateverTheirLock)
{
    test_support::TempDir dir;
    auto dest = dir.mkdir("dest");
    auto young = abandoned(dest, StagingKind::Copy, "young");
    // A transfer may be between creating its folder and claiming it.
    EXPECT_EQ(remove_abandoned_staging(dest, kStagingPrefix), 0u);
    EXPECT_TRUE(fs::exists(young / "payload"));
}

// A move cut short after its source started to leave, in each state a crash can leave it in.
struct InterruptedMove {
    const char* label;
    bool payload;          // the staged copy is still there (not yet published)
    const char* at_source; // "original", "other" (something else took the place), "" (gone)
    bool quarantine;       // the quarantine still holds part of the source
    const char* expected;  // what the destination holds afterwards: "published", "nothing"
};

class InterruptedMoves : public testing::TestWithParam<InterruptedMove> {};

TEST_P(InterruptedMoves, AreFinishedFromTheirRecord)
{
    const auto& c = GetParam();
    test_support::TempDir dir;
    auto src = dir.mkdir("src");
    auto dest = dir.mkdir("dest");
    auto source = dir.write("src/report.txt", "the report");
    auto identity = ItemIdentity::of(source);
    ASSERT_TRUE(identity);

    SourceLeaving record{source, src / (std::string(kQuarantinePrefix) + random_uuid_text()),
                         src / (std::string(kQuarantinePrefix) + random_uuid_text()), *identity};
    fs::path staging;
    {
        auto guard = StagingGuard::create(dest, StagingKind::Move);
        ASSERT_TRUE(guard);
        staging = guard->staging();
        if (c.payload)
            fs::copy_file(source, guard->payload());
        ASSERT_TRUE(write_source_leaving(staging, record));
        guard->mark_finished();
    }

    if (std::string_view(c.at_source) != "original") {
        if (c.quarantine)
            fs::rename(source, record.quarantine);
        else
            fs::remove(source);
    }
    if (std::string_view(c.at_source) == "other")
        dir.write("src/report.txt", "a new report");
    dir.write(fs::relative(record.restoration / "partial.txt", dir.path()).string(), "half a copy back");

    EXPECT_EQ(remove_abandoned_staging(dest, kStagingPrefix, kNow), 1u);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(record.quarantine));
    EXPECT_FALSE(fs::exists(record.restoration));
    if (std::string_view(c.expected) == "published") {
        EXPECT_EQ(names_in(dest), std::vector<std::string>{"report.txt"});
        EXPECT_EQ(test_support::read_file(dest / "report.txt"), "the report");
    } else {
        EXPECT_TRUE(names_in(dest).empty());
    }
    if (std::string_view(c.at_source) == "original")
        EXPECT_EQ(test_support::read_file(source), "the report");
    if (std::string_view(c.at_source) == "other")
        EXPECT_EQ(test_support::read_file(source), "a new report");
}

INSTANTIATE_TEST_SUITE_P(
    Table, InterruptedMoves,
    testing::Values(InterruptedMove{"SourceStillInPlace", true, "original", false, "nothing"},
                    InterruptedMove{"SourceQuarantined", true, "", true, "published"},
                    InterruptedMove{"SourceRemoved", true, "", false, "published"},
                    InterruptedMove{"AnotherItemTookThePlace", true, "other", false, "published"},
                    InterruptedMove{"AlreadyPublished", false, "", false, "nothing"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(AbandonedStaging, ForgedSourceLeavingRecordIsLeftAlone)
{
    test_support::TempDir dir;
    auto dest = dir.mkdir("dest");
    auto staging = abandoned(dest, StagingKind::Move, "only copy");
    // A record naming paths outside the source's folder is not one a move writes.
    std::ofstream(staging / kSourceLeavingMarker) << "vask-files source-leaving 1\nsource 2f6574632f706173737764\n";
    EXPECT_EQ(remove_abandoned_staging(dest, kStagingPrefix, kNow), 0u);
    EXPECT_EQ(test_support::read_file(staging / "payload"), "only copy");
}

} // namespace

// The history protocol through a real mount: reads on an open descriptor and by path, restores,
// conflict resolution.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/base/fd.hpp"
#include "platform/base/sha256.hpp"
#include "platform/workspace-sim/history.hpp"
#include "platform/workspace-sim/tests/history_fixture.hpp"
#include "platform/workspace-sim/tests/mounted_sim.hpp"

namespace vask_workspace_sim {
namespace {

using namespace vask_workspace_sim::testing;

constexpr const char* kFile = "Docs/report.txt";
// Restore intent ids; repeating kIntent is how a test checks that an applied restore is refused
// with EALREADY, and kUndoIntent names the undo request.
constexpr const char* kIntent = "f0000000-0000-4000-8000-000000000001";
constexpr const char* kUndoIntent = "f0000000-0000-4000-8000-000000000002";

// The attribute's value on an open descriptor, asked for its length first as a reader does.
std::optional<std::string> fget(int fd, const std::string& name)
{
    // A null buffer of length 0 asks only for the value's length; the second call reads it, and
    // the resize covers a value shorter than reported.
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0)
        return std::nullopt;
    std::string value(std::size_t(size), '\0');
    const ssize_t n = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (n < 0)
        return std::nullopt;
    value.resize(std::size_t(n));
    return value;
}

// The errno of reading the attribute, 0 when it reads.
int get_error(const std::filesystem::path& path, const std::string& name)
{
    // lgetxattr does not follow a final symlink; errno is read right after the failing call,
    // before anything can change it.
    return ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0) < 0 ? errno : 0;
}

int fset(int fd, const char* name, const std::string& value)
{
    // Returns the errno itself so tests can compare it with an expected code such as EALREADY or
    // EBUSY.
    return ::fsetxattr(fd, name, value.data(), value.size(), 0) == 0 ? 0 : errno;
}

Json parsed(const std::optional<std::string>& text)
{
    // Parses without throwing: bad text gives a discarded value and an absent attribute gives
    // null, and a later .at() on either throws and fails the test.
    return text ? Json::parse(*text, nullptr, false) : Json();
}

std::vector<std::string> ids_of(const Json& page)
{
    std::vector<std::string> ids;
    for (const auto& version : page.at("versions"))
        ids.push_back(version.at("id"));
    return ids;
}

std::string restore_request(const char* intent, const Json& review, Json operation)
{
    // The review carries the frontier the caller saw; the service compares it with the current
    // head, which is how the stale review below gets EBUSY.
    return Json{
        {"schema_version", 1}, {"intent_id", intent}, {"review", review}, {"operation", std::move(operation)}}
        .dump();
}

class MountedHistory : public MountedSim {
  protected:
    // Mounts `state` with "five" in the history file, and opens that file for reading.
    SimMount& mount_history(const std::string& state, std::vector<std::string> failures = {},
                            std::vector<std::string> arguments = {})
    {
        SimMount& sim = mount(with_state(state, std::move(failures), std::move(arguments)));
        if (sim.is_mounted()) {
            // Written to the backing folder so the mount serves "five", the content recorded for
            // v5, the current revision.
            write_file(sim.backing() / kFile, "five");
            // Opened through the mount, not the backing folder, so the descriptor-based reads go
            // through the service.
            m_fd = vask_base::UniqueFd(::open((sim / kFile).c_str(), O_RDONLY | O_CLOEXEC));
            EXPECT_TRUE(m_fd.is_valid()) << std::strerror(errno);
        }
        return sim;
    }
    int fd() const { return m_fd.get(); }
    Json review(const std::filesystem::path& file) const
    {
        // .at("Ok") throws when the review answers with an Err, failing the test.
        return parsed(get(file, "user.vask.history-review")).at("result").at("Ok");
    }

    void TearDown() override
    {
        m_fd.reset(); // an open file would keep the mount busy
        MountedSim::TearDown();
    }

  private:
    vask_base::UniqueFd m_fd;
};

TEST_F(MountedHistory, ReadsPagesVersionsContentReviewAndPreflight)
{
    Json item = history_item();
    // The content for v1 is exactly kMaxHistoryValue bytes, to check that the largest allowed
    // value comes back whole.
    const std::string largest(kMaxHistoryValue, 'x');
    item["history_content"][kV1] = largest;
    SimMount& sim = mount_history(state_with(kFile, item));
    REQUIRE_MOUNTED(sim);
    const auto file = sim / kFile;

    // Pages of two versions newest first: the first holds v5 and v4 and gives a next_after cursor.
    const Json first = parsed(fget(fd(), "user.vask.history-read.page.2")).at("result").at("Ok");
    EXPECT_EQ(ids_of(first), (std::vector<std::string>{kV5, kV4}));
    EXPECT_EQ(first.at("scope").at("workspace_id"), kWorkspaceId);
    EXPECT_EQ(first.at("current_revision"), kV5);
    // The second page is asked for by path with the first page's cursor, so both ways of reading
    // are covered.
    const std::string next =
        "user.vask.history-read.page.2.after." + first.at("next_after").get<std::string>();
    const Json second = parsed(get(file, next.c_str())).at("result").at("Ok");
    EXPECT_EQ(ids_of(second), (std::vector<std::string>{kV3, kV2}));
    EXPECT_EQ(second.at("next_after"), kV2);

    const Json version = parsed(fget(fd(), std::string("user.vask.history-read.version.") + kV3));
    // Index 2 of the fixture's versions is v3, which is listed oldest first.
    EXPECT_EQ(version.at("result").at("Ok").at("version"), history_projection().at("versions").at(2));
    // An unknown version answers with an Err in the result rather than an errno.
    EXPECT_EQ(parsed(fget(fd(), std::string("user.vask.history-read.version.") + kUnknown)).at("result"),
              Json({{"Err", "MissingVersion"}}));

    EXPECT_EQ(fget(fd(), std::string("user.vask.history-content.") + kV3), "three");
    EXPECT_EQ(fget(fd(), std::string("user.vask.history-content.") + kV1), largest) << "the largest value";
    // v2 is known but has no recorded content, so its content attribute does not exist at all.
    EXPECT_EQ(get_error(file, std::string("user.vask.history-content.") + kV2), ENODATA);

    EXPECT_EQ(review(file).at("frontier"), kV5);
    EXPECT_EQ(review(file).at("record_id"), kRecordId);
    EXPECT_EQ(get(file, (std::string("user.vask.merge-preflight.") + kConflict).c_str()),
              preflight(kConflict, true).dump());
    // The bare conflict has no preflight in the fixture, so its attribute is absent.
    EXPECT_EQ(get_error(file, std::string("user.vask.merge-preflight.") + kBareConflict), ENODATA);

    // An 8-byte buffer is smaller than the review's JSON, so the read must fail with ERANGE.
    char small[8];
    EXPECT_EQ(::fgetxattr(fd(), "user.vask.history-review", small, sizeof small), -1);
    EXPECT_EQ(errno, ERANGE);
}

TEST_F(MountedHistory, ARestoreAppliesOnceAndIsUndone)
{
    SimMount& sim = mount_history(state_with(kFile, history_item()));
    REQUIRE_MOUNTED(sim);
    const auto file = sim / kFile;
    const Json restore{{"operation", "restore"}, {"version_id", kV3}};

    // Restoring v3 rewrites the file to v3's content and adds a new head whose provenance records
    // where it came from.
    ASSERT_EQ(fset(fd(), "user.vask.history-restore", restore_request(kIntent, review(file), restore)), 0);
    EXPECT_EQ(read_file(file), "three");
    const Json history = parsed(get(file, "user.vask.history"));
    const std::string restored = history.at("heads").at(0);
    EXPECT_EQ(history.at("versions").back().at("provenance"), Json({{"Restore", {{"from", kV3}}}}));
    const auto digest = vask_base::sha256(std::string_view("three"));
    // The content-hash attribute holds the raw SHA-256 bytes of the restored content, not
    // hexadecimal text.
    EXPECT_EQ(get(file, "user.vask.content-hash"), std::string(digest.begin(), digest.end()));

    const Json result = parsed(fget(fd(), std::string("user.vask.history-result.") + kIntent));
    EXPECT_EQ(result.at("outcome").at("outcome"), "applied");
    EXPECT_EQ(result.at("outcome").at("receipt").at("selected_version"), kV3);
    EXPECT_EQ(result.at("outcome").at("receipt").at("prior_revision"), kV5);
    EXPECT_EQ(result.at("outcome").at("receipt").at("restored_revision"), restored);

    // The review is fetched fresh, so only the reused intent id makes this a repeat; the content
    // stays "three".
    EXPECT_EQ(fset(fd(), "user.vask.history-restore", restore_request(kIntent, review(file), restore)),
              EALREADY);
    EXPECT_EQ(read_file(file), "three");

    const Json undo{{"operation", "undo"}, {"restore_intent", kIntent}};
    // The undo names the restore's intent under its own intent id and is written by path rather
    // than on the descriptor.
    ASSERT_EQ(set(file, "user.vask.history-restore", restore_request(kUndoIntent, review(file), undo)), 0);
    EXPECT_EQ(read_file(file), "five");
    EXPECT_EQ(parsed(get(file, (std::string("user.vask.history-result.") + kUndoIntent).c_str()))
                  .at("outcome")
                  .at("receipt")
                  .at("compensates"),
              kIntent);
}

TEST_F(MountedHistory, InjectedFailuresAndAStaleReviewChangeNothing)
{
    const std::string state = Json{{"workspace_id", kWorkspaceId},
                                   {"items", {{kFile, history_item()}, {"failing.txt", history_item()}}}}
                                  .dump();
    // The restore write on failing.txt is made to fail with EAGAIN, and "--fail-read" makes its
    // review read fail as well.
    SimMount& sim = mount_history(state, {"failing.txt:user.vask.history-restore:EAGAIN"},
                                  {"--fail-read", "failing.txt:user.vask.history-review:EAGAIN"});
    REQUIRE_MOUNTED(sim);
    // mount_history writes only kFile, so failing.txt needs its content written separately.
    write_file(sim.backing() / "failing.txt", "five");
    const auto failing = sim / "failing.txt";
    const Json restore{{"operation", "restore"}, {"version_id", kV3}};
    // failing.txt's own review read is made to fail, so the review of kFile, which has the same
    // history, is used for it.
    const Json current = review(sim / kFile); // the same history, so the same review

    EXPECT_EQ(get_error(failing, "user.vask.history-review"), EAGAIN);
    // The stand-in answers the write with EAGAIN as asked, but Linux's FUSE client hands an EAGAIN
    // answer to setxattr on as EOPNOTSUPP (seen with 6.18), so either reaches the caller.
    const int error = set(failing, "user.vask.history-restore", restore_request(kIntent, current, restore));
    EXPECT_TRUE(error == EAGAIN || error == EOPNOTSUPP) << error;
    // The log shows that the service itself answered with the injected errno, whichever code
    // reached the caller.
    EXPECT_NE(sim.log().find("user.vask.history-restore on \"failing.txt\": failing with errno 11"),
              std::string::npos)
        << sim.log();

    Json stale = current;
    // v4 is no longer the frontier once v5 is current, so the service refuses the restore with
    // EBUSY.
    stale["frontier"] = kV4;
    EXPECT_EQ(fset(fd(), "user.vask.history-restore", restore_request(kIntent, stale, restore)), EBUSY);
    // Neither the failed nor the refused restore may leave a trace: same content, same head, no
    // recorded result.
    for (const auto& file : {sim / kFile, failing}) {
        EXPECT_EQ(read_file(file), "five") << file;
        EXPECT_EQ(parsed(get(file, "user.vask.history")).at("heads").at(0), kV5) << file;
        EXPECT_EQ(get_error(file, std::string("user.vask.history-result.") + kIntent), ENODATA) << file;
    }
}

TEST_F(MountedHistory, AConflictIsResolvedByMergeAfterASafePreflight)
{
    SimMount& sim = mount_history(state_with(kFile, history_item()));
    REQUIRE_MOUNTED(sim);
    const auto file = sim / kFile;
    // A safe preflight is what allows the merge below.
    EXPECT_EQ(parsed(get(file, (std::string("user.vask.merge-preflight.") + kConflict).c_str())).at("safe"),
              true);

    // A history-control request carries no intent or review; it resolves kConflict by Merge,
    // choosing v4.
    const std::string request = Json{
        {"schema_version", 1},
        {"operation",
         {{"operation", "resolve_conflict"},
          {"conflict_id", kConflict},
          {"strategy", "Merge"},
          {"version_id", kV4}}}}.dump();
    ASSERT_EQ(set(file, "user.vask.history-control", request), 0);
    EXPECT_EQ(read_file(file), "four");
    const Json history = parsed(get(file, "user.vask.history"));
    // Conflict 0 is kConflict; resolving it leaves a single head, whose provenance marks the
    // resolution.
    EXPECT_EQ(history.at("conflicts").at(0).at("status"), "Resolved");
    EXPECT_EQ(history.at("heads").size(), 1u);
    EXPECT_EQ(history.at("versions").back().at("provenance"), "ConflictResolution");
    // The conflict is already resolved, so the same request is refused with EALREADY.
    EXPECT_EQ(fset(fd(), "user.vask.history-control", request), EALREADY);
}

} // namespace
} // namespace vask_workspace_sim

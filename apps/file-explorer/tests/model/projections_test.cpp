// The synchronisation service's projections as the explorer reads them: each case a real attribute
// on a real file, read through the same path as a listing.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/xattr.h>

#include "fileops/fileops_fixtures.hpp"
#include "model/sync_facets.hpp"
#include "support/temp_dir.hpp"

namespace file_explorer {
namespace {

// Record id placed in every availability and history document below.
const std::string kRecord = "2f0c9a4e-5b1d-4c8e-9f3a-7d6e5c4b3a21";

// Builds an availability document. The three arguments replace the transfer and residency objects
// and append text after the freshness field, so one case can change a single part.
std::string availability(std::string transfer = R"({"phase":"idle","error_truncated":false})",
                         std::string residency = R"({"state":"resident","bytes":42})", std::string extra = "")
{
    return R"({"schema_version":1,"record_id":")" + kRecord + R"(","residency":)" + residency +
           R"(,"transfer":)" + transfer + R"(,"policy":"automatic","replicas":{"state":"known","reachable":2,"durable":1},"freshness":{})" +
           extra + "}";
}

// A JSON array of the integers 0 to n-1; 32 elements is the length a person key must have to be
// accepted.
std::string bytes32(int n = 32)
{
    std::string out = "[";
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + std::to_string(i);
    return out + "]";
}

// One grant with the given subject and status; the default subject is a bearer link.
std::string grant(const std::string& subject = R"({"kind":"bearer_link"})", const std::string& status = "active")
{
    return R"({"grant_id":"g","subject":)" + subject + R"(,"permission":"View","revoked":false,"expired":false,)"
           R"("used":false,"exhausted":false,"status":")" + status + R"(","redemptions":0})";
}

// A share document whose grant list repeats one grant the given number of times, to probe the
// count limit.
std::string share(int grants, const std::string& one = grant())
{
    std::string list;
    for (int i = 0; i < grants; ++i)
        list += (i ? "," : "") + one;
    return R"({"schema_version":1,"record_id":"r","observed_at_ms":5,"grants":[)" + list + "]}";
}

// A version entry with the given id and parents; its actor keys and metadata hash are 32-element
// arrays.
std::string version(const std::string& id, const std::string& parents = "[]")
{
    return R"({"id":")" + id + R"(","record_id":")" + kRecord + R"(","parents":)" + parents + R"(,"actor":{"person":)" +
           bytes32() + R"(,"device":)" + bytes32() + R"(},"timestamp_ms":1,"metadata_hash":)" + bytes32() +
           R"(,"provenance":"Edit"})";
}

// A history document wrapping the given versions, with fixed totals and heads.
std::string history(const std::vector<std::string>& versions)
{
    std::string list;
    for (std::size_t i = 0; i < versions.size(); ++i)
        list += (i ? "," : "") + versions[i];
    return R"({"schema_version":1,"record_id":")" + kRecord + R"(","total_versions":20,"versions_truncated":true,)"
           R"("heads":["v1"],"versions":[)" + list + R"(],"conflicts_truncated":false,"conflicts":[]})";
}

// One table row: the extended attribute to set, its raw value, whether the entry should get that
// fact, and optional further checks that run only when it did.
struct Case {
    const char* label;
    const char* attribute;
    std::string value;
    // Whether the entry got the field, and what else must hold of it.
    bool present;
    std::function<void(const DirectoryEntry&)> more = {};
};

class Projections : public testing::TestWithParam<Case> {};

TEST_P(Projections, AreUsedWholeOrNotAtAll)
{
    const auto& c = GetParam();
    // ext4 keeps an inode's attributes in one 4 KiB block; the 16 KiB projections need a tmpfs.
    fileops_test::TmpfsMount mount("1m");
    // Without a tmpfs the case is skipped rather than failed.
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    // The file gets one byte of content so it exists as a regular file.
    const auto file = mount.path() / "item.txt";
    std::ofstream(file) << "x";
    // lsetxattr sets the attribute on the file itself, writing the value at its exact length with
    // no terminating NUL.
    ASSERT_EQ(::lsetxattr(file.c_str(), c.attribute, c.value.data(), c.value.size(), 0), 0) << c.label;
    DirectoryEntry entry;
    entry.set_path(file.native());
    // Reads the attributes into the entry's facts; a value that does not parse leaves its fact
    // absent.
    read_sync_facets(entry);
    const std::string attribute = c.attribute;
    // Picks the fact that belongs to the attribute just set. Any attribute not named earlier is
    // taken to be the content hash.
    bool got = attribute == kAvailabilityAttribute ? entry.sync().availability.has_value()
               : attribute == kShareAttribute      ? entry.sync().share.has_value()
               : attribute == kHistoryAttribute    ? entry.sync().history.has_value()
               : attribute == kSyncAttribute       ? entry.sync().sync_state.has_value()
               : attribute == kRecordIdAttribute   ? entry.sync().record_id.has_value()
                                                   : entry.sync().content_hash.has_value();
    // The label and raw value are printed on failure, to show which document was wrongly refused
    // or accepted.
    EXPECT_EQ(got, c.present) << c.label << ": " << c.value;
    if (got && c.more)
        c.more(entry);
}

// Each document is used whole or not at all. The 2048-byte bound counts trailing spaces. An
// unknown key is refused at the top level but allowed inside a variant. Duplicate keys and numbers
// written as 1.0, -0 or 1e0 are refused. An error needs its time, and completed bytes may not
// exceed a given total. Enumeration words are case-sensitive, and anything after the first value
// is refused. Shares allow 32 grants and 32-byte person keys, histories allow 12 versions, and
// record ids must be exactly 16 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Projections,
    testing::Values(
        Case{"Valid", kAvailabilityAttribute, availability(), true,
             [](const DirectoryEntry& e) {
                 EXPECT_FALSE(e.sync().availability->policy_inherited) << "left out reads as false";
                 // The residency variant holds Resident with the byte count from the document.
                 EXPECT_EQ(std::get<Resident>(e.sync().availability->residency.value).bytes, 42u);
             }},
        Case{"OneByteOverTheBound", kAvailabilityAttribute, availability() + std::string(2049 - availability().size(), ' '), false},
        Case{"AtTheBound", kAvailabilityAttribute, availability() + std::string(2048 - availability().size(), ' '), true},
        Case{"UnknownTopLevelKey", kAvailabilityAttribute, availability("{\"phase\":\"idle\",\"error_truncated\":false}",
                                                                        "{\"state\":\"resident\",\"bytes\":42}", ",\"comment\":1"),
             false},
        Case{"UnknownKeyInsideAVariant", kAvailabilityAttribute,
             availability("{\"phase\":\"idle\",\"error_truncated\":false}", "{\"state\":\"resident\",\"bytes\":42,\"note\":1.5}"), true},
        Case{"DuplicateKey", kAvailabilityAttribute,
             availability("{\"phase\":\"idle\",\"phase\":\"idle\",\"error_truncated\":false}"), false},
        Case{"IntegerWithFraction", kAvailabilityAttribute,
             availability("{\"phase\":\"idle\",\"error_truncated\":false}", "{\"state\":\"resident\",\"bytes\":1.0}"), false},
        Case{"NegativeZero", kAvailabilityAttribute,
             availability("{\"phase\":\"idle\",\"error_truncated\":false}", "{\"state\":\"resident\",\"bytes\":-0}"), false},
        Case{"Exponent", kAvailabilityAttribute,
             availability("{\"phase\":\"idle\",\"error_truncated\":false}", "{\"state\":\"resident\",\"bytes\":1e0}"), false},
        Case{"ErrorWithoutItsTime", kAvailabilityAttribute,
             availability("{\"phase\":\"idle\",\"last_error\":\"disk\",\"error_truncated\":false}"), false},
        Case{"MoreDoneThanTotal", kAvailabilityAttribute,
             availability("{\"phase\":\"downloading\",\"progress\":{\"completed_bytes\":10,\"total_bytes\":5},\"error_truncated\":false}"),
             false},
        Case{"DoneWithoutTotal", kAvailabilityAttribute,
             availability("{\"phase\":\"downloading\",\"progress\":{\"completed_bytes\":10},\"error_truncated\":false}"), true},
        Case{"NullOptionalField", kAvailabilityAttribute,
             availability("{\"phase\":\"idle\",\"progress\":null,\"error_truncated\":false}"), true},
        Case{"UnknownEnumerationValue", kAvailabilityAttribute, availability("{\"phase\":\"Idle\",\"error_truncated\":false}"), false},
        Case{"InvalidUtf8", kAvailabilityAttribute,
             availability("{\"phase\":\"idle\",\"last_error\":\"\xff\",\"last_error_at_ms\":3,\"error_truncated\":false}"), false},
        Case{"TrailingGarbage", kAvailabilityAttribute, availability() + " x", false},
        Case{"TwoValues", kAvailabilityAttribute, availability() + availability(), false},
        Case{"ThirtyTwoGrants", kShareAttribute, share(32), true,
             [](const DirectoryEntry& e) { EXPECT_EQ(e.sync().share->grants.size(), 32u); }},
        Case{"ThirtyThreeGrants", kShareAttribute, share(33), false},
        Case{"PersonKeyOf32Bytes", kShareAttribute, share(1, grant("{\"kind\":\"person\",\"person\":" + bytes32() + "}")), true},
        Case{"PersonKeyOf31Bytes", kShareAttribute, share(1, grant("{\"kind\":\"person\",\"person\":" + bytes32(31) + "}")), false},
        Case{"PersonKeyOf33Bytes", kShareAttribute, share(1, grant("{\"kind\":\"person\",\"person\":" + bytes32(33) + "}")), false},
        Case{"ByteAbove255", kShareAttribute,
             share(1, grant("{\"kind\":\"person\",\"person\":[256" + bytes32(31).substr(1) + "}")), false},
        Case{"TwelveVersions", kHistoryAttribute, history(std::vector<std::string>(12, version("v2", "[\"v1\"]"))), true},
        Case{"ThirteenVersions", kHistoryAttribute, history(std::vector<std::string>(13, version("v2", "[\"v1\"]"))), false},
        Case{"AVersionItsOwnParent", kHistoryAttribute, history({version("v2", "[\"v2\"]")}), false},
        Case{"SyncWordTrimmed", kSyncAttribute, " projected\n", true,
             [](const DirectoryEntry& e) { EXPECT_EQ(e.sync().sync_state, SyncState::Projected); }},
        Case{"SyncWordCapitalised", kSyncAttribute, "Projected", false},
        Case{"RecordIdOf16Bytes", kRecordIdAttribute, std::string(16, '\x01'), true},
        Case{"RecordIdOf15Bytes", kRecordIdAttribute, std::string(15, '\x01'), false},
        Case{"RecordIdOf17Bytes", kRecordIdAttribute, std::string(17, '\x01'), false},
        Case{"ContentHashOf33Bytes", kContentHashAttribute, std::string(33, '\x01'), false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Projections, ALinkIsNeverFollowed)
{
    test_support::TempDir dir;
    auto target = dir.write("target.txt", "x");
    const std::string value = availability();
    // The attribute is set on the target only.
    ASSERT_EQ(::lsetxattr(target.c_str(), kAvailabilityAttribute, value.data(), value.size(), 0), 0);
    std::filesystem::create_symlink(target, dir / "link.txt");
    DirectoryEntry link;
    link.set_path((dir / "link.txt").native());
    // Reading through the link's path finds nothing, so the link's own attributes are read and not
    // the target's.
    read_sync_facets(link);
    EXPECT_FALSE(link.sync().availability);
    DirectoryEntry real;
    real.set_path(target.native());
    read_sync_facets(real);
    // The target itself reads fine, so the link case fails only because the link is not followed.
    EXPECT_TRUE(real.sync().availability);
}

TEST(Projections, FolderOnlyAttributesAreReadFromFolders)
{
    test_support::TempDir dir;
    auto folder = dir.mkdir("folder");
    // Sets both the sync word and the availability document on the same folder.
    for (const char* name : {kSyncAttribute, kAvailabilityAttribute}) {
        std::string value = std::string(name) == kSyncAttribute ? "local" : availability();
        ASSERT_EQ(::lsetxattr(folder.c_str(), name, value.data(), value.size(), 0), 0);
    }
    DirectoryEntry entry;
    entry.set_path(folder.native());
    // The entry is marked as a folder, and that is what makes the reader skip the sync word.
    entry.is_dir = true;
    read_sync_facets(entry);
    EXPECT_FALSE(entry.sync().sync_state) << "the sync word belongs to files";
    // Availability is still read from a folder.
    EXPECT_TRUE(entry.sync().availability);
}

} // namespace
} // namespace file_explorer

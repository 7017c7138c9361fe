// The record index as the explorer walks it: real attributes on real roots. The roots live on a
// tmpfs, since ext4 keeps only about 4 KiB of attributes per inode and index pages need more.
#include <gtest/gtest.h>

#include <array>
#include <fmt/format.h>
#include <fstream>
#include <set>
#include <sys/stat.h>

#include "model/record_index.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/sha256.hpp"
#include "platform/base/xattr.hpp"
#include "support/tmpfs_mount.hpp"

namespace file_explorer {
namespace {

namespace fs = std::filesystem;

// ---- Index values ----

// The identifier numbered `n`: identifiers sort as their numbers.
std::string id(std::uint64_t n)
{
    // Each identifier ends in 12 zero-padded lowercase hex digits, so byte order matches numeric
    // order; id(255) ends in "0000000000ff" and sorts just below id(256), which ends in
    // "000000000100".
    return fmt::format("00000000-0000-4000-8000-{:012x}", n);
}

// The number of an identifier made by id().
std::uint64_t number(const vask_base::Uuid& uuid)
{
    // The last six bytes of the identifier hold the number in big-endian order. For id(258) those
    // bytes are 00 00 00 00 01 02, which fold to 1 << 8 | 2 = 258.
    std::uint64_t n = 0;
    for (std::size_t i = 10; i < 16; ++i)
        n = n << 8 | uuid.bytes[i];
    return n;
}

// A record: its number, its path as JSON string content, whether it is a folder.
struct Rec {
    std::uint64_t n;
    std::string path;
    // Defaults to false, so records built by range() are files.
    bool dir = false;
};

std::string records_json(const std::vector<Rec>& records)
{
    std::string out = "[";
    for (const auto& r : records)
        out += fmt::format(R"({}{{"record_id":"{}","path":"{}","is_dir":{}}})", out.size() > 1 ? "," : "",
                           id(r.n), r.path, r.dir);
    return out + "]";
}

// Records numbered `first` to `last`, each at "/f<n>".
std::vector<Rec> range(std::uint64_t first, std::uint64_t last)
{
    // Both ends are included: range(1, 3) gives records 1, 2 and 3, and a `first` above `last`
    // gives none.
    std::vector<Rec> out;
    for (std::uint64_t n = first; n <= last; ++n)
        out.push_back({n, "/f" + std::to_string(n)});
    return out;
}

std::string document(const std::vector<Rec>& records, bool truncated = false, int schema = 1)
{
    // The defaults make a valid v1 document. Tests pass truncated = true or another schema to
    // check how the reader handles them.
    return fmt::format(R"({{"schema_version":{},"truncated":{},"records":{}}})", schema, truncated,
                       records_json(records));
}

// Sixty-four hex digits is the only revision length the layout cases accept; 63 and 65 digits are
// refused.
const std::string kRevA(64, 'a');
const std::string kRevB(64, 'b');

std::string manifest_v2(const std::string& revision, std::uint64_t records, int page_entries = 32,
                        int schema = 2)
{
    // Thirty-two entries per page is the default; the layout cases show that 64 makes the manifest
    // refused.
    return fmt::format(R"({{"schema_version":{},"revision":"{}","records":{},"page_entries":{}}})", schema,
                       revision, records, page_entries);
}

std::string page_v2(const std::string& revision, std::uint64_t offset, std::optional<std::uint64_t> next,
                    const std::vector<Rec>& records, int schema = 2)
{
    // When `next` is empty the "next_offset" key is left out entirely, which marks the page as the
    // last one.
    return fmt::format(R"({{"schema_version":{},"revision":"{}","offset":{},{}"records":{}}})", schema,
                       revision, offset, next ? fmt::format(R"("next_offset":{},)", *next) : "",
                       records_json(records));
}

std::string v2_page_name(const std::string& revision, std::uint64_t offset)
{
    // Each v2 page lives in its own attribute, named by revision and offset.
    return fmt::format("user.vask.record-index.v2.{}.{}", revision, offset);
}

std::string manifest_v3(const std::string& revision, const std::string& cursor, int page_entries = 32,
                        int schema = 3)
{
    return fmt::format(R"({{"schema_version":{},"revision":"{}","initial_cursor":"{}","page_entries":{}}})",
                       schema, revision, cursor, page_entries);
}

std::string page_v3(const std::string& revision, std::optional<std::string> next,
                    const std::vector<Rec>& records, int schema = 3)
{
    // As with v2, a page without `next` has no "next_cursor" key and ends the chain.
    return fmt::format(R"({{"schema_version":{},"revision":"{}",{}"records":{}}})", schema, revision,
                       next ? fmt::format(R"("next_cursor":"{}",)", *next) : "", records_json(records));
}

std::string v3_page_name(const std::string& revision, const std::string& cursor)
{
    return fmt::format("user.vask.record-index.v3.{}.{}", revision, cursor);
}

// Cursors are identifiers far above the records'.
std::string cursor(std::uint64_t n)
{
    // cursor(2) is id(1'000'002). Cursors stay far above the largest record number used here,
    // which is 100'000.
    return id(1'000'000'000 + n);
}

// `json` followed by spaces up to exactly `size` bytes.
std::string padded(std::string json, std::size_t size)
{
    // Trailing spaces keep the JSON valid while reaching an exact byte count. The tests use this
    // to land exactly on a size bound, or one byte past it.
    json.resize(size, ' ');
    return json;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// A v3 index on one root: the manifest and one page per list of records, chained in order.
Attributes v3_index(const std::string& revision, const std::vector<std::vector<Rec>>& pages)
{
    // The manifest's initial cursor is cursor(0), and page p is stored under cursor(p). With no
    // pages this is a manifest that points at an attribute that does not exist, as in the
    // PageMissing case.
    Attributes out{{kRecordIndexV3Attribute, manifest_v3(revision, cursor(0))}};
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::optional<std::string> next;
        // Every page except the last links to cursor(p + 1). For two pages, page 0 names cursor(1)
        // and page 1 has no next cursor.
        if (p + 1 < pages.size())
            next = cursor(p + 1);
        out.emplace_back(v3_page_name(revision, cursor(p)), page_v3(revision, next, pages[p]));
    }
    return out;
}

// One step as text: "reset", the record numbers, "incomplete", "complete", space-separated.
std::string describe(const IndexBatch& batch)
{
    // The words always come in the same order: reset, then record numbers, then incomplete, then
    // complete. A batch with none of them describes as "", as the EmptyPagesInACircle case
    // expects.
    std::vector<std::string> words;
    if (batch.reset)
        words.emplace_back("reset");
    for (const auto& r : batch.records)
        words.push_back(std::to_string(number(r.record_id)));
    if (batch.incomplete)
        words.emplace_back("incomplete");
    if (batch.complete)
        words.emplace_back("complete");
    std::string out;
    for (const auto& word : words)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// ---- Fixture ----

class RecordIndexFixture : public testing::Test {
  protected:
    void SetUp() override
    {
        // A 64m tmpfs gives room for index pages larger than ext4 allows per inode. When the mount
        // fails, every fixture test is skipped rather than failed.
        m_mount.emplace("64m");
        if (!m_mount->is_mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here: " << m_mount->error();
    }

    // A fresh folder on the tmpfs carrying `attributes`.
    fs::path make_root(const std::string& name, const Attributes& attributes = {})
    {
        // Every root goes directly under the mount point, so names must differ within a test.
        const fs::path path = m_mount->path() / name;
        fs::create_directories(path);
        set(path, attributes);
        return path;
    }

    static void set(const fs::path& path, const Attributes& attributes)
    {
        // Attributes are written in list order. Later writes to the same name replace earlier
        // ones, which tests use to rewrite a root.
        for (const auto& [name, value] : attributes)
            ASSERT_TRUE(vask_base::write_attribute(path.c_str(), name.c_str(), value)) << name;
    }

    // The descriptions of `count` steps.
    static std::vector<std::string> steps(RecordIndexState& state, std::size_t count)
    {
        std::vector<std::string> out;
        // Each call advances `state`, so the result depends on how many steps were taken before.
        for (std::size_t i = 0; i < count; ++i)
            out.push_back(describe(read_record_index_step(state)));
        return out;
    }

    // Held in an optional so the mount is made in SetUp, where GTEST_SKIP can still skip the test.
    std::optional<test_support::TmpfsMount> m_mount;
};

RecordIndexState::RootsSource fixed(std::vector<fs::path> roots)
{
    // The lambda owns its own copy of the list and returns that same list on every call.
    return [roots = std::move(roots)] { return roots; };
}

// ---- Which layout a root carries ----

struct LayoutCase {
    const char* label;
    Attributes attributes;
    RecordIndexLayoutKind kind;
};

class LayoutCases : public RecordIndexFixture, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutCases, Decides)
{
    // One root named "root" is created per case. Only the decided kind is compared.
    const auto& c = GetParam();
    const auto root = make_root("root", c.attributes);
    EXPECT_EQ(read_record_index_layout(root).kind, c.kind) << c.label;
}

// These shared values are built once and then reused across many of the cases below.
const std::string kCursor = cursor(0);
const std::string kDocument = document(range(1, 3));
constexpr auto V1 = kRecordIndexV1Attribute;
constexpr auto V2 = kRecordIndexV2Attribute;
constexpr auto V3 = kRecordIndexV3Attribute;
using K = RecordIndexLayoutKind;

// Expected precedence, case by case: a valid v3 manifest wins even over a broken v2 manifest. A v3
// manifest of the wrong schema, or larger than 49152 bytes, falls back to the v1 document. Any
// other refused v3 manifest, and any refused v2 manifest, gives None, hiding a valid document
// beside it. A v1 document must be at most 61440 bytes, hold at most 256 records, and list
// strictly ascending identifiers. The test names come from each case's label.
INSTANTIATE_TEST_SUITE_P(
    RecordIndex, LayoutCases,
    testing::Values(
        LayoutCase{"Nothing", {}, K::None},
        LayoutCase{"V3Valid", {{V3, manifest_v3(kRevA, kCursor)}}, K::CursorPages},
        LayoutCase{"V3UpperCaseRevision", {{V3, manifest_v3(std::string(64, 'F'), kCursor)}}, K::CursorPages},
        LayoutCase{"V3AtItsBound", {{V3, padded(manifest_v3(kRevA, kCursor), 49152)}}, K::CursorPages},
        LayoutCase{"V3OneByteOverItsBound",
                   {{V3, padded(manifest_v3(kRevA, kCursor), 49153)}, {V1, kDocument}},
                   K::Document},
        LayoutCase{"V3Schema2", {{V3, manifest_v3(kRevA, kCursor, 32, 2)}, {V1, kDocument}}, K::Document},
        LayoutCase{"V3Revision63Digits", {{V3, manifest_v3(std::string(63, 'a'), kCursor)}}, K::None},
        LayoutCase{"V3Revision65Digits", {{V3, manifest_v3(std::string(65, 'a'), kCursor)}}, K::None},
        LayoutCase{"V3RevisionNotHex", {{V3, manifest_v3(std::string(63, 'a') + "g", kCursor)}}, K::None},
        LayoutCase{"V3CursorNotAUuid", {{V3, manifest_v3(kRevA, "page-0")}}, K::None},
        LayoutCase{"V3PageEntries64", {{V3, manifest_v3(kRevA, kCursor, 64)}}, K::None},
        LayoutCase{"V3UnknownKey",
                   {{V3, R"({"schema_version":3,"revision":")" + kRevA + R"(","initial_cursor":")" + kCursor +
                             R"(","page_entries":32,"x":1})"}},
                   K::None},
        LayoutCase{"V3WinsOverABrokenV2", {{V3, manifest_v3(kRevA, kCursor)}, {V2, "{"}}, K::CursorPages},
        LayoutCase{"V2Valid", {{V2, manifest_v2(kRevA, 10)}, {V1, kDocument}}, K::OffsetPages},
        LayoutCase{
            "V2PageEntries64HidesTheDocument", {{V2, manifest_v2(kRevA, 10, 64)}, {V1, kDocument}}, K::None},
        LayoutCase{"V2OversizedHidesTheDocument",
                   {{V2, padded(manifest_v2(kRevA, 10), 49153)}, {V1, kDocument}},
                   K::None},
        LayoutCase{"V2NotJsonHidesTheDocument", {{V2, "not json"}, {V1, kDocument}}, K::None},
        LayoutCase{"V2Schema3", {{V2, manifest_v2(kRevA, 10, 32, 3)}}, K::None},
        LayoutCase{"V1Valid", {{V1, kDocument}}, K::Document},
        LayoutCase{"V1Empty", {{V1, document({})}}, K::Document},
        LayoutCase{"V1Schema2", {{V1, document(range(1, 3), false, 2)}}, K::None},
        LayoutCase{"V1Repeated", {{V1, document({{1, "/a"}, {1, "/b"}})}}, K::None},
        LayoutCase{"V1Descending", {{V1, document({{2, "/a"}, {1, "/b"}})}}, K::None},
        LayoutCase{"V1Records256", {{V1, document(range(1, 256))}}, K::Document},
        LayoutCase{"V1Records257", {{V1, document(range(1, 257))}}, K::None},
        LayoutCase{"V1AtItsBound", {{V1, padded(kDocument, 61440)}}, K::Document},
        LayoutCase{"V1OneByteOverItsBound", {{V1, padded(kDocument, 61441)}}, K::None}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Record paths and names ----

struct PathCase {
    const char* path;
    // An empty `resolved` means the path must be refused.
    std::optional<const char*> resolved;
};

// These cases need no tmpfs: resolution works on the path text alone, and "/w/root" never has to
// exist.
class PathCases : public testing::TestWithParam<PathCase> {};

TEST_P(PathCases, Resolve)
{
    const auto& c = GetParam();
    // The record path is joined onto the root only when it passes the checks; otherwise the result
    // is empty.
    auto resolved = resolve_record_path("/w/root", c.path);
    ASSERT_EQ(resolved.has_value(), c.resolved.has_value()) << c.path;
    if (resolved) {
        EXPECT_EQ(resolved->native(), *c.resolved) << c.path;
    }
}

// Accepted paths start with '/' and contain no empty, "." or ".." component, and no trailing
// slash. "/" stands for the root itself. Names such as "...", ".hidden" or ones containing a
// backslash are kept as ordinary text.
INSTANTIATE_TEST_SUITE_P(RecordIndex, PathCases,
                         testing::Values(PathCase{"/a.txt", "/w/root/a.txt"},
                                         PathCase{"/docs/a.txt", "/w/root/docs/a.txt"},
                                         PathCase{"/", "/w/root"}, PathCase{"/...", "/w/root/..."},
                                         PathCase{"/.hidden/x", "/w/root/.hidden/x"},
                                         PathCase{"/a\\b", "/w/root/a\\b"}, PathCase{"docs/a.txt", {}},
                                         PathCase{"", {}}, PathCase{"/docs/../a.txt", {}},
                                         PathCase{"/./a", {}}, PathCase{"//a", {}}, PathCase{"/a//b", {}},
                                         PathCase{"/a/", {}}, PathCase{"/..", {}}, PathCase{"/a/.", {}}));

TEST(RecordIndexPath, RefusesANulByte)
{
    using namespace std::string_view_literals;
    // The string_view literal keeps the embedded NUL; a plain C string would end at it and hide it
    // from the check.
    EXPECT_FALSE(resolve_record_path("/w/root", "/a\0b"sv));
}

TEST(RecordIndexPath, RootWithTrailingSlash)
{
    // A trailing slash on the root is not doubled, and the root "/" joins to "/a" instead of
    // "//a".
    EXPECT_EQ(resolve_record_path("/w/root/", "/"), fs::path("/w/root"));
    EXPECT_EQ(resolve_record_path("/", "/a"), fs::path("/a"));
    EXPECT_EQ(resolve_record_path("/", "/"), fs::path("/"));
}

TEST(RecordIndexName, IsTheLastComponentOrTheWholeRoot)
{
    // The name is the path's last component; only the root "/" is named "/" itself. The invalid
    // byte 0xff comes back as the UTF-8 replacement character EF BF BD.
    const std::array<std::pair<fs::path, std::string>, 4> cases{{{"/", "/"},
                                                                 {"/home/u/Shared", "Shared"},
                                                                 {"/w/root/docs/a.txt", "a.txt"},
                                                                 {"/w/bad\xff", "bad\xEF\xBF\xBD"}}};
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(record_name(path), name) << path;
    }
}

// ---- Walking the index ----

struct WalkCase {
    const char* label;
    // Roots are created as r0, r1 and so on, and walked in that order.
    std::vector<Attributes> roots; // each root's attributes, in the order the roots are listed
    std::vector<std::string> steps;
};

class WalkCases : public RecordIndexFixture, public testing::WithParamInterface<WalkCase> {};

TEST_P(WalkCases, Steps)
{
    // Besides matching each step, every case must leave the state complete after its listed steps.
    const auto& c = GetParam();
    std::vector<fs::path> roots;
    for (std::size_t i = 0; i < c.roots.size(); ++i)
        roots.push_back(make_root("r" + std::to_string(i), c.roots[i]));
    RecordIndexState state(fixed(roots));
    EXPECT_EQ(steps(state, c.steps.size()), c.steps) << c.label;
    EXPECT_TRUE(state.is_complete()) << c.label;
}

// A v3 root whose second page is `second`, under the revision and cursors of v3_index.
Attributes v3_second_page(const std::string& second)
{
    // The first page holds records 1 and 2. The attribute at back() is the second page, because
    // v3_index writes the manifest first and then the pages in order.
    auto attributes = v3_index(kRevA, {{{1, "/a"}, {2, "/b"}}, {}});
    attributes.back().second = second;
    return attributes;
}

// A v2 root of `records` records whose first page says `offset` and `next`.
Attributes v2_first_page(std::uint64_t records, std::uint64_t offset, std::optional<std::uint64_t> next)
{
    // The manifest claims `records` records. Only page 0 exists, holding records 1 and 2, with the
    // given offset and next offset.
    return {{V2, manifest_v2(kRevA, records)},
            {v2_page_name(kRevA, 0), page_v2(kRevA, offset, next, range(1, 2))}};
}

// Wraps one root's attributes as a list of roots.
std::vector<Attributes> one(Attributes attributes)
{
    return {std::move(attributes)};
}

// Rules these cases expect: once the walk is complete, every further step is just "complete".
// Roots without an index take no step. A bad record path is dropped and its batch marked
// incomplete. Within one root, identifiers must rise across pages, though each root starts afresh.
// A repeated record within a page is kept once. A bad page abandons its root with "incomplete".
// Pages may hold at most 32 records. A v2 next offset must lie ahead, be a multiple of
// page_entries and stay below the record count. Cursors may be braced and upper case.
INSTANTIATE_TEST_SUITE_P(
    RecordIndex, WalkCases,
    testing::Values(
        WalkCase{"NoRoots", {}, {"complete", "complete"}},
        WalkCase{"NoIndexAnywhere", {{}, {}}, {"complete"}},
        WalkCase{"Document", one({{V1, kDocument}}), {"1 2 3 complete", "complete"}},
        WalkCase{"TruncatedDocument", one({{V1, document(range(1, 2), true)}}), {"1 2 incomplete complete"}},
        WalkCase{"DocumentDropsABadPath",
                 one({{V1, document({{1, "/a"}, {2, "docs/a.txt"}, {3, "/b"}})}}),
                 {"1 3 incomplete complete"}},
        WalkCase{"CursorPages",
                 one(v3_index(kRevA, {range(1, 2), range(3, 3)})),
                 {"1 2", "3 complete", "complete"}},
        WalkCase{
            "CursorAsWritten",
            one({{V3, manifest_v3(kRevA, "{" + std::string("ABCDEF01-0000-4000-8000-000000000000") + "}")},
                 {v3_page_name(kRevA, "{ABCDEF01-0000-4000-8000-000000000000}"),
                  page_v3(kRevA, std::nullopt, range(1, 1))}}),
            {"1 complete"}},
        WalkCase{"PageRepeatsARecord",
                 one(v3_index(kRevA, {{{1, "/a"}, {1, "/a2"}, {2, "/b"}}})),
                 {"1 2 complete"}},
        WalkCase{"PageBadPath", one(v3_index(kRevA, {{{1, "/a"}, {2, "/a//b"}}})), {"1 incomplete complete"}},
        WalkCase{"SecondPageRepeatsTheLastRecord",
                 one(v3_second_page(page_v3(kRevA, std::nullopt, range(2, 3)))),
                 {"1 2", "incomplete complete", "complete"}},
        WalkCase{"SecondPageStartsBelow",
                 one(v3_second_page(page_v3(kRevA, std::nullopt, {{1, "/x"}, {3, "/c"}}))),
                 {"1 2", "incomplete complete"}},
        WalkCase{"AbandonedRootThenTheNext",
                 {v3_second_page(page_v3(kRevA, std::nullopt, range(2, 3))), {{V1, document(range(7, 7))}}},
                 {"1 2", "incomplete", "7 complete", "complete"}},
        WalkCase{"PageSchema2",
                 one(v3_second_page(page_v3(kRevA, std::nullopt, range(3, 3), 2))),
                 {"1 2", "incomplete complete"}},
        WalkCase{"PageOfAnotherRevision",
                 one(v3_second_page(page_v3(kRevB, std::nullopt, range(3, 3)))),
                 {"1 2", "incomplete complete"}},
        WalkCase{"PageDescending",
                 one(v3_second_page(page_v3(kRevA, std::nullopt, {{4, "/d"}, {3, "/c"}}))),
                 {"1 2", "incomplete complete"}},
        WalkCase{"Page33Records",
                 one(v3_second_page(page_v3(kRevA, std::nullopt, range(3, 35)))),
                 {"1 2", "incomplete complete"}},
        WalkCase{"PageNextCursorNotAUuid",
                 one(v3_second_page(page_v3(kRevA, "next", range(3, 3)))),
                 {"1 2", "incomplete complete"}},
        WalkCase{"PageUnknownKey",
                 one(v3_second_page(R"({"schema_version":3,"revision":")" + kRevA +
                                    R"(","records":[],"more":true})")),
                 {"1 2", "incomplete complete"}},
        WalkCase{"PageOversized",
                 one(v3_second_page(padded(page_v3(kRevA, std::nullopt, range(3, 3)), 49153))),
                 {"1 2", "incomplete complete"}},
        WalkCase{"PageAtItsBound",
                 one(v3_second_page(padded(page_v3(kRevA, std::nullopt, range(3, 3)), 49152))),
                 {"1 2", "3 complete"}},
        WalkCase{"PageMissing", one({{V3, manifest_v3(kRevA, kCursor)}}), {"incomplete complete"}},
        WalkCase{"EmptyPagesInACircle",
                 one({{V3, manifest_v3(kRevA, cursor(0))},
                      {v3_page_name(kRevA, cursor(0)), page_v3(kRevA, cursor(1), {})},
                      {v3_page_name(kRevA, cursor(1)), page_v3(kRevA, cursor(0), {})}}),
                 {"", "incomplete complete"}},
        WalkCase{"OffsetPages",
                 one({{V2, manifest_v2(kRevA, 40)},
                      {v2_page_name(kRevA, 0), page_v2(kRevA, 0, 32, range(1, 2))},
                      {v2_page_name(kRevA, 32), page_v2(kRevA, 32, std::nullopt, range(3, 4))}}),
                 {"1 2", "3 4 complete", "complete"}},
        WalkCase{"OffsetPagesNoRecords", one({{V2, manifest_v2(kRevA, 0)}}), {"complete", "complete"}},
        WalkCase{"OffsetNotTheOneAsked", one(v2_first_page(40, 1, std::nullopt)), {"incomplete complete"}},
        WalkCase{"NextOffsetNotAhead", one(v2_first_page(40, 0, 0)), {"incomplete complete"}},
        WalkCase{"NextOffsetPastTheRecords", one(v2_first_page(40, 0, 64)), {"incomplete complete"}},
        WalkCase{"NextOffsetNotAPageStart", one(v2_first_page(40, 0, 16)), {"incomplete complete"}},
        WalkCase{"LastPageAtTheEnd",
                 one({{V2, manifest_v2(kRevA, 32)},
                      {v2_page_name(kRevA, 0), page_v2(kRevA, 0, 32, range(1, 2))},
                      {v2_page_name(kRevA, 32), page_v2(kRevA, 32, std::nullopt, range(3, 3))}}),
                 {"1 2", "incomplete complete"}},
        WalkCase{"OffsetPageStartsBelow",
                 one({{V2, manifest_v2(kRevA, 40)},
                      {v2_page_name(kRevA, 0), page_v2(kRevA, 0, 32, {{1, "/a"}, {5, "/e"}})},
                      {v2_page_name(kRevA, 32), page_v2(kRevA, 32, std::nullopt, {{5, "/e"}, {6, "/f"}})}}),
                 {"1 5", "incomplete complete"}},
        WalkCase{"OffsetPageOfAnotherRevision",
                 one({{V2, manifest_v2(kRevA, 40)},
                      {v2_page_name(kRevA, 0), page_v2(kRevB, 0, std::nullopt, range(1, 1))}}),
                 {"incomplete complete"}},
        WalkCase{"RootsInOrder",
                 {{{V1, document(range(5, 5))}}, {}, v3_index(kRevA, {range(1, 2), range(3, 3)})},
                 {"5", "1 2", "3 complete", "complete"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Each refused path is left out of its page and marks the batch.
class BadPathCases : public RecordIndexFixture, public testing::WithParamInterface<const char*> {};

TEST_P(BadPathCases, AreDropped)
{
    // Record 1 has a good path, so only record 2's path decides the outcome.
    const auto root = make_root("root", v3_index(kRevA, {{{1, "/ok"}, {2, GetParam()}}}));
    RecordIndexState state(fixed({root}));
    const auto batch = read_record_index_step(state);
    EXPECT_EQ(describe(batch), "1 incomplete complete") << GetParam();
}

// The last value is a JSON escape that decodes to a NUL inside the path, which is refused just
// like the raw NUL above.
INSTANTIATE_TEST_SUITE_P(RecordIndex, BadPathCases,
                         testing::Values("docs/a.txt", "/docs/../a.txt", "/./a", "//a", "/a//b", "/a/",
                                         "/a\\u0000b"));

TEST_F(RecordIndexFixture, RepeatedRecordKeepsItsFirstListing)
{
    // Both listings share identifier 1 but have different paths, so the path shows which listing
    // survived.
    const auto root = make_root("root", v3_index(kRevA, {{{1, "/first"}, {1, "/second"}}}));
    RecordIndexState state(fixed({root}));
    const auto batch = read_record_index_step(state);
    ASSERT_EQ(batch.records.size(), 1u);
    // The first listing wins, so the path resolves to "first" under the root.
    EXPECT_EQ(batch.records[0].path, root / "first");
}

TEST_F(RecordIndexFixture, RecordsAreResolvedAndNamed)
{
    // Record 1 is the root itself ("/"). Records 2 and 3 are listed out of path order, and the
    // batch keeps identifier order.
    const auto root =
        make_root("Shared", {{V1, document({{1, "/", true}, {2, "/docs/a.txt"}, {3, "/docs", true}})}});
    RecordIndexState state(fixed({root}));
    const auto batch = read_record_index_step(state);
    // The root record takes the root folder's name "Shared" and the root's own path. Each is_dir
    // flag passes through unchanged.
    const std::vector<SearchRecord> expected{
        {"Shared", root, *vask_base::Uuid::parse(id(1)), true},
        {"a.txt", root / "docs" / "a.txt", *vask_base::Uuid::parse(id(2)), false},
        {"docs", root / "docs", *vask_base::Uuid::parse(id(3)), true},
    };
    EXPECT_EQ(batch.records, expected);
}

TEST_F(RecordIndexFixture, DocumentBrokenAfterItsLayoutWasDecided)
{
    const auto first = make_root("a", {{V1, document(range(1, 1))}});
    const auto second = make_root("b", {{V1, document(range(2, 2))}});
    RecordIndexState state(fixed({first, second}));
    // This first step covers only root "a".
    EXPECT_EQ(describe(read_record_index_step(state)), "1");
    set(second, {{V1, document({{3, "/c"}, {2, "/b"}})}});
    // When the walk reaches "b", the rewritten document no longer passes the checks. Its records
    // are dropped, and the batch is marked incomplete instead of the walk stalling.
    EXPECT_EQ(describe(read_record_index_step(state)), "incomplete complete");
}

// A root that is a symbolic link: its attributes are read from the link itself, never from its
// target, so it carries no index even when the folder it points to does.
TEST_F(RecordIndexFixture, SymlinkedRootCarriesNoIndex)
{
    const auto target = make_root("target", {{V1, kDocument}});
    const auto link = m_mount->path() / "link";
    fs::create_directory_symlink(target, link);
    EXPECT_EQ(read_record_index_layout(link).kind, K::None);
    RecordIndexState state(fixed({link}));
    // Walking the link yields no records, only the end of the walk.
    EXPECT_EQ(describe(read_record_index_step(state)), "complete");
}

// ---- A rewritten revision ----

struct RevisionCase {
    const char* label;
    // Index into the two roots built in the test.
    std::size_t changed_root; // which root gets a new revision
    std::size_t steps_before; // steps taken before the change
    std::vector<std::string> before, after;
};

class RevisionCases : public RecordIndexFixture, public testing::WithParamInterface<RevisionCase> {};

TEST_P(RevisionCases, RestartFromTheFirstRoot)
{
    const auto& c = GetParam();
    // Both roots carry two v3 pages under revision A; root a holds 1–4 and root b holds 11–14.
    const std::array roots{make_root("a", v3_index(kRevA, {range(1, 2), range(3, 4)})),
                           make_root("b", v3_index(kRevA, {range(11, 12), range(13, 14)}))};
    RecordIndexState state(fixed({roots[0], roots[1]}));
    EXPECT_EQ(steps(state, c.steps_before), c.before) << c.label;
    // The service rewrites the changed root under revision B, with other records.
    set(roots[c.changed_root], v3_index(kRevB, {range(21, 22), range(23, 23)}));
    EXPECT_EQ(steps(state, c.after.size()), c.after) << c.label;
}

// Rewriting either root restarts the whole walk from the first root, and the first batch after the
// change carries "reset". In the second case, root a is walked again in full even though only root
// b changed. Only the last root's final page says "complete".
INSTANTIATE_TEST_SUITE_P(
    RecordIndex, RevisionCases,
    testing::Values(
        RevisionCase{
            "FirstRootDuringItsWalk", 0, 1, {"1 2"}, {"reset 21 22", "23", "11 12", "13 14 complete"}},
        RevisionCase{"SecondRootDuringItsWalk",
                     1,
                     3,
                     {"1 2", "3 4", "11 12"},
                     {"reset 1 2", "3 4", "21 22", "23 complete", "complete"}}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Change fingerprints ----

struct PollCase {
    const char* label;
    Attributes before;
    std::function<void(const fs::path&)> change;
    bool changed;
};

class PollCases : public RecordIndexFixture, public testing::WithParamInterface<PollCase> {};

TEST_P(PollCases, NoticeRewrites)
{
    // The first poll only records fingerprints, the second sees nothing new, and one step is taken
    // before the change is made.
    const auto& c = GetParam();
    const auto root = make_root("root", c.before);
    RecordIndexState state(fixed({root}));
    EXPECT_FALSE(poll_record_index_roots(state)) << "a root seen for the first time is no change";
    EXPECT_FALSE(poll_record_index_roots(state)) << "nothing was rewritten";
    (void)steps(state, 1);
    c.change(root);
    EXPECT_EQ(poll_record_index_roots(state), c.changed) << c.label;
    // The batch after a poll carries "reset" exactly when that poll reported a change.
    EXPECT_EQ(read_record_index_step(state).reset, c.changed) << c.label;
}

void write(const fs::path& root, const std::string& name, const std::string& value)
{
    // Like set(), this writes one attribute and asserts that the write succeeded.
    ASSERT_TRUE(vask_base::write_attribute(root.c_str(), name.c_str(), value));
}

// With a v3 manifest present, only the manifest counts: rewriting a page or the v1 document beside
// it is no change. Without one, the v2 and v1 values count, and so do the root's size and
// modification time, which is why adding a file is a change. Adding a v3 manifest is a change,
// while an unrelated attribute is not.
INSTANTIATE_TEST_SUITE_P(
    RecordIndex, PollCases,
    testing::Values(PollCase{"V3ManifestRewritten", v3_index(kRevA, {range(1, 1)}),
                             [](const fs::path& r) { write(r, V3, manifest_v3(kRevB, kCursor)); }, true},
                    PollCase{"V3PageRewrittenAlone", v3_index(kRevA, {range(1, 1)}),
                             [](const fs::path& r) {
                                 write(r, v3_page_name(kRevA, kCursor), page_v3(kRevA, std::nullopt, {}));
                             },
                             false},
                    PollCase{"DocumentRewrittenBesideAV3Manifest", v3_index(kRevA, {range(1, 1)}),
                             [](const fs::path& r) { write(r, V1, document(range(5, 5))); }, false},
                    PollCase{"V2ManifestRewritten",
                             {{V2, manifest_v2(kRevA, 0)}},
                             [](const fs::path& r) { write(r, V2, manifest_v2(kRevB, 0)); },
                             true},
                    PollCase{"DocumentRewritten",
                             {{V1, kDocument}},
                             [](const fs::path& r) { write(r, V1, document(range(1, 2))); },
                             true},
                    PollCase{"DocumentAdded", {}, [](const fs::path& r) { write(r, V1, kDocument); }, true},
                    PollCase{"V3ManifestAdded",
                             {{V1, kDocument}},
                             [](const fs::path& r) { write(r, V3, manifest_v3(kRevA, kCursor)); },
                             true},
                    PollCase{"OtherAttributeWritten",
                             {{V1, kDocument}},
                             [](const fs::path& r) { write(r, "user.other", "x"); },
                             false},
                    PollCase{"FileAddedToTheRoot",
                             {{V1, kDocument}},
                             [](const fs::path& r) { std::ofstream(r / "new.txt") << "x"; },
                             true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RecordIndexFixture, FirstStepPollsFirst)
{
    const auto root = make_root("root", {{V1, kDocument}});
    RecordIndexState state(fixed({root}));
    // This first step also polls, recording the root's fingerprint.
    EXPECT_EQ(describe(read_record_index_step(state)), "1 2 3 complete");
    write(root, V1, document(range(1, 4)));
    // The first step's poll saw the root, so this is a change rather than a first sight.
    EXPECT_TRUE(poll_record_index_roots(state));
    // A reported change makes the state incomplete again until the next walk finishes.
    EXPECT_FALSE(state.is_complete());
    // The walk restarts with "reset" and reads the rewritten document.
    EXPECT_EQ(describe(read_record_index_step(state)), "reset 1 2 3 4 complete");
    EXPECT_TRUE(state.is_complete());
}

TEST_F(RecordIndexFixture, PollVisitsEightRootsRoundRobin)
{
    std::vector<fs::path> roots;
    // Every root starts with the same one-record document.
    for (int i = 0; i < 10; ++i)
        roots.push_back(make_root("r" + std::to_string(i), {{V1, document(range(1, 1))}}));
    RecordIndexState state(fixed(roots));
    EXPECT_FALSE(poll_record_index_roots(state)) << "roots 0-7, each seen for the first time";
    // Root 9 has not been polled yet, so its first fingerprint already includes this write, and
    // the write is not a change.
    write(roots[9], V1, kDocument);
    EXPECT_FALSE(poll_record_index_roots(state)) << "8 and 9 seen for the first time, 0-5 unchanged";
    write(roots[9], V1, document(range(1, 2)));
    EXPECT_TRUE(poll_record_index_roots(state)) << "6-9 and 0-3: root 9 changed";
    // Root 2 was covered by the last poll. The next poll covers 4–9, 0 and 1, so it misses this
    // write until the poll after that.
    write(roots[2], V1, document(range(1, 2)));
    EXPECT_FALSE(poll_record_index_roots(state)) << "4-9, 0, 1: root 2 is not polled";
    EXPECT_TRUE(poll_record_index_roots(state)) << "2-9: root 2 changed";
}

// The fingerprint's bytes, built here independently of the reader.
std::string be64(std::uint64_t v)
{
    // Big-endian encoding: be64(258) is six zero bytes followed by 01 02.
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[std::size_t(i)] = char(v >> (56 - 8 * i));
    return out;
}

// Hashes a fixed prefix and the length-prefixed root path. If a v3 manifest exists, only its
// length-prefixed value follows. Otherwise come the root's stat data, or a "missing" marker, and
// then the v2 and v1 attribute names, each followed by its value when present. The SHA-256 of
// these bytes is returned as hex.
std::string expected_fingerprint(const fs::path& root, const Attributes& attributes)
{
    // Returns the first value stored under `name`, or nothing when the attribute is absent.
    const auto value = [&](const std::string& name) -> std::optional<std::string> {
        for (const auto& [n, v] : attributes)
            if (n == name)
                return v;
        return std::nullopt;
    };
    std::string bytes =
        "vask.files.record-index-root-generation.v2\\0" + be64(root.native().size()) + root.native();
    // The early return means stat data and the v1 and v2 attributes never count when a v3 manifest
    // is present.
    if (auto v3 = value(V3))
        return vask_base::to_hex(vask_base::sha256(bytes + "opaque-v3\\0" + be64(v3->size()) + *v3));
    struct stat st;
    // When stat fails, as for a path that was never created, the marker stands in place of size
    // and time.
    if (::stat(root.c_str(), &st) != 0) {
        bytes += "missing\\0";
    } else {
        // tv_nsec is below 10^9, so it fits in four big-endian bytes.
        std::string nanos(4, '\0');
        for (int i = 0; i < 4; ++i)
            nanos[std::size_t(i)] = char(std::uint32_t(st.st_mtim.tv_nsec) >> (24 - 8 * i));
        bytes +=
            "metadata\\0" + be64(std::uint64_t(st.st_size)) + be64(std::uint64_t(st.st_mtim.tv_sec)) + nanos;
    }
    // The v2 name always comes before v1. An absent attribute still adds its name, but no value.
    for (std::string name : {V2, V1}) {
        bytes += be64(name.size()) + name;
        if (auto v = value(name))
            bytes += be64(v->size()) + *v;
    }
    return vask_base::to_hex(vask_base::sha256(bytes));
}

TEST_F(RecordIndexFixture, FingerprintBytes)
{
    // The "v3" value is not a manifest at all, and "{}" is not a valid v2 manifest. The
    // fingerprint hashes bytes without parsing them, and the "v3" case also shows that the v1
    // document beside it is ignored.
    const std::array<std::pair<std::string, Attributes>, 4> cases{{
        {"v3", {{V3, "any bytes"}, {V1, kDocument}}},
        {"v2-and-v1", {{V2, "{}"}, {V1, kDocument}}},
        {"v1", {{V1, kDocument}}},
        {"none", {}},
    }};
    for (const auto& [name, attributes] : cases) {
        const auto root = make_root(name, attributes);
        EXPECT_EQ(record_index_fingerprint(root), expected_fingerprint(root, attributes)) << name;
    }
    // This path is never created, so the fingerprint takes the "missing" branch.
    const auto missing = m_mount->path() / "missing";
    EXPECT_EQ(record_index_fingerprint(missing), expected_fingerprint(missing, {}));
}

// ---- A large index ----

TEST_F(RecordIndexFixture, HundredThousandRecordsInCursorPages)
{
    // 3125 pages of 32 records each make exactly 100'000 records.
    constexpr std::size_t kPages = 3125;
    const auto root = make_root("root");
    set(root, {{V3, manifest_v3(kRevA, cursor(0))}});
    for (std::size_t p = 0; p < kPages; ++p) {
        std::optional<std::string> next;
        if (p + 1 < kPages)
            next = cursor(p + 1);
        set(root, {{v3_page_name(kRevA, cursor(p)), page_v3(kRevA, next, range(p * 32 + 1, p * 32 + 32))}});
    }
    RecordIndexState state(fixed({root}));
    std::set<std::uint64_t> seen;
    std::size_t steps = 0, largest = 0;
    bool flags = false;
    // The bound of kPages + 2 stops a walk that never completes. The loop also ends as soon as the
    // state is complete.
    for (; steps < kPages + 2 && !state.is_complete(); ++steps) {
        const auto batch = read_record_index_step(state);
        largest = std::max(largest, batch.records.size());
        // This catches any reset, any skipped record, or a "complete" that arrives before the step
        // for the last page (step index kPages - 1).
        flags = flags || batch.reset || batch.incomplete || (batch.complete && steps + 1 != kPages);
        for (const auto& r : batch.records)
            seen.insert(number(r.record_id));
    }
    // The walk takes exactly one step per page.
    EXPECT_EQ(steps, kPages);
    EXPECT_LE(largest, 32u);
    EXPECT_FALSE(flags) << "no reset, nothing skipped, complete only on the last page";
    EXPECT_EQ(seen.size(), 100'000u);
    EXPECT_EQ(*seen.begin(), 1u);
    EXPECT_EQ(*seen.rbegin(), 100'000u);
    // Once complete, a further step yields only "complete".
    EXPECT_EQ(describe(read_record_index_step(state)), "complete");
}

} // namespace
} // namespace file_explorer

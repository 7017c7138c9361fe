/*
 * Tests reading a local folder into a listing and the model functions applied to it. These cover
 * hiding dot names, sorting by name, size, time or type, formatting sizes, times and the status
 * line, guessing MIME types by extension, and copying entries with their synchronisation facts.
 * Entries are either built directly by a helper with a fixed '/x/' path or read from a temporary
 * directory. The sort rules are stated as a table over one sample, and a large listing is checked
 * against a stable sort written out in the test.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "model/formatting.hpp"
#include "model/listing.hpp"
#include "model/mime_types.hpp"
#include "platform/base/utf8.hpp"
#include "support/temp_dir.hpp"

namespace file_explorer {
namespace {

using test_support::TempDir;

// Builds an entry without touching the disk. An absent mtime leaves modified empty, which
// ascending time order places first.
DirectoryEntry entry(std::string name, bool is_dir = false, std::uint64_t size = 0, std::optional<std::int64_t> mtime = {},
                     std::string_view mime = kOctetStream)
{
    DirectoryEntry e;
    e.name = name;
    e.set_path("/x/" + name);
    e.is_dir = is_dir;
    e.size = size;
    if (mtime)
        e.modified = FileTime{*mtime, 0};
    e.mime_type = mime;
    return e;
}

std::vector<std::string> names(const Listing& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

// Returns the first entry with the name, or null, so a test can assert presence before using it.
DirectoryEntry* find(Listing& entries, std::string_view name)
{
    for (auto& e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

TEST(Listing, ReadsNamesSizesTimesAndKinds)
{
    TempDir dir;
    dir.write("notes.txt", "hello");
    dir.mkdir("Photos");
    dir.mkdir("real");
    // A symlink to a folder, named like an archive, checks that the listing does not follow links
    // when it decides between folder and file.
    std::filesystem::create_directory_symlink(dir / "real", dir / "link-to-folder.zip");

    auto listing = read_local_directory(dir.path());
    ASSERT_TRUE(listing) << listing.error();
    ASSERT_EQ(listing->size(), 4u);
    auto* notes = find(*listing, "notes.txt");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->size, 5u);
    EXPECT_FALSE(notes->is_dir);
    EXPECT_EQ(notes->mime_type, "text/plain");
    EXPECT_EQ(notes->path(), dir / "notes.txt");
    EXPECT_TRUE(notes->modified.has_value());
    EXPECT_TRUE(find(*listing, "Photos")->is_dir);
    // A link to a folder is a file with its own name's type.
    auto* link = find(*listing, "link-to-folder.zip");
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->is_dir);
    EXPECT_EQ(link->mime_type, "application/zip");
    // Files in a plain temporary directory carry none of the synchronisation attributes, so those
    // facts stay empty.
    for (const auto& e : *listing)
        EXPECT_FALSE(e.sync().sync_state || e.sync().record_id || e.sync().content_hash);
}

TEST(Listing, KeepsNonUtf8NamesAsBytes)
{
    TempDir dir;
    std::string raw = "caf\xE9-\xFF.txt";
    dir.write(raw, "x");
    auto listing = read_local_directory(dir.path());
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 1u);
    // Each invalid byte becomes U+FFFD in the shown name. The path keeps the raw bytes, so the
    // file can still be reached, and sorting keeps those bytes rather than rebuilding the path
    // from the shown name.
    EXPECT_EQ((*listing)[0].name, "caf\uFFFD-\uFFFD.txt");
    EXPECT_EQ((*listing)[0].path().filename().native(), raw);
    EXPECT_EQ(access((*listing)[0].path().c_str(), F_OK), 0);
    sort_entries(*listing, SortKey::Name, SortOrder::Ascending);
    EXPECT_EQ((*listing)[0].path().filename().native(), raw);
}

TEST(Listing, FailsWithTheSystemsWording)
{
    TempDir dir;
    auto missing = read_local_directory(dir / "missing");
    ASSERT_FALSE(missing);
    // The text is the system's error description with its errno number, both for a missing folder
    // and for a path that is a file.
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    auto file = read_local_directory(dir.write("plain.txt"));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().text, "Not a directory (os error 20)");
}

TEST(Listing, EmptyFolderListsNothingAndCountsZero)
{
    TempDir dir;
    auto listing = read_local_directory(dir.path());
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->empty());
    EXPECT_EQ(status_text(0, 0, std::nullopt), "0 items");
}

TEST(Listing, FilterHiddenRemovesDotNamesKeepingOrder)
{
    // Only a leading dot hides a name, so 'c.' stays, and the remaining entries keep their order.
    Listing entries = {entry("b"), entry(".config", true), entry("a"), entry(".bashrc"), entry("c.")};
    filter_hidden(entries);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"b", "a", "c."}));
}

// One row of the sort table. The label names the generated test, and expected is the full order
// after sorting.
struct SortCase {
    const char* label;
    SortKey key;
    SortOrder order;
    std::vector<std::string> expected;
};

class SortTable : public ::testing::TestWithParam<SortCase> {};

// Names and times chosen so that every rule shows: folders first, lower-cased names, stable ties,
// absent times first.
Listing sample()
{
    return {
        entry("B.txt", false, 300, 30, "text/plain"),
        entry("a.txt", false, 100, std::nullopt, "text/plain"),
        entry("C", true, 4096, 10, kDirectoryMime),
        entry("README", false, 5, 20, kOctetStream),
        entry("readme", false, 5, 20, kOctetStream),
        entry("Émile.png", false, 200, std::nullopt, "image/png"),
        entry("ärger", true, 4096, std::nullopt, kDirectoryMime),
    };
}

TEST_P(SortTable, Orders)
{
    auto entries = sample();
    sort_entries(entries, GetParam().key, GetParam().order);
    EXPECT_EQ(names(entries), GetParam().expected) << GetParam().label;
}

// Folders always lead. Name ascending compares lower-cased bytes, so C comes before ärger, whose
// first byte is above ASCII, and É lowers to é and lands last. README and readme tie and keep
// listing order in both directions. Modified ascending puts absent times first (ärger before C at
// 10), and descending puts them last. Type ascending orders by MIME text, octet-stream then
// image/png then text/plain, with B.txt before a.txt as a tie.
INSTANTIATE_TEST_SUITE_P(
    Sorting, SortTable,
    ::testing::Values(
        SortCase{"name asc", SortKey::Name, SortOrder::Ascending, {"C", "ärger", "a.txt", "B.txt", "README", "readme", "Émile.png"}},
        SortCase{"name desc", SortKey::Name, SortOrder::Descending, {"ärger", "C", "Émile.png", "README", "readme", "B.txt", "a.txt"}},
        SortCase{"size asc", SortKey::Size, SortOrder::Ascending, {"C", "ärger", "README", "readme", "a.txt", "Émile.png", "B.txt"}},
        SortCase{"size desc", SortKey::Size, SortOrder::Descending, {"C", "ärger", "B.txt", "Émile.png", "a.txt", "README", "readme"}},
        SortCase{"modified asc", SortKey::Modified, SortOrder::Ascending, {"ärger", "C", "a.txt", "Émile.png", "README", "readme", "B.txt"}},
        SortCase{"modified desc", SortKey::Modified, SortOrder::Descending, {"C", "ärger", "B.txt", "README", "readme", "a.txt", "Émile.png"}},
        SortCase{"type asc", SortKey::Type, SortOrder::Ascending, {"C", "ärger", "README", "readme", "Émile.png", "B.txt", "a.txt"}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so spaces in the label become
        // underscores.
        std::string n = info.param.label;
        for (auto& c : n)
            if (c == ' ')
                c = '_';
        return n;
    });

TEST(Sorting, ExampleFromTheFolderView)
{
    // Name order needs lower-casing here: a.txt sorts before B.txt even though 'B' is the smaller
    // byte.
    Listing entries = {entry("B.txt"), entry("a.txt"), entry("C", true)};
    sort_entries(entries, SortKey::Name, SortOrder::Ascending);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"C", "a.txt", "B.txt"}));
    // Descending reverses the files, but the folder stays first.
    sort_entries(entries, SortKey::Name, SortOrder::Descending);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"C", "B.txt", "a.txt"}));
}

TEST(Sorting, FullUnicodeLowerCasing)
{
    // "İ" lowers to "i" + combining dot, so it sorts right after a plain "i" and before "j".
    Listing entries = {entry("j"), entry("İx"), entry("ix"), entry("ΣΑΣ"), entry("σαα")};
    sort_entries(entries, SortKey::Name, SortOrder::Ascending);
    // Capital sigma sorts below small sigma as raw bytes, so ΣΑΣ lands after σαα only because
    // names are lowered before comparing.
    EXPECT_EQ(names(entries), (std::vector<std::string>{"ix", "İx", "j", "σαα", "ΣΑΣ"}));
}

// A large listing takes another sorting path than the small ones above; it must give exactly
// the order the rules define: folders first, names compared lower-cased byte by byte, equal names
// in listing order, in both directions. Names share long prefixes, differ only past sixteen
// bytes, repeat exactly and differ only in case, which are the cases a shortcut gets wrong.
TEST(Sorting, LargeListingsFollowTheSameRules)
{
    // A fixed seed makes the 6000 names the same on every run.
    std::mt19937 random(11);
    const std::vector<std::string> stems = {"Report ", "report ", "Übersicht ", "a", "", "Quarterly results for the ",
                                            "ΣΑΣ ", "img_", "Z"};
    Listing entries;
    for (int i = 0; i < 6000; ++i) {
        std::string name = stems[random() % stems.size()] + std::to_string(random() % 700);
        if (random() % 4 == 0)
            name += " long tail " + std::to_string(random() % 3);
        // About one entry in nine is a folder. The size is the loop index, so it is unique to each
        // entry.
        entries.push_back(entry(name, random() % 9 == 0, std::uint64_t(i))); // the size tells equal names apart
    }
    for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
        std::vector<std::string> keys;
        for (const auto& e : entries) {
            std::string key;
            vask_base::append_lower_unicode(key, e.name);
            keys.push_back(std::move(key));
        }
        // The reference order is a stable sort of indices with folders first and lowered keys
        // compared as bytes. Descending swaps the operands, so ties still keep listing order.
        std::vector<std::size_t> index(entries.size());
        std::iota(index.begin(), index.end(), 0);
        std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
            if (entries[a].is_dir != entries[b].is_dir)
                return entries[a].is_dir;
            return order == SortOrder::Ascending ? keys[a] < keys[b] : keys[b] < keys[a];
        });
        std::vector<std::string> expected;
        for (std::size_t i : index)
            expected.push_back(entries[i].name + "#" + std::to_string(entries[i].size));
        auto sorted = entries;
        sort_entries(sorted, SortKey::Name, order);
        std::vector<std::string> got;
        for (const auto& e : sorted)
            got.push_back(e.name + "#" + std::to_string(e.size));
        EXPECT_EQ(got, expected) << (order == SortOrder::Ascending ? "ascending" : "descending");
    }
}

struct BytesCase {
    std::uint64_t bytes;
    const char* text;
};

TEST(Formatting, FormatBytes)
{
    // Units step by 1000, with a no-break space before them. For example, 1234 is 1.2 kB and 1250
    // rounds up to 1.3 kB. 999950 is 999.95 kB, which rounds to 1,000 and stays in kB with a
    // thousands separator. 1999999 rounds to 2 MB, 1049999 stays 1 MB, 1050000 becomes 1.1 MB, and
    // the largest 64-bit value is 18.4 EB.
    const BytesCase cases[] = {
        {0, "0\u00A0B"},         {999, "999\u00A0B"},         {1000, "1\u00A0kB"},
        {1234, "1.2\u00A0kB"},   {1250, "1.3\u00A0kB"},       {1999999, "2\u00A0MB"},
        {999950, "1,000\u00A0kB"}, {1000000, "1\u00A0MB"},    {1049999, "1\u00A0MB"},
        {1050000, "1.1\u00A0MB"}, {1000000000000000000ull, "1\u00A0EB"},
        {18446744073709551615ull, "18.4\u00A0EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_bytes(c.bytes), c.text) << c.bytes;
}

TEST(Formatting, SizeAndTimeTextsForFoldersAndAbsentTimes)
{
    // Folders show a dash for size and time, whatever size is stored.
    auto folder = entry("F", true, 4096);
    EXPECT_EQ(size_text(folder), "\u2014");
    EXPECT_EQ(modified_text(folder), "\u2014");
    EXPECT_EQ(size_text(entry("f", false, 1234)), "1.2\u00A0kB");
}

TEST(Formatting, EpochMillisOutOfRangeIsUnknown)
{
    // Negative times and times too far ahead to format read as unknown, while the epoch itself is
    // a real time.
    EXPECT_EQ(format_epoch_millis(-1), "unknown time");
    EXPECT_EQ(format_epoch_millis(185480451504000000), "unknown time");
    EXPECT_NE(format_epoch_millis(0), "unknown time");
}

TEST(Formatting, StatusLineWithSelection)
{
    // One item takes the singular. A selection count follows a middle dot, and a message takes the
    // place of the item count.
    EXPECT_EQ(status_text(1, 0, std::nullopt), "1 item");
    EXPECT_EQ(status_text(5, 2, std::nullopt), "5 items  \u00B7  2 selected");
    EXPECT_EQ(status_text(5, 1, std::string("Copied")), "Copied  \u00B7  1 selected");
}

TEST(MimeTypes, ByExtension)
{
    // Extensions match without regard to case, and only the last one counts. A leading-dot name,
    // no extension, a trailing dot or an unknown extension gives octet-stream.
    const std::pair<const char*, std::string_view> cases[] = {
        {"a.TXT", "text/plain"},       {"photo.JPEG", "image/jpeg"}, {".bashrc", kOctetStream},
        {"archive.tar.gz", "application/gzip"}, {"noext", kOctetStream},   {"trailing.", kOctetStream},
        {"report.pdf", "application/pdf"},      {"x.unknownext", kOctetStream},
    };
    for (auto [name, mime] : cases)
        EXPECT_EQ(mime_type_for_name(name), mime) << name;
}

TEST(Listing, CopiesShareSynchronisationFactsUntilOneIsEdited)
{
    DirectoryEntry original;
    original.name = "a.txt";
    original.edit_sync().sync_state = SyncState::Projected;
    // The copy starts equal. Calling edit_sync on the copy changes only the copy, so the original
    // keeps Projected.
    DirectoryEntry copy = original;
    EXPECT_EQ(copy, original);
    copy.edit_sync().sync_state = SyncState::Local;
    EXPECT_EQ(original.sync().sync_state, SyncState::Projected) << "editing the copy left the original alone";
    EXPECT_NE(copy, original);
    EXPECT_FALSE(DirectoryEntry{}.sync().availability) << "an entry outside a workspace root has no facts";
}

} // namespace
} // namespace file_explorer

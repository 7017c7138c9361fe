/*
 * Tests the search catalogue: normalise_tokens turns text into lower-case, accent-folded tokens,
 * and a SearchCatalog matches a query when each of its normalised tokens is a prefix of some token
 * of an entry's title or search text. query_page ranks hits by where the tokens matched, title
 * before search text with mixed matches in between, then whole over prefix matches, shorter titles
 * and key, and returns the total together with the slice from offset up to limit. Hits point at
 * the catalogue's stored entries. A generation counter, read through stats and checked by
 * cursor_is_current, moves forward on inserts and replacements and on removals and clears that
 * drop an entry.
 */
#include "platform/ui/search_catalog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace vask_ui::search::provider {
namespace {

using Tokens = std::vector<std::string>;

struct NormaliseCase {
    const char* name;
    std::string_view text;
    Tokens tokens;
};

TEST(SearchNormalise, TokensAreFoldedAndSplit)
{
    // Latin letters lose their accents and special letters become plain ASCII, while Greek keeps
    // its accents; scripts without spaces stay one token; symbols, emoji and bytes that are not
    // valid UTF-8 split tokens and are themselves dropped, and an incomplete sequence at the end
    // is dropped too.
    const NormaliseCase cases[] = {
        {"empty", "", {}},
        {"only separators", " \t--./_!? ", {}},
        {"ascii words lower-cased", "Hello World", {"hello", "world"}},
        {"punctuation and underscores split", "  --Report_final.v2.PDF ", {"report", "final", "v2", "pdf"}},
        {"whitespace of every kind splits", "a\tb\nc\u00A0d\u3000e", {"a", "b", "c", "d", "e"}},
        {"precomposed accent removed", "Café", {"cafe"}},
        {"combining accent removed", "Cafe\u0301s", {"cafes"}},
        {"umlauts", "Über Größe", {"uber", "grosse"}},
        {"sharp s as ss", "Straße STRASSE", {"strasse", "strasse"}},
        {"capital sharp s", "\u1E9E", {"ss"}},
        {"nordic letters", "Ærøskøbing", {"aeroskobing"}},
        {"polish letters", "Łódź", {"lodz"}},
        {"dotted capital i", "İstanbul", {"istanbul"}},
        {"vietnamese", "Tiếng Việt", {"tieng", "viet"}},
        {"ligature", "\uFB01le", {"file"}},
        {"greek lower-cased, final sigma folded", "ΣΟΦΟΣ σοφος", {"σοφοσ", "σοφοσ"}},
        {"greek accents kept", "Ελληνικά", {"ελληνικά"}},
        {"greek symbol forms folded", "\u03D0\u03D1", {"βθ"}},
        {"micro sign as mu", "5µm", {"5μm"}},
        {"cyrillic lower-cased", "МОСКВА Ёлка", {"москва", "ёлка"}},
        {"cyrillic comma splits", "Привет,мир", {"привет", "мир"}},
        {"cjk letters stay one token", "日本語のファイル 2024年", {"日本語のファイル", "2024年"}},
        {"full-width forms read as ascii", "ＡＢＣ１２３", {"abc123"}},
        {"soft hyphen and zero-width joiner do not split", "Doku\u00ADment a\u200Db", {"dokument", "ab"}},
        {"emoji split", "photo😀2024", {"photo", "2024"}},
        {"accent without a letter dropped", "\u0301abc", {"abc"}},
        {"symbols split", "a+b=c×d€e", {"a", "b", "c", "d", "e"}},
        {"invalid byte splits",
         "ab\xFF"
         "cd",
         {"ab", "cd"}},
        {"truncated sequence at the end", "caf\xC3\xA9\xE2\x82", {"cafe"}},
        {"lone continuation bytes", "\x80\x80x\xBF", {"x"}},
        {"overlong encoding",
         "a\xC0\xAF"
         "b",
         {"a", "b"}},
        {"encoded surrogate",
         "a\xED\xA0\x80"
         "b",
         {"a", "b"}},
        {"only invalid bytes", "\xFE\xFF\xC3", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalise_tokens(c.text), c.tokens) << c.name;
}

// Subtitle, icon and action are fixed, so entries differ only in title and search text, and a hit
// can be compared with a freshly built equal entry.
SearchEntry entry(std::string title, std::string search_text = {})
{
    return SearchEntry{
        .title = std::move(title),
        .subtitle = "subtitle",
        .icon = "folder",
        .action = {"so.vask.file-explorer", "folder", "open"},
        .search_text = std::move(search_text),
    };
}

Tokens keys(const SearchPage& page)
{
    Tokens out;
    // Keys come out in ranked order.
    for (const auto& hit : page.hits)
        out.push_back(hit.key);
    return out;
}

// A catalogue whose entries exercise every ranking rule for the query "report".
SearchCatalog ranking_catalogue()
{
    // For "report": a-short matches its whole title and is shortest, d-long matches whole in a
    // longer title, b-prefix only as a prefix of "reports", c-text only in its search text, and
    // e-none not at all, so four hits.
    SearchCatalog catalogue("Files");
    catalogue.insert_or_replace("c-text", entry("Budget", "/home/u/report"));
    catalogue.insert_or_replace("b-prefix", entry("Reports 2024"));
    catalogue.insert_or_replace("d-long", entry("Annual Report Final"));
    catalogue.insert_or_replace("a-short", entry("Report", "/home/u/Docs"));
    catalogue.insert_or_replace("e-none", entry("Invoice", "/home/u/billing"));
    return catalogue;
}

TEST(SearchCatalog, RanksTitleThenWholeThenLengthThenKey)
{
    auto catalogue = ranking_catalogue();
    auto page = catalogue.query_page("report", 0, 10);
    EXPECT_EQ(page.total, 4u);
    EXPECT_EQ(keys(page), (Tokens{"a-short", "d-long", "b-prefix", "c-text"}));
}

TEST(SearchCatalog, EqualRanksFollowKeyOrder)
{
    SearchCatalog catalogue("Files");
    catalogue.insert_or_replace("k3", entry("Notes"));
    catalogue.insert_or_replace("k1", entry("Notes"));
    catalogue.insert_or_replace("k2", entry("Notes"));
    // Inserted as k3, k1, k2 but returned in key order, so insertion order plays no part in ties.
    EXPECT_EQ(keys(catalogue.query_page("notes", 0, 10)), (Tokens{"k1", "k2", "k3"}));
}

TEST(SearchCatalog, EveryQueryTokenMustMatch)
{
    auto catalogue = ranking_catalogue();
    // "rep" is a prefix of both report titles but only b-prefix also has 2024; in the next query
    // "docs" is found in a-short's search text and "report" in its title, so tokens may match in
    // different fields.
    EXPECT_EQ(keys(catalogue.query_page("rep 2024", 0, 10)), (Tokens{"b-prefix"}));
    EXPECT_EQ(keys(catalogue.query_page("docs REPORT", 0, 10)), (Tokens{"a-short"}));
    EXPECT_EQ(keys(catalogue.query_page("report nothing", 0, 10)), Tokens{});
    // A query token longer than every entry token matches nothing.
    EXPECT_EQ(keys(catalogue.query_page("reportage", 0, 10)), Tokens{});
}

TEST(SearchCatalog, MixedMatchesRankBetweenTitleAndSearchText)
{
    SearchCatalog catalogue("Files");
    catalogue.insert_or_replace("both-text", entry("Budget", "/home/report/2024"));
    catalogue.insert_or_replace("mixed", entry("Report", "/home/2024"));
    catalogue.insert_or_replace("both-title", entry("Report 2024 with a much longer title"));
    // both-title wins despite its much longer title, so where the tokens match outranks title
    // length.
    EXPECT_EQ(keys(catalogue.query_page("report 2024", 0, 10)), (Tokens{"both-title", "mixed", "both-text"}));
}

TEST(SearchCatalog, QueryIsNormalisedLikeEntries)
{
    SearchCatalog catalogue("Files");
    catalogue.insert_or_replace("k", entry("Größe Übersicht.ods"));
    // The title's sharp s folds to ss, so upper-case GROSSE matches whole, gröss matches as a
    // prefix, and uber! loses its punctuation.
    EXPECT_EQ(keys(catalogue.query_page("GROSSE", 0, 10)), (Tokens{"k"}));
    EXPECT_EQ(keys(catalogue.query_page("gröss", 0, 10)), (Tokens{"k"}));
    EXPECT_EQ(keys(catalogue.query_page("uber!", 0, 10)), (Tokens{"k"}));
    EXPECT_EQ(keys(catalogue.query_page("übersicht ods", 0, 10)), (Tokens{"k"}));
}

TEST(SearchCatalog, EmptyQueryMatchesNothing)
{
    auto catalogue = ranking_catalogue();
    for (std::string_view query : {"", "   ", "--- ..."}) {
        auto page = catalogue.query_page(query, 0, 10);
        EXPECT_EQ(page.total, 0u) << query;
        EXPECT_TRUE(page.hits.empty()) << query;
    }
}

TEST(SearchCatalog, PagesThroughRankedMatches)
{
    SearchCatalog catalogue("Files");
    // Inserted in descending order but ranked ascending, since equal-length titles fall back to
    // key order; Other does not match.
    for (int i = 24; i >= 0; --i)
        catalogue.insert_or_replace(fmt::format("file-{:02}", i), entry(fmt::format("File {:02}", i)));
    catalogue.insert_or_replace("other", entry("Other"));

    auto all = catalogue.query_page("file", 0, 100);
    ASSERT_EQ(all.total, 25u);
    ASSERT_EQ(all.hits.size(), 25u);
    EXPECT_EQ(all.hits.front().key, "file-00");
    EXPECT_EQ(all.hits.back().key, "file-24");

    Tokens paged;
    // Offsets 0, 10 and 20 give 10, 10 and 5 hits, which join up to the full list.
    for (std::size_t offset = 0; offset < 25; offset += 10) {
        auto page = catalogue.query_page("file", offset, 10);
        EXPECT_EQ(page.total, 25u);
        EXPECT_EQ(page.hits.size(), offset == 20 ? 5u : 10u);
        for (const auto& hit : page.hits)
            paged.push_back(hit.key);
    }
    EXPECT_EQ(paged, keys(all));

    struct Edge {
        std::size_t offset;
        std::size_t limit;
        std::size_t hits;
    };
    for (auto [offset, limit, hits] :
         {Edge{25, 10, 0}, Edge{1000, 10, 0}, Edge{0, 0, 0}, Edge{24, 10, 1}, Edge{3, SIZE_MAX, 22}}) {
        auto page = catalogue.query_page("file", offset, limit);
        EXPECT_EQ(page.total, 25u);
        EXPECT_EQ(page.hits.size(), hits) << offset << "+" << limit;
    }
}

TEST(SearchCatalog, HitsCarryTheEntry)
{
    auto catalogue = ranking_catalogue();
    auto page = catalogue.query_page("invoice", 0, 1);
    ASSERT_EQ(page.hits.size(), 1u);
    EXPECT_EQ(page.hits[0].key, "e-none");
    ASSERT_NE(page.hits[0].entry, nullptr);
    EXPECT_EQ(*page.hits[0].entry, entry("Invoice", "/home/u/billing"));
    // The hit's pointer is the one find returns, so hits refer to the catalogue's own entry rather
    // than a copy.
    EXPECT_EQ(page.hits[0].entry, catalogue.find("e-none"));
}

TEST(SearchCatalog, ReplaceRemoveAndClearBumpTheGeneration)
{
    SearchCatalog catalogue("Files");
    EXPECT_EQ(catalogue.title(), "Files");
    catalogue.set_title("Dateien");
    EXPECT_EQ(catalogue.title(), "Dateien");
    EXPECT_EQ(catalogue.stats().entries, 0u);
    const auto start = catalogue.stats().generation;
    // A fresh catalogue's own generation counts as current.
    EXPECT_TRUE(catalogue.cursor_is_current(start));

    catalogue.insert_or_replace("k", entry("Holiday photos"));
    auto after_insert = catalogue.stats();
    EXPECT_EQ(after_insert.entries, 1u);
    EXPECT_GT(after_insert.generation, start);
    // Any cursor taken before a change stops being current.
    EXPECT_FALSE(catalogue.cursor_is_current(start));
    EXPECT_TRUE(catalogue.cursor_is_current(after_insert.generation));

    auto before = catalogue.query_page("holiday", 0, 10);
    ASSERT_EQ(before.hits.size(), 1u);
    catalogue.insert_or_replace("k", entry("Tax returns"));
    auto after_replace = catalogue.stats();
    EXPECT_EQ(after_replace.entries, 1u);
    EXPECT_GT(after_replace.generation, after_insert.generation);
    EXPECT_EQ(catalogue.find("k")->title, "Tax returns");
    // The replaced entry lives where the old one did.
    EXPECT_EQ(before.hits[0].entry->title, "Tax returns");
    EXPECT_EQ(catalogue.query_page("holiday", 0, 10).total, 0u);
    EXPECT_EQ(catalogue.query_page("tax", 0, 10).total, 1u);

    // Removing a missing key changes nothing.
    EXPECT_FALSE(catalogue.remove("missing"));
    // A failed removal leaves the generation where it was.
    EXPECT_TRUE(catalogue.cursor_is_current(after_replace.generation));

    catalogue.insert_or_replace("j", entry("Tax forms"));
    // Removing k leaves j as the only tax match and moves the generation on.
    EXPECT_TRUE(catalogue.remove("k"));
    EXPECT_EQ(catalogue.find("k"), nullptr);
    EXPECT_EQ(keys(catalogue.query_page("tax", 0, 10)), (Tokens{"j"}));
    const auto after_remove = catalogue.stats().generation;
    EXPECT_GT(after_remove, after_replace.generation);

    catalogue.clear();
    EXPECT_EQ(catalogue.stats().entries, 0u);
    // Clearing a filled catalogue makes older cursors stale.
    EXPECT_FALSE(catalogue.cursor_is_current(after_remove));
    const auto after_clear = catalogue.stats().generation;
    // Clearing an empty catalogue leaves cursors current.
    catalogue.clear();
    EXPECT_TRUE(catalogue.cursor_is_current(after_clear));
    EXPECT_EQ(catalogue.query_page("tax", 0, 10).total, 0u);
}

TEST(SearchCatalog, InvalidUtf8IsSearchedLossily)
{
    SearchCatalog catalogue("Files");
    // Neither the key nor the texts need be valid UTF-8; the key is stored and found exactly as
    // given.
    catalogue.insert_or_replace("bad\xFF", entry("\xFF\xFE"
                                                 "bad\xC0name",
                                                 "/tmp/\xE2\x82"
                                                 "dir"));
    EXPECT_EQ(keys(catalogue.query_page("bad", 0, 10)), (Tokens{"bad\xFF"}));
    EXPECT_EQ(keys(catalogue.query_page("name dir", 0, 10)), (Tokens{"bad\xFF"}));
    // A query of only invalid bytes has no tokens and, like an empty query, matches nothing; in
    // the next query the bad byte splits off and na remains, a prefix of name.
    EXPECT_EQ(catalogue.query_page("\xFF\xC3", 0, 10).total, 0u);
    EXPECT_EQ(catalogue.query_page("na\xFF", 0, 10).total, 1u);
    EXPECT_NE(catalogue.find("bad\xFF"), nullptr);
}

TEST(SearchCatalog, TenThousandEntriesQueryQuickly)
{
    SearchCatalog catalogue("Files");
    std::size_t expected = 0;
    for (int i = 0; i < 10000; ++i) {
        // The title carries the document number and i % 37 as the project number; the search text
        // repeats both.
        auto title = fmt::format("Document {} of project {}", i, i % 37);
        catalogue.insert_or_replace(
            fmt::format("{:05}", i),
            entry(title, fmt::format("/home/user/Projects/p{}/file-{}.txt", i % 37, i)));
        // docu is a prefix of every title, so an entry matches when a title token starts with 12:
        // project 12, or a document number beginning with 12 such as 1200.
        if (i % 37 == 12 || fmt::format("{}", i).starts_with("12"))
            ++expected;
    }
    ASSERT_EQ(catalogue.stats().entries, 10000u);

    // Times the query against a 500 ms wall-clock bound.
    const auto started = std::chrono::steady_clock::now();
    auto page = catalogue.query_page("docu 12", 0, 20);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // "12" matches the project number (and, as a prefix, document numbers starting with 12).
    EXPECT_EQ(page.total, expected);
    // Only the first 20 ranked matches are returned, while total counts them all.
    EXPECT_EQ(page.hits.size(), 20u);
    // Whole matches in the title first: document 12 itself, then project 12, shortest title first.
    EXPECT_EQ(page.hits[0].key, "00012");
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));

    auto text_only = catalogue.query_page("projects", 0, 5);
    // Projects appears in every search text and in no title, so all 10,000 entries match.
    EXPECT_EQ(text_only.total, 10000u);
}

} // namespace
} // namespace vask_ui::search::provider

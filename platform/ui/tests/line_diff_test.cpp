/*
 * Tests the line diff through small helpers: compare splits two texts with split_lines and runs
 * diff_lines, unified and rows render the script with unified_lines and side_by_side_rows, and
 * apply replays the script over the old lines, which must rebuild the new ones. The script is
 * checked against exact fixtures, against a longest-common-subsequence table on random small
 * texts, on a 2000-line text with six changes, and under a work limit that gives up minimality but
 * not correctness.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/ui/widgets/line_diff.hpp"

namespace vask_ui {
namespace {

struct Compared {
    // The line views point into the texts given to compare, so those texts must outlive this
    // struct.
    std::vector<std::string_view> old_lines, new_lines;
    LineDiff diff;
};

Compared compare(std::string_view old_text, std::string_view new_text, DiffLimits limits = {})
{
    Compared c{split_lines(old_text), split_lines(new_text), {}};
    c.diff = diff_lines(c.old_lines, c.new_lines, limits);
    return c;
}

std::vector<std::string> unified(const Compared& c, std::size_t context = 3)
{
    std::vector<std::string> out;
    for (const auto& line : unified_lines(c.diff, c.old_lines, c.new_lines, context))
        out.push_back(line.display());
    return out;
}

// Side-by-side rows as one letter each: Same, Changed, Removed, Added.
std::string rows(const Compared& c)
{
    std::string out;
    for (const auto& row : side_by_side_rows(c.diff))
        out += "SCRA"[int(row.kind)];
    return out;
}

// The new text rebuilt from the old one and the script: any script must give it back.
std::vector<std::string_view> apply(const Compared& c)
{
    std::vector<std::string_view> out;
    // i counts old lines consumed: Same and Removed must take them strictly in order, Added takes
    // a new line without moving i, and at the end every old line must be consumed.
    std::size_t i = 0;
    for (const auto& e : c.diff.edits) {
        switch (e.op) {
        case DiffOp::Same:
            EXPECT_EQ(c.old_lines[e.old_line], c.new_lines[e.new_line]);
            EXPECT_EQ(e.old_line, i);
            out.push_back(c.old_lines[i++]);
            break;
        case DiffOp::Removed:
            EXPECT_EQ(e.old_line, i++);
            break;
        case DiffOp::Added:
            out.push_back(c.new_lines[e.new_line]);
            break;
        }
    }
    EXPECT_EQ(i, c.old_lines.size());
    return out;
}

TEST(LineDiff, SplitsLinesAndRecognisesText)
{
    const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
        {"", {}}, {"a", {"a"}}, {"a\n", {"a"}}, {"a\nb", {"a", "b"}}, {"a\n\n", {"a", ""}}, {"\n", {""}},
    };
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(split_lines(text), lines) << text;
    EXPECT_TRUE(is_comparable_text("plain\ntext ünïcode"));
    // An embedded NUL byte, or bytes that are not valid UTF-8, make a text unfit for comparing.
    EXPECT_FALSE(is_comparable_text(std::string_view("a\0b", 3)));
    EXPECT_FALSE(is_comparable_text("\xff\xfe"));
}

TEST(LineDiff, SmallCasesGiveExactUnifiedLinesAndRows)
{
    struct Case {
        const char* name;
        std::string_view old_text, new_text;
        std::vector<std::string> unified;
        std::string rows;
    };
    // A removal beside an addition shows as one Changed row and extra additions as Added rows; the
    // header drops the count when it is 1, as in -1, and gives 0,0 for an empty side.
    const Case cases[] = {
        {"identical", "a\nb\nc\n", "a\nb\nc", {}, "SSS"},
        {"insert", "a\nb\nc", "a\nb\nx\nc", {"@@ -1,3 +1,4 @@", " a", " b", "+x", " c"}, "SSAS"},
        {"delete", "a\nb\nc", "a\nc", {"@@ -1,3 +1,2 @@", " a", "-b", " c"}, "SRS"},
        {"change", "a\nb\nc", "a\nB\nc", {"@@ -1,3 +1,3 @@", " a", "-b", "+B", " c"}, "SCS"},
        {"change and grow",
         "a\nb\nc",
         "a\nB\nC\nc",
         {"@@ -1,3 +1,4 @@", " a", "-b", "+B", "+C", " c"},
         "SCAS"},
        {"empty old side", "", "x\ny", {"@@ -0,0 +1,2 @@", "+x", "+y"}, "AA"},
        {"empty new side", "x\n", "", {"@@ -1 +0,0 @@", "-x"}, "R"},
        {"both empty", "", "", {}, ""},
        {"two hunks",
         "1\n2\n3\n4\n5\n6\n7\n8\n9\n10",
         "one\n2\n3\n4\n5\n6\n7\n8\n9\nten",
         {"@@ -1,4 +1,4 @@", "-1", "+one", " 2", " 3", " 4", "@@ -7,4 +7,4 @@", " 7", " 8", " 9", "-10",
          "+ten"},
         "CSSSSSSSSC"},
        {"close changes share a hunk",
         "1\n2\n3\n4\n5\n6\n7\n8",
         "one\n2\n3\n4\n5\n6\n7\neight",
         {"@@ -1,8 +1,8 @@", "-1", "+one", " 2", " 3", " 4", " 5", " 6", " 7", "-8", "+eight"},
         "CSSSSSSC"},
    };
    for (const auto& c : cases) {
        auto compared = compare(c.old_text, c.new_text);
        EXPECT_EQ(unified(compared), c.unified) << c.name;
        EXPECT_EQ(rows(compared), c.rows) << c.name;
        EXPECT_TRUE(compared.diff.minimal) << c.name;
        EXPECT_EQ(apply(compared), compared.new_lines) << c.name;
    }
}

TEST(LineDiff, ScriptsAreShortestOnGeneratedCases)
{
    // Small texts over a three-line alphabet, checked against the longest common subsequence.
    std::uint32_t seed = 12345;
    // A fixed seed makes the 300 rounds repeatable; the shift drops the step's low bits.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 300; ++round) {
        std::string a, b;
        // Up to eleven lines on each side, each one of three letters, so lines repeat and many
        // alignments are possible.
        for (std::uint32_t i = 0, n = next() % 12; i < n; ++i)
            a += std::string(1, char('x' + next() % 3)) + "\n";
        for (std::uint32_t i = 0, n = next() % 12; i < n; ++i)
            b += std::string(1, char('x' + next() % 3)) + "\n";
        auto c = compare(a, b);
        const auto n = c.old_lines.size(), m = c.new_lines.size();
        std::vector<std::vector<std::size_t>> lcs(n + 1, std::vector<std::size_t>(m + 1));
        // lcs[i][j] is the longest common subsequence of the suffixes from i and j, filled from
        // the back with row n and column m left at zero.
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                lcs[i][j] = c.old_lines[i] == c.new_lines[j] ? lcs[i + 1][j + 1] + 1
                                                             : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        // A shortest script removes and adds every line outside the common subsequence: old x,y
        // against new y,z share one line, so 2 + 2 - 2 = 2 changes.
        EXPECT_EQ(c.diff.changes(), n + m - 2 * lcs[0][0]) << a << "--\n" << b;
        EXPECT_EQ(apply(c), c.new_lines);
    }
}

TEST(LineDiff, LargeTextsWithFewChangesGiveTheMinimalEdit)
{
    std::string a, b;
    for (int i = 1; i <= 2000; ++i) {
        const std::string line = fmt::format("line {}\n", i);
        a += line;
        if (i == 10)
            b += "changed 10\n";
        else if (i == 700)
            continue; // deleted
        else if (i == 1990)
            b += "changed 1990\n";
        else
            b += line;
        if (i == 1500)
            b += "inserted\n";
    }
    auto c = compare(a, b);
    EXPECT_TRUE(c.diff.minimal);
    EXPECT_EQ(c.diff.changes(), 6u);
    std::vector<std::string> changed;
    for (const auto& e : c.diff.edits) {
        if (e.op == DiffOp::Removed)
            changed.push_back("-" + std::string(c.old_lines[e.old_line]));
        if (e.op == DiffOp::Added)
            changed.push_back("+" + std::string(c.new_lines[e.new_line]));
    }
    // Edits follow text order, each removal before the addition that replaces it.
    EXPECT_EQ(changed, (std::vector<std::string>{"-line 10", "+changed 10", "-line 700", "+inserted",
                                                 "-line 1990", "+changed 1990"}));
    EXPECT_EQ(apply(c), c.new_lines);
}

TEST(LineDiff, WorkBoundGivesACorrectButCoarserScript)
{
    std::string a, b;
    for (int i = 0; i < 400; ++i) {
        a += fmt::format("{}\n", i);
        // Every third line from 0 to 399 is replaced, 134 lines, so the minimal script has 134
        // removals and 134 additions.
        b += fmt::format("{}\n", i % 3 == 0 ? i + 1000 : i);
    }
    // The work bound of 500 stops the search early; the script still rebuilds the new text but is
    // no longer minimal and has more changes.
    auto bounded = compare(a, b, DiffLimits{500});
    EXPECT_FALSE(bounded.diff.minimal);
    EXPECT_EQ(apply(bounded), bounded.new_lines);
    auto full = compare(a, b);
    EXPECT_TRUE(full.diff.minimal);
    EXPECT_EQ(full.diff.changes(), 2u * 134);
    EXPECT_GT(bounded.diff.changes(), full.diff.changes());
}

} // namespace
} // namespace vask_ui

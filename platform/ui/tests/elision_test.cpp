/*
 * Checks TextRenderer::elide_end and elide_middle against plain scans that try every cut from the
 * longest down. A renderer with per-character advances makes the cut depend on which characters
 * are kept, and widths sweep from negative to wider than any name. Names mix one- to four-byte
 * UTF-8 characters, so cuts must fall on character boundaries. A last test counts width calls to
 * bound the cost of one elision.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/base/utf8.hpp"
#include "platform/ui/text_renderer.hpp"

namespace vask_ui {
namespace {

// The marker the reference scans insert; the results match the renderer's only if it elides with
// the same character.
constexpr std::string_view kEllipsis = "\u2026";

// Advances that differ per character, like a proportional font's, and a count of measurements.
class ProportionalRenderer final : public TextRenderer {
public:
    // Sums one advance per character, found from each character's first byte. 'i', 'l' and '.'
    // count 0.25, 'm', 'w' and 'W' count 0.9, digits count 0.55, any non-ASCII lead byte counts
    // 0.7 and everything else 0.5. The sum is scaled by style.size and m_text_scale, so "mi" at
    // size 12 is (0.9 + 0.25) * 12 = 13.8 before m_text_scale.
    float width(std::string_view text, const TextStyle& style) const override
    {
        // Every call is counted, including calls on candidates, so the grid test sees the whole
        // cost of an elision.
        ++m_measurements;
        float sum = 0;
        for (std::size_t start : vask_base::char_starts(text)) {
            const unsigned char c = static_cast<unsigned char>(text[start]);
            sum += c == 'i' || c == 'l' || c == '.' ? 0.25f
                   : c == 'm' || c == 'w' || c == 'W' ? 0.9f
                   : c >= '0' && c <= '9'               ? 0.55f
                   : c >= 0x80                          ? 0.7f
                                                        : 0.5f;
        }
        return sum * style.size * m_text_scale;
    }
    float line_height(const TextStyle& style) const override { return style.size * 1.25f; }

    int measurements() const { return m_measurements; }
    void reset() { m_measurements = 0; }

private:
    // Mutable because width() is const yet must count its calls.
    mutable int m_measurements = 0;
};

// Byte offsets of every character boundary, including the end, so b[k] is where the first k
// characters stop; "aé" gives {0, 1, 3}.
std::vector<std::size_t> starts_and_end(std::string_view text)
{
    auto b = vask_base::char_starts(text);
    b.push_back(text.size());
    return b;
}

// Elision by trying every cut from the longest down, the plain way.
std::string elide_end_by_scan(const TextRenderer& r, std::string_view text, const TextStyle& style, float max_width)
{
    // Text that fits is returned whole, with no marker.
    if (r.width(text, style) <= max_width)
        return std::string(text);
    auto b = starts_and_end(text);
    // Candidates shrink one character at a time, and the first that fits is the longest. When even
    // one character plus the marker is too wide, the marker alone is returned, whatever max_width
    // is.
    for (std::size_t kept = b.size() - 1; kept >= 1; --kept) {
        std::string candidate = std::string(text.substr(0, b[kept])) + std::string(kEllipsis);
        if (r.width(candidate, style) <= max_width)
            return candidate;
    }
    return std::string(kEllipsis);
}

// Unlike the end scan, a non-positive width returns empty text instead of a lone marker.
std::string elide_middle_by_scan(const TextRenderer& r, std::string_view text, const TextStyle& style,
                                 float max_width)
{
    if (max_width <= 0)
        return {};
    if (r.width(text, style) <= max_width)
        return std::string(text);
    auto b = starts_and_end(text);
    // n counts characters, not bytes.
    const std::size_t n = b.size() - 1;
    // Keeping all n characters would be the whole text, already known too wide, so the scan starts
    // at n - 1. The guard keeps that start from wrapping below zero for empty text.
    for (std::size_t kept = n > 0 ? n - 1 : 0; kept >= 1; --kept) {
        // A third of the kept characters go before the marker, rounded down, and the rest after
        // it, so the two always add up to `kept`. For example, kept = 10 gives head 3 and tail (20
        // + 2) / 3 = 7, and kept = 1 gives head 0 and tail 1.
        const std::size_t head = kept / 3, tail = (2 * kept + 2) / 3;
        std::string candidate =
            std::string(text.substr(0, b[head])) + std::string(kEllipsis) + std::string(text.substr(b[n - tail]));
        if (r.width(candidate, style) <= max_width)
            return candidate;
    }
    return std::string(kEllipsis);
}

TEST(Elision, KeepsTheLongestTextThatFitsAsAScanWould)
{
    ProportionalRenderer text;
    const TextStyle style{12};
    const std::vector<std::string> names = {
        "",
        "a",
        "ab",
        "document 000123.txt",
        "holiday-photo-from-the-mountains-2023.jpeg",
        "iiiiiiiiiiiiiiiiiiiimmmmmmmmmmmmmmmmmmmm.tar.gz",
        "mmmmmmmmmmmmmmmmmmmmiiiiiiiiiiiiiiiiiiii",
        "äöüäöüäöü ÄÖÜ straße 𝄞 notes.md",
        "WWWWWWW.........wwwwwww1234567890",
    };
    for (const auto& name : names)
        for (float max_width = -2; max_width <= 260; max_width += 0.75f) {
            SCOPED_TRACE(name + " in " + std::to_string(max_width));
            EXPECT_EQ(text.elide_end(name, style, max_width), elide_end_by_scan(text, name, style, max_width));
            EXPECT_EQ(text.elide_middle(name, style, max_width), elide_middle_by_scan(text, name, style, max_width));
        }
}

TEST(Elision, RandomNamesMatchAScan)
{
    ProportionalRenderer text;
    const TextStyle style{14};
    // A fixed seed makes each random name and width reproducible from the trace of a failing
    // round.
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"a", "i", "m", "W", ".", "7", "é", "ß", "€", "𝄞", " ", "-"};
    for (int round = 0; round < 400; ++round) {
        std::string name;
        const int length = int(random() % 60);
        for (int i = 0; i < length; ++i)
            name += pieces[random() % pieces.size()];
        // Widths run from 0 to 399.9 in tenths.
        const float max_width = float(random() % 4000) / 10.f;
        SCOPED_TRACE(name + " in " + std::to_string(max_width));
        EXPECT_EQ(text.elide_end(name, style, max_width), elide_end_by_scan(text, name, style, max_width));
        EXPECT_EQ(text.elide_middle(name, style, max_width), elide_middle_by_scan(text, name, style, max_width));
    }
}

TEST(Elision, AGridLabelTakesAFewMeasurements)
{
    // A tile's name, a few characters too long for its label: painting a grid elides every
    // visible name in every frame, so the cost must not grow with the characters dropped.
    ProportionalRenderer text;
    const TextStyle style{14};
    for (const char* name : {"document 000123.txt", "holiday-photo-from-the-mountains-2023.jpeg",
                             "a-rather-long-name-of-a-quarterly-report-draft-version-17-final.pdf"}) {
        for (float max_width : {20.f, 60.f, 90.f, 150.f}) {
            SCOPED_TRACE(std::string(name) + " in " + std::to_string(max_width));
            // The count is reset before each call so that the bound of six applies to one elision
            // alone.
            text.reset();
            text.elide_middle(name, style, max_width);
            EXPECT_LE(text.measurements(), 6);
            text.reset();
            text.elide_end(name, style, max_width);
            EXPECT_LE(text.measurements(), 6);
        }
    }
}

} // namespace
} // namespace vask_ui

#include "platform/ui/text_renderer.hpp"

#include "platform/base/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vask_ui {

namespace {
constexpr std::string_view kEllipsis = "\u2026";

// Byte offsets where code points start, plus the end.
std::vector<std::size_t> boundaries(std::string_view text)
{
    auto b = vask_base::char_starts(text);
    b.push_back(text.size());
    return b;
}

// The largest count in [1, last] for which `fits` holds, or 0 when none does. A shorter cut of a
// text is never wider, so `fits` holds up to some count and fails after it: the search gallops
// from `guess` (an estimate from the full text's width, usually off by a character or two) and
// then halves the interval left, so that a tile's name costs two or three measurements instead
// of one per dropped character.
template <typename Fits>
std::size_t longest_fitting(std::size_t last, std::size_t guess, Fits fits)
{
    if (last == 0)
        return 0;
    // `good` fits (0 stands for "none known"), `bad` does not (last + 1 for "none known").
    std::size_t good = 0, bad = last + 1;
    guess = std::clamp<std::size_t>(guess, 1, last);
    if (fits(guess)) {
        good = guess;
        for (std::size_t step = 1; good + step < bad; step *= 2) {
            if (!fits(good + step)) {
                bad = good + step;
                break;
            }
            good += step;
        }
    } else {
        bad = guess;
        for (std::size_t step = 1; step < bad; step *= 2) {
            if (fits(bad - step)) {
                good = bad - step;
                break;
            }
            bad -= step;
        }
    }
    while (bad - good > 1) {
        std::size_t mid = good + (bad - good) / 2;
        if (fits(mid))
            good = mid;
        else
            bad = mid;
    }
    return good;
}

// How many of `n` code points of a text `full_width` wide would fit in `max_width`, leaving room
// for the ellipsis, assuming they are all as wide.
std::size_t estimate_kept(std::size_t n, float full_width, float max_width)
{
    if (!(full_width > 0) || !(max_width > 0))
        return 1;
    const double per_char = double(full_width) / double(n);
    const double kept = std::floor(double(max_width) / per_char) - 1;
    return kept < 1 ? 1 : std::size_t(std::min(kept, double(n)));
}
} // namespace

std::size_t code_point_count(std::string_view text) { return boundaries(text).size() - 1; }

std::string TextRenderer::elide_end(std::string_view text, const TextStyle& style, float max_width) const
{
    const float full = width(text, style);
    if (full <= max_width)
        return std::string(text);
    auto b = boundaries(text);
    const std::size_t n = b.size() - 1;
    std::string candidate;
    auto cut = [&](std::size_t kept) -> const std::string& {
        candidate.assign(text.substr(0, b[kept]));
        candidate += kEllipsis;
        return candidate;
    };
    // The longest prefix that fits with the ellipsis; the ellipsis alone when none does.
    const std::size_t kept =
        longest_fitting(n > 0 ? n - 1 : 0, estimate_kept(n, full, max_width),
                        [&](std::size_t k) { return width(cut(k), style) <= max_width; });
    return cut(kept);
}

std::string TextRenderer::elide_middle(std::string_view text, const TextStyle& style, float max_width) const
{
    if (max_width <= 0)
        return {};
    const float full = width(text, style);
    if (full <= max_width)
        return std::string(text);
    auto b = boundaries(text);
    const std::size_t n = b.size() - 1;
    // Keep a third of the kept characters at the start and two thirds at the end, where file
    // names carry their numbers and extensions. One more kept character adds one to one side and
    // leaves the other as it was.
    std::string candidate;
    auto cut = [&](std::size_t kept) -> const std::string& {
        const std::size_t head = kept / 3, tail = (2 * kept + 2) / 3;
        candidate.assign(text.substr(0, b[head]));
        candidate += kEllipsis;
        candidate += text.substr(b[n - tail]);
        return candidate;
    };
    const std::size_t kept =
        longest_fitting(n > 0 ? n - 1 : 0, estimate_kept(n, full, max_width),
                        [&](std::size_t k) { return width(cut(k), style) <= max_width; });
    if (kept == 0)
        return std::string(kEllipsis);
    return cut(kept);
}

float FakeTextRenderer::width(std::string_view text, const TextStyle& style) const
{
    return float(code_point_count(text)) * style.size * 0.5f * m_text_scale;
}

float FakeTextRenderer::line_height(const TextStyle& style) const { return style.size * 1.25f * m_text_scale; }

} // namespace vask_ui

/*
 * Computes line-level differences between two texts and turns them into unified-diff hunks or
 * side-by-side rows. diff_lines maps each distinct line to an integer and runs Differ, a
 * step-bounded Myers search that trims common ends and splits the remainder at a middle point.
 * removals_first then reorders each run of changes, and every op is tagged with its old and new
 * line index. unified_lines and side_by_side_rows both read that edit list. When the step budget
 * runs out, the unsolved span is emitted as fully removed then added, and LineDiff::minimal is
 * false.
 */
#include "platform/ui/widgets/line_diff.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/base/utf8.hpp"

namespace vask_ui {

// Returns views into `text`, so the text must outlive the result. A trailing newline yields no
// empty last line: "a\n\nb\n" gives "a", "", "b", and empty text gives none.
std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Text is comparable when it holds no NUL byte and is valid UTF-8.
bool is_comparable_text(std::string_view bytes)
{
    return bytes.find('\0') == std::string_view::npos && vask_base::is_valid_utf8(bytes);
}

// A replaced line counts twice, as one removal and one addition.
std::size_t LineDiff::changes() const
{
    return std::size_t(
        std::count_if(edits.begin(), edits.end(), [](const DiffEdit& e) { return e.op != DiffOp::Same; }));
}

namespace {

// The shortest edit script between two sequences of line numbers (equal lines share a number).
// Common prefixes and suffixes are taken first; what remains is split at the middle of an
// optimal path found by searching from both ends at once (Myers, "An O(ND) Difference Algorithm",
// section 4b), and each half is compared the same way.
class Differ {
  public:
    // Keeps references to both sequences, which must outlive the Differ; max_steps bounds the work
    // counted in m_steps over the whole run.
    Differ(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, std::size_t max_steps)
        : m_a(a), m_b(b), m_max_steps(max_steps)
    {
    }

    // The ops are moved out, so run is meant to be called once per Differ.
    std::vector<DiffOp> run()
    {
        compare(0, long(m_a.size()), 0, long(m_b.size()));
        return std::move(m_ops);
    }
    bool minimal() const { return m_minimal; }

  private:
    // Negative counts are clamped to zero.
    void repeat(DiffOp op, long count) { m_ops.insert(m_ops.end(), std::size_t(std::max(0L, count)), op); }

    // Emits, in order, the common prefix as Same, the ops for the middle, then the common suffix
    // as Same; the suffix is appended after the recursive calls so the order holds.
    void compare(long a0, long a1, long b0, long b1)
    {
        long prefix = 0;
        while (a0 + prefix < a1 && b0 + prefix < b1 && m_a[a0 + prefix] == m_b[b0 + prefix])
            ++prefix;
        repeat(DiffOp::Same, prefix);
        a0 += prefix;
        b0 += prefix;
        long suffix = 0;
        // The suffix scan stops at the already-advanced starts, so prefix and suffix never take
        // the same line twice.
        while (a1 - suffix > a0 && b1 - suffix > b0 && m_a[a1 - 1 - suffix] == m_b[b1 - 1 - suffix])
            ++suffix;
        a1 -= suffix;
        b1 -= suffix;
        if (a0 == a1) {
            repeat(DiffOp::Added, b1 - b0);
        } else if (b0 == b1) {
            repeat(DiffOp::Removed, a1 - a0);
        } else if (auto split = middle(a0, a1, b0, b1)) {
            compare(a0, a0 + split->first, b0, b0 + split->second);
            compare(a0 + split->first, a1, b0 + split->second, b1);
        } else {
            replaced(a1 - a0, b1 - b0);
        }
        repeat(DiffOp::Same, suffix);
    }

    void replaced(long removed, long added)
    {
        repeat(DiffOp::Removed, removed);
        repeat(DiffOp::Added, added);
    }

    // A point (x, y) on an optimal path through a[a0, a1) × b[b0, b1), relative to (a0, b0),
    // strictly inside so that both halves are smaller; none when the work bound ran out.
    std::optional<std::pair<long, long>> middle(long a0, long a1, long b0, long b1)
    {
        // Each direction needs at most half of the worst edit distance n + m. Example: n = 3 and m
        // = 2 give max_d 3, 8 slots and diagonals -3 to 4.
        const long n = a1 - a0, m = b1 - b0;
        const long max_d = (n + m + 1) / 2;
        const long offset = max_d, length = 2 * max_d + 2;
        // Furthest x reached on each diagonal k = x - y, from the start (forward) and, in the
        // reversed sequences, from the end (backward); -1 where none yet.
        m_forward.assign(std::size_t(length), -1);
        m_backward.assign(std::size_t(length), -1);
        // Seeding diagonal 1 with 0 makes the first step on diagonal 0 start at x = 0.
        m_forward[std::size_t(offset + 1)] = 0;
        m_backward[std::size_t(offset + 1)] = 0;
        const long delta = n - m;
        // With an odd delta the two searches can first meet during a forward pass, otherwise
        // during a backward pass, so overlap is tested only there.
        const bool odd = delta % 2 != 0;
        // Diagonals that left the grid are not searched again.
        long k1_start = 0, k1_end = 0, k2_start = 0, k2_end = 0;
        auto at = [&](std::vector<long>& v, long k) -> long& { return v[std::size_t(offset + k)]; };
        for (long d = 0; d < max_d; ++d) {
            for (long k = -d + k1_start; k <= d - k1_end; k += 2) {
                // Every diagonal visit and every matched line along a snake counts toward the
                // budget.
                if (++m_steps > m_max_steps)
                    return fail();
                // Take the neighbouring diagonal that reached further: from k + 1 moving down (an
                // addition) or from k - 1 moving right (a removal).
                long x = (k == -d || (k != d && at(m_forward, k - 1) < at(m_forward, k + 1)))
                             ? at(m_forward, k + 1)
                             : at(m_forward, k - 1) + 1;
                long y = x - k;
                while (x < n && y < m && m_a[a0 + x] == m_b[b0 + y]) {
                    ++x, ++y;
                    ++m_steps;
                }
                at(m_forward, k) = x;
                // An x past n or a y past m means the diagonal left the grid; trimming that end of
                // the k range skips it in later rounds.
                if (x > n) {
                    k1_end += 2;
                } else if (y > m) {
                    k1_start += 2;
                } else if (odd) {
                    // Forward diagonal k meets backward diagonal delta - k; the paths overlap once
                    // the forward x plus the backward x reaches n.
                    long k2 = delta - k;
                    if (k2 >= -max_d && k2 <= max_d && at(m_backward, k2) != -1 &&
                        x >= n - at(m_backward, k2))
                        return split(x, y, n, m);
                }
            }
            for (long k = -d + k2_start; k <= d - k2_end; k += 2) {
                if (++m_steps > m_max_steps)
                    return fail();
                long x = (k == -d || (k != d && at(m_backward, k - 1) < at(m_backward, k + 1)))
                             ? at(m_backward, k + 1)
                             : at(m_backward, k - 1) + 1;
                long y = x - k;
                // The backward search compares the sequences from their ends, so x and y count
                // lines taken from the back.
                while (x < n && y < m && m_a[a1 - 1 - x] == m_b[b1 - 1 - y]) {
                    ++x, ++y;
                    ++m_steps;
                }
                at(m_backward, k) = x;
                if (x > n) {
                    k2_end += 2;
                } else if (y > m) {
                    k2_start += 2;
                } else if (!odd) {
                    long k1 = delta - k;
                    if (k1 >= -max_d && k1 <= max_d && at(m_forward, k1) != -1) {
                        long fx = at(m_forward, k1);
                        // The meeting point is returned in forward coordinates, with y recovered
                        // from the forward diagonal.
                        if (fx >= n - x)
                            return split(fx, fx - k1, n, m);
                    }
                }
            }
        }
        return std::nullopt; // nothing in common: the caller reports the span as replaced
    }

    std::optional<std::pair<long, long>> split(long x, long y, long n, long m)
    {
        // Both halves must shrink, or the recursion would not end; an optimal split always does
        // once common ends are taken, so this only guards against the impossible.
        if ((x == 0 && y == 0) || (x == n && y == m))
            return fail();
        return std::pair{x, y};
    }

    std::optional<std::pair<long, long>> fail()
    {
        m_minimal = false;
        return std::nullopt;
    }

    const std::vector<std::uint32_t>& m_a;
    const std::vector<std::uint32_t>& m_b;
    std::size_t m_max_steps;
    std::size_t m_steps = 0;
    bool m_minimal = true;
    // Scratch arrays reused by every call to middle; assign resets them to -1 each time.
    std::vector<long> m_forward, m_backward;
    std::vector<DiffOp> m_ops;
};

// Within each run of changes, removals first: the same edits, read as "this became that".
void removals_first(std::vector<DiffOp>& ops)
{
    // stable_partition keeps the order within the removals and within the additions. Example:
    // Added, Removed, Added, Removed becomes Removed, Removed, Added, Added.
    auto run = ops.begin();
    while (run != ops.end()) {
        if (*run == DiffOp::Same) {
            ++run;
            continue;
        }
        auto end = std::find(run, ops.end(), DiffOp::Same);
        std::stable_partition(run, end, [](DiffOp op) { return op == DiffOp::Removed; });
        run = end;
    }
}

} // namespace

LineDiff diff_lines(std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines,
                    DiffLimits limits)
{
    // Lines become numbers once, so the search compares integers.
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    numbers.reserve(old_lines.size() + new_lines.size());
    auto number = [&](std::span<const std::string_view> lines) {
        std::vector<std::uint32_t> out;
        out.reserve(lines.size());
        for (auto line : lines)
            out.push_back(numbers.try_emplace(line, std::uint32_t(numbers.size())).first->second);
        return out;
    };
    auto a = number(old_lines);
    auto b = number(new_lines);
    Differ differ(a, b, limits.max_steps);
    auto ops = differ.run();
    removals_first(ops);

    LineDiff diff;
    diff.minimal = differ.minimal();
    diff.edits.reserve(ops.size());
    // i and j are the current old and new indices: additions do not advance old, removals do not
    // advance new. Example: Same, Removed, Added give (0,0), (1,1), (2,1).
    std::size_t i = 0, j = 0;
    for (DiffOp op : ops) {
        diff.edits.push_back({op, i, j});
        i += op != DiffOp::Added;
        j += op != DiffOp::Removed;
    }
    return diff;
}

// Each kind gets a one-character prefix as in unified diffs; hunk rows show their header.
std::string UnifiedLine::display() const
{
    switch (kind) {
    case Kind::Hunk:
        return header;
    case Kind::Context:
        return " " + std::string(text);
    case Kind::Removed:
        return "-" + std::string(text);
    case Kind::Added:
        return "+" + std::string(text);
    }
    return {};
}

namespace {

// "-3,4" as unified diffs write a range: one line is just its number, and an empty range names
// the line before it.
std::string range_text(char sign, std::size_t start, std::size_t count)
{
    // Examples: start 2 with count 1 gives "-3", with count 4 gives "-3,4"; start 5 with count 0
    // gives "-5,0".
    if (count == 1)
        return fmt::format("{}{}", sign, start + 1);
    return fmt::format("{}{},{}", sign, count == 0 ? start : start + 1, count);
}

} // namespace

std::vector<UnifiedLine> unified_lines(const LineDiff& diff, std::span<const std::string_view> old_lines,
                                       std::span<const std::string_view> new_lines, std::size_t context)
{
    const auto& edits = diff.edits;
    std::vector<UnifiedLine> out;
    std::size_t i = 0;
    while (i < edits.size()) {
        if (edits[i].op == DiffOp::Same) {
            ++i;
            continue;
        }
        // Extend the hunk over changes separated by at most 2 × context unchanged lines.
        std::size_t last = i, j = i;
        // Changes separated by at most 2 × context unchanged edits are merged into one hunk;
        // unchanged edits running to the end close it.
        while (j < edits.size()) {
            if (edits[j].op != DiffOp::Same) {
                last = j++;
                continue;
            }
            std::size_t k = j;
            while (k < edits.size() && edits[k].op == DiffOp::Same)
                ++k;
            // Example with context 3: a gap of 6 unchanged lines merges the two changes, while 7
            // starts a new hunk.
            if (k == edits.size() || k - j > 2 * context)
                break;
            j = k;
        }
        // The hunk takes up to `context` unchanged edits on each side, limited to the edit list.
        const std::size_t start = i > context ? i - context : 0;
        const std::size_t end = std::min(edits.size(), last + 1 + context);
        std::size_t old_count = 0, new_count = 0;
        for (std::size_t e = start; e < end; ++e) {
            old_count += edits[e].op != DiffOp::Added;
            new_count += edits[e].op != DiffOp::Removed;
        }
        UnifiedLine header;
        header.kind = UnifiedLine::Kind::Hunk;
        // Edits carry their old and new positions, so the first edit in the hunk gives both
        // starting lines for the header.
        header.header = fmt::format("@@ {} {} @@", range_text('-', edits[start].old_line, old_count),
                                    range_text('+', edits[start].new_line, new_count));
        out.push_back(std::move(header));
        for (std::size_t e = start; e < end; ++e) {
            const DiffEdit& edit = edits[e];
            UnifiedLine line;
            switch (edit.op) {
            case DiffOp::Same:
                line.kind = UnifiedLine::Kind::Context;
                line.text = old_lines[edit.old_line];
                line.old_number = edit.old_line + 1;
                line.new_number = edit.new_line + 1;
                break;
            case DiffOp::Removed:
                line.kind = UnifiedLine::Kind::Removed;
                line.text = old_lines[edit.old_line];
                line.old_number = edit.old_line + 1;
                break;
            case DiffOp::Added:
                line.kind = UnifiedLine::Kind::Added;
                line.text = new_lines[edit.new_line];
                line.new_number = edit.new_line + 1;
                break;
            }
            out.push_back(std::move(line));
        }
        // Resuming after the hunk's end cannot reuse lines: the next change lies more than 2 ×
        // context away, beyond this hunk's trailing context.
        i = end;
    }
    return out;
}

// Relies on removals coming before additions in each change run. The r-th removal is paired with
// the r-th addition as Changed, and the rest become one-sided rows. Example: 3 removals and 1
// addition give Changed, Removed, Removed.
std::vector<SideBySideRow> side_by_side_rows(const LineDiff& diff)
{
    using Kind = SideBySideRow::Kind;
    const auto& edits = diff.edits;
    std::vector<SideBySideRow> rows;
    rows.reserve(edits.size());
    std::size_t i = 0;
    while (i < edits.size()) {
        if (edits[i].op == DiffOp::Same) {
            rows.push_back({Kind::Same, edits[i].old_line, edits[i].new_line});
            ++i;
            continue;
        }
        std::size_t removed_end = i;
        while (removed_end < edits.size() && edits[removed_end].op == DiffOp::Removed)
            ++removed_end;
        std::size_t added_end = removed_end;
        while (added_end < edits.size() && edits[added_end].op == DiffOp::Added)
            ++added_end;
        const std::size_t removed = removed_end - i, added = added_end - removed_end;
        for (std::size_t r = 0; r < std::max(removed, added); ++r) {
            if (r < removed && r < added)
                rows.push_back({Kind::Changed, edits[i + r].old_line, edits[removed_end + r].new_line});
            else if (r < removed)
                rows.push_back({Kind::Removed, edits[i + r].old_line, std::nullopt});
            else
                rows.push_back({Kind::Added, std::nullopt, edits[removed_end + r].new_line});
        }
        i = added_end;
    }
    return rows;
}

} // namespace vask_ui

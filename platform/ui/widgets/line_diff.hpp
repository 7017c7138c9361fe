#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Line comparison of two texts for the version history: the shortest edit script (Myers' linear
// space algorithm), then its unified and side-by-side presentations.
namespace vask_ui {

// `text` split at '\n'. A final newline ends the last line instead of starting an empty one, so
// "a\nb\n" and "a\nb" are both two lines and "" is none.
std::vector<std::string_view> split_lines(std::string_view text);

// True when `bytes` can be compared as text: well-formed UTF-8 without NUL bytes.
bool is_comparable_text(std::string_view bytes);

enum class DiffOp : std::uint8_t { Same, Removed, Added };

// One step of an edit script. `old_line` and `new_line` are the positions (0-based) in the two
// texts where the step happens: a removed line is old_lines[old_line], an added one
// new_lines[new_line], an unchanged one both.
struct DiffEdit {
    DiffOp op = DiffOp::Same;
    std::size_t old_line = 0;
    std::size_t new_line = 0;
    friend bool operator==(const DiffEdit&, const DiffEdit&) = default;
};

// Bounds on the work of one comparison. Past `max_steps` (diagonal moves plus compared lines)
// the unresolved middle is reported as replaced: still a correct script, no longer the shortest.
struct DiffLimits {
    std::size_t max_steps = 20'000'000;
};

struct LineDiff {
    std::vector<DiffEdit> edits; // in order; within a run of changes, removals come first
    bool minimal = true;         // false when the work bound cut the search short
    std::size_t changes() const; // removed plus added lines
    bool identical() const { return changes() == 0; }
};

LineDiff diff_lines(std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines,
                    DiffLimits limits = {});

// A line of the unified presentation: a hunk header ("@@ -3,4 +3,5 @@"), or a line with its
// numbers (1-based) in the old and/or new text.
struct UnifiedLine {
    enum class Kind : std::uint8_t { Hunk, Context, Removed, Added } kind = Kind::Context;
    std::string_view text; // the line, pointing into the texts' lines (empty for a header)
    std::string header;    // "@@ -3,4 +3,5 @@" (a hunk header only)
    std::optional<std::size_t> old_number;
    std::optional<std::size_t> new_number;

    // The line as a unified diff prints it: the header, or ' ', '-' or '+' and the text.
    std::string display() const;
};

// The changes with `context` unchanged lines around each; changes closer than twice that share
// one hunk. Empty when the texts are identical. The views point into the texts' lines.
std::vector<UnifiedLine> unified_lines(const LineDiff& diff, std::span<const std::string_view> old_lines,
                                       std::span<const std::string_view> new_lines, std::size_t context = 3);

// A row of the side-by-side presentation: the old line on the left, the new on the right. A run
// of removals followed by additions pairs them up as changed rows; the rest stand alone.
struct SideBySideRow {
    enum class Kind : std::uint8_t { Same, Changed, Removed, Added } kind = Kind::Same;
    std::optional<std::size_t> old_line; // 0-based, none for an added row
    std::optional<std::size_t> new_line; // 0-based, none for a removed row
    friend bool operator==(const SideBySideRow&, const SideBySideRow&) = default;
};

std::vector<SideBySideRow> side_by_side_rows(const LineDiff& diff);

} // namespace vask_ui

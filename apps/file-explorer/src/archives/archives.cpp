// The archive flows: extracting the selected archives or the one being browsed, and compressing
// the selection to a ZIP archive.
#include "archives/archives.hpp"

#include "explorer/command_table.hpp"
#include "explorer/context.hpp"
#include "fileops/archive.hpp"
#include "fileops/progress.hpp"
#include "i18n/messages.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer::archives {

namespace {
using vask_actions::OperationType;

// The archives' sizes on disk: how far extraction has come is how far it has read them.
std::uint64_t archive_bytes(const std::vector<std::filesystem::path>& archives)
{
    // Sums the archives' on-disk sizes as the byte total for progress. A path whose size cannot be
    // read adds nothing instead of failing the count, so the total can be smaller than what
    // extraction reads.
    std::uint64_t bytes = 0;
    for (const auto& archive : archives) {
        std::error_code ec;
        auto size = std::filesystem::file_size(archive, ec);
        if (!ec)
            bytes += size;
    }
    return bytes;
}
} // namespace

// Dispatches on the variant's alternative. Anything that is neither extract alternative falls
// through to compression, so a new alternative added to Action needs its own check here.
Applied Feature::apply(const Action& action, ExplorerContext& explorer)
{
    if (std::holds_alternative<action::ExtractSelection>(action))
        return extract_selection(explorer);
    if (std::holds_alternative<action::ExtractCurrentArchive>(action))
        return extract_current(explorer);
    return compress_selection(explorer);
}

Applied Feature::extract_selection(ExplorerContext& explorer)
{
    // Only selected paths that is_archive accepts are kept. Other selected items are ignored, and
    // a selection with no archives ends in the notice below.
    std::vector<std::filesystem::path> archives;
    for (const auto& p : explorer.selected_paths())
        if (is_archive(p))
            archives.push_back(p);
    // The same message goes to the notice and to the returned failure.
    if (archives.empty()) {
        explorer.set_notice(i18n::message("files-archive-select"));
        return Applied::failed(i18n::message("files-archive-select"));
    }
    // The work closure captures the archive list and the destination folder by value and uses no
    // explorer state. It returns a second closure, which receives the ExplorerContext and reports
    // the result.
    return explorer.run_file_operation(FileOperation{
        .title = i18n::message("files-op-extracting"),
        .reads = archives,
        .into = {explorer.current_path()},
        .work = [archives, folder = explorer.current_path()]() -> ApplyOutcome {
            // The totals are set before extraction starts, as the archive count and their summed
            // sizes. For example, archives of 3 MB and 5 MB give 2 items and 8 MB.
            add_operation_totals(archives.size(), archive_bytes(archives));
            auto summary = extract_archives_here(archives, folder);
            return [summary = std::move(summary), total = double(archives.size())](ExplorerContext& explorer) {
                // The reload comes first so that anything extracted before a stop or a failure is
                // listed, whatever the outcome.
                explorer.reload();
                if (summary.cancelled) {
                    // A stop reports how many archives finished out of all requested, for example
                    // count 2 with total 5, and returns the cancelled text as a failure.
                    explorer.set_notice(i18n::message_with_args(
                        "files-extract-stopped", {{"count", double(summary.archives_done)}, {"total", total}}));
                    return Applied::failed(kCancelledText);
                }
                const double count = double(summary.count);
                if (summary.failures.empty()) {
                    explorer.set_notice(i18n::message_with_args("files-archive-extracted", {{"count", count}}));
                    return Applied::done();
                }
                // The failure texts are joined with "; " and no leading separator, so failures a
                // and b give "a; b".
                std::string failures;
                for (const auto& f : summary.failures)
                    failures += (failures.empty() ? "" : "; ") + f;
                explorer.set_notice(i18n::message_with_args("files-archive-extracted-partial",
                                                            {{"count", count}, {"failures", failures}}));
                // A partial result still counts as failed and returns the joined text, even though
                // the notice also reports how many archives were extracted.
                return Applied::failed(failures);
            };
        }});
}

Applied Feature::extract_current(ExplorerContext& explorer)
{
    // When no archive is being browsed there is nothing to extract, so the result is unchanged
    // rather than failed.
    if (!explorer.archive())
        return Applied::unchanged();
    const auto archive = explorer.archive()->archive;
    const auto& entries = explorer.entries();
    // When the browsed archive is itself listed among the current entries, it is selected and
    // handed to the selection flow, which extracts into the current folder.
    for (const auto& entry : entries)
        if (same_path(entry.path(), archive)) {
            explorer.select_path(archive);
            return extract_selection(explorer);
        }
    auto folder = archive.parent_path();
    // Otherwise the destination is derived beside the archive. An archive path with no parent
    // folder falls back to the current folder, and the operation names the destination's parent as
    // the folder it writes into.
    auto destination = extraction_destination(archive, folder.empty() ? explorer.current_path() : folder);
    return explorer.run_file_operation(FileOperation{
        .title = i18n::message("files-op-extracting"),
        .reads = {archive},
        .into = {destination.parent_path()},
        .work = [archive, destination]() -> ApplyOutcome {
            add_operation_totals(1, archive_bytes({archive}));
            auto extracted = extract_archive(archive, destination);
            // A stop counts only when extraction failed and a stop was requested, so a successful
            // extraction is reported as a success even if a stop arrived meanwhile.
            const bool stopped = !extracted && stop_requested();
            return [extracted = std::move(extracted), stopped](ExplorerContext& explorer) {
                if (stopped) {
                    // The fixed counts say that the single archive did not finish.
                    explorer.set_notice(i18n::message_with_args("files-extract-stopped", {{"count", 0.0}, {"total", 1.0}}));
                    return Applied::failed(kCancelledText);
                }
                if (!extracted) {
                    explorer.set_notice(
                        i18n::message_with_args("files-archive-extract-failed", {{"error", extracted.error().text}}));
                    return Applied::failed(extracted.error().text);
                }
                // The count is the size of the value that extract_archive returned.
                explorer.set_notice(i18n::message_with_args("files-archive-extracted", {{"count", double(extracted->size())}}));
                return Applied::done();
            };
        }});
}

Applied Feature::compress_selection(ExplorerContext& explorer)
{
    // The whole selection is compressed, folders included, with no filtering as in extraction.
    auto items = explorer.selected_paths();
    if (items.empty()) {
        explorer.set_notice(i18n::message("files-archive-select-compress"));
        return Applied::failed(i18n::message("files-archive-select-compress"));
    }
    return explorer.run_file_operation(FileOperation{
        .title = i18n::message("files-op-compressing"),
        .reads = items,
        .into = {explorer.current_path()},
        .work = [items, folder = explorer.current_path()]() -> ApplyOutcome {
            std::uint64_t bytes = 0;
            // The byte total comes from measure_tree over each item, so a folder counts with
            // everything inside it. The measuring happens inside the work.
            for (const auto& item : items)
                bytes += measure_tree(item.native()).bytes;
            add_operation_totals(items.size(), bytes);
            auto created = compress_to_zip(items, folder);
            const bool stopped = !created && stop_requested();
            return [created = std::move(created), stopped](ExplorerContext& explorer) {
                explorer.reload();
                if (stopped) {
                    explorer.set_notice(i18n::message("files-compress-stopped"));
                    return Applied::failed(kCancelledText);
                }
                if (!created) {
                    explorer.set_notice(
                        i18n::message_with_args("files-archive-create-failed", {{"error", created.error().text}}));
                    return Applied::failed(created.error().text);
                }
                // The new archive can be selected only because the reload above has already listed
                // it.
                explorer.select_path(*created);
                explorer.set_notice(i18n::message_with_args("files-archive-created",
                                                            {{"name", vask_base::lossy_utf8(created->filename())}}));
                return Applied::done();
            };
        }});
}

// Only extract and compress get entry words. Extracting the browsed archive is reached through the
// menus' ExtractCurrentArchive items.
void Feature::add_commands(CommandTable& table)
{
    table.add(EntryWord{"extract", OperationType::Effect,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::ExtractSelection{}); }});
    table.add(EntryWord{"compress", OperationType::Effect,
                        [](const ExplorerContext&, const std::filesystem::path&) { return one(action::CompressSelection{}); }});
}

} // namespace file_explorer::archives

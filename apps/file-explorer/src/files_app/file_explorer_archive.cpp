// The archive flows: extracting the selected archives or the one being browsed, and compressing
// the selection to a ZIP archive.
#include <algorithm>

#include "fileops/archive.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "i18n/messages.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {

// Extracts each selected entry that is_archive accepts into the folder shown, then reloads so the
// extracted items are listed. It always returns true, even when nothing qualified and only the
// "select an archive" notice is shown.
bool FileExplorerWidget::extract_selection()
{
    std::vector<std::filesystem::path> archives;
    for (const auto& p : selected_paths())
        if (is_archive(p))
            archives.push_back(p);
    if (archives.empty()) {
        set_notice(i18n::message("files-archive-select"));
        return true;
    }
    // Reload comes after extraction so the listing includes what was written; the notice is set
    // after the reload.
    auto summary = extract_archives_here(archives, m_current);
    reload();
    const double count = double(summary.count);
    if (summary.failures.empty()) {
        set_notice(i18n::message_with_args("files-archive-extracted", {{"count", count}}));
    } else {
        // Failure texts are joined with "; ": failures "a.zip: x" and "b.zip: y" become "a.zip: x;
        // b.zip: y".
        std::string failures;
        for (const auto& f : summary.failures)
            failures += (failures.empty() ? "" : "; ") + f;
        set_notice(i18n::message_with_args("files-archive-extracted-partial", {{"count", count}, {"failures", failures}}));
    }
    return true;
}

// Extracts the archive being browsed and returns false only when none is. If the archive is listed
// among the shown folder's entries, it is selected alone and handed to extract_selection.
// Otherwise it is extracted directly, beside itself.
bool FileExplorerWidget::extract_current_archive()
{
    if (!m_archive)
        return false;
    const auto archive = m_archive->archive;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (same_path(m_entries[i].path(), archive)) {
            m_selection.select_only(i);
            return extract_selection();
        }
    // A bare name has an empty parent path; the folder shown (m_current) then stands in as the
    // destination's base.
    auto folder = archive.parent_path();
    auto extracted = extract_archive(archive, extraction_destination(archive, folder.empty() ? m_current : folder));
    if (extracted)
        set_notice(i18n::message_with_args("files-archive-extracted", {{"count", double(extracted->size())}}));
    else
        set_notice(i18n::message_with_args("files-archive-extract-failed", {{"error", extracted.error().text}}));
    return true;
}

// Zips the selection into the folder shown, reloads, and then selects the new archive alone when
// the reloaded entries list it.
bool FileExplorerWidget::compress_selection()
{
    auto items = selected_paths();
    if (items.empty()) {
        set_notice(i18n::message("files-archive-select-compress"));
        return true;
    }
    auto created = compress_to_zip(items, m_current);
    // The reload runs before the failure check, so the listing is refreshed whether or not the
    // archive was made.
    reload();
    if (!created) {
        set_notice(i18n::message_with_args("files-archive-create-failed", {{"error", created.error().text}}));
        return true;
    }
    // If no entry matches the created path, the selection is left as it stood after the reload.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (same_path(m_entries[i].path(), *created))
            m_selection.select_only(i);
    // The name is converted lossily so that a file name which is not valid UTF-8 can still appear
    // in the notice.
    set_notice(i18n::message_with_args("files-archive-created", {{"name", vask_base::lossy_utf8(created->filename())}}));
    return true;
}

} // namespace file_explorer

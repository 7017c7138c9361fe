/*
 * Keeps the collaborative-records search catalogue in step with the record search: put inserts or
 * replaces the entry stored under a key, and remove drops it.
 */
#include "files_app/record_catalogue.hpp"

#include "i18n/messages.hpp"
#include "model/mime_types.hpp"
#include "platform/base/utf8.hpp"
#include "platform/ui/icons.hpp"

namespace file_explorer {

RecordCatalogue::RecordCatalogue() : m_catalog(i18n::message("files-search-collaborative-records")) {}

void RecordCatalogue::put(const std::string& key, const SearchRecord& record,
                          const vask_actions::ActionAddress& action)
{
    // The path is converted lossily to UTF-8 so that non-UTF-8 bytes still give readable
    // provenance and search text; the search text is the name, a space, then this path.
    const auto where = vask_base::lossy_utf8(record.path);
    const auto kind = vask_ui::icons::icon_for(mime_type_for_path(record.path), record.is_dir);
    m_catalog.insert_or_replace(
        key, {record.name,
              i18n::message_with_args("files-search-record-provenance",
                                      {{"path", where}, {"record", record.record_id.text()}}),
              std::string(vask_ui::icons::icon_name(kind)), action, record.name + " " + where});
}

void RecordCatalogue::remove(std::string_view key)
{
    m_catalog.remove(key);
}

} // namespace file_explorer

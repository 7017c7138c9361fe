#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/workspace-sim/item.hpp"

namespace vask_workspace_sim {

// The names of the record index the service publishes on the workspace's folder.
inline constexpr std::string_view kRecordIndexManifest = "user.vask.record-index.v3";
// Records per page.
inline constexpr std::size_t kRecordIndexPageEntries = 32;

// True for the manifest and every page name ("user.vask.record-index.v3." + revision + "." + cursor).
bool is_record_index_attribute(std::string_view name);

// The record index of the workspace: every item with a record id, sorted by its id, as cursor
// pages of 32 records behind a manifest. The revision is the SHA-256 of the records, so any
// change (an item moved, renamed or removed) publishes a new revision; the cursors are derived
// from the revision and the page number, so that pages of an old revision are simply gone.
class PublishedRecordIndex {
  public:
    // `is_dir` tells whether the item under a key is a folder.
    static PublishedRecordIndex build(const ItemMap& items,
                                      const std::function<bool(std::string_view key)>& is_dir);

    // The manifest or a page, none for any other name.
    std::optional<std::string> value(std::string_view name) const;
    const std::string& revision() const { return m_revision; }
    std::size_t page_count() const { return m_pages.size(); }

  private:
    std::string m_revision;
    std::string m_manifest;
    std::map<std::string, std::string, std::less<>> m_pages; // by attribute name
};

} // namespace vask_workspace_sim

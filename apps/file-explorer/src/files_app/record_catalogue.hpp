#pragma once

#include "platform/ui/search_catalog.hpp"
#include "records/record_search.hpp"

namespace file_explorer {

// The "Collaborative files" catalogue as the record search publishes into it: one search entry
// per record, titled with its name, with its path and record id as provenance, the toolkit's
// icon for its type and its name and path as search text.
class RecordCatalogue final : public records::CatalogueSink {
  public:
    RecordCatalogue();

    void put(const std::string& key, const SearchRecord& record,
             const vask_actions::ActionAddress& action) override;
    void remove(std::string_view key) override;

    const vask_ui::search::provider::SearchCatalog& catalog() const { return m_catalog; }

  private:
    vask_ui::search::provider::SearchCatalog m_catalog;
};

} // namespace file_explorer

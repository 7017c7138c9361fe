#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "explorer/applied.hpp"
#include "platform/actions/resource.hpp"
#include "platform/base/uuid.hpp"
#include "records/record_search.hpp"

namespace file_explorer {

class CommandTable;
class ExplorerContext;

namespace action {
// Opens the folder holding an indexed record's file and selects it.
struct RevealRecord {
    vask_base::Uuid record;
    std::filesystem::path path;
    static constexpr Places refused_in = Places::None;
};
} // namespace action

namespace records {

// The status message while some record index could not be read whole.
inline constexpr std::string_view kNeedsRefreshText = "Collaborative search needs a refresh to continue.";

// Collaborative records found by search and revealed: the record indexes of the workspace roots,
// stepped after each load and at synchronisations until read, published into the "Collaborative
// files" catalogue, with the record resources and the reveal command.
class Feature {
  public:
    using Action = std::variant<action::RevealRecord>;

    Feature();

    // Publishes into `sink` and runs the first step (at the explorer's creation).
    void start(CatalogueSink& sink);

    Applied apply(const Action& action, ExplorerContext& explorer);
    void add_commands(CommandTable& table);

    void on_load(ExplorerContext& explorer);
    void on_sync(ExplorerContext& explorer);
    void on_poll(ExplorerContext& explorer);

    // The resource of a published record ("files.record:" + UUID); none for any other id.
    std::optional<vask_actions::Resource> resource(std::string_view id) const;

    const RecordSearch& search() const { return m_search; }

    // One step of the record index, its batch published; an incomplete batch sets the status
    // message asking for a refresh. Returns the batch's flags.
    IndexBatch step_record_search(ExplorerContext& explorer);

  private:
    // Opens the record's folder when it is not the current one and selects its entry.
    Applied reveal_record(const action::RevealRecord& reveal, ExplorerContext& explorer);

    RecordSearch m_search;
};

} // namespace records
} // namespace file_explorer

#pragma once

#include <filesystem>
#include <memory>

#include "platform/base/fd.hpp"
#include "platform/base/result.hpp"
#include "platform/collab/history_transport.hpp"

namespace file_explorer::history {

// A file's history as its extended attributes give it: history reads and the checked-restore
// protocol, all through one read-only descriptor of the file, so that every call of one history
// view talks to the same file even if its name is reused meanwhile.
class XattrHistoryTransport : public vask_collab::FileHistoryTransport {
public:
    // Opens `file` read-only, without following a symbolic link.
    static vask_base::Result<std::unique_ptr<XattrHistoryTransport>> open(const std::filesystem::path& file);
    explicit XattrHistoryTransport(vask_base::UniqueFd fd) : m_fd(std::move(fd)) {}

    vask_collab::HistoryReadResult read_history_value(const vask_collab::HistoryReadQuery& query) override;
    std::variant<std::vector<std::uint8_t>, vask_collab::HistoryReadError>
    read_version_content(const vask_collab::HistoryReadQuery& query) override;
    std::variant<vask_collab::RestoreReview, vask_collab::CheckedOutcome> read_review() override;
    vask_collab::CheckedOutcome request_restore(const vask_collab::RestoreRequest& request) override;
    vask_collab::CheckedOutcome read_restore_result(const vask_collab::Uuid& intent) override;

private:
    vask_base::UniqueFd m_fd;
};

// The error kind a failed history read stands for.
vask_collab::HistoryReadError read_error_for(const vask_base::Error& error);
// The outcome a failed read or write of the checked-restore protocol stands for.
vask_collab::CheckedOutcome outcome_for(const vask_base::Error& error);

} // namespace file_explorer::history

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/http_client.hpp"
#include "remote/remote_context.hpp"
#include "remote/remote_entry.hpp"
#include "remote/remote_failure.hpp"

namespace file_explorer {

inline constexpr std::size_t kListingLimit = 4'194'304;   // 4 MiB
inline constexpr std::size_t kDownloadLimit = 67'108'864; // 64 MiB

// Whether an answer's body is wanted.
enum class AnswerKind { Body, StatusOnly };

// A status report owed to the account's status store.
enum class RemoteReport { None, Succeeded, Offline, NeedsAuthentication, Failed };

// What an answer means: its body (Body answers), success (StatusOnly answers) or the failure, and
// the report it calls for.
struct Classified {
    RemoteOutcome<std::string> outcome;
    RemoteReport report = RemoteReport::None;
};

// Classifies the answer to a request, in order: no answer (offline), a redirect, then by status.
// A Body answer's success is reported by the caller once its body has been used.
Classified classify_answer(const vask_base::Result<vask_net::http::Response>& answer, AnswerKind kind);

// Sends `report` for the context's account (results ignored).
void send_report(const RemoteContext& context, RemoteReport report);

// The five requests. Each reports to the status store as it ends.
RemoteOutcome<std::vector<RemoteEntry>> list_root(const RemoteContext& context);
RemoteOutcome<void> create_folder(const RemoteContext& context, std::string_view relative_path);
RemoteOutcome<std::string> download(const RemoteContext& context, std::string_view item_url);
RemoteOutcome<void> rename_item(const RemoteContext& context, std::string_view item_url,
                                std::string_view new_name);
RemoteOutcome<void> delete_item(const RemoteContext& context, std::string_view item_url);

} // namespace file_explorer

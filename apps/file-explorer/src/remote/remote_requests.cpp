/*
 * Sends the five requests a remote account supports and turns each HTTP answer into an outcome
 * plus a status report. Every request goes through exchange, which adds basic credentials and, for
 * body answers, a size limit. Then classify_answer maps transport failure, redirects and status
 * codes to a RemoteFailure or a success. Callers pass the classification's report to send_report.
 * Requests that return a body report success separately, once that body has been turned into the
 * result.
 */
#include "remote/remote_requests.hpp"

#include "platform/accounts/sync_status.hpp"
#include "remote/multistatus.hpp"
#include "remote/remote_urls.hpp"

namespace file_explorer {

namespace http = vask_net::http;

namespace {

// Sends one request with the account's credentials and classifies its answer.
Classified exchange(const RemoteContext& context, std::string method, const vask_net::Url& url,
                    std::vector<http::Header> headers, std::string body, AnswerKind kind,
                    std::size_t limit = 0)
{
    // Credentials are appended after the caller's headers, on every request alike.
    headers.push_back(http::basic_authorization(context.user, context.secret));
    http::Request request{.method = std::move(method),
                          .url = url.href(),
                          .headers = std::move(headers),
                          .body = std::move(body)};
    // Only Body answers get a limit; StatusOnly requests leave body_limit as the Request type
    // initialises it.
    if (kind == AnswerKind::Body)
        request.body_limit = limit;
    return classify_answer(context.client.send(request), kind);
}

// Reports and unwraps a status-only answer.
RemoteOutcome<void> finish_status_only(const RemoteContext& context, Classified classified)
{
    send_report(context, classified.report);
    if (!classified.outcome)
        return remote_failure(classified.outcome.error());
    return {};
}

} // namespace

Classified classify_answer(const vask_base::Result<http::Response>& answer, AnswerKind kind)
{
    if (!answer)
        return {remote_failure(RemoteFailure::Offline), RemoteReport::Offline};
    const int status = answer->status;
    // Redirects are refused before any other status test and carry no report, so a 3xx never
    // reaches the status store.
    if (status >= 300 && status <= 399)
        return {remote_failure(RemoteFailure::RedirectRefused)};
    const bool success = status >= 200 && status <= 299;
    const bool unauthorised = status == 401 || status == 403;
    // For Body answers only 401 and 403 produce a report. Any other non-2xx status, 1xx included,
    // is Failed with no report. A 2xx carries the body with report None, so the caller reports
    // success after using it.
    if (kind == AnswerKind::Body) {
        if (unauthorised)
            return {remote_failure(RemoteFailure::SignInRequired), RemoteReport::NeedsAuthentication};
        if (!success)
            return {remote_failure(RemoteFailure::Failed)};
        switch (answer->body_state) {
        case http::BodyState::Complete:
            return {answer->body};
        case http::BodyState::TooLarge:
            return {remote_failure(RemoteFailure::TooLarge)};
        case http::BodyState::Failed:
        // A body that failed or was never read is treated as Offline, though no Offline report is
        // sent for it.
        case http::BodyState::NotRead:
            break;
        }
        return {remote_failure(RemoteFailure::Offline)};
    }
    // For status-only answers a 2xx yields an empty string as its value. A DELETE answered 404
    // becomes Failed with a Failed report, while a 412 becomes Changed and reports nothing.
    if (success)
        return {std::string(), RemoteReport::Succeeded};
    if (unauthorised)
        return {remote_failure(RemoteFailure::SignInRequired), RemoteReport::NeedsAuthentication};
    if (status == 412)
        return {remote_failure(RemoteFailure::Changed)};
    return {remote_failure(RemoteFailure::Failed), RemoteReport::Failed};
}

void send_report(const RemoteContext& context, RemoteReport report)
{
    // The reporter is built even for None, which then returns without calling it.
    accounts::status::AccountSyncReporter reporter(context.account_id, context.root);
    switch (report) {
    case RemoteReport::None:
        return;
    case RemoteReport::Succeeded:
        (void)reporter.succeeded();
        return;
    case RemoteReport::Offline:
        (void)reporter.offline();
        return;
    case RemoteReport::NeedsAuthentication:
        (void)reporter.needs_authentication();
        return;
    case RemoteReport::Failed:
        (void)reporter.failed();
        return;
    }
}

RemoteOutcome<std::vector<RemoteEntry>> list_root(const RemoteContext& context)
{
    // The empty relative path resolves to the base itself, so the listing is of the account's root
    // folder.
    auto url = remote_urls::resolve_relative_path(context.base, "");
    if (!url)
        return remote_failure(url.error());
    auto classified = exchange(context, "PROPFIND", *url,
                               {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}},
                               std::string(multistatus::kPropfindDocument), AnswerKind::Body, kListingLimit);
    // Only failure reports can come from here. Success is reported after the multistatus body has
    // parsed and built into entries, so a malformed listing sends no success report.
    send_report(context, classified.report);
    if (!classified.outcome)
        return remote_failure(classified.outcome.error());
    auto responses = multistatus::parse(*classified.outcome);
    if (!responses)
        return remote_failure(responses.error());
    auto entries = multistatus::build_listing(*responses, context.base);
    if (!entries)
        return remote_failure(entries.error());
    send_report(context, RemoteReport::Succeeded);
    return std::move(*entries);
}

RemoteOutcome<void> create_folder(const RemoteContext& context, std::string_view relative_path)
{
    auto url = remote_urls::resolve_relative_path(context.base, relative_path);
    if (!url)
        return remote_failure(url.error());
    return finish_status_only(context, exchange(context, "MKCOL", *url, {}, {}, AnswerKind::StatusOnly));
}

RemoteOutcome<std::string> download(const RemoteContext& context, std::string_view item_url)
{
    auto url = remote_urls::resolve_item_url(context.base, item_url);
    if (!url)
        return remote_failure(url.error());
    auto classified = exchange(context, "GET", *url, {}, {}, AnswerKind::Body, kDownloadLimit);
    send_report(context, classified.report);
    if (!classified.outcome)
        return remote_failure(classified.outcome.error());
    send_report(context, RemoteReport::Succeeded);
    return std::move(*classified.outcome);
}

RemoteOutcome<void> rename_item(const RemoteContext& context, std::string_view item_url,
                                std::string_view new_name)
{
    // Checks the name before any URL work; rename_destination repeats the same test.
    if (new_name.empty() || new_name == "." || new_name == ".." ||
        new_name.find_first_of("/\\") != std::string_view::npos)
        return remote_failure(RemoteFailure::NeedsAttention);
    auto source = remote_urls::resolve_item_url(context.base, item_url);
    if (!source)
        return remote_failure(source.error());
    auto destination = remote_urls::rename_destination(context.base, *source, new_name);
    if (!destination)
        return remote_failure(destination.error());
    // Overwrite "F" asks the server not to replace an existing destination, and a 412 answer to
    // that is classified as Changed.
    return finish_status_only(context, exchange(context, "MOVE", *source,
                                                {{"Destination", destination->href()}, {"Overwrite", "F"}},
                                                {}, AnswerKind::StatusOnly));
}

RemoteOutcome<void> delete_item(const RemoteContext& context, std::string_view item_url)
{
    auto url = remote_urls::resolve_item_url(context.base, item_url);
    if (!url)
        return remote_failure(url.error());
    return finish_status_only(context, exchange(context, "DELETE", *url, {}, {}, AnswerKind::StatusOnly));
}

} // namespace file_explorer

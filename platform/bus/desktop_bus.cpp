/*
 * Publishes the application on the session bus through sdbus-c++ and answers each incoming call by
 * forwarding it to the DesktopApplication handed to serve. claim connects and takes the names, and
 * serve sets m_app and registers the objects, so no call reaches a handler before both are done.
 * The toolkit's event loop then drives the connection through descriptor, wants_write, deadline
 * and dispatch, and handlers run inside dispatch on that thread. Handlers set m_raise when the
 * window should come forward, which take_raise_request reads and clears. Ids of pending
 * invocations handed out by Invoke stay in m_pending until InvocationResult reports them finished.
 */
#include "platform/bus/desktop_bus.hpp"

#include <map>
#include <poll.h>
#include <sys/random.h>
#include <tuple>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>
#include <spdlog/spdlog.h>

#include "platform/actions/address_invocation.hpp"
#include "platform/actions/resource_json.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/file_uri.hpp"
#include "platform/bus/invoke_arguments.hpp"
#include "platform/ui/search_catalog.hpp"

namespace vask_bus {

namespace {

using Options = std::map<std::string, sdbus::Variant>;
using vask_ui::search::provider::SearchCatalog;

// D-Bus error names the handlers throw; the last is this application's own, sent by
// InvocationResult for an id that is not in m_pending.
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kFailed = "org.freedesktop.DBus.Error.Failed";
constexpr const char* kNotSupported = "org.freedesktop.DBus.Error.NotSupported";
constexpr const char* kUnknownInvocation = "so.vask.FileExplorer1.Error.UnknownInvocation";

// The standard desktop interfaces answered here; the file manager's well-known name is requested
// in claim and its interface is served at its fixed object path.
constexpr const char* kApplicationInterface = "org.freedesktop.Application";
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerObject = "/org/freedesktop/FileManager1";
constexpr const char* kSearchInterface = "org.gnome.Shell.SearchProvider2";

// How many URIs, terms or ids one call may carry, and how many results each catalogue gives.
constexpr std::size_t kMaxItems = 4096;
// Each catalogue gives at most its first page of 20 hits, so a search over three catalogues
// returns at most 60 ids.
constexpr std::size_t kResultsPerCatalog = 20;
// Pending invocations remembered for callers that have not asked for their results yet.
constexpr std::size_t kMaxPending = 256;

// Runs a handler, turning anything it throws into a D-Bus error for the caller: a failure in
// one call must never take the process down.
template <typename F>
auto guarded(F&& handler)
{
    // An sdbus::Error passes through unchanged so the handler's own error name (InvalidArgs,
    // UnknownInvocation) reaches the caller; any other std::exception becomes Failed carrying its
    // what() text.
    try {
        return handler();
    } catch (const sdbus::Error&) {
        throw;
    } catch (const std::exception& error) {
        throw sdbus::Error(kFailed, error.what());
    }
}

// Refuses more than kMaxItems entries with InvalidArgs and a message naming the kind, such as "too
// many URIs"; exactly 4096 still passes.
void check_count(std::size_t count, const char* what)
{
    if (count > kMaxItems)
        throw sdbus::Error(kInvalidArgs, std::string("too many ") + what);
}

// All URIs convert or none do: the first one path_from_file_uri rejects aborts the call with
// InvalidArgs naming that URI, so the application never sees a partial list.
std::vector<std::filesystem::path> paths_from_uris(const std::vector<std::string>& uris)
{
    check_count(uris.size(), "URIs");
    std::vector<std::filesystem::path> paths;
    paths.reserve(uris.size());
    for (const auto& uri : uris) {
        auto path = vask_base::path_from_file_uri(uri);
        if (!path)
            throw sdbus::Error(kInvalidArgs, path.error().text + ": " + uri);
        paths.push_back(std::move(*path));
    }
    return paths;
}

// A failed Status becomes a Failed D-Bus error with its text; on success it returns, and the
// handler goes on (for instance to set m_raise).
void answer(const vask_base::Status& status)
{
    if (!status)
        throw sdbus::Error(kFailed, status.error().text);
}

// getrandom may return fewer bytes than asked or be interrupted, so the loop retries on EINTR and
// keeps filling from where it stopped; any other error fails the bus call instead of handing out a
// partly filled id.
vask_actions::InvocationId fresh_invocation_id()
{
    vask_actions::InvocationId id{};
    std::size_t filled = 0;
    while (filled < id.size()) {
        ssize_t n = ::getrandom(id.data() + filled, id.size() - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw sdbus::Error(kFailed, "no random bytes for an invocation id");
        filled += std::size_t(n);
    }
    return id;
}

// Accepts only text from_hex decodes to exactly 16 bytes (32 hex digits), the form to_hex gives
// out in Invoke; any other length or non-hex text gives nullopt.
std::optional<vask_actions::InvocationId> invocation_id_from_text(std::string_view text)
{
    auto bytes = vask_base::from_hex(text);
    if (!bytes || bytes->size() != 16)
        return std::nullopt;
    vask_actions::InvocationId id{};
    std::copy(bytes->begin(), bytes->end(), id.begin());
    return id;
}

// Joins the terms with single spaces, so {"foo", "bar"} becomes "foo bar"; an empty list gives an
// empty query.
std::string join_terms(const std::vector<std::string>& terms)
{
    check_count(terms.size(), "terms");
    std::string query;
    for (const auto& term : terms) {
        if (!query.empty())
            query.push_back(' ');
        query += term;
    }
    return query;
}

// A search result's id: the catalogue's place in the list, a colon and the entry's key.
std::string result_id(std::size_t catalog, std::string_view key) { return std::to_string(catalog) + ":" + std::string(key); }

// Reverses result_id: the part before the first colon must be one to three decimal digits, so
// "2:abc" gives catalogue 2 and key "abc", while ":x", "1234:x" and "a:x" give nullopt. The key
// keeps any later colons and is a view into `id`, valid only while that string lives.
std::optional<std::pair<std::size_t, std::string_view>> split_result_id(std::string_view id)
{
    const auto colon = id.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 3)
        return std::nullopt;
    std::size_t catalog = 0;
    for (char c : id.substr(0, colon)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        catalog = catalog * 10 + std::size_t(c - '0');
    }
    return std::pair{catalog, id.substr(colon + 1)};
}

} // namespace

// Starts with '/' and turns each '.' into '/' and each '-' into '_'; every other character is
// copied as it is.
std::string application_object_path(std::string_view app_id)
{
    std::string path = "/";
    for (char c : app_id)
        path.push_back(c == '.' ? '/' : c == '-' ? '_' : c);
    return path;
}

DesktopBus::DesktopBus(std::unique_ptr<sdbus::IConnection> connection, std::string app_id)
    : m_connection(std::move(connection)), m_app_id(std::move(app_id))
{
}

DesktopBus::~DesktopBus()
{
    // The objects go before the application they answer with, and before the connection.
    m_search.reset();
    m_explorer.reset();
    m_file_manager.reset();
    m_application.reset();
}

// Three outcomes: no session bus gives NoBus, a refused app_id gives TakenByAnother so the caller
// can hand off to the owner, and otherwise Owned. Failing to get the file manager's name is only
// logged and the claim still succeeds.
DesktopBus::Claimed DesktopBus::claim(std::string app_id)
{
    std::unique_ptr<sdbus::IConnection> connection;
    try {
        connection = sdbus::createSessionBusConnection();
    } catch (const sdbus::Error& error) {
        return {Claim::NoBus, nullptr, error.getMessage()};
    }
    try {
        connection->requestName(app_id);
    } catch (const sdbus::Error& error) {
        // The bus refuses the name only when another connection holds it.
        return {Claim::TakenByAnother, nullptr, error.getMessage()};
    }
    try {
        connection->requestName(kFileManagerName);
    } catch (const sdbus::Error&) {
        spdlog::info("another file manager answers {} on the session bus", kFileManagerName);
    }
    return {Claim::Owned, std::unique_ptr<DesktopBus>(new DesktopBus(std::move(connection), std::move(app_id))), {}};
}

// Uses a connection of its own with a call timeout of 5'000'000 microseconds (five seconds), so an
// owner that does not answer delays the caller by at most that long. No uris sends Activate;
// otherwise Open with the uris as given, an empty hint and empty platform data.
vask_base::Status DesktopBus::hand_off(std::string_view app_id, std::span<const std::string> uris)
{
    try {
        auto connection = sdbus::createSessionBusConnection();
        connection->setMethodCallTimeout(5'000'000);
        auto proxy = sdbus::createProxy(*connection, std::string(app_id), application_object_path(app_id));
        if (uris.empty())
            proxy->callMethod("Activate").onInterface(kApplicationInterface).withArguments(Options{});
        else
            proxy->callMethod("Open")
                .onInterface(kApplicationInterface)
                .withArguments(std::vector<std::string>(uris.begin(), uris.end()), std::string(), Options{});
    } catch (const sdbus::Error& error) {
        return vask_base::failure("could not reach the running instance: " + error.getMessage());
    }
    return {};
}

// m_app is set before any object is registered so every handler published below finds the
// application in place.
void DesktopBus::serve(std::unique_ptr<DesktopApplication> app)
{
    m_app = std::move(app);
    publish_application();
    publish_file_manager();
    publish_explorer();
    publish_search_provider();
}

void DesktopBus::publish_application()
{
    // Activate and Open forward to the application and set m_raise only after the forwarded call
    // returns without throwing, so a failed Open raises nothing. ActivateAction refuses every
    // action name with NotSupported.
    m_application = sdbus::createObject(*m_connection, application_object_path(m_app_id));
    m_application->registerMethod("Activate")
        .onInterface(kApplicationInterface)
        .withInputParamNames("platform_data")
        .implementedAs([this](const Options&) {
            guarded([&] {
                m_app->activate();
                m_raise = true;
            });
        });
    m_application->registerMethod("Open")
        .onInterface(kApplicationInterface)
        .withInputParamNames("uris", "hint", "platform_data")
        .implementedAs([this](const std::vector<std::string>& uris, const std::string&, const Options&) {
            guarded([&] {
                auto paths = paths_from_uris(uris);
                answer(m_app->open(paths));
                m_raise = true;
            });
        });
    m_application->registerMethod("ActivateAction")
        .onInterface(kApplicationInterface)
        .withInputParamNames("action_name", "parameter", "platform_data")
        .implementedAs([](const std::string& action, const std::vector<sdbus::Variant>&, const Options&) {
            throw sdbus::Error(kNotSupported, "no application action named \"" + action + "\"");
        });
    m_application->finishRegistration();
}

void DesktopBus::publish_file_manager()
{
    m_file_manager = sdbus::createObject(*m_connection, kFileManagerObject);
    // Registers one FileManager1 method per call, binding a member pointer so ShowFolders,
    // ShowItems and ShowItemProperties share the same URI checking, error mapping and raise; the
    // StartupId argument is ignored.
    auto request = [this](const char* method, vask_base::Status (DesktopApplication::*show)(
                                                  std::span<const std::filesystem::path>)) {
        m_file_manager->registerMethod(method)
            .onInterface(kFileManagerInterface)
            .withInputParamNames("URIs", "StartupId")
            .implementedAs([this, show](const std::vector<std::string>& uris, const std::string&) {
                guarded([&] {
                    auto paths = paths_from_uris(uris);
                    // Calling through the member pointer dispatches virtually, so the
                    // application's override of the bound method runs.
                    answer(((*m_app).*show)(paths));
                    m_raise = true;
                });
            });
    };
    request("ShowFolders", &DesktopApplication::show_folders);
    request("ShowItems", &DesktopApplication::show_items);
    request("ShowItemProperties", &DesktopApplication::show_item_properties);
    m_file_manager->finishRegistration();
}

void DesktopBus::publish_explorer()
{
    // Resources are returned as JSON text. The dumps use error_handler_t::replace so invalid UTF-8
    // in a resource's text is replaced instead of making nlohmann throw, which guarded would turn
    // into a Failed error for the whole call.
    const std::string interface(kExplorerInterface);
    m_explorer = sdbus::createObject(*m_connection, std::string(kExplorerObject));
    m_explorer->registerMethod("ListResources")
        .onInterface(interface)
        .withOutputParamNames("resources")
        .implementedAs([this] {
            return guarded([&] {
                const auto resources = m_app->resources();
                return vask_actions::resources_json(resources).dump(-1, ' ', false,
                                                                    nlohmann::json::error_handler_t::replace);
            });
        });
    m_explorer->registerMethod("GetResource")
        .onInterface(interface)
        .withInputParamNames("resource_id")
        .withOutputParamNames("resource")
        .implementedAs([this](const std::string& id) {
            return guarded([&] {
                auto resource = m_app->resource(id);
                if (!resource)
                    throw sdbus::Error(kInvalidArgs, "no resource has this id");
                return vask_actions::resource_json(*resource).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            });
        });
    m_explorer->registerMethod("Invoke")
        .onInterface(interface)
        .withInputParamNames("command_id", "operation_type", "arguments")
        .withOutputParamNames("outcome", "text", "invocation_id")
        .implementedAs([this](const std::string& command, std::uint32_t type, const std::vector<std::string>& arguments) {
            return guarded([&] {
                auto operation = vask_actions::operation_type_from_code(type);
                if (!operation)
                    throw sdbus::Error(kInvalidArgs, "the operation type must be 1 (effect) or 2 (navigation)");
                auto payload = payload_from_arguments(arguments);
                if (!payload)
                    throw sdbus::Error(kInvalidArgs, payload.error().text);
                // The id is drawn before invoking so that a pending outcome can be reported, and
                // later collected, under it.
                vask_actions::Invocation invocation{*operation, command, std::move(*payload), fresh_invocation_id()};
                const auto outcome = m_app->invoke(invocation);
                using vask_actions::InvocationStatus;
                switch (outcome.status) {
                case InvocationStatus::Handled:
                    return std::tuple<std::string, std::string, std::string>{"handled", outcome.text, ""};
                case InvocationStatus::Failed:
                    return std::tuple<std::string, std::string, std::string>{"failed", outcome.text, ""};
                case InvocationStatus::Pending:
                    // m_pending is a std::set ordered by id bytes, so at the 256 limit the entry
                    // removed is the smallest id, not the oldest; asking for that one afterwards
                    // gives UnknownInvocation.
                    if (m_pending.size() >= kMaxPending)
                        m_pending.erase(m_pending.begin());
                    m_pending.insert(invocation.id);
                    return std::tuple<std::string, std::string, std::string>{"pending", outcome.text,
                                                                             vask_base::to_hex(invocation.id)};
                // NotHandled leaves the switch and is answered below as a failure that names the
                // command.
                case InvocationStatus::NotHandled: break;
                }
                return std::tuple<std::string, std::string, std::string>{
                    "failed", "no command \"" + command + "\" is handled here", ""};
            });
        });
    m_explorer->registerMethod("InvocationResult")
        .onInterface(interface)
        .withInputParamNames("invocation_id")
        .withOutputParamNames("state", "text")
        .implementedAs([this](const std::string& text) {
            return guarded([&] {
                auto id = invocation_id_from_text(text);
                if (!id)
                    throw sdbus::Error(kInvalidArgs, "an invocation id is 32 hexadecimal digits");
                // Only ids in m_pending are asked of the application. An id is erased once its
                // completion is Succeeded or Failed, so asking again gives UnknownInvocation; no
                // completion, or a Pending one, keeps it and answers "pending".
                if (!m_pending.contains(*id))
                    throw sdbus::Error(kUnknownInvocation, "no pending invocation has this id");
                auto completion = m_app->take_completion(*id);
                if (!completion || completion->state == InvocationState::State::Pending)
                    return std::tuple<std::string, std::string>{"pending", ""};
                m_pending.erase(*id);
                const bool succeeded = completion->state == InvocationState::State::Succeeded;
                return std::tuple<std::string, std::string>{succeeded ? "succeeded" : "failed", completion->text};
            });
        });
    m_explorer->registerMethod("ViewState")
        .onInterface(interface)
        .withOutputParamNames("state")
        .implementedAs([this] { return guarded([&] { return m_app->view_state(); }); });
    m_explorer->finishRegistration();
}

void DesktopBus::publish_search_provider()
{
    // The search provider lives under the application's path, e.g.
    // "/so/vask/file_explorer/SearchProvider".
    m_search = sdbus::createObject(*m_connection, application_object_path(m_app_id) + "/SearchProvider");
    // Queries each catalogue's first page with the joined terms and tags every hit with the
    // catalogue's index, so hits appear catalogue by catalogue in the order search_catalogs gives.
    // Both result-set methods share this lambda by value.
    auto search = [this](const std::vector<std::string>& terms) {
        return guarded([&] {
            const auto query = join_terms(terms);
            std::vector<std::string> ids;
            const auto catalogs = m_app->search_catalogs();
            for (std::size_t c = 0; c < catalogs.size(); ++c)
                for (const auto& hit : catalogs[c]->query_page(query, 0, kResultsPerCatalog).hits)
                    ids.push_back(result_id(c, hit.key));
            return ids;
        });
    };
    m_search->registerMethod("GetInitialResultSet")
        .onInterface(kSearchInterface)
        .withInputParamNames("terms")
        .withOutputParamNames("results")
        .implementedAs([search](const std::vector<std::string>& terms) { return search(terms); });
    // Narrowing a search is no cheaper than asking again: the catalogues answer from their index.
    m_search->registerMethod("GetSubsearchResultSet")
        .onInterface(kSearchInterface)
        .withInputParamNames("previous_results", "terms")
        .withOutputParamNames("results")
        .implementedAs([search](const std::vector<std::string>& previous, const std::vector<std::string>& terms) {
            // The previous results are only bounded, never read.
            check_count(previous.size(), "results");
            return search(terms);
        });
    m_search->registerMethod("GetResultMetas")
        .onInterface(kSearchInterface)
        .withInputParamNames("identifiers")
        .withOutputParamNames("metas")
        .implementedAs([this](const std::vector<std::string>& ids) {
            return guarded([&] {
                check_count(ids.size(), "results");
                std::vector<Options> metas;
                const auto catalogs = m_app->search_catalogs();
                // Ids that do not parse or find no entry are skipped instead of failing the call,
                // so the metas can be fewer than the ids and follow their order. The index is
                // resolved against the current search_catalogs list, so it finds the same
                // catalogue only while that list keeps its order.
                for (const auto& id : ids) {
                    auto parts = split_result_id(id);
                    if (!parts || parts->first >= catalogs.size())
                        continue;
                    const auto* entry = catalogs[parts->first]->find(parts->second);
                    if (!entry)
                        continue;
                    Options meta;
                    meta["id"] = sdbus::Variant(id);
                    meta["name"] = sdbus::Variant(entry->title);
                    meta["description"] = sdbus::Variant(entry->subtitle);
                    meta["gicon"] = sdbus::Variant(entry->icon);
                    metas.push_back(std::move(meta));
                }
                return metas;
            });
        });
    m_search->registerMethod("ActivateResult")
        .onInterface(kSearchInterface)
        .withInputParamNames("identifier", "terms", "timestamp")
        .implementedAs([this](const std::string& id, const std::vector<std::string>&, std::uint32_t) {
            guarded([&] {
                // The entry's action address is resolved against the resource it names (nullopt
                // when m_app->resource finds none, left to resolve_action_address to judge) and
                // invoked with a fresh id. Only a Failed outcome is an error; a Pending one is not
                // added to m_pending.
                const auto catalogs = m_app->search_catalogs();
                auto parts = split_result_id(id);
                const vask_ui::search::provider::SearchEntry* entry =
                    parts && parts->first < catalogs.size() ? catalogs[parts->first]->find(parts->second) : nullptr;
                if (!entry)
                    throw sdbus::Error(kInvalidArgs, "no search result has this id");
                const auto invocation = vask_actions::resolve_action_address(m_app->resource(entry->action.resource_id),
                                                                             entry->action, fresh_invocation_id());
                if (!invocation)
                    throw sdbus::Error(kFailed, invocation.error().text);
                const auto outcome = m_app->invoke(*invocation);
                if (outcome.status == vask_actions::InvocationStatus::Failed)
                    throw sdbus::Error(kFailed, outcome.text);
                m_raise = true;
            });
        });
    m_search->registerMethod("LaunchSearch")
        .onInterface(kSearchInterface)
        .withInputParamNames("terms", "timestamp")
        .implementedAs([this](const std::vector<std::string>& terms, std::uint32_t) {
            // The terms are only bounded; the application is activated without them.
            guarded([&] {
                check_count(terms.size(), "terms");
                m_app->activate();
                m_raise = true;
            });
        });
    m_search->finishRegistration();
}

int DesktopBus::descriptor() const
{
    // Answers -1 once the connection has failed, or when sd-bus cannot give its poll data.
    if (m_broken)
        return -1;
    try {
        return m_connection->getEventLoopPollData().fd;
    } catch (const sdbus::Error&) {
        return -1;
    }
}

bool DesktopBus::wants_write() const
{
    if (m_broken)
        return false;
    try {
        // True when sd-bus asks to be polled for writing as well as reading.
        return (m_connection->getEventLoopPollData().events & POLLOUT) != 0;
    } catch (const sdbus::Error&) {
        return false;
    }
}

std::optional<std::chrono::steady_clock::time_point> DesktopBus::deadline() const
{
    if (m_broken)
        return std::nullopt;
    try {
        const auto data = m_connection->getEventLoopPollData();
        // UINT64_MAX means sd-bus has no timeout pending; any other value is an absolute monotonic
        // time in microseconds, used directly as the time_point's offset from the steady clock's
        // epoch.
        if (data.timeout_usec == UINT64_MAX)
            return std::nullopt;
        // sd-bus counts on CLOCK_MONOTONIC, which is the steady clock's.
        return std::chrono::steady_clock::time_point(std::chrono::microseconds(data.timeout_usec));
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

void DesktopBus::dispatch()
{
    if (m_broken)
        return;
    try {
        // Processes requests until processPendingRequest reports none left, so one wakeup drains
        // every queued message. Once m_broken is set, descriptor, wants_write and deadline stop
        // asking to be polled and dispatch returns at once.
        while (m_connection->processPendingRequest()) {
        }
    } catch (const sdbus::Error& error) {
        // The bus went away (the session ended): the window stays, the bus is left alone.
        spdlog::warn("the session bus connection failed; desktop requests are no longer answered: {}",
                     error.getMessage());
        m_broken = true;
    }
}

// Reports whether any handler asked for the window to come forward since the last call, clearing
// the flag so each request is taken once.
bool DesktopBus::take_raise_request() { return std::exchange(m_raise, false); }

} // namespace vask_bus

#pragma once

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/result.hpp"
#include "platform/bus/desktop_application.hpp"
#include "platform/ui/event_source.hpp"

namespace sdbus {
class IConnection;
class IObject;
} // namespace sdbus

namespace vask_bus {

// The interface every published action is reachable on, and its object.
inline constexpr std::string_view kExplorerInterface = "so.vask.FileExplorer1";
inline constexpr std::string_view kExplorerObject = "/so/vask/FileExplorer1";

// The object path the desktop expects an application with this id at ("so.vask.file-explorer"
// gives "/so/vask/file_explorer").
std::string application_object_path(std::string_view app_id);

// An application's presence on the session bus: its well-known name, the desktop's standard
// interfaces (the application, the file manager, the search provider) and the application's
// published actions, all answered on the UI thread from the toolkit's event loop.
class DesktopBus final : public vask_ui::EventSource {
public:
    enum class Claim { Owned, TakenByAnother, NoBus };
    struct Claimed {
        Claim claim = Claim::NoBus;
        std::unique_ptr<DesktopBus> bus; // set when owned
        std::string why;                 // why there is no bus
    };

    // Connects to the session bus and asks for `app_id` as its name (and for the file manager's
    // name, when no other file manager holds it). Never blocks for long: the bus answers a
    // name request at once.
    static Claimed claim(std::string app_id);

    // Asks the instance that owns `app_id` to open `uris` (to come forward when there are
    // none). Fails when the owner cannot be reached; the caller then starts as usual.
    static vask_base::Status hand_off(std::string_view app_id, std::span<const std::string> uris);

    ~DesktopBus() override;
    DesktopBus(const DesktopBus&) = delete;
    DesktopBus& operator=(const DesktopBus&) = delete;

    // Publishes the objects, answering with `app`.
    void serve(std::unique_ptr<DesktopApplication> app);

    int descriptor() const override;
    bool wants_write() const override;
    std::optional<std::chrono::steady_clock::time_point> deadline() const override;
    void dispatch() override;
    bool take_raise_request() override;

private:
    DesktopBus(std::unique_ptr<sdbus::IConnection> connection, std::string app_id);
    void publish_application();
    void publish_file_manager();
    void publish_explorer();
    void publish_search_provider();

    std::unique_ptr<sdbus::IConnection> m_connection;
    std::string m_app_id;
    std::unique_ptr<DesktopApplication> m_app;
    std::unique_ptr<sdbus::IObject> m_application;
    std::unique_ptr<sdbus::IObject> m_file_manager;
    std::unique_ptr<sdbus::IObject> m_explorer;
    std::unique_ptr<sdbus::IObject> m_search;
    // Pending invocations handed out and not yet collected, by id.
    std::set<vask_actions::InvocationId> m_pending;
    bool m_raise = false;
    bool m_broken = false; // the connection failed; nothing more is served
};

} // namespace vask_bus

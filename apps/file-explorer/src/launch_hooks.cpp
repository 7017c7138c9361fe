/*
 * Supplies the launch description through which the toolkit's launcher starts Files: its options,
 * screenshot scenarios, root-widget factory, state-document setup, single-instance hand-off and
 * bus event sources. hand_off_to_running_instance leaves a claimed bus in s_bus, and
 * serve_desktop_bus later serves it and the Nearby channel against the built explorer.
 * make_root_widget can read a received share link from standard input, then fixes the first
 * folder, selection and notice before and just after constructing the explorer. render_screenshot
 * builds a demo folder and environment per scenario, sets a starting state and an interaction, and
 * writes one rendered frame as a PNG.
 */
#include "launch_hooks.hpp"
#include "native_fixture.hpp"
#include "files_app/nearby_bus_channel.hpp"
#include "platform/bus/nearby_client.hpp"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "desktop/explorer_bus.hpp"
#include "fileops/archive.hpp"
#include "files_app/file_explorer_widget.hpp"
#include "i18n/messages.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/utf8.hpp"
#include "platform/bus/desktop_bus.hpp"
#include "platform/base/file_uri.hpp"

#include <spdlog/spdlog.h>
#include "platform/ui/diag.hpp"
#include "platform/ui/shot_frame.hpp"

namespace file_explorer {

namespace {

using vask_ui::launch::LaunchError;

// Options taking a value, then bare flags, both handed to the launcher by launch_description.
constexpr std::string_view kValueOptions[] = {"--size", "--path"};
constexpr std::string_view kFlagOptions[] = {"--open-share-stdin", "--new-window"};
// The scenario names offered to the launcher; render_screenshot branches on these same strings.
constexpr std::string_view kScenarios[] = {
    "archive", "archive-menu", "context-menu", "dropmove", "error",  "grid",   "history",       "loading",   "menu",
    "pindrag", "places",       "remote-account", "rename", "reorder", "select", "status", "sync", "thumbnails",
    "thumbnails-fs", "undo-trash",
};

const vask_ui::launch::HistoryDescriptor kHistory{
    kAppId,
    {{2, "selected-file", "Selected file"}},
};

// A variable counts only when set, non-empty and valid Unicode text.
std::optional<std::string> env_text(const char* name)
{
    // Unset, empty and non-UTF-8 values are all treated as absent.
    const char* value = std::getenv(name);
    if (!value || !*value || !vask_base::is_valid_utf8(value))
        return std::nullopt;
    return std::string(value);
}

std::optional<std::size_t> parse_dimension(std::string_view text)
{
    // Accepts one to five decimal digits with no sign, and a value from 1 to 8192. The five-digit
    // cap keeps the running value from overflowing; "0" and "9000" are rejected.
    std::size_t value = 0;
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::size_t(c - '0');
    }
    return value > 0 && value <= 8192 ? std::optional(value) : std::nullopt;
}

// The session bus claimed before the window opens, served once the explorer exists.
std::unique_ptr<vask_bus::DesktopBus> s_bus;

// Takes the application's bus name; when another instance holds it, hands it the positional
// paths (or just brings it forward) and tells the toolkit to exit, as desktop file managers do.
// "--new-window" and a received share link always get a window of their own.
bool hand_off_to_running_instance(const vask_ui::launch::LaunchArgs& args)
{
    // Owned keeps the bus for serve_desktop_bus. With no session bus, the launch still goes on
    // here, unpublished.
    auto claimed = vask_bus::DesktopBus::claim(std::string(kAppId));
    switch (claimed.claim) {
    case vask_bus::DesktopBus::Claim::Owned:
        s_bus = std::move(claimed.bus);
        return false;
    case vask_bus::DesktopBus::Claim::NoBus:
        spdlog::info("no session bus ({}); Files is not published to the desktop", claimed.why);
        return false;
    case vask_bus::DesktopBus::Claim::TakenByAnother: break;
    }
    // These two open a window here even though another instance holds the name.
    if (args.flag("--new-window") || args.flag("--open-share-stdin"))
        return false;
    std::vector<std::string> uris;
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    // With no positional paths, the URI list is empty and the running instance is only handed an
    // empty request.
    for (const auto& positional : args.positional()) {
        // A path that cannot be made absolute is reported by this launch, not handed over.
        auto absolute = make_absolute(positional, cwd);
        if (!absolute)
            return false;
        uris.push_back(vask_base::file_uri_from_path(*absolute));
    }
    // A failed hand-off opens a window in this process. Only a success returns true, telling the
    // toolkit to exit.
    if (auto handed = vask_bus::DesktopBus::hand_off(kAppId, uris); !handed) {
        spdlog::warn("{}; opening a window here", handed.error().text);
        return false;
    }
    spdlog::info("handed over to the running Files");
    return true;
}

std::vector<std::unique_ptr<vask_ui::EventSource>> serve_desktop_bus(vask_ui::Widget& root, const vask_ui::launch::LaunchArgs&)
{
    std::vector<std::unique_ptr<vask_ui::EventSource>> sources;
    // Without an owned bus, no sources are returned, and the Nearby channel is not connected
    // either.
    if (!s_bus)
        return sources;
    // The root is always the FileExplorerWidget that make_root_widget builds, which this
    // static_cast relies on.
    auto& explorer = static_cast<FileExplorerWidget&>(root);
    s_bus->serve(std::make_unique<ExplorerBusApplication>(explorer));
    // Once serving, the bus itself is polled as an event source.
    sources.push_back(std::move(s_bus));
    // Nearby Send talks to the platform's nearby-transfer service on the same session bus; a
    // service that is not running shows when a request is made, not here.
    if (auto client = vask_bus::nearby::NearbyClient::connect()) {
        // The client is shared between the explorer's channel and the event source that drives it.
        std::shared_ptr<vask_bus::nearby::NearbyClient> shared = std::move(*client);
        explorer.feature<nearby::Feature>().use_channel(std::make_unique<NearbyBusChannel>(shared));
        sources.push_back(vask_bus::nearby::NearbyClient::shared_source(shared));
    } else {
        spdlog::info("Nearby Send is unavailable: {}", client.error().text);
    }
    return sources;
}

} // namespace

vask_base::Result<std::string> read_received_link(int fd)
{
    // Reads until end of input or until more than kReceivedLinkLimit bytes are held, retrying
    // reads interrupted by EINTR.
    std::string bytes;
    char buffer[4096];
    while (bytes.size() <= kReceivedLinkLimit) {
        // Never asks past limit + 1 bytes in total. With exactly the limit already read, want is
        // 1, and a single extra byte is enough to prove the input too large.
        std::size_t want = std::min(sizeof buffer, kReceivedLinkLimit + 1 - bytes.size());
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return vask_base::failure(i18n::message("files-received-link-read-failed"));
        if (n == 0)
            break;
        bytes.append(buffer, std::size_t(n));
    }
    if (bytes.size() > kReceivedLinkLimit)
        return vask_base::failure(i18n::message("files-received-link-too-large"));
    if (!vask_base::is_valid_utf8(bytes))
        return vask_base::failure(i18n::message("files-received-link-invalid-text"));
    // Trailing CR and LF are trimmed after the UTF-8 check, so input of only newlines is reported
    // as empty.
    while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n'))
        bytes.pop_back();
    if (bytes.empty())
        return vask_base::failure(i18n::message("files-received-link-empty"));
    return bytes;
}

vask_base::Result<std::filesystem::path> make_absolute(const std::filesystem::path& path, const std::filesystem::path& cwd)
{
    if (path.empty())
        return vask_base::failure("cannot make an empty path absolute");
    // Launchers pass "file://" URIs (the desktop entry's %U).
    if (path.native().starts_with("file://"))
        return vask_base::path_from_file_uri(path.native());
    if (path.is_absolute())
        return path;
    return cwd / path;
}

std::expected<std::unique_ptr<vask_ui::Widget>, LaunchError>
make_root_widget(const vask_ui::launch::LaunchArgs& args, const std::vector<std::string>& process_args, int stdin_fd)
{
    // The flag is looked up in the raw process arguments. Standard input is read only when it is
    // present.
    bool read_link = std::find(process_args.begin(), process_args.end(), "--open-share-stdin") != process_args.end();
    std::optional<ReceivedAnswer> answer;
    if (read_link) {
        auto link = read_received_link(stdin_fd);
        // A failed read becomes a ReceivedFailure whose text is shown as the notice.
        answer = link ? submit_received_link(*link) : ReceivedAnswer(ReceivedFailure{link.error().text});
    }

    // The folder to open is known before the explorer exists, so the initial folder is not listed
    // only to be left at once.
    std::optional<std::filesystem::path> open_first;
    std::optional<std::filesystem::path> select_first;
    std::optional<std::string> notice;
    if (answer) {
        if (auto* failure = std::get_if<ReceivedFailure>(&*answer)) {
            notice = failure->text;
        } else {
            const auto& admission = std::get<ReceivedAdmission>(*answer);
            if (admission.location) {
                // A file opens in its folder with it selected; a shared folder opens itself.
                std::error_code ec;
                // An absolute non-directory path with a parent opens its folder, with the file
                // selected. A directory, a relative path or a parentless path opens as given; a
                // failed is_directory check counts as not a directory.
                if (admission.location->is_absolute() && !std::filesystem::is_directory(*admission.location, ec) &&
                    admission.location->has_parent_path()) {
                    open_first = admission.location->parent_path();
                    select_first = *admission.location;
                } else {
                    open_first = admission.location;
                }
            }
            // No location gives "files-received-admitted"; a ready location gives
            // "files-received-file"; otherwise "files-received-mount-starting".
            notice = i18n::message(!admission.location ? "files-received-admitted"
                                   : admission.ready    ? "files-received-file"
                                                        : "files-received-mount-starting");
        }
    } else if (!args.positional().empty()) {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        auto path = make_absolute(args.positional().front(), cwd);
        if (!path)
            return std::unexpected(LaunchError{path.error().text});
        open_first = std::move(*path);
    }
    auto explorer = std::make_unique<FileExplorerWidget>(ExplorerEnvironment::from_desktop(), vask_ui::Clock::now(),
                                                         std::move(open_first));
    if (notice)
        spdlog::info("shared-file link: {}", *notice);
    // Selection and notice are applied to the built explorer, after its constructor has opened
    // open_first.
    if (select_first)
        explorer->select_path(*select_first);
    if (notice)
        explorer->set_notice(std::move(*notice));
    return std::unique_ptr<vask_ui::Widget>(std::move(explorer));
}

// Precedence: QUICK_APP_ID verbatim, then "files-" plus VASK_USER_ID, else "files-" plus the first
// 12 hex digits of the document's current actor.
std::string choose_actor_text(const std::vector<std::uint8_t>& current_actor)
{
    if (auto app = env_text("QUICK_APP_ID"))
        return *app;
    if (auto user = env_text("VASK_USER_ID"))
        return "files-" + *user;
    return "files-" + vask_base::to_hex(current_actor).substr(0, 12);
}

std::unique_ptr<vask_desktop::persist::StateDocument> open_state_document(const vask_desktop::persist::OpenOptions& options)
{
    auto document = vask_desktop::persist::open(options);
    // The document's actor is replaced by the bytes of the chosen text, and that text is logged.
    std::string actor = choose_actor_text(document->actor());
    vask_ui::diag::write_line("files: state document actor " + actor);
    document->set_actor(std::vector<std::uint8_t>(actor.begin(), actor.end()));
    return document;
}

vask_ui::Size screenshot_size(const std::optional<std::string>& text)
{
    // Takes "WIDTHxHEIGHT" with either x or X. For example, "800x600" gives 800×600, while "800x"
    // or "0x600" falls back to 1200×720.
    if (text) {
        auto x = text->find_first_of("xX");
        auto w = x == std::string::npos ? std::nullopt : parse_dimension(std::string_view(*text).substr(0, x));
        auto h = x == std::string::npos ? std::nullopt : parse_dimension(std::string_view(*text).substr(x + 1));
        if (w && h)
            return {float(*w), float(*h)};
    }
    return {1200, 720};
}

namespace {

// The screenshot's preview service: its cache and the shared-cache stand-in both live in the
// temporary folder, so that a screenshot never writes into the user's caches.
std::shared_ptr<thumbnail::ThumbnailService> demo_thumbnail_service()
{
    // Each shot first removes the previous shot's cache folder, so its previews start empty;
    // filesystem errors are ignored. A service that fails to create yields nullptr.
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec) / "vask-files-shot-thumbnails";
    std::filesystem::remove_all(base, ec);
    thumbnail::ServiceOptions options;
    options.freedesktop_root = base / "desktop-cache";
    auto service = thumbnail::ThumbnailService::create(thumbnail::MemoryCache{512, 4096}, base / "cache", 256,
                                                       std::move(options));
    return service ? *service : nullptr;
}

} // namespace

namespace {

// x is the row's horizontal middle, capped at 60 right of its left edge; y is its vertical middle.
// For example, a row at x = 10 that is 400 wide gives x = 70.
vask_ui::Point centre(vask_ui::Rect r) { return {r.x + std::min(r.width / 2, 60.f), r.y + r.height / 2}; }

// A primary-button drag through the explorer's event handling: a press, a first move past the
// drag threshold, then moves in steps to `to` and the release there.
void drag_pointer(vask_ui::Widget& root, vask_ui::Point from, vask_ui::Point to, const vask_ui::EventContext& context)
{
    // Each event gets a fresh EventContext built from the caller's text and time.
    auto send = [&](const vask_ui::InputEvent& event) {
        vask_ui::EventContext each{context.text, context.now};
        root.handle_event(event, each);
    };
    send(vask_ui::PointerMove{from});
    send(vask_ui::PointerPress{from, vask_ui::MouseButton::Primary});
    // Eight evenly spaced moves: the first covers one eighth of the way, and the last lands on
    // `to`.
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i) {
        const float t = float(i) / kSteps;
        send(vask_ui::PointerMove{{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}});
    }
    send(vask_ui::PointerRelease{to, vask_ui::MouseButton::Primary});
}

std::optional<vask_ui::Rect> entry_rect(const FileExplorerWidget& explorer, std::string_view name)
{
    const auto& entries = explorer.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return explorer.item_rect(i);
    return std::nullopt;
}

// "reorder": the favourite "Development" (after Home) dragged below "Photos". "pindrag": the folder "Development"
// dragged onto the sidebar, which pins it. "dropmove": the first entry dropped onto the next
// folder, which moves it there.
void perform_drag_scenario(FileExplorerWidget& explorer, std::string_view scenario, vask_ui::EventContext& context)
{
    const auto* sidebar = explorer.sidebar();
    if (scenario == "reorder" && sidebar) {
        // Dragged from sidebar row 1 to row 3.
        drag_pointer(explorer, centre(sidebar->row_rect(1)), centre(sidebar->row_rect(3)), context);
    } else if (scenario == "pindrag" && sidebar) {
        if (auto from = entry_rect(explorer, "Development")) {
            const auto b = sidebar->bounds();
            // Dropped at the sidebar's horizontal middle, 60 above its bottom.
            drag_pointer(explorer, centre(*from), {b.x + b.width / 2, b.bottom() - 60}, context);
        }
    } else if (scenario == "dropmove" && explorer.entries().size() > 1) {
        auto from = explorer.item_rect(0), to = explorer.item_rect(1);
        if (from && to)
            drag_pointer(explorer, centre(*from), centre(*to), context);
    }
}

} // namespace

std::expected<void, LaunchError> render_screenshot(const vask_ui::launch::LaunchArgs& args)
{
    const vask_ui::Size size = screenshot_size(args.value("--size"));
    // Without a scenario, the name is empty: no demo folder, no starting state and no interaction.
    const std::string scenario = args.screenshot_scenario().value_or("");
    std::optional<std::filesystem::path> demo;
    if (scenario == "archive" || scenario == "archive-menu") {
        demo = build_archive_demo();
    } else if (scenario == "history") {
        // These setenv calls come before ExplorerEnvironment::from_desktop below, so the demo
        // folder is the workspace the explorer reads.
        demo = build_history_demo();
        ::setenv("VASK_WORKSPACE_ROOTS", demo->c_str(), 1);
    } else if (scenario == "thumbnails") {
        demo = build_thumbnails_demo();
    } else if (scenario == "thumbnails-fs") {
        demo = build_thumbnails_fs_demo();
        // Its previews are the ones the synchronisation service stored on the items.
        ::setenv("VASK_WORKSPACE_ROOTS", demo->c_str(), 1);
    } else if (scenario == "sync") {
        demo = build_sync_demo();
        // The demonstration folder is the workspace, so its synchronisation attributes are read.
        ::setenv("VASK_WORKSPACE_ROOTS", demo->c_str(), 1);
    }
    // The drag scenarios move files and change favourites: they get a folder of their own rather
    // than the user's, and a configuration folder of their own.
    const bool drag_scenario = scenario == "reorder" || scenario == "pindrag" || scenario == "dropmove";
    if (drag_scenario)
        demo = build_drag_demo();

    std::optional<std::filesystem::path> open_first = demo;
    // --path is used only when no scenario built a demo folder.
    if (!demo)
        if (auto path = args.value("--path")) {
            std::error_code ec;
            auto absolute = make_absolute(*path, std::filesystem::current_path(ec));
            if (!absolute)
                return std::unexpected(LaunchError{absolute.error().text});
            open_first = std::move(*absolute);
        }
    auto environment = ExplorerEnvironment::from_desktop();
    if (drag_scenario)
        environment.config_dir = build_drag_demo_config();
    // Previews made for a screenshot stay in the temporary folder, out of the desktop's cache.
    environment.thumbnails = demo_thumbnail_service();
    // A scenario shows what its operations did: they finish before the one frame is taken.
    environment.file_operation_wait = std::nullopt;
    const bool thumbnail_scenario = scenario == "thumbnails" || scenario == "thumbnails-fs";
    FileExplorerWidget explorer(std::move(environment), vask_ui::Clock::now(), std::move(open_first));

    // The scenario's starting state.
    auto select = [&](std::size_t index, bool add) {
        if (index >= explorer.entries().size())
            return;
        if (add)
            explorer.selection().toggle(index);
        else
            explorer.selection().select_only(index);
    };
    if (scenario == "grid" || thumbnail_scenario) {
        explorer.apply(action::SetViewMode{ViewMode::Grid});
    } else if (scenario == "select") {
        select(7, false);
        select(8, true);
        explorer.set_status_pinned(true);
    } else if (scenario == "status") {
        explorer.set_status_pinned(true);
    } else if (scenario == "rename") {
        select(3, false);
        explorer.apply(action::StartRename{});
    } else if (scenario == "loading") {
        explorer.show_loading_state();
    } else if (scenario == "error") {
        explorer.show_load_error(i18n::message_with_args("files-directory-read-failed", {{"error", "Permission denied"}}));
    } else if (scenario == "undo-trash") {
        explorer.feature<trash::Feature>().set_undo_record(trash::UndoRecord{"/shot-only-trash-entry"});
    } else if (scenario == "remote-account") {
        show_remote_account_demo(explorer);
    } else if (scenario == "history") {
        select(0, false);
    } else if (scenario == "places") {
        explorer.open_sidebar();
    } else if (scenario == "reorder" || scenario == "pindrag") {
        // "reorder" pins three folders to rearrange. "pindrag" pins only "Design", leaving
        // "Development" to be dragged in.
        for (const char* name : scenario == "reorder" ? std::vector{"Development", "Design", "Photos"} : std::vector{"Design"})
            explorer.apply(action::AddFavourite{*demo / name, std::nullopt});
    }

    vask_ui::ShotOptions options{.size = size};
    if (scenario == "menu" || scenario == "archive-menu" || scenario == "undo-trash") {
        options.interaction = [](vask_ui::Widget& root, vask_ui::EventContext&) {
            static_cast<FileExplorerWidget&>(root).apply(action::OpenViewMenu{});
        };
    } else if (scenario == "context-menu") {
        options.interaction = [size](vask_ui::Widget& root, vask_ui::EventContext&) {
            static_cast<FileExplorerWidget&>(root).open_context_menu({size.width * 0.45f, size.height * 0.34f});
        };
    } else if (scenario == "remote-account") {
        // The third line picked and its menu opened, as the keyboard does.
        options.interaction = [](vask_ui::Widget& root, vask_ui::EventContext& context) {
            for (auto key : {vask_ui::Key::Down, vask_ui::Key::Down, vask_ui::Key::Enter})
                root.handle_event(vask_ui::KeyPress{key}, context);
        };
    } else if (scenario == "history") {
        // The history panel of the selected file, its older version previewed.
        options.interaction = [](vask_ui::Widget& root, vask_ui::EventContext& context) {
            auto& explorer = static_cast<FileExplorerWidget&>(root);
            explorer.apply(action::ShowHistory{});
            auto settle = [&] {
                // Waits at most 500 × 10 ms while the history view is busy, then polls once to
                // take its results.
                for (int i = 0; i < 500 && explorer.history_view() && explorer.history_view()->busy(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (explorer.history_view())
                    explorer.history_view()->poll();
            };
            settle();
            // Each key is followed by a settle, so the next key acts on a finished view.
            for (auto key : {vask_ui::Key::Down, vask_ui::Key::Enter}) {
                root.handle_event(vask_ui::KeyPress{key}, context);
                settle();
            }
        };
    } else if (scenario == "select") {
        options.interaction = [size](vask_ui::Widget& root, vask_ui::EventContext& context) {
            root.handle_event(vask_ui::PointerPress{{size.width * 0.35f, 560}}, context);
        };
    } else if (thumbnail_scenario) {
        // The first draw asked for the previews; give the service time to deliver them.
        options.interaction = [](vask_ui::Widget& root, vask_ui::EventContext&) {
            auto* service = static_cast<FileExplorerWidget&>(root).thumbnails().service();
            // At most 20 waits of 250 ms each while previews remain pending; a missing service
            // skips the wait.
            for (int poll = 0; service && poll < 20 && service->pending() > 0; ++poll)
                service->block_until_idle(std::chrono::milliseconds(250));
        };
    } else if (drag_scenario) {
        // The scenario name is captured by copy into the interaction.
        options.interaction = [scenario](vask_ui::Widget& root, vask_ui::EventContext& context) {
            perform_drag_scenario(static_cast<FileExplorerWidget&>(root), scenario, context);
        };
    }
    auto written = vask_ui::render_to_png(explorer, options, *args.screenshot_output());
    if (!written)
        return std::unexpected(LaunchError{written.error().text});
    std::printf("file-explorer: wrote shot to %s\n", args.screenshot_output()->c_str());
    return {};
}

const vask_ui::launch::LaunchDescription& launch_description()
{
    // Built once on the first call. It wires the option tables, scenario list and history above to
    // this file's hooks.
    static const vask_ui::launch::LaunchDescription description{
        .app_id = kAppId,
        .window_title = "Files",
        .value_options = {std::begin(kValueOptions), std::end(kValueOptions)},
        .flag_options = {std::begin(kFlagOptions), std::end(kFlagOptions)},
        .screenshot_scenarios = {std::begin(kScenarios), std::end(kScenarios)},
        .history = &kHistory,
        .root_factory =
            [](const vask_ui::launch::LaunchArgs& args) {
                // The received share link, when asked for, is read from standard input.
                return make_root_widget(args, vask_ui::launch::process_arguments(), STDIN_FILENO);
            },
        .screenshot = render_screenshot,
        .window_size = [] { return std::pair<std::uint32_t, std::uint32_t>{1280, 800}; },
        .state_document = open_state_document,
        .hand_off = hand_off_to_running_instance,
        .event_sources = serve_desktop_bus,
    };
    return description;
}

} // namespace file_explorer

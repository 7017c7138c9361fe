/*
 * Starts the application on Qt. run() parses the options, then renders a screenshot on the
 * offscreen platform, returns early when hand_off reports it took over, or checks for a reachable
 * display, opens the window and runs the event loop until it quits. Every display check happens
 * before a QGuiApplication is made. The process arguments and the opened state document sit in
 * file-level statics that process_arguments() and state_document() expose once run() has set them.
 * SIGTERM and SIGINT reach the event loop through a pipe watched by a socket notifier.
 */
#include "platform/ui/launch.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <QStyleHints>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/clipboard.hpp"
#include "platform/ui/gesture.hpp"
#include "platform/ui/qt/drag.hpp"
#include "platform/ui/qt/source_watcher.hpp"
#include "platform/ui/qt/window_host.hpp"

namespace vask_ui::launch {

namespace {
std::vector<std::string> s_process_arguments;
std::unique_ptr<vask_desktop::persist::StateDocument> s_state_document;

bool has_display()
{
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // An empty variable counts as unset. A set QT_QPA_PLATFORM also counts, which leaves the
    // choice to Qt.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// A local X display (":N" or ":N.S") must have its socket; Qt would abort without one. Remote and
// Wayland displays are left to Qt.
bool local_x_display_missing()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    if ((wayland && *wayland) || (platform && *platform) || !display || display[0] != ':')
        return false;
    // Keeps the display number before any screen suffix: ":1.0" gives "1", checked as
    // /tmp/.X11-unix/X1. A number that is empty or not all digits is left to Qt.
    std::string number(display + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return !std::filesystem::exists("/tmp/.X11-unix/X" + number);
}

// Qt gets only the program name so that it never interprets our options.
struct QtArgs {
    int argc = 1;
    char* argv[2] = {nullptr, nullptr};
};
// Static because QGuiApplication keeps references to argc and argv, which must stay valid while it
// lives.
QtArgs s_qt_args;

// SIGTERM and SIGINT end the event loop as closing the window does, so that the root widget is
// dropped normally and whatever it runs stops and cleans up. The handler only writes to a pipe.
int s_quit_pipe[2] = {-1, -1};

void on_quit_signal(int)
{
    // errno is saved and restored because the handler may interrupt code that reads it. The write
    // result is ignored: when the non-blocking pipe is full, a quit is already pending.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(s_quit_pipe[1], &byte, 1);
    errno = saved;
}

std::unique_ptr<QSocketNotifier> quit_on_signals()
{
    // The pipe is made once and reused on later calls. O_NONBLOCK keeps both the handler's write
    // and the drain loop below from blocking. When no pipe can be made, it returns null before
    // installing handlers, so the signals keep their default action.
    if (s_quit_pipe[0] < 0 && ::pipe2(s_quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(s_quit_pipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
        char buffer[16];
        // Drains every pending byte, so several signals lead to one quit and the notifier does not
        // fire again for old bytes.
        while (::read(s_quit_pipe[0], buffer, sizeof buffer) > 0) {
        }
        QGuiApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts are restarted rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return notifier;
}

void connect_desktop_services()
{
    // Uses the desktop's double-click interval for multi-click gestures.
    gesture::set_multi_click_interval(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
    clipboard::set_backend({
        .set_text = [](const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); },
        .text = [] { return QGuiApplication::clipboard()->text().toStdString(); },
    });
}
} // namespace

const std::vector<std::string>& process_arguments() { return s_process_arguments; }

vask_desktop::persist::StateDocument* state_document() { return s_state_document.get(); }

std::expected<void, LaunchError> run(const LaunchDescription& description, int argc, char** argv)
{
    s_process_arguments.assign(argv, argv + argc);
    // Drops the program name, when there is one, before parsing.
    std::vector<std::string> rest(s_process_arguments.begin() + (argc > 0 ? 1 : 0), s_process_arguments.end());
    auto args = LaunchArgs::parse(rest, description.value_options, description.flag_options,
                                  description.screenshot_scenarios);
    if (!args)
        return std::unexpected(args.error());

    // A fallback program name for when argc is 0.
    s_qt_args.argv[0] = argc > 0 ? argv[0] : const_cast<char*>("app");
    // Checked before the display tests, so screenshots run without a display; setenv with 0 keeps
    // a platform the user already set.
    if (args->screenshot_scenario()) {
        // Screenshots never need a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QGuiApplication app(s_qt_args.argc, s_qt_args.argv);
        if (!description.screenshot)
            return std::unexpected(LaunchError{"this application has no screenshot mode"});
        return description.screenshot(*args);
    }

    // A true result from hand_off ends run with success without opening a window.
    if (description.hand_off && description.hand_off(*args))
        return {};

    if (!has_display())
        return std::unexpected(LaunchError{
            "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset); run headless with "
            "--screenshot NAME --output FILE.png, or under xvfb-run"});

    if (local_x_display_missing())
        return std::unexpected(LaunchError{std::string("the display ") + std::getenv("DISPLAY") +
                                           " is not running; run headless with --screenshot NAME --output FILE.png, "
                                           "or under xvfb-run"});

    QGuiApplication app(s_qt_args.argc, s_qt_args.argv);
    QGuiApplication::setApplicationName(QString::fromUtf8(description.app_id.data(), qsizetype(description.app_id.size())));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(description.app_id.data(), qsizetype(description.app_id.size())));
    connect_desktop_services();

    // Opened under the app id before the root widget is built, so the factory can already reach it
    // through state_document().
    if (description.state_document)
        s_state_document = description.state_document(vask_desktop::persist::OpenOptions{std::string(description.app_id), {}});

    if (!description.root_factory)
        return std::unexpected(LaunchError{"this application has no root widget"});
    auto root = description.root_factory(*args);
    if (!root)
        return std::unexpected(root.error());

    qt::WindowHost window(std::move(*root), Theme::light());
    // Declared after the window, so it is destroyed first and removes its drag backend while the
    // window still exists.
    qt::FileDragSource drag_source(window);
    window.setTitle(QString::fromUtf8(description.window_title.data(), qsizetype(description.window_title.size())));
    // Without a window_size callback the window opens at 1280 by 800.
    auto [width, height] = description.window_size ? description.window_size() : std::pair<std::uint32_t, std::uint32_t>{1280, 800};
    window.resize(int(width), int(height));
    std::vector<std::unique_ptr<qt::SourceWatcher>> watchers;
    if (description.event_sources)
        for (auto& source : description.event_sources(window.root(), *args))
            watchers.push_back(std::make_unique<qt::SourceWatcher>(std::move(source), window));
    // Installed just before the loop; the notifier lives until run returns, which covers the whole
    // of exec.
    auto quit_notifier = quit_on_signals();
    window.show();
    QGuiApplication::exec();
    // Success is returned however the loop ended: a closed window or a signal.
    return {};
}

} // namespace vask_ui::launch

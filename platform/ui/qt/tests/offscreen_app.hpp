#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdlib>
#include <functional>

namespace vask_ui::testing {

// The Qt application for one test, on the offscreen platform.
struct OffscreenApp {
    OffscreenApp() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
};

// Runs the event loop until `done` holds or a generous limit passes; the limit only keeps a
// broken host from hanging the test.
inline bool run_until(const std::function<bool()>& done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 10000)
        QGuiApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

} // namespace vask_ui::testing

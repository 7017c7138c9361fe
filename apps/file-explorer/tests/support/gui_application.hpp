#pragma once

#include <QGuiApplication>

namespace test_support {

// The process's one Qt application, created on first use (fonts and images need it). Inline, so
// that every test file shares the same one.
inline QGuiApplication& gui_application()
{
    static int argc = 1;
    static char name[] = "files-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

} // namespace test_support

// Times one frame of the explorer window (layout and painting into an image) for folders of
// different sizes, in list and grid mode. Prints "MODE COUNT MEDIAN_MS RECORD_MS PAINT_MS" per
// folder: the whole frame, then its two halves (recording the scene, playing it with QPainter).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files_app/file_explorer_widget.hpp"
#include "platform/ui/frame.hpp"
#include "platform/ui/qt/qt_text_renderer.hpp"
#include "platform/ui/qt/scene_player.hpp"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_frame FOLDER...\n");
        return 2;
    }
    vask_ui::qt::QtTextRenderer text;
    const auto& theme = vask_ui::Theme::light();
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (int i = 1; i < argc; ++i) {
        for (auto mode : {file_explorer::ViewMode::List, file_explorer::ViewMode::Grid}) {
            file_explorer::ExplorerEnvironment env;
            file_explorer::FileExplorerWidget explorer(env);
            explorer.open_path(argv[i]);
            explorer.set_view_mode(mode);
            vask_ui::Frame frame(text, theme);
            vask_ui::Scene scene;
            std::vector<double> times, records, paints;
            auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
            for (int run = 0; run < 31; ++run) {
                auto start = std::chrono::steady_clock::now();
                explorer.set_view_mode(mode); // marks the structure dirty: every frame lays out again
                frame.render(explorer, {1280, 800}, vask_ui::Clock::now(), scene);
                auto recorded = std::chrono::steady_clock::now();
                QPainter painter(&image);
                vask_ui::qt::play(scene, painter);
                painter.end();
                auto end = std::chrono::steady_clock::now();
                times.push_back(ms(start, end));
                records.push_back(ms(start, recorded));
                paints.push_back(ms(recorded, end));
            }
            auto median = [](std::vector<double>& v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            std::printf("%s %zu %.3f %.3f %.3f\n", mode == file_explorer::ViewMode::List ? "list" : "grid",
                        explorer.entries().size(), median(times), median(records), median(paints));
        }
    }
    return 0;
}

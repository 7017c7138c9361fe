// The Qt side of file drags: what a drag out of the window carries, and how drags arriving at the
// window host become toolkit events.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/dnd.hpp"
#include "platform/ui/qt/drag.hpp"
#include "platform/ui/qt/tests/offscreen_app.hpp"
#include "platform/ui/qt/window_host.hpp"

namespace vask_ui {
namespace {

using testing::OffscreenApp;

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// A root that keeps every event it is given.
struct RecordingRoot final : Widget {
    // Keeps a copy of each event so the tests can check its variant type and fields after the send
    // returns; it never reacts to the event.
    void handle_event(const InputEvent& event, EventContext&) override { events.push_back(event); }
    std::vector<InputEvent> events;
};

QByteArray bytes(const std::string& text)
{
    // Built with an explicit length so every byte, high or zero, is carried as it is and nothing
    // ends the text early.
    return QByteArray(text.data(), qsizetype(text.size()));
}

// A drag's data with `uri_list` as its text/uri-list, set byte for byte.
std::unique_ptr<QMimeData> uri_data(const std::string& uri_list)
{
    // The test keeps ownership of the data; each event only borrows it through data.get(), so it
    // must outlive every event sent with it.
    auto data = std::make_unique<QMimeData>();
    data->setData("text/uri-list", bytes(uri_list));
    return data;
}

// Each test gets a new window host over a recording root; root points into the tree the window
// owns and stays valid only while window lives.
struct DropOnHost : ::testing::Test {
    OffscreenApp app;
    RecordingRoot* root = nullptr;
    std::unique_ptr<qt::WindowHost> window;

    void SetUp() override
    {
        // The pointer is taken before the move hands ownership to the window.
        auto owned = std::make_unique<RecordingRoot>();
        root = owned.get();
        window = std::make_unique<qt::WindowHost>(std::move(owned), Theme::light());
        window->resize(400, 300);
    }

    // Delivery is synchronous through WindowHost::event, so root->events is up to date when this
    // returns.
    bool send(QEvent& event) { return QGuiApplication::sendEvent(window.get(), &event); }
};

// Built from raw bytes; the drop must give exactly this path back from its percent-escaped URI.
const fs::path kOdd = fs::path(std::string("/tmp/caf\xc3\xa9 \xff\xfe.txt"));

TEST_F(DropOnHost, ADropBecomesAFileDropWithTheLocalFilesByteForByteAndTheHeldKeys)
{
    // Of these five lines, the comment, the http URI and the file URI naming another host give no
    // path; the escaped local file and the localhost one remain, in order, so paths has two
    // entries.
    auto data = uri_data("# from a test\r\nfile:///tmp/caf%C3%A9%20%FF%FE.txt\r\nhttp://example.com/x\r\n"
                         "file://otherhost/etc/passwd\r\nfile://localhost/tmp/b\r\n");
    QDropEvent drop(QPointF(30, 40), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::ShiftModifier);
    send(drop);
    ASSERT_EQ(root->events.size(), 1u);
    auto* got = std::get_if<FileDrop>(&root->events.front());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->paths, (Paths{kOdd, "/tmp/b"}));
    EXPECT_EQ(got->position, (Point{30, 40}));
    EXPECT_EQ(got->modifiers, Modifiers(Modifier::Shift));
    EXPECT_FALSE(got->from_this_window);
    // Accepted even though a move was also offered; the host settles on copying.
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction)
        << "the source must never delete what was moved or copied here";
}

TEST_F(DropOnHost, ADragMovingOverTheWindowAndLeavingIsPassedOn)
{
    auto data = uri_data("file:///tmp/a\r\n");
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    send(enter);
    EXPECT_TRUE(enter.isAccepted());
    // Ctrl and Alt are held here; the modifiers reach the tree, while the action offered back
    // stays a copy.
    QDragMoveEvent move(QPoint(50, 60), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::ControlModifier | Qt::AltModifier);
    send(move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.dropAction(), Qt::CopyAction) << "Ctrl shows a copy";
    QDragLeaveEvent leave;
    send(leave);

    // One event each for enter, move and leave: the enter arrives as a FileDragMove at its entry
    // point, so there are three in all.
    ASSERT_EQ(root->events.size(), 3u);
    auto* moved = std::get_if<FileDragMove>(&root->events[1]);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->position, (Point{50, 60}));
    EXPECT_EQ(moved->modifiers, Modifier::Ctrl | Modifier::Alt);
    EXPECT_EQ(moved->paths, (Paths{"/tmp/a"}));
    EXPECT_TRUE(std::holds_alternative<FileDragMove>(root->events[0]));
    EXPECT_TRUE(std::holds_alternative<FileDragLeave>(root->events[2]));
}

TEST_F(DropOnHost, DragsNamingNoLocalFileAreRefusedAndNeverReachTheTree)
{
    // Each string is sent as an enter and then as a drop, and neither may be accepted; the last is
    // a very long line that is no URI at all.
    const std::vector<std::string> hostile = {
        "http://example.com/a\r\nfile://otherhost/etc/passwd\r\nfile:relative\r\n",
        "file:///etc/passwd%00\r\nfile:///a/../etc/passwd\r\nfile:///a%2Fb\r\n",
        std::string(200000, 'x'),
    };
    for (const auto& text : hostile) {
        auto data = uri_data(text);
        QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        send(enter);
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 6), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        send(drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    // Text alone names no file, however much it looks like one.
    QMimeData text;
    text.setText("/etc/passwd");
    QDropEvent drop(QPointF(5, 6), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    send(drop);
    EXPECT_FALSE(drop.isAccepted());
    // Nothing in this test was accepted, so the root saw no event, not even a move or a leave.
    EXPECT_TRUE(root->events.empty());
}

TEST(FileDragData, CarriesTheUriListByteForByteAndThePathsAsText)
{
    OffscreenApp app;
    const Paths paths = {kOdd, "/home/ann/b c"};
    auto data = qt::file_drag_data(paths);
    const QByteArray uris = data->data("text/uri-list");
    // Each path becomes a file URI with its bytes percent-escaped, and every line ends in CRLF,
    // the last one included.
    EXPECT_EQ(std::string(uris.constData(), std::size_t(uris.size())),
              "file:///tmp/caf%C3%A9%20%FF%FE.txt\r\nfile:///home/ann/b%20c\r\n");
    // Parsing the list back gives the same paths, so the URI form loses nothing.
    EXPECT_EQ(dnd::parse_uri_list(std::string_view(uris.constData(), std::size_t(uris.size()))), paths);
    // The plain-text form joins the paths with newlines, with none after the last, and does not
    // keep every byte the way the URI list does.
    EXPECT_EQ(data->text().toStdString(), "/tmp/caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd.txt\n/home/ann/b c");
}

TEST(FileDragSource, OnTheOffscreenPlatformTheDragStaysInside)
{
    OffscreenApp app;
    qt::WindowHost window(std::make_unique<RecordingRoot>(), Theme::light());
    {
        // While a source exists for this window, starting a drag still returns false on the
        // offscreen platform.
        qt::FileDragSource source(window);
        EXPECT_FALSE(dnd::start_file_drag(Paths{"/tmp/a"}));
    }
    // After the source's scope ends, the same call also returns false.
    EXPECT_FALSE(dnd::start_file_drag(Paths{"/tmp/a"}));
}

} // namespace
} // namespace vask_ui

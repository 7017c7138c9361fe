// Sheet texts measured with the real text shaping and fonts: a line that does not fit is cut
// with "…", which hides what a shortcut does.
#include <gtest/gtest.h>

#include "files_app/file_explorer_widget.hpp"
#include "files_app/sheet_painter.hpp"
#include "i18n/messages.hpp"
#include "platform/ui/qt/qt_text_renderer.hpp"
#include "platform/ui/theme.hpp"
#include "support/gui_application.hpp"
#include "support/temp_dir.hpp"

namespace file_explorer {
namespace {

using test_support::gui_application;

// For each of two locales, every shortcut line shown in the caption font must fit the room of the
// widest sheet, or it would be cut.
TEST(ShortcutsSheet, EveryLineFitsTheWidestSheetInEveryLanguage)
{
    // Qt needs an application object before fonts can be measured, so it is created before the
    // renderer.
    gui_application();
    vask_ui::qt::QtTextRenderer text;
    const auto& theme = vask_ui::Theme::light();
    for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
        // Sets LC_ALL for this pass of the loop only, so the messages below are looked up in that
        // language.
        test_support::ScopedEnv language{"LC_ALL", locale};
        // The room is the card width of a one-line sheet laid out in a 2000×900 area, minus 62.
        // Every shortcut line is compared against it.
        const float room = SheetGeometry::of({"", "", {"x"}, std::nullopt}, {0, 0, 2000, 900}).card.width - 62;
        for (const char* id : {"files-shortcuts-primary", "files-shortcuts-navigate", "files-shortcuts-grid",
                               "files-shortcuts-open", "files-shortcuts-location", "files-shortcuts-new-folder",
                               "files-shortcuts-edit", "files-shortcuts-hidden", "files-shortcuts-size",
                               "files-shortcuts-context", "files-shortcuts-close"}) {
            const auto line = i18n::message(id);
            EXPECT_LE(text.width(line, theme.caption), room) << locale << " " << id << ": " << line;
        }
        // The summary line is allowed 14 more than the shortcut lines.
        EXPECT_LE(text.width(i18n::message("files-shortcuts-summary"), theme.caption), room + 14) << locale;
    }
}

} // namespace
} // namespace file_explorer

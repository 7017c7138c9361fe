/*
 * Tests for template support. templates_folder takes XDG_TEMPLATES_DIR with its surrounding
 * whitespace trimmed, and otherwise falls back to HOME/Templates. list_templates returns the
 * visible regular files of a folder in sorted order. Ids hash the template's path, and
 * create_from_template_id looks a template up by its id and copies it into a folder under a free
 * name.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fileops/fileops_fixtures.hpp"
#include "fileops/templates.hpp"
#include "i18n/messages.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/sha256.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
namespace fs = std::filesystem;

namespace {

TEST(Templates, FolderRules)
{
    test_support::TempDir home;
    // HOME points at a temporary folder so that every fallback can be compared against
    // home/Templates.
    test_support::ScopedEnv home_env("HOME", home.path().string());
    {
        test_support::ScopedEnv env("XDG_TEMPLATES_DIR", std::string("  /srv/tpl \t"));
        EXPECT_EQ(templates_folder(), fs::path("/srv/tpl"));
    }
    {
        // A value that is only blanks, one with a raw non-UTF-8 byte, and an unset variable all
        // fall back to HOME/Templates.
        test_support::ScopedEnv env("XDG_TEMPLATES_DIR", std::string(" \t "));
        EXPECT_EQ(templates_folder(), home / "Templates");
    }
    {
        test_support::ScopedEnv env("XDG_TEMPLATES_DIR", std::string("/srv/caf\xe9"));
        EXPECT_EQ(templates_folder(), home / "Templates");
    }
    test_support::ScopedEnv env("XDG_TEMPLATES_DIR", std::nullopt);
    EXPECT_EQ(templates_folder(), home / "Templates");
}

TEST(Templates, OnlyVisibleRegularFilesSorted)
{
    test_support::TempDir dir;
    dir.write("Templates/b.odt", "b");
    dir.write("Templates/A.txt", "a");
    dir.write("Templates/.hidden.txt", "h");
    dir.mkdir("Templates/Folder");
    // The hidden file, the subfolder and the symlink are all left out, even though the link points
    // at a listed template.
    fs::create_symlink("b.odt", dir / "Templates" / "link.odt");
    EXPECT_EQ(list_templates(dir / "Templates"),
              (std::vector<fs::path>{dir / "Templates" / "A.txt", dir / "Templates" / "b.odt"}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(list_templates(dir / "missing").empty());
}

TEST(Templates, IdsAndLabels)
{
    fs::path path = "/home/u/Templates/Letter.odt";
    // The id is a fixed prefix plus the first 32 hex digits of the SHA-256 of the path's bytes, so
    // two templates with the same name in different folders get different ids.
    EXPECT_EQ(template_resource_id(path),
              "files.template:" + vask_base::to_hex(vask_base::sha256(path.native())).substr(0, 32));
    // The label passes the file name without its extension, "Letter", into the localized message.
    EXPECT_EQ(template_label(path),
              i18n::message_with_args("files-new-from-template", {{"name", std::string("Letter")}}));
}

TEST(Templates, CreateFromTemplateById)
{
    test_support::TempDir dir;
    // The templates folder is pointed at dir/Templates so the id can be resolved back to the file
    // written next.
    test_support::ScopedEnv env("XDG_TEMPLATES_DIR", (dir / "Templates").string());
    auto tpl = dir.write("Templates/Letter.odt", "letter");
    auto folder = dir.mkdir("Documents");
    auto id = template_resource_id(tpl);
    auto first = create_from_template_id(id, folder);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, folder / "Letter.odt");
    // A second copy into the same folder takes " 2" before the extension and has the same content.
    auto second = create_from_template_id(id, folder);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, folder / "Letter 2.odt");
    EXPECT_EQ(fileops_test::read_file(*second), "letter");
    // An id that matches no current template gives this error text.
    EXPECT_EQ(create_from_template_id("files.template:0000", folder).error().text,
              "the template is no longer available");
}

} // namespace

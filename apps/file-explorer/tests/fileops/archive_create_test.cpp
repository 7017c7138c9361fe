// Compressing a selection into a new ZIP archive, checked against the archive tools on the machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fileops/archive.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "support/temp_dir.hpp"

using namespace file_explorer;
namespace fs = std::filesystem;
using fileops_test::names_in;
using fileops_test::read_file;
using fileops_test::tree_of;
using fileops_test::run_program;

namespace {

std::vector<std::string> record_paths(const fs::path& archive)
{
    std::vector<std::string> paths;
    auto records = list_archive(archive);
    EXPECT_TRUE(records) << records.error();
    if (records)
        for (const auto& record : *records)
            paths.push_back(record.path + (record.is_folder ? "/" : ""));
    std::sort(paths.begin(), paths.end());
    return paths;
}

class ArchiveCreate : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fs::create_directory(src());
        fs::create_directory(out());
    }
    fs::path src() const { return m_root / "src"; }
    fs::path out() const { return m_root / "out"; }

    test_support::TempDir m_root;
};

TEST_F(ArchiveCreate, TargetNames)
{
    m_root.write("src/report.pdf", "%PDF");
    m_root.write("src/.bashrc", "alias");
    m_root.write("src/noext", "n");
    m_root.write("src/caf\xe9.txt", "latin");
    m_root.mkdir("src/folder.d");
    struct Case {
        std::vector<fs::path> items;
        std::vector<std::string> created;
    };
    // Each case calls compress_to_zip once per expected name into the same out folder, so repeats
    // show the numbering. report.pdf drops its extension to give report.zip, then report 2.zip.
    // Two items use the generic Archive base. A leading-dot name keeps its dot whole, and
    // folder.d/ ignores the trailing slash and drops its suffix. The last single item also gets
    // the Archive base, and since Archive.zip through Archive 3.zip exist by then it becomes
    // Archive 4.zip.
    const Case cases[] = {
        {{src() / "report.pdf"}, {"report.zip", "report 2.zip"}},
        {{src() / "report.pdf", src() / "noext"}, {"Archive.zip", "Archive 2.zip", "Archive 3.zip"}},
        {{src() / ".bashrc"}, {".bashrc.zip"}},
        {{src() / "noext"}, {"noext.zip"}},
        {{src() / "folder.d/"}, {"folder.zip"}},
        {{src() / "caf\xe9.txt"}, {"Archive 4.zip"}},
    };
    for (const auto& c : cases) {
        for (const auto& expected : c.created) {
            auto created = compress_to_zip(c.items, out());
            ASSERT_TRUE(created) << created.error();
            EXPECT_EQ(*created, out() / expected);
        }
    }
    // Nine archives, one per expected name across all cases, which shows no call overwrote an
    // earlier archive.
    EXPECT_EQ(names_in(out()), (std::vector<std::string>{".bashrc.zip", "Archive 2.zip", "Archive 3.zip",
                                                         "Archive 4.zip", "Archive.zip", "folder.zip",
                                                         "noext.zip", "report 2.zip", "report.zip"}));
}

TEST_F(ArchiveCreate, LinksAndSpecialFilesAreLeftOut)
{
    m_root.write("src/folder/keep.txt", "kept");
    m_root.write("src/folder/sub/deep.txt", "deep");
    m_root.mkdir("src/folder/empty");
    // Two symlinks, a FIFO and a symlink given as a top-level item must all be left out, while the
    // empty folder is kept. dirlink is not followed, so sub's content appears once, under its real
    // name.
    fs::create_symlink("keep.txt", src() / "folder/link");
    fs::create_directory_symlink(src() / "folder/sub", src() / "folder/dirlink");
    ASSERT_EQ(::mkfifo((src() / "folder/pipe").c_str(), 0644), 0);
    m_root.write("src/top.txt", "top");
    fs::create_symlink(src() / "top.txt", src() / "toplink");

    // toplink is passed directly as an item yet is still skipped rather than resolved to top.txt.
    auto created = compress_to_zip({src() / "folder", src() / "toplink", src() / "top.txt"}, out());
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(record_paths(*created),
              (std::vector<std::string>{"folder/", "folder/empty/", "folder/keep.txt", "folder/sub/",
                                        "folder/sub/deep.txt", "top.txt"}));
}

TEST_F(ArchiveCreate, PeerToolsAcceptWhatWeWrite)
{
    std::string big;
    // A 300,000-byte patterned payload that must come back byte for byte through unzip, bsdtar and
    // extract_archive.
    for (int i = 0; i < 300'000; ++i)
        big += static_cast<char>((i * 31) % 251);
    m_root.write("src/tree/a.txt", "alpha\n");
    m_root.write("src/tree/nested/b.bin", big);
    m_root.write("src/tree/nested/zero", "");
    m_root.mkdir("src/tree/empty");
    m_root.write("src/tree/caf\xc3\xa9 \xe2\x82\xac.txt", "utf-8 name");
    m_root.write("src/single.txt", "single");

    auto created = compress_to_zip({src() / "tree", src() / "single.txt"}, out());
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(names_in(out()), std::vector<std::string>{"Archive.zip"});

    // unzip -t checks every member's data and CRC without writing anything, and bsdtar then lists
    // the archive with a separate reader.
    auto tested = run_program({"unzip", "-tq", created->native()});
    EXPECT_EQ(tested.exit_code, 0) << tested.out << tested.err;
    auto listed = run_program({"bsdtar", "-tf", created->native()});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_NE(listed.out.find("tree/nested/b.bin\n"), std::string::npos) << listed.out;

    // Every member: deflated (or stored when empty), with its own mode and time.
    auto info = run_program({"zipinfo", "-l", created->native()});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    // An empty folder member must be stored with size zero and a unix mode.
    EXPECT_NE(info.out.find("drwxr-xr-x  2.0 unx        0 bx        0 stor "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("defN "), std::string::npos) << info.out;
    // zipinfo prints " unx " once per member line. tree/, its empty/ and nested/ folders, a.txt,
    // b.bin, zero, the UTF-8 named file and single.txt make eight.
    std::size_t members = 0;
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);)
        members += line.find(" unx ") != std::string::npos;
    EXPECT_EQ(members, 8u);

    fs::create_directory(m_root / "unzipped");
    auto unzipped = run_program({"unzip", "-q", created->native(), "-d", (m_root / "unzipped").native()});
    ASSERT_EQ(unzipped.exit_code, 0) << unzipped.err;
    // The tree unzip produces must match the source exactly, including the empty folder and the
    // zero-length file.
    EXPECT_EQ(tree_of(m_root / "unzipped"), tree_of(src()));

    auto ours = extract_archive(*created, m_root / "ours");
    ASSERT_TRUE(ours) << ours.error();
    // extract_archive reports written files only, not folders: a.txt, b.bin, zero, the UTF-8 named
    // file and single.txt make five.
    EXPECT_EQ(ours->size(), 5u);
    EXPECT_EQ(tree_of(m_root / "ours"), tree_of(src()));
}

// What people expect an archive to keep: each item's modification time and permission bits, read
// back the same by unzip, bsdtar and our own extraction (which applies the time and the owner's
// executable bit, never set-id bits).
TEST_F(ArchiveCreate, MembersKeepTheirTimesAndModes)
{
    auto script = m_root.write("src/tool/run.sh", "#!/bin/sh\necho hi\n");
    auto notes = m_root.write("src/tool/notes.txt", "notes");
    auto sub = m_root.mkdir("src/tool/sub");
    auto deep = m_root.write("src/tool/sub/deep.txt", "deep");
    ::chmod(script.c_str(), 04755);
    ::chmod(notes.c_str(), 0640);
    const struct timespec when[] = {{1614834367, 250000000}, {1614834367, 250000000}}; // 2021-03-04 05:06:07 UTC
    const struct timespec older[] = {{1500000000, 0}, {1500000000, 0}};
    for (const auto& path : {script, notes, deep})
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0);
    // Folder times are set last because creating the files inside them updated those times. The
    // folders are given an older time than their content.
    ASSERT_EQ(::utimensat(AT_FDCWD, sub.c_str(), older, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (src() / "tool").c_str(), older, 0), 0);

    auto created = compress_to_zip({src() / "tool"}, out());
    ASSERT_TRUE(created) << created.error();
    auto info = run_program({"zipinfo", "-l", created->native()});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    // run.sh was 04755 on disk. Only it can render as -rwxr-xr-x, so the archived mode keeps the
    // execute bits but drops the set-id bit.
    EXPECT_NE(info.out.find("-rwxr-xr-x"), std::string::npos) << "a script stays executable:\n" << info.out;
    EXPECT_NE(info.out.find("-rw-r-----"), std::string::npos) << info.out;
    // The earliest date a DOS time field can hold must not appear, since that would mean a member
    // was written with no time.
    EXPECT_EQ(info.out.find("80-Jan-01"), std::string::npos) << info.out;

    // Both lambdas report a failed stat through EXPECT and then return fields of a zeroed struct,
    // so a missing path also fails the comparisons below.
    auto modified = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mtim.tv_sec;
    };
    auto mode = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    // umask can only be read by setting it, so 022 is set briefly and the previous mask is
    // restored at once. The checks on our extracted modes depend on this value.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct Reader {
        const char* label;
        std::vector<std::string> argv;
    };
    // bsdtar's -C changes into an existing folder, so untarred is made first, while unzip -d
    // creates unzipped itself.
    const fs::path unzipped = m_root / "unzipped", untarred = m_root / "untarred";
    fs::create_directories(untarred);
    const Reader readers[] = {
        {"unzip", {"unzip", "-q", created->native(), "-d", unzipped.native()}},
        {"bsdtar", {"bsdtar", "-xf", created->native(), "-C", untarred.native()}},
    };
    for (const auto& reader : readers) {
        auto ran = run_program(reader.argv);
        ASSERT_EQ(ran.exit_code, 0) << reader.label << ": " << ran.err;
    }
    // From the peer tools only the times and the owner's execute bit are required.
    for (const auto& root : {unzipped, untarred}) {
        EXPECT_EQ(modified(root / "tool/run.sh"), 1614834367) << root;
        EXPECT_EQ(modified(root / "tool/sub/deep.txt"), 1614834367) << root;
        EXPECT_EQ(modified(root / "tool/sub"), 1500000000) << root;
        EXPECT_EQ(mode(root / "tool/run.sh") & 0100, 0100u) << root;
    }

    auto ours = extract_archive(*created, m_root / "ours");
    ASSERT_TRUE(ours) << ours.error();
    const fs::path top = m_root / "ours";
    EXPECT_EQ(modified(top / "tool/run.sh"), 1614834367);
    EXPECT_EQ(modified(top / "tool/notes.txt"), 1614834367);
    EXPECT_EQ(modified(top / "tool/sub"), 1500000000) << "folder times are set after their content";
    EXPECT_EQ(modified(top / "tool"), 1500000000);
    // Our extraction ignores the archived permission bits except the owner's execute bit. run.sh
    // comes back as 0777 and notes.txt, archived as 0640, as 0666, each filtered by the process
    // umask.
    EXPECT_EQ(mode(top / "tool/run.sh"), 0777u & ~mask) << "the executable bit, never set-id";
    EXPECT_EQ(mode(top / "tool/notes.txt"), 0666u & ~mask);
}

TEST_F(ArchiveCreate, NamesAreBytes)
{
    m_root.write("src/d/caf\xe9", "latin-1 name");
    auto created = compress_to_zip({src() / "d"}, out());
    ASSERT_TRUE(created) << created.error();
    // The name's bytes are stored and listed as they are, with no conversion, and the file
    // extracts under the same bytes.
    EXPECT_EQ(record_paths(*created), (std::vector<std::string>{"d/", "d/caf\xe9"}));
    auto ours = extract_archive(*created, m_root / "ours");
    ASSERT_TRUE(ours) << ours.error();
    EXPECT_EQ(read_file(m_root / "ours/d/caf\xe9"), "latin-1 name");
}

TEST_F(ArchiveCreate, AnArchiveWrittenInsideTheItemLeavesItselfOut)
{
    m_root.write("src/file.txt", "x");
    // The archive is written into the folder being compressed. It is named after that folder, and
    // the listing shows the archive never captured its own file.
    auto created = compress_to_zip({src()}, src());
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(*created, src() / "src.zip");
    EXPECT_EQ(record_paths(*created), (std::vector<std::string>{"src/", "src/file.txt"}));
}

TEST_F(ArchiveCreate, FailuresRemoveThePartialFile)
{
    m_root.write("src/a.txt", "a");
    // Each failing list starts with a valid a.txt, so a good item before the bad one must not
    // leave an archive behind. The empty list is refused with its own message.
    const std::pair<std::vector<fs::path>, const char*> cases[] = {
        {{src() / "a.txt", fs::path("/")}, "path has no file name"},
        {{src() / "a.txt", src() / ".."}, "path has no file name"},
        {{src() / "a.txt", src() / "missing"}, "No such file or directory (os error 2)"},
        {{}, "nothing to compress"},
    };
    for (const auto& [items, text] : cases) {
        auto created = compress_to_zip(items, out());
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().text, text);
        EXPECT_EQ(names_in(out()), std::vector<std::string>{});
    }
}

TEST_F(ArchiveCreate, WhatAlreadyHasThePartialNameIsLeftAlone)
{
    m_root.write("src/a.txt", "a");
    m_root.write("src/b.txt", "b");
    // A download in progress under the partial name, and a link planted under another.
    m_root.write("out/a.zip.part", "half a download");
    m_root.write("victim", "untouched");
    // b.zip.part is a link to a file outside out(), and writing through it would change victim.
    fs::create_symlink(m_root / "victim", out() / "b.zip.part");

    for (const char* name : {"a", "b"}) {
        auto created = compress_to_zip({src() / (std::string(name) + ".txt")}, out());
        ASSERT_TRUE(created) << created.error();
        EXPECT_EQ(*created, out() / (std::string(name) + ".zip"));
        EXPECT_EQ(record_paths(*created), std::vector<std::string>{std::string(name) + ".txt"});
    }
    EXPECT_EQ(read_file(out() / "a.zip.part"), "half a download");
    EXPECT_EQ(read_file(m_root / "victim"), "untouched");
    EXPECT_TRUE(fs::is_symlink(out() / "b.zip.part"));
    // Both archives got their final names, and the two pre-existing .part entries are still there
    // beside them.
    EXPECT_EQ(names_in(out()), (std::vector<std::string>{"a.zip", "a.zip.part", "b.zip", "b.zip.part"}));
}

} // namespace

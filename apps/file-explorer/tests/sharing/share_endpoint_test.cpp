/*
 * Checks that share_endpoint takes the share-control attribute only from the root that contains
 * the file, and only when its value is usable. A usable value is an absolute path or a named
 * abstract name, at most 4096 bytes, in UTF-8. The test writes each candidate value on a tmpfs
 * mount, and skips when no tmpfs can be mounted. It also checks that a file's own attribute is
 * ignored and that paths outside every root give no endpoint.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/xattr.h>

#include "fileops/fileops_fixtures.hpp"
#include "sharing/share_endpoint.hpp"

namespace file_explorer::sharing {
namespace {

TEST(ShareEndpoint, TakenFromTheRootOnlyAndOnlyWhenUsable)
{
    // ext4 keeps an inode's attributes in one 4 KiB block; values of 4096 bytes need a tmpfs.
    fileops_test::TmpfsMount mount("1m");
    if (!mount.is_mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
    const auto root = mount.path() / "workspace";
    std::filesystem::create_directories(root / "notes");
    const auto file = root / "notes" / "a.txt";
    std::ofstream(file) << "x";
    // The only root is the workspace folder, so the notes subfolder and the file both lie inside
    // it, while the mount's own top folder does not.
    const std::vector<std::filesystem::path> roots{root};
    auto set = [&](const std::filesystem::path& on, std::string value) {
        ASSERT_EQ(::lsetxattr(on.c_str(), kShareControlAttribute, value.data(), value.size(), 0), 0) << std::strerror(errno);
    };
    // Nothing has been set yet, so the lookup on the root finds no attribute and gives nothing.
    EXPECT_FALSE(share_endpoint(file, roots)) << "no attribute";
    struct Case {
        std::string value;
        std::optional<std::string> endpoint;
    };
    // Values with a leading NUL are built with an explicit length, because the char-pointer
    // constructor stops at the first NUL and would give an empty string. "/" plus 4095 bytes is
    // exactly 4096 bytes and is accepted, while 4097 is refused.
    const Case cases[] = {
        {"/run/user/0/share.sock", "/run/user/0/share.sock"},
        {std::string("\0vask-share", 11), std::string("\0vask-share", 11)},
        {"run/share.sock", std::nullopt},                        // relative
        {"", std::nullopt},                                      // empty
        {std::string(1, '\0'), std::nullopt},                    // an abstract name needs a name
        {"/run/\xff.sock", std::nullopt},                        // not UTF-8
        {"/" + std::string(4095, 'a'), "/" + std::string(4095, 'a')},
        {"/" + std::string(4096, 'a'), std::nullopt},            // one byte over the bound
    };
    for (const auto& c : cases) {
        set(root, c.value);
        // The size is streamed instead of the value because the values can hold NULs or run to
        // thousands of bytes.
        EXPECT_EQ(share_endpoint(file, roots), c.endpoint) << c.value.size();
    }
    set(root, "/run/ok.sock");
    set(file, "/tmp/evil.sock");
    // Both the root and the file now carry the attribute, and only the root's value may come back.
    EXPECT_EQ(share_endpoint(file, roots), "/run/ok.sock") << "the file's own attribute is never asked";
    EXPECT_FALSE(share_endpoint(mount.path() / "elsewhere.txt", roots)) << "outside every root";
}

} // namespace
} // namespace file_explorer::sharing

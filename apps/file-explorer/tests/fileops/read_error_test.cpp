// A folder whose reading fails part way must fail every operation that reads it whole: none may
// take the names read so far for the whole folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "fileops/archive.hpp"
#include "fileops/fileops_fixtures.hpp"
#include "fileops/transfer.hpp"
#include "model/listing.hpp"
#include "platform/base/fd.hpp"
#include "support/temp_dir.hpp"

namespace file_explorer {
namespace {

namespace fs = std::filesystem;
using fileops_test::names_in;

struct ReadErrorCase {
    const char* label;
    // Runs the operation on `folder`, writing anything it creates into `out`; gives its failure
    // text, or "" when it reported success.
    std::function<std::string(const fs::path& folder, const fs::path& out)> run;
};

template <typename R>
std::string failure_text(const R& result)
{
    return result ? std::string() : result.error().text;
}

class FolderReadError : public testing::TestWithParam<ReadErrorCase> {
  protected:
    void TearDown() override { vask_base::fault::fail_directory_read_after(-1, 0); }
};

TEST_P(FolderReadError, FailsAndWritesNothing)
{
    test_support::TempDir dir;
    auto folder = dir.mkdir("Many");
    for (int i = 0; i < 3000; ++i)
        dir.write("Many/item-" + std::to_string(i) + ".txt", "x");
    auto out = dir.mkdir("out");

    vask_base::fault::fail_directory_read_after(1, EIO);
    EXPECT_EQ(GetParam().run(folder, out), "Input/output error (os error 5)");
    EXPECT_TRUE(names_in(out).empty());
    EXPECT_EQ(names_in(folder).size(), 3000u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderReadError,
    testing::Values(
        ReadErrorCase{"Listing",
                      [](const fs::path& folder, const fs::path&) {
                          return failure_text(read_local_directory_in_roots(folder, {}));
                      }},
        ReadErrorCase{"Copy",
                      [](const fs::path& folder, const fs::path& out) {
                          return failure_text(transfer(folder, out, TransferMode::Copy));
                      }},
        ReadErrorCase{"Compress", [](const fs::path& folder, const fs::path& out) {
                          return failure_text(compress_to_zip({folder}, out));
                      }}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace file_explorer

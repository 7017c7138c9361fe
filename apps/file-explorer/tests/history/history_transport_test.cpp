// The explorer's history transport over real extended attributes (a tmpfs: the values run to
// 60 KiB), with hostile values of each record type.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fstream>
#include <sys/xattr.h>

#include "fileops/fileops_fixtures.hpp"
#include "history/history_transport.hpp"

namespace file_explorer::history {
namespace {

using namespace vask_collab;
// Workspace, record and frontier ids that review_json puts into its three id fields; the expected
// reviews below parse the same strings, so a decoded review can be compared field by field.
constexpr const char* kW = "6f1d2c3e-8a4b-4c5d-9e6f-0a1b2c3d4e5f";
constexpr const char* kR = "0b8e2a9c-4f61-4f0e-9c1a-3d2b5e7f9a10";
constexpr const char* kF = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
// Used as the frontier of the one otherwise well-formed review case that must come back as
// InvalidRequest.
constexpr const char* kNil = "00000000-0000-0000-0000-000000000000";

// Builds the JSON array "[7,7,...,7]" with 32 entries: the ternary puts a comma before every
// element except the first, so i = 0 adds "7" and i = 1 adds ",7". The expected review below holds
// the matching 32 sevens.
std::string key32()
{
    std::string out = "[";
    for (int i = 0; i < 32; ++i)
        out += (i ? "," : "") + std::string("7");
    return out + "]";
}

// Formats one review object; the doubled braces are fmt's escape for literal braces, so only the
// five {} fields are filled. Callers wrap the result in an Ok envelope.
std::string review_json(const char* frontier = kF)
{
    return fmt::format(R"({{"schema_version":1,"workspace_id":"{}","mount_lifetime":{},"record_id":"{}","frontier":"{}"}})",
                       kW, key32(), kR, frontier);
}

// One byte over `bound`: the text, padded with white space after the value.
std::string over(std::string text, std::size_t bound) { return text + std::string(bound + 1 - text.size(), ' '); }

// Each test gets a fresh tmpfs holding one file and a transport opened on that file. Members are
// destroyed in reverse order, so the transport goes before the mount it points into.
struct Transport : ::testing::Test {
    fileops_test::TmpfsMount mount{"2m"};
    std::filesystem::path file;
    std::unique_ptr<XattrHistoryTransport> transport;

    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body, so the tests need not check the mount
        // themselves.
        if (!mount.is_mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here: " << mount.error();
        file = mount.path() / "notes.txt";
        std::ofstream(file) << "notes";
        auto opened = XattrHistoryTransport::open(file);
        ASSERT_TRUE(opened) << opened.error().text;
        transport = std::move(*opened);
    }
    // setxattr with flags 0 creates the attribute or replaces it, which lets a test overwrite one
    // name case after case. A failed ASSERT here ends only this helper, not the calling test.
    void set(const std::string& name, const std::string& value)
    {
        ASSERT_EQ(::setxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
    }
};

// Each case writes the raw review attribute and reads it back: the value must either decode to
// exactly the expected review or be refused with the listed kind. The oversized value and the
// unknown Err outcome "vanished" both fall to InvalidRequest, while "pending_writes" keeps its own
// kind.
TEST_F(Transport, ReviewsAreCheckedBeforeUse)
{
    struct Case {
        std::string value;
        std::variant<RestoreReview, OutcomeKind> expected;
    } cases[] = {
        {R"({"schema_version":1,"result":{"Ok":)" + review_json() + "}}",
         RestoreReview{1, *Uuid::parse(kW), {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                             7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
                       *Uuid::parse(kR), *Uuid::parse(kF)}},
        {R"({"schema_version":1,"result":{"Ok":)" + review_json(kNil) + "}}", OutcomeKind::InvalidRequest},
        {over(R"({"schema_version":1,"result":{"Ok":)" + review_json() + "}}", kHistoryValueBound),
         OutcomeKind::InvalidRequest},
        {R"({"schema_version":1,"result":{"Err":{"outcome":"vanished"}}})", OutcomeKind::InvalidRequest},
        {R"({"schema_version":1,"result":{"Err":{"outcome":"pending_writes"}}})", OutcomeKind::PendingWrites},
    };
    for (const auto& c : cases) {
        set(kHistoryReviewAttribute, c.value);
        auto review = transport->read_review();
        if (const auto* expected = std::get_if<RestoreReview>(&c.expected)) {
            // Values can run to the bound, so failure messages show only their first 80
            // characters.
            ASSERT_TRUE(std::holds_alternative<RestoreReview>(review)) << c.value.substr(0, 80);
            EXPECT_EQ(std::get<RestoreReview>(review), *expected);
        } else {
            ASSERT_TRUE(std::holds_alternative<CheckedOutcome>(review)) << c.value.substr(0, 80);
            EXPECT_EQ(std::get<CheckedOutcome>(review).kind, std::get<OutcomeKind>(c.expected)) << c.value.substr(0, 80);
        }
    }
}

// Reads against a bare file first, then against values at and past each bound. The same page name
// is rewritten three times: one byte over the bound gives TooLarge, a well-formed Stale error
// decodes as Stale, and that text with schema_version 2 gives InvalidRequest.
TEST_F(Transport, ReadsMapTheirFailures)
{
    const auto version = *Uuid::parse(kF);
    // Nothing there: the version is missing, and the result of an unknown intent is unavailable.
    EXPECT_EQ(transport->read_history_value(HistoryReadQuery::one_version(version)),
              HistoryReadResult(HistoryReadError::MissingVersion));
    EXPECT_EQ(transport->read_restore_result(version).kind, OutcomeKind::Unavailable);
    // With nothing set, the review read yields the variant's second alternative rather than a
    // review.
    EXPECT_EQ(transport->read_review().index(), 1u);

    set(HistoryReadQuery::page(32).xattr_name(), over(R"({"schema_version":1,"result":{"Err":"Stale"}})", kHistoryValueBound));
    EXPECT_EQ(transport->read_history_value(HistoryReadQuery::page(32)), HistoryReadResult(HistoryReadError::TooLarge));
    set(HistoryReadQuery::page(32).xattr_name(), R"({"schema_version":1,"result":{"Err":"Stale"}})");
    EXPECT_EQ(transport->read_history_value(HistoryReadQuery::page(32)), HistoryReadResult(HistoryReadError::Stale));
    set(HistoryReadQuery::page(32).xattr_name(), R"({"schema_version":2,"result":{"Err":"Stale"}})");
    EXPECT_EQ(transport->read_history_value(HistoryReadQuery::page(32)), HistoryReadResult(HistoryReadError::InvalidRequest));

    set(HistoryReadQuery::content(version).xattr_name(), std::string(kVersionContentBound, 'x'));
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(transport->read_version_content(HistoryReadQuery::content(version))).size(),
              kVersionContentBound);
    set(HistoryReadQuery::content(version).xattr_name(), std::string(kVersionContentBound + 1, 'x'));
    EXPECT_EQ(transport->read_version_content(HistoryReadQuery::content(version)),
              (std::variant<std::vector<std::uint8_t>, HistoryReadError>(HistoryReadError::TooLarge)));

    // A restore result of 61,441 bytes is not one.
    const std::string result = R"({"schema_version":1,"outcome":{"outcome":"read_only"}})";
    set(kHistoryResultPrefix + version.text(), result);
    EXPECT_EQ(transport->read_restore_result(version).kind, OutcomeKind::ReadOnly);
    set(kHistoryResultPrefix + version.text(), over(result, kHistoryValueBound));
    // An oversized result reads as Unavailable, the same kind an absent result gives above.
    EXPECT_EQ(transport->read_restore_result(version).kind, OutcomeKind::Unavailable);
}

// Three requests, each malformed in one place: a default Uuid in the request's first field, a
// default workspace id in the review, and review schema version 2. Each is refused as
// InvalidRequest, and the getxattr afterwards checks that nothing reached the restore attribute.
TEST_F(Transport, ARequestWithoutAUsableReviewIsNeverWritten)
{
    RestoreReview review{1, *Uuid::parse(kW), {}, *Uuid::parse(kR), *Uuid::parse(kF)};
    const RestoreRequest requests[] = {
        {Uuid{}, review, {RestoreOperation::Kind::Restore, *Uuid::parse(kF)}},
        {*Uuid::parse(kF), RestoreReview{1, Uuid{}, {}, *Uuid::parse(kR), *Uuid::parse(kF)}, {}},
        {*Uuid::parse(kF), RestoreReview{2, *Uuid::parse(kW), {}, *Uuid::parse(kR), *Uuid::parse(kF)}, {}},
    };
    for (const auto& request : requests)
        EXPECT_EQ(transport->request_restore(request).kind, OutcomeKind::InvalidRequest);
    char buffer[8];
    // A negative return means the attribute could not be read back.
    EXPECT_LT(::getxattr(file.c_str(), kHistoryRestoreAttribute, buffer, sizeof buffer), 0) << "a request was written";
}

// Pure mapping check with no mount: each errno is wrapped as an OS error and must map to the
// listed read error and restore outcome. The two mappings differ in places, e.g. EROFS reads as
// Unavailable but restores as ReadOnly, while ENOENT is NotVisible in both.
TEST(TransportErrors, SystemErrorsBecomeTheirKinds)
{
    struct Case {
        int error;
        HistoryReadError read;
        OutcomeKind outcome;
    } cases[] = {
        {EPERM, HistoryReadError::NotVisible, OutcomeKind::ReadOnly},
        {EACCES, HistoryReadError::NotVisible, OutcomeKind::ReadOnly},
        {EROFS, HistoryReadError::Unavailable, OutcomeKind::ReadOnly},
        {ENOENT, HistoryReadError::NotVisible, OutcomeKind::NotVisible},
        {E2BIG, HistoryReadError::TooLarge, OutcomeKind::Unavailable},
        {EBUSY, HistoryReadError::Stale, OutcomeKind::ReviewRequired},
        {EAGAIN, HistoryReadError::Unavailable, OutcomeKind::PendingWrites},
        {EINVAL, HistoryReadError::InvalidRequest, OutcomeKind::InvalidRequest},
        {EOPNOTSUPP, HistoryReadError::Unavailable, OutcomeKind::UnsupportedOwner},
        {EIO, HistoryReadError::Unavailable, OutcomeKind::Unavailable},
    };
    for (const auto& c : cases) {
        const auto error = vask_base::Error::os(c.error);
        EXPECT_EQ(read_error_for(error), c.read) << c.error;
        EXPECT_EQ(outcome_for(error).kind, c.outcome) << c.error;
    }
    // EOPNOTSUPP also carries this exact user-facing detail text.
    EXPECT_EQ(outcome_for(vask_base::Error::os(EOPNOTSUPP)).detail,
              "The filesystem has no checked restore mapping for this content owner");
}

} // namespace
} // namespace file_explorer::history

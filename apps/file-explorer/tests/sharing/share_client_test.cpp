/*
 * Tests the share client. validate_share_options turns the chosen options into a ShareRequest, or
 * into a message key naming the broken rule. run_share_request sends a request to the share
 * service over a local socket and maps each answer or failure to a ShareResponse or a localized
 * text. OneShotService plays the service for one connection at a unique socket address, and the
 * Writer-built helpers produce the answers it sends back.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unistd.h>

#include "i18n/messages.hpp"
#include "platform/wire/testing/one_shot_service.hpp"
#include "platform/wire/wire.hpp"
#include "sharing/share_client.hpp"

namespace file_explorer::sharing {
namespace {

using namespace std::chrono_literals;
using vask_wire::testing::Bytes;
using vask_wire::testing::OneShotService;

// In milliseconds, since results are compared against expires_at_ms.
constexpr std::uint64_t kNow = 1'700'000'000'000;
const Uuid16 kRecord{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A key with every byte set to b, so small integers give distinct keys.
PublicKey key(std::uint8_t b)
{
    PublicKey k;
    k.fill(b);
    return k;
}

// Options with no person describe a link.
ShareOptions link(ShareExpiry expiry, ShareUses uses) { return {.expiry = expiry, .uses = uses}; }
// A grant to key(9) with Edit permission and no expiry; uses stays at its default unless given.
ShareOptions person(std::vector<PublicKey> devices, ShareUses uses = {})
{
    return {.person = key(9), .devices = std::move(devices), .permission = Permission::Edit, .expiry = ShareExpiry::Never, .uses = uses};
}

// A one-use link needs an expiry. Bounded counts of 1 or 1001 and an unlimited count of 0 are
// refused. Devices without a person, a person with a use limit, and a person with no devices are
// invalid options. 33 copies of one key pass, while 33 distinct keys are refused below.
TEST(ShareOptions, RefusedCombinationsNameTheirRule)
{
    using K = ShareUses::Kind;
    struct Case {
        ShareOptions options;
        const char* rule;
    } cases[] = {
        {link(ShareExpiry::Never, {K::OneUse, 1}), "files-share-link-needs-expiry"},
        {link(ShareExpiry::Day, {K::Bounded, 1001}), "files-share-invalid-uses"},
        {link(ShareExpiry::Day, {K::Bounded, 1}), "files-share-invalid-uses"},
        {link(ShareExpiry::Day, {K::Unlimited, 0}), "files-share-invalid-uses"},
        {ShareOptions{.devices = {key(1)}, .expiry = ShareExpiry::Day, .uses = {K::OneUse, 1}}, "files-share-invalid-options"},
        {person({key(1)}, {K::OneUse, 1}), "files-share-invalid-options"},
        {person({}), "files-share-invalid-options"},
        {person(std::vector<PublicKey>(33, key(0)) /* one key, repeated: allowed */), ""},
    };
    for (const auto& c : cases) {
        auto result = validate_share_options(c.options, kRecord, kNow);
        // An empty rule marks the row that must succeed.
        if (*c.rule == 0)
            EXPECT_TRUE(std::holds_alternative<ShareRequest>(result));
        else
            EXPECT_EQ(std::get<std::string>(result), c.rule);
    }
    std::vector<PublicKey> many;
    for (int i = 0; i < 33; ++i)
        many.push_back(key(std::uint8_t(i)));
    EXPECT_EQ(std::get<std::string>(validate_share_options(person(many), kRecord, kNow)), "files-share-invalid-options");
}

TEST(ShareOptions, BuildTheRequestsTheServiceExpects)
{
    // A bounded link: the expiry is now plus 30 days; the limit is the count.
    auto bounded = validate_share_options(link(ShareExpiry::Month, {ShareUses::Kind::Bounded, 1000}), kRecord, kNow);
    // Month adds 30 days, and 30 × 86'400'000 ms = 2'592'000'000; the link gets View permission.
    EXPECT_EQ(std::get<ShareRequest>(bounded), ShareRequest(CreateLink{kRecord, Permission::View, kNow + 2'592'000'000, 1000}));
    // A person's devices are sent sorted and once each; no expiry stays absent.
    auto grant = validate_share_options(person({key(7), key(3), key(7)}), kRecord, kNow);
    EXPECT_EQ(std::get<ShareRequest>(grant),
              ShareRequest(GrantToPerson{kRecord, key(9), {key(3), key(7)}, Permission::Edit, std::nullopt}));
    // The expiry instant saturates instead of wrapping.
    auto late = validate_share_options(link(ShareExpiry::Day, {ShareUses::Kind::OneUse, 1}), kRecord,
                                       std::numeric_limits<std::uint64_t>::max() - 5);
    EXPECT_EQ(std::get<CreateLink>(std::get<ShareRequest>(late)).expires_at_ms, std::numeric_limits<std::uint64_t>::max());
}

Bytes payload_of(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }

// A grant-created answer for recipient key(5), delivered or not.
Bytes grant_answer(bool delivered)
{
    // A version 2 answer with variant 0, a created grant: three copies of the record id, recipient
    // key(5), then the remaining fields, ending with key(6) and the delivered flag.
    vask_wire::Writer w;
    w.varint(2);
    w.varint(0);
    for (int i = 0; i < 3; ++i)
        w.uuid(kRecord);
    w.fixed(key(5));
    w.varint(1);
    w.optional_varint(std::nullopt);
    w.fixed(key(6));
    w.varint(delivered ? 1 : 0);
    return w.take();
}

Bytes link_answer(std::string_view text)
{
    vask_wire::Writer w;
    // Variant 1 carries the link as text.
    w.varint(2);
    w.varint(1);
    w.text(text);
    return w.take();
}

// The pid and case number keep socket paths apart, across cases and across concurrent test
// processes.
std::string address_for(int i) { return (std::filesystem::temp_directory_path() / "share-client-").string() + std::to_string(::getpid()) + "-" + std::to_string(i); }

TEST(ShareRequestRun, EveryWayTheServiceAnswersBecomesOneResultOrText)
{
    const ShareRequest link_request = CreateLink{kRecord, Permission::View, kNow, 1};
    const ShareRequest grant_request = GrantToPerson{kRecord, key(5), {key(6)}, Permission::View, std::nullopt};
    // Each service ignores the request and writes fixed bytes.
    auto answer_with = [](Bytes raw) { return [raw](int fd, const Bytes&) { OneShotService::send_all(fd, raw); }; };
    struct Case {
        const char* what;
        ShareRequest request;
        std::function<void(int, const Bytes&)> service;
        std::variant<ShareResponse, std::string> expected;
    } cases[] = {
        {"link", link_request, answer_with(OneShotService::framed(link_answer("https://s.example/l/1"))),
         ShareResponse(LinkCreated{"https://s.example/l/1"})},
        {"grant pending", grant_request, answer_with(OneShotService::framed(grant_answer(false))),
         ShareResponse(GrantCreated{key(5), false})},
        {"a grant answered with a link", grant_request, answer_with(OneShotService::framed(link_answer("x"))),
         i18n::message("files-share-wrong-response")},
        {"refused", link_request, answer_with(OneShotService::framed(payload_of({2, 3, 3}))),
         i18n::message_with_args("files-share-refused", {{"code", std::string("LimitReached")}})},
        {"zero length", link_request, answer_with(payload_of({0, 0, 0, 0})), i18n::message("files-share-response-too-large")},
        {"oversized", link_request, answer_with(payload_of({0, 2, 0, 1})), i18n::message("files-share-response-too-large")},
        {"unknown variant", link_request, answer_with(OneShotService::framed(payload_of({2, 9}))),
         i18n::message_with_args("files-share-response-invalid",
                                 {{"error", std::string("the response does not start with a version and a known answer")}})},
        {"closed in the payload", link_request, answer_with(payload_of({0, 0, 0, 50, 2, 1})),
         i18n::message_with_args("files-share-response-truncated", {{"error", std::string("end of stream")}})},
    };
    // Counts cases so each one gets its own address.
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto address = address_for(++i);
        Bytes seen;
        // Starts as a failure, so a case that never reaches the call cannot look successful.
        vask_base::Result<ShareResponse> result = vask_base::failure("not run");
        {
            // The callback keeps the request for the check made after the block.
            OneShotService service(address, [&](int fd, const Bytes& request) {
                seen = request;
                c.service(fd, request);
            });
            // An empty error means the service is listening before the client connects.
            ASSERT_EQ(service.error(), "");
            // The deadline is an absolute steady-clock instant, not a duration.
            result = run_share_request(address, c.request, std::chrono::steady_clock::now() + 5s);
        }
        // Whatever the answer, the client must have sent exactly the encoded request.
        EXPECT_EQ(seen, encode_share_request(c.request));
        if (const auto* response = std::get_if<ShareResponse>(&c.expected)) {
            ASSERT_TRUE(result) << result.error().text;
            EXPECT_EQ(*result, *response);
        } else {
            ASSERT_FALSE(result);
            // The truncation text carries the system's wording, which is not ours to fix.
            if (std::string_view(c.what) == "closed in the payload")
                EXPECT_TRUE(result.error().text.starts_with("Share service response was cut off")) << result.error().text;
            else
                EXPECT_EQ(result.error().text, std::get<std::string>(c.expected));
        }
    }
}

TEST(ShareRequestRun, AMissingOrSilentServiceEndsInItsOwnText)
{
    const ShareRequest request = RevokeGrant{kRecord};
    // Nothing listens at this fresh path, so the connection fails and the system's reason follows
    // the fixed prefix.
    auto nobody = run_share_request(address_for(100), request, std::chrono::steady_clock::now() + 5s);
    ASSERT_FALSE(nobody);
    EXPECT_TRUE(nobody.error().text.starts_with("Share service unavailable: ")) << nobody.error().text;

    // A service that takes the request and never answers is given up at the deadline, over an
    // abstract name this time.
    const std::string abstract = std::string("\0vask-share-client-", 19) + std::to_string(::getpid());
    // Atomic, because the service thread sets it while this thread reads it.
    std::atomic<bool> released = false;
    vask_base::Result<ShareResponse> silent = vask_base::failure("not run");
    {
        OneShotService service(abstract, [&](int fd, const Bytes&) {
            char byte;
            (void)::recv(fd, &byte, 1, 0); // until the client gives up and closes
            released = true;
        });
        ASSERT_EQ(service.error(), "");
        // Only 300 ms this time, so the silent service is abandoned quickly.
        silent = run_share_request(abstract, request, std::chrono::steady_clock::now() + 300ms);
    }
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().text, i18n::message_with_args("files-share-no-response", {{"error", std::string("timed out")}}));
    // released shows that the service's recv returned after the client gave up.
    EXPECT_TRUE(released);
}

} // namespace
} // namespace file_explorer::sharing

/*
 * Tests the framing between the service and its preview helper: a frame is a four-byte length
 * prefix, low byte first, followed by a payload. Requests are built with request_frame and read
 * with parse_request; answers and greetings are built with answer_frame and hello_frame and read
 * with parse_answer and parse_hello. The round-trip tests require every field to come back
 * unchanged, and the malformed-input tests alter single bytes of a known good payload so that each
 * check in the parsers is exercised on its own. payload_length is expected to refuse a zero length
 * and any length above the bound it is given.
 */
#include <gtest/gtest.h>

#include "platform/thumbnail/helper_protocol.hpp"
#include "platform/thumbnail/tests/fixtures.hpp"

namespace thumbnail::helper {
namespace {

// Drops the length prefix; the frame must be at least kPrefixBytes long, or subspan has no valid
// range.
std::span<const std::uint8_t> payload_of(const std::vector<std::uint8_t>& frame)
{
    return std::span(frame).subspan(kPrefixBytes);
}

// Builds a frame by hand, low byte first (a 9-byte payload gets the prefix 9, 0, 0, 0), so a test
// can feed the parsers payloads that request_frame or answer_frame would not produce.
std::vector<std::uint8_t> frame_of(std::vector<std::uint8_t> payload)
{
    const auto n = std::uint32_t(payload.size());
    std::vector<std::uint8_t> frame{std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                                    std::uint8_t(n >> 24)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

TEST(HelperProtocol, RequestsComeBackAsTheyWereSent)
{
    // The limits 7, 8 and 9 are distinct so that any two swapped fields would show, and the
    // arguments include an empty string and a percent sign, both of which must survive unchanged.
    Request thumbnailer{.kind = RequestKind::Thumbnailer,
                        .edge = 256,
                        .limits = {.max_source_pixels = 7, .max_full_decode_pixels = 8, .max_input_bytes = 9},
                        .path = "/tmp/out put/preview.png",
                        .arguments = {"/usr/bin/thumb", "-s", "256", "", "file:///a%20b"},
                        .time_limit = std::chrono::milliseconds(1500)};
    auto frame = request_frame(thumbnailer);
    ASSERT_TRUE(frame) << frame.error();
    // Given the prefix and the request bound, payload_length must return exactly the payload size
    // that follows the prefix.
    auto length = payload_length(std::span<const std::uint8_t, kPrefixBytes>(frame->data(), kPrefixBytes),
                                 kMaxRequestPayload);
    ASSERT_TRUE(length);
    EXPECT_EQ(*length, frame->size() - kPrefixBytes);
    auto back = parse_request(payload_of(*frame));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->kind, RequestKind::Thumbnailer);
    EXPECT_EQ(back->edge, 256u);
    EXPECT_EQ(back->limits.max_source_pixels, 7u);
    EXPECT_EQ(back->limits.max_full_decode_pixels, 8u);
    EXPECT_EQ(back->limits.max_input_bytes, 9u);
    EXPECT_EQ(back->path, thumbnailer.path);
    EXPECT_EQ(back->arguments, thumbnailer.arguments);
    EXPECT_EQ(back->time_limit, thumbnailer.time_limit);

    const std::string picture = "\x89PNG and more";
    const auto bytes = thumbnail_test::bytes_of(picture);
    // An ImageBytes request carries the picture inside the payload instead of naming a path.
    Request in_memory{.kind = RequestKind::ImageBytes, .edge = 64, .bytes = {bytes.begin(), bytes.end()}};
    auto bytes_back = parse_request(payload_of(request_frame(in_memory).value()));
    ASSERT_TRUE(bytes_back) << bytes_back.error();
    EXPECT_EQ(bytes_back->kind, RequestKind::ImageBytes);
    EXPECT_EQ(bytes_back->bytes, in_memory.bytes);

    // The file-based kinds carry only a path and an edge, and each must keep its kind through the
    // round trip.
    for (const auto kind : {RequestKind::ImageFile, RequestKind::PdfPage, RequestKind::EpubCover}) {
        auto back_file =
            parse_request(payload_of(request_frame({.kind = kind, .edge = 9, .path = "a/b"}).value()));
        ASSERT_TRUE(back_file) << back_file.error();
        EXPECT_EQ(back_file->kind, kind);
        EXPECT_EQ(back_file->path, "a/b");
    }
}

TEST(HelperProtocol, RequestsTheHelperCannotBeGivenAreRefused)
{
    // Each of these must be refused at build time: an edge of 0 or above kMaxEdge, an empty path,
    // a path containing a NUL, a Thumbnailer request with no arguments, and a Thumbnailer argument
    // containing a NUL.
    EXPECT_FALSE(request_frame({.kind = RequestKind::ImageFile, .edge = 0, .path = "a"}));
    EXPECT_FALSE(request_frame({.kind = RequestKind::ImageFile, .edge = kMaxEdge + 1, .path = "a"}));
    EXPECT_FALSE(request_frame({.kind = RequestKind::ImageFile, .edge = 8, .path = ""}));
    EXPECT_FALSE(request_frame({.kind = RequestKind::ImageFile, .edge = 8, .path = std::string("a\0b", 3)}));
    EXPECT_FALSE(request_frame(
        {.kind = RequestKind::Thumbnailer, .edge = 8, .path = "o", .time_limit = std::chrono::seconds(1)}));
    EXPECT_FALSE(request_frame({.kind = RequestKind::Thumbnailer,
                                .edge = 8,
                                .path = "o",
                                .arguments = {std::string("x\0y", 3)},
                                .time_limit = std::chrono::seconds(1)}));
}

TEST(HelperProtocol, MalformedRequestsAreRejected)
{
    // Per the messages below, byte 0 is the message type, byte 1 the request kind, bytes 2 to 5
    // the edge (here 9), and the last byte the last character of the path "/a".
    auto good = request_frame({.kind = RequestKind::ImageFile, .edge = 9, .path = "/a"}).value();
    std::vector<std::uint8_t> payload(good.begin() + kPrefixBytes, good.end());
    EXPECT_TRUE(parse_request(payload));
    // Each change is applied to a fresh copy, so every check starts from the untouched good
    // payload and only one thing is wrong at a time.
    auto with = [&](auto change) {
        auto copy = payload;
        change(copy);
        return parse_request(copy).has_value();
    };
    EXPECT_FALSE(with([](auto& p) { p.push_back(0); })) << "trailing byte";
    EXPECT_FALSE(with([](auto& p) { p.pop_back(); })) << "cut short";
    EXPECT_FALSE(with([](auto& p) { p[0] = 3; })) << "an answer, not a request";
    EXPECT_FALSE(with([](auto& p) { p[1] = 42; })) << "unknown kind";
    EXPECT_FALSE(with([](auto& p) { p[2] = p[3] = p[4] = p[5] = 0; })) << "no size";
    EXPECT_FALSE(with([](auto& p) { p.back() = 0; })) << "a NUL in the path";
}

TEST(HelperProtocol, AnswersComeBackAsTheyWereSent)
{
    const auto image = thumbnail_test::gradient(5, 3);
    // The second argument bounds the picture's larger side; a 5 × 3 picture fits within 8, and the
    // pixel bytes must match one for one.
    auto back = parse_answer(payload_of(answer_frame({.image = image, .tried = true})), 8);
    ASSERT_TRUE(back) << back.error();
    ASSERT_TRUE(back->image);
    EXPECT_EQ(back->image->width, 5u);
    EXPECT_EQ(back->image->height, 3u);
    EXPECT_EQ(*back->image->pixels, *image.pixels);

    // A failure answer carries the error kind, its text and the tried flag; a tried flag of false
    // must come back as false.
    const Answer failed{
        .image = std::unexpected(vask_base::Error{vask_base::ErrorKind::Unsupported, 0, "no reader"}),
        .tried = false};
    auto failure = parse_answer(payload_of(answer_frame(failed)), 8);
    ASSERT_TRUE(failure) << failure.error();
    ASSERT_FALSE(failure->image);
    EXPECT_EQ(failure->image.error().kind, vask_base::ErrorKind::Unsupported);
    EXPECT_EQ(failure->image.error().text, "no reader");
    EXPECT_FALSE(failure->tried);

    EXPECT_TRUE(parse_hello(payload_of(hello_frame())));
}

TEST(HelperProtocol, MalformedAnswersAreRejected)
{
    // The same 4 × 4 answer is accepted at edge 4 but refused at edge 3, so a helper cannot return
    // more than it was asked for.
    const auto image = answer_frame({.image = thumbnail_test::gradient(4, 4), .tried = true});
    std::vector<std::uint8_t> payload(image.begin() + kPrefixBytes, image.end());
    ASSERT_TRUE(parse_answer(payload, 4));
    EXPECT_FALSE(parse_answer(payload, 3)) << "larger than the edge asked for";
    auto changed = [&](auto change) {
        auto copy = payload;
        change(copy);
        return parse_answer(copy, 64).has_value();
    };
    EXPECT_FALSE(changed([](auto& p) { p.pop_back(); })) << "fewer pixels than the size";
    EXPECT_FALSE(changed([](auto& p) { p.push_back(1); })) << "more pixels than the size";
    // Byte 0 is the message type (1 marks a greeting), byte 1 chooses picture or failure, and byte
    // 2 belongs to the width.
    EXPECT_FALSE(changed([](auto& p) { p[2] = 0; })) << "no width";
    EXPECT_FALSE(changed([](auto& p) { p[1] = 9; })) << "neither picture nor failure";
    EXPECT_FALSE(changed([](auto& p) { p[0] = 1; })) << "a greeting, not an answer";
    EXPECT_FALSE(parse_answer({}, 64)) << "empty";

    // In a failure answer, byte 2 is a 0/1 flag, byte 3 the error kind, and bytes 8 and 9 belong
    // to the text length: a large value in byte 9 exceeds the text cap, while 0xff in byte 8 stays
    // under the cap but runs past the frame's end.
    const auto failure = answer_frame({.image = vask_base::failure("bad"), .tried = true});
    std::vector<std::uint8_t> failed(failure.begin() + kPrefixBytes, failure.end());
    ASSERT_TRUE(parse_answer(failed, 64));
    auto failure_changed = [&](auto change) {
        auto copy = failed;
        change(copy);
        return parse_answer(copy, 64).has_value();
    };
    EXPECT_FALSE(failure_changed([](auto& p) { p[2] = 2; })) << "a flag that is neither 0 nor 1";
    EXPECT_FALSE(failure_changed([](auto& p) { p[3] = 200; })) << "an unknown kind of error";
    EXPECT_FALSE(failure_changed([](auto& p) { p.pop_back(); })) << "text cut short";
    EXPECT_FALSE(failure_changed([](auto& p) { p[9] = 0x20; })) << "text longer than allowed";
    EXPECT_FALSE(failure_changed([](auto& p) { p[8] = 0xff; })) << "text longer than the frame";

    // A zero length is refused even under a bound of 100; a length of 100 passes a bound of 100
    // but not one of 99, so the bound is inclusive.
    const std::uint8_t zero[kPrefixBytes] = {0, 0, 0, 0};
    EXPECT_FALSE(payload_length(zero, 100)) << "an empty frame";
    const std::uint8_t huge[kPrefixBytes] = {0xff, 0xff, 0xff, 0xff};
    EXPECT_FALSE(payload_length(huge, max_answer_payload(256)));
    const std::uint8_t fits[kPrefixBytes] = {100, 0, 0, 0};
    EXPECT_EQ(payload_length(fits, 100).value_or(0), 100u);
    EXPECT_FALSE(payload_length(fits, 99));
    // The answer bound must at least hold a 256 × 256 RGBA picture, 262,144 bytes.
    EXPECT_GE(max_answer_payload(256), std::size_t(256) * 256 * 4);
    // A hand-built payload that only begins like a greeting must be refused by parse_hello.
    EXPECT_FALSE(parse_hello(payload_of(frame_of({1, 0, 0, 0, 0, 1, 0, 0, 0}))));
}

} // namespace
} // namespace thumbnail::helper

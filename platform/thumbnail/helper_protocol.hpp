#pragma once

// The messages between the preview service and vask-preview-helper, the process that decodes
// the files the service does not trust and runs the desktop's thumbnailers.
//
// A frame is a 4-byte little-endian payload length, then the payload; its first byte names the
// message. Integers are little-endian; a string or byte string is its 4-byte length, then its
// bytes. The helper first sends a Hello carrying the protocol version, then reads Requests and
// writes one Answer to each, in order. Every length is checked against a bound before anything
// is allocated, and a payload must be consumed exactly: anything else is malformed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/thumbnail/image_codec.hpp"

namespace thumbnail::helper {

inline constexpr std::uint32_t kProtocolVersion = 1;
inline constexpr std::size_t kPrefixBytes = 4;
// The largest picture handed over in memory (an attribute's bytes); the service refuses larger
// ones before sending.
inline constexpr std::size_t kMaxImageBytes = std::size_t(256) << 20;
// A request carries at most that picture, a path or a command line and a few numbers.
inline constexpr std::size_t kMaxRequestPayload = kMaxImageBytes + (std::size_t(1) << 20);
// A failure's text is for the log; longer texts are malformed.
inline constexpr std::size_t kMaxErrorText = 4096;
// Longest preview edge a request may ask for.
inline constexpr std::uint32_t kMaxEdge = 8192;
inline constexpr std::size_t kMaxArguments = 1024;

enum class RequestKind : std::uint8_t {
    ImageFile = 1,   // decode_image_file
    ImageBytes = 2,  // decode_image_bytes
    PdfPage = 3,     // render_pdf_first_page
    EpubCover = 4,   // epub_cover
    Thumbnailer = 5, // run a desktop thumbnailer, then decode what it wrote
};

struct Request {
    RequestKind kind = RequestKind::ImageFile;
    std::uint32_t edge = 0;
    DecodeLimits limits;
    // The file to decode; for a thumbnailer, where its command line tells it to write.
    std::filesystem::path path;
    std::vector<std::byte> bytes;            // ImageBytes
    std::vector<std::string> arguments;      // Thumbnailer: the command line, fields already replaced
    std::chrono::milliseconds time_limit{0}; // Thumbnailer: when it is killed
};

struct Answer {
    vask_base::Result<RgbaImage> image;
    // Whether a decoder or thumbnailer ran on the file, so that a failure means the file cannot
    // be previewed (and may be recorded so in the desktop's cache); false when the request could
    // not be carried out at all.
    bool tried = true;
};

// A whole frame (prefix and payload) for each message. A request over the bounds fails.
std::vector<std::uint8_t> hello_frame();
vask_base::Result<std::vector<std::uint8_t>> request_frame(const Request& request);
std::vector<std::uint8_t> answer_frame(const Answer& answer);

// The payload length a prefix declares; fails when it is 0 or over `max_payload`.
vask_base::Result<std::size_t> payload_length(std::span<const std::uint8_t, kPrefixBytes> prefix,
                                              std::size_t max_payload);

// Payloads, as read after their prefix.
vask_base::Status parse_hello(std::span<const std::uint8_t> payload);
vask_base::Result<Request> parse_request(std::span<const std::uint8_t> payload);
// `max_edge` bounds the picture: the service asked for no larger one.
vask_base::Result<Answer> parse_answer(std::span<const std::uint8_t> payload, std::uint32_t max_edge);

// The largest answer payload to a request for previews of `edge`.
std::size_t max_answer_payload(std::uint32_t edge);

} // namespace thumbnail::helper

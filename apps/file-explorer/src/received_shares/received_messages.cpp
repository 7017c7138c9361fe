/*
 * Writes the open request for a shared-file link and reads the service's single response into an
 * admission, a record-only answer or a named refusal. Both directions go through the wire Writer
 * and Reader. A response counts only when the Reader consumes it exactly, so a malformed or
 * over-long payload becomes an InvalidData failure rather than a partial answer.
 */
#include "received_shares/received_messages.hpp"

#include "platform/wire/wire.hpp"

namespace file_explorer {

namespace {

constexpr std::uint16_t kReceivedProtocolVersion = 1;
// Refusal codes are indexes into this table, so its order is the order of the codes on the wire.
constexpr const char* kRefusalNames[] = {"UnsupportedVersion", "InvalidRequest", "InvalidLink", "Collision",
                                         "NotFound",           "LimitReached",   "FrameTooLarge", "Internal"};

vask_base::Result<ReceivedResponse> invalid(const char* why)
{
    return vask_base::failure(why, vask_base::ErrorKind::InvalidData);
}

// The admission record: its identifier, state, times and where the file is; only the last is kept.
bool read_admission_record(vask_wire::Reader& r, ReceivedAdmission& out)
{
    std::array<std::uint8_t, 16> first{}, second{};
    std::uint32_t state = 0, reason = 0;
    std::uint64_t number = 0;
    bool present = false;
    // The identifiers, the state and the optional fields are read only to advance the reader. Each
    // must parse for the record to count, but only the location and the ready flag reach `out`.
    if (!r.uuid(first) || !r.uuid(second) || !r.variant(state, 2))
        return false;
    if (!r.option(present) || (present && !r.u64(number)))
        return false;
    // A present reason is followed by its number; both are read and neither is kept.
    if (!r.option(present) || (present && (!r.variant(reason, 6) || !r.u64(number))))
        return false;
    if (!r.option(present))
        return false;
    // With no location, `out` keeps its empty location and its ready flag unchanged.
    if (present) {
        std::string local;
        if (!r.text(local) || !r.boolean(out.ready))
            return false;
        out.location = std::filesystem::path(local);
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> encode_received_request(const std::string& link)
{
    vask_wire::Writer w;
    // Request layout: the version and a 0, both as varints, then the link's bytes.
    w.varint(kReceivedProtocolVersion);
    w.varint(0);
    w.bytes(std::span(reinterpret_cast<const std::uint8_t*>(link.data()), link.size()));
    return w.take();
}

vask_base::Result<ReceivedResponse> decode_received_response(std::span<const std::uint8_t> payload)
{
    vask_wire::Reader r(payload);
    std::uint16_t version = 0;
    std::uint32_t variant = 0;
    if (!r.u16(version) || !r.variant(variant, 3))
        return invalid("the response does not start with a version and a known answer");
    ReceivedResponse response;
    // Variant 0 is an admission, 1 is a record alone, and any other value the reader accepts is a
    // refusal.
    if (variant == 0) {
        bool flag = false;
        ReceivedAdmission admission;
        // A leading boolean comes before the admission record; it is read and dropped.
        if (!r.boolean(flag) || !read_admission_record(r, admission))
            return invalid("the admission is malformed");
        response = std::move(admission);
    } else if (variant == 1) {
        ReceivedAdmission ignored;
        if (!read_admission_record(r, ignored))
            return invalid("the admission record is malformed");
        response = ReceivedRecordOnly{};
    } else {
        std::uint32_t code = 0;
        // The reader's bound is the table's size, and the same table is indexed next.
        if (!r.variant(code, std::size(kRefusalNames)))
            return invalid("the refusal has an unknown code");
        response = ReceivedRefusal{kRefusalNames[code]};
    }
    // Trailing bytes fail finish, so a valid answer followed by anything else is still refused.
    if (!r.finish())
        return invalid("the response has bytes after its answer");
    return response;
}

} // namespace file_explorer

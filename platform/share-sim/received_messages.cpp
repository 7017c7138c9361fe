/*
 * Reads and writes the received-file service's payloads with the vask_wire Reader and Writer.
 * Decoding reads the version, then a variant index and its fields, and then requires in.finish()
 * to succeed; any failure on the way becomes InvalidRequest. Encoding writes the version and lets
 * std::visit pick the write_body overload whose leading tag matches the response's variant.
 * describe renders either side as one log line.
 */
#include "platform/share-sim/received_messages.hpp"

#include <fmt/format.h>

#include "platform/wire/wire.hpp"

namespace vask_share_sim {

namespace {

using vask_wire::Reader;
using vask_wire::Writer;

// Fields go out in the layout's order. Each optional part is a presence flag, followed by its
// fields only when the flag is set.
void write_record(Writer& out, const AdmissionRecord& record)
{
    out.uuid(record.share_id.bytes);
    out.uuid(record.record_id.bytes);
    out.varint(record.item_kind);
    out.optional_varint(record.expires_at_ms);
    out.option(record.progress.has_value());
    if (record.progress) {
        out.varint(record.progress->phase);
        out.varint(record.progress->amount);
    }
    out.option(record.local.has_value());
    if (record.local) {
        out.text(record.local->path);
        out.boolean(record.local->ready);
    }
}

void write_body(Writer& out, const Admitted& admitted)
{
    out.varint(0);
    out.boolean(admitted.newly_admitted);
    write_record(out, admitted.record);
}

void write_body(Writer& out, const AdmissionRecord& record)
{
    out.varint(1);
    write_record(out, record);
}

void write_body(Writer& out, const ReceivedRefused& refused)
{
    out.varint(2);
    out.varint(refused.code);
}

std::string record_text(const AdmissionRecord& record)
{
    return fmt::format("{} / {}, {}", record.share_id.text(), record.record_id.text(),
                       record.local ? fmt::format("at {} ({})", record.local->path,
                                                  record.local->ready ? "ready" : "starting")
                                    : std::string("no local copy"));
}

} // namespace

std::expected<ReceivedRequest, ReceivedRefusal> decode_received_request(std::span<const std::uint8_t> payload)
{
    Reader in(payload);
    std::uint16_t version = 0;
    // Too few bytes for a version count as a malformed request, not a version mismatch.
    if (!in.u16(version))
        return std::unexpected(ReceivedRefusal::InvalidRequest);
    if (version != kReceivedVersion)
        return std::unexpected(ReceivedRefusal::UnsupportedVersion);
    std::uint32_t variant = 0;
    std::optional<ReceivedRequest> request;
    if (in.variant(variant, 3)) {
        if (variant == 0) {
            OpenLink open;
            if (in.text(open.link))
                request = std::move(open);
        } else {
            // Indices 1 and 2 map straight onto Retry and Dismiss, whose enum values equal them.
            AdmissionAction action{.kind = AdmissionAction::Kind(variant)};
            if (in.uuid(action.share_id.bytes) && in.uuid(action.record_id.bytes))
                request = action;
        }
    }
    // A body that parsed but leaves in.finish() unsatisfied is refused the same as one that failed
    // to parse.
    if (!request || !in.finish())
        return std::unexpected(ReceivedRefusal::InvalidRequest);
    return std::move(*request);
}

std::vector<std::uint8_t> encode_received_response(const ReceivedResponse& response)
{
    Writer out;
    out.varint(kReceivedVersion);
    std::visit([&](const auto& body) { write_body(out, body); }, response);
    return out.take();
}

std::vector<std::uint8_t> received_garbage_payload()
{
    Writer out;
    out.varint(kReceivedVersion);
    // Tag 9 lies outside the response variants 0–2 and carries no body.
    out.varint(9);
    return out.take();
}

std::string describe(const ReceivedRequest& request)
{
    if (const auto* open = std::get_if<OpenLink>(&request))
        return fmt::format("open link {}", open->link);
    const auto& action = std::get<AdmissionAction>(request);
    // Any kind other than Retry is logged as a dismissal.
    return fmt::format("{} {} / {}", action.kind == AdmissionAction::Kind::Retry ? "retry" : "dismiss",
                       action.share_id.text(), action.record_id.text());
}

std::string describe(const ReceivedResponse& response)
{
    if (const auto* admitted = std::get_if<Admitted>(&response))
        return fmt::format("admitted{}: {}", admitted->newly_admitted ? "" : " before", record_text(admitted->record));
    if (const auto* record = std::get_if<AdmissionRecord>(&response))
        return fmt::format("record: {}", record_text(*record));
    return fmt::format("refused: {}", std::get<ReceivedRefused>(response).code);
}

} // namespace vask_share_sim

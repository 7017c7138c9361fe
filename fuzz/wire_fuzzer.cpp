// Reads hostile payloads with the wire reader. The first bytes choose which fields to read, the
// rest is the payload. Besides the sanitizers' checks: a read never goes past the payload, a
// failed read sticks, and every value read re-encodes to exactly the bytes it came from (so only
// minimal varints are taken).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/wire/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t op_count = std::min<std::size_t>(data[0] % 16, size - 1);
    std::span<const std::uint8_t> ops(data + 1, op_count);
    std::span<const std::uint8_t> payload(data + 1 + op_count, size - 1 - op_count);
    vask_wire::Reader reader(payload);
    for (std::uint8_t op : ops) {
        const std::size_t before = payload.size() - reader.remaining();
        vask_wire::Writer again;
        bool read = false;
        switch (op % 7) {
        case 0: {
            std::uint64_t v = 0;
            read = reader.u64(v);
            again.varint(v);
            break;
        }
        case 1: {
            std::uint16_t v = 0;
            read = reader.u16(v);
            again.varint(v);
            break;
        }
        case 2: {
            std::vector<std::uint8_t> v;
            read = reader.bytes(v, 4096);
            again.bytes(v);
            break;
        }
        case 3: {
            std::string v;
            read = reader.text(v, 4096);
            again.text(v);
            break;
        }
        case 4: {
            std::array<std::uint8_t, 16> v{};
            read = reader.uuid(v);
            again.uuid(v);
            break;
        }
        case 5: {
            bool v = false;
            read = reader.boolean(v);
            again.boolean(v);
            break;
        }
        default: {
            std::size_t n = 0;
            read = reader.count(n, 1024, 32);
            if (read && n * 32 > reader.remaining())
                std::abort(); // a count the remaining bytes cannot hold
            again.varint(n);
            break;
        }
        }
        if (!read) {
            if (reader.ok() || reader.remaining() != 0)
                std::abort(); // a failure must stick
            continue;
        }
        const std::size_t after = payload.size() - reader.remaining();
        const auto consumed = payload.subspan(before, after - before);
        if (!std::equal(consumed.begin(), consumed.end(), again.payload().begin(), again.payload().end()))
            std::abort(); // not the one encoding of the value read
    }
    return 0;
}

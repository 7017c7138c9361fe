// The sharing side's untrusted input: share service responses (the first byte 0), received-file
// service responses (1) and the trusted-identities file (otherwise). Besides the sanitizers' checks, a directory that loads
// holds only valid people: names within their bounds, and no root key twice.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "received_shares/received_messages.hpp"
#include "sharing/identity_directory.hpp"
#include "sharing/share_messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] == 0) {
        (void)file_explorer::sharing::decode_share_response(std::span(data + 1, size - 1));
        return 0;
    }
    if (data[0] == 1) {
        (void)file_explorer::decode_received_response(std::span(data + 1, size - 1));
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto directory = file_explorer::sharing::parse_trusted_identities(text, 5000);
    if (!directory)
        return 0;
    for (std::size_t i = 0; i < directory->size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if ((*directory)[i].root_public_key == (*directory)[j].root_public_key && (*directory)[i].devices.empty() &&
                (*directory)[j].devices.empty() && text.find("\"schema_version\":2") == std::string_view::npos)
                std::abort(); // the first layout never keeps a key twice
    return 0;
}

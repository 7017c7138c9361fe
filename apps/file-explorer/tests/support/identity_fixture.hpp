#pragma once

#include <algorithm>
#include <string>

#include "platform/base/hex.hpp"
#include "sharing/identity_directory.hpp"

// A trusted-identities file of two people for sharing tests: Ana with one certified device (her
// laptop) and Ben without any. The keys are RFC 8032's Ed25519 test-vector public keys.
namespace test_support {

inline constexpr const char* kAnaKey = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
inline constexpr const char* kAnaLaptopKey = "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025";
inline constexpr const char* kBenKey = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

// A JSON array of the bytes of `hex`, cut or padded with 7s to `count` numbers.
inline std::string json_byte_array(const char* hex, std::size_t count = 32)
{
    auto bytes = *vask_base::from_hex(hex);
    bytes.resize(count, 7);
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out += (i ? "," : "") + std::to_string(bytes[i]);
    return out + "]";
}

inline file_explorer::sharing::PublicKey public_key(const char* hex)
{
    file_explorer::sharing::PublicKey k{};
    auto bytes = *vask_base::from_hex(hex);
    std::copy(bytes.begin(), bytes.end(), k.begin());
    return k;
}

inline std::string two_people_identities()
{
    return R"({"schema_version":2,"humans":[{"root_public_key":)" + json_byte_array(kAnaKey) +
           R"(,"display_name":"Ana","devices":[{"certificate":{"user_public_key":)" + json_byte_array(kAnaKey) +
           R"(,"device_public_key":)" + json_byte_array(kAnaLaptopKey) +
           R"(,"device_label":"Ana's laptop","capabilities":{"can_own_workspaces":true,"can_admit_devices":false,)"
           R"("can_act_as_host":false,"can_read_all_workspaces":false},"issued_at_ns":1000,"signature":)" +
           json_byte_array("00", 64) + R"(}}]},{"root_public_key":)" + json_byte_array(kBenKey) +
           R"(,"display_name":"Ben","devices":[]}]})";
}

} // namespace test_support

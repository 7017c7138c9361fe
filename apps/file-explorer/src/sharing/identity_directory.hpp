#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.hpp"

// The identity directory: the people the user can share with, as the platform publishes them in
// the trusted-identities file, with their certified devices.
namespace file_explorer::sharing {

using PublicKey = std::array<std::uint8_t, 32>;

inline constexpr const char* kTrustedIdentitiesPath = "/run/vask/identity-projection/trusted-identities.json";
inline constexpr std::size_t kTrustedIdentitiesBound = 131072;

struct DeviceCapabilities {
    bool can_own_workspaces = false;
    bool can_admit_devices = false;
    bool can_act_as_host = false;
    bool can_read_all_workspaces = false;
    friend bool operator==(const DeviceCapabilities&, const DeviceCapabilities&) = default;
};

// A device as its certificate describes it (the user key and the signature are not kept).
struct CertifiedDevice {
    std::optional<std::uint64_t> expires_at_ns;
    std::string device_label;
    PublicKey device_public_key{};
    std::uint64_t issued_at_ns = 0;
    DeviceCapabilities capabilities;
    friend bool operator==(const CertifiedDevice&, const CertifiedDevice&) = default;
};

struct TrustedHuman {
    std::string display_name;
    std::vector<CertifiedDevice> devices; // always empty in the first layout
    PublicKey root_public_key{};
    friend bool operator==(const TrustedHuman&, const TrustedHuman&) = default;
};

// In directory order: by lower-cased display name, then by root key.
using IdentityDirectory = std::vector<TrustedHuman>;

// The file's path: $VASK_TRUSTED_IDENTITIES when set and not empty, else kTrustedIdentitiesPath.
std::filesystem::path trusted_identities_path();

// Reads the directory from `file` as of `now_ns` (nanoseconds since 1970; expired devices are
// left out). A missing file is an empty directory; any other failure is an error whose text says
// what was wrong.
vask_base::Result<IdentityDirectory> load_trusted_identities(const std::filesystem::path& file, std::uint64_t now_ns);
// The directory in `text`, the file's content.
vask_base::Result<IdentityDirectory> parse_trusted_identities(std::string_view text, std::uint64_t now_ns);
// The same from trusted_identities_path() at the current time.
vask_base::Result<IdentityDirectory> load_trusted_identities();

const TrustedHuman* find_human(const IdentityDirectory& directory, const PublicKey& key);
// The person's name, or short_key(key) when the directory does not know the key.
std::string display_name_for(const IdentityDirectory& directory, const PublicKey& key);
// "0a1b2c3d4e5f…a0b1c2d3e4f5": bytes 0–5 and 26–31 in lower-case hexadecimal.
std::string short_key(const PublicKey& key);

// How a grant to `person` is named: the person and the labels of their certified devices, the
// bare name when they have none, the short key when the directory does not know them.
std::string grant_subject_text(const IdentityDirectory& directory, const PublicKey& person);
// One line describing a certified device: label, key fingerprint, capabilities, issue and expiry.
std::string device_detail_line(const CertifiedDevice& device);

} // namespace file_explorer::sharing

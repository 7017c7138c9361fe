// How people and their devices are told in sheets and notices.
#include "i18n/messages.hpp"
#include "model/formatting.hpp"
#include "platform/base/hex.hpp"
#include "sharing/identity_directory.hpp"

namespace file_explorer::sharing {

// Looks up the person before anything else; a key the directory does not know never reaches the
// device labels.
std::string grant_subject_text(const IdentityDirectory& directory, const PublicKey& person)
{
    const TrustedHuman* human = find_human(directory, person);
    if (!human)
        return short_key(person);
    if (human->devices.empty())
        return human->display_name;
    std::string labels;
    // Labels are joined in the order the directory stores the devices; for example, "laptop" and
    // "phone" give "laptop, phone".
    for (const auto& device : human->devices)
        labels += (labels.empty() ? "" : ", ") + device.device_label;
    return i18n::message_with_args("files-certified-devices", {{"person", human->display_name}, {"devices", labels}});
}

std::string device_detail_line(const CertifiedDevice& device)
{
    const auto& c = device.capabilities;
    std::string capabilities;
    // The flags are listed in a fixed order, so the capability text stays stable; admit and host
    // together give their two messages in that order, separated by ", ".
    const std::pair<bool, const char*> flags[] = {{c.can_own_workspaces, "files-device-cap-own"},
                                                  {c.can_admit_devices, "files-device-cap-admit"},
                                                  {c.can_act_as_host, "files-device-cap-host"},
                                                  {c.can_read_all_workspaces, "files-device-cap-read-all"}};
    for (const auto& [set, id] : flags)
        if (set)
            capabilities += (capabilities.empty() ? "" : ", ") + i18n::message(id);
    // A device with no capability flags is shown as a member instead of with an empty field.
    if (capabilities.empty())
        capabilities = i18n::message("files-device-cap-member");
    // Nanoseconds are truncated to milliseconds before formatting; for example,
    // 1'700'000'000'123'456'789 ns becomes 1'700'000'000'123 ms.
    auto millis = [](std::uint64_t ns) { return format_epoch_millis(std::int64_t(ns / 1'000'000)); };
    const std::string expiry = device.expires_at_ns
                                   ? i18n::message_with_args("files-expires", {{"time", millis(*device.expires_at_ns)}})
                                   : i18n::message("files-no-expiry");
    // The fingerprint is the first six bytes of the device key, the same bytes short_key shows
    // first.
    return i18n::message_with_args("files-certified-device-detail",
                                   {{"device", device.device_label},
                                    {"fingerprint", vask_base::to_hex(std::span(device.device_public_key.data(), 6))},
                                    {"capabilities", capabilities},
                                    {"issued", millis(device.issued_at_ns)},
                                    {"expiry", expiry}});
}

} // namespace file_explorer::sharing

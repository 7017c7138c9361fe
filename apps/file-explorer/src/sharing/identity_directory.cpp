/*
 * Loads the trusted identity directory: a size-bounded JSON file listing people by Ed25519 root
 * key and display name, plus certified devices in schema 2. load_trusted_identities stats and
 * reads the file. parse_trusted_identities checks schema_version, reads the text again as the
 * matching Projection record and hands it to from_v1 or from_v2 to build TrustedHuman entries. The
 * result is sorted by lowercased name, then root key. find_human, display_name_for and short_key
 * look people up and label keys that have no entry.
 */
#include "sharing/identity_directory.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include <sodium.h>

#include "platform/accounts/private_files.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/json_record.hpp"
#include "platform/base/os_error.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer::sharing {

namespace {

namespace json = vask_base::json;

// A 64-byte signature, written as an array of numbers or as a string of its bytes.
struct Signature {
    // Filled by the Reader specialisation below, which accepts exactly 64 bytes in either form and
    // refuses any other length.
    std::array<std::uint8_t, 64> bytes{};
};

struct CapabilitiesRecord {
    bool can_own_workspaces = false;
    bool can_admit_devices = false;
    bool can_act_as_host = false;
    bool can_read_all_workspaces = false;
    // Pairs each JSON member name with the struct member it is read into.
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("can_own_workspaces", &CapabilitiesRecord::can_own_workspaces),
                          json::field("can_admit_devices", &CapabilitiesRecord::can_admit_devices),
                          json::field("can_act_as_host", &CapabilitiesRecord::can_act_as_host),
                          json::field("can_read_all_workspaces", &CapabilitiesRecord::can_read_all_workspaces)};
    }
};

struct DeviceCert {
    PublicKey user_public_key{};
    PublicKey device_public_key{};
    std::string device_label;
    CapabilitiesRecord capabilities;
    std::uint64_t issued_at_ns = 0;
    // Absent means the certificate has no expiry, and from_v2 keeps it at any time.
    std::optional<std::uint64_t> expires_at_ns;
    Signature signature;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("user_public_key", &DeviceCert::user_public_key),
                          json::field("device_public_key", &DeviceCert::device_public_key),
                          json::field("device_label", &DeviceCert::device_label),
                          json::field("capabilities", &DeviceCert::capabilities),
                          json::field("issued_at_ns", &DeviceCert::issued_at_ns),
                          json::field("expires_at_ns", &DeviceCert::expires_at_ns),
                          json::field("signature", &DeviceCert::signature)};
    }
};

struct DeviceRecord {
    DeviceCert certificate;
    static constexpr auto json_fields() { return std::tuple{json::field("certificate", &DeviceRecord::certificate)}; }
};

struct HumanV1 {
    PublicKey root_public_key{};
    std::string display_name;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("root_public_key", &HumanV1::root_public_key),
                          json::field("display_name", &HumanV1::display_name)};
    }
};

struct HumanV2 {
    PublicKey root_public_key{};
    std::string display_name;
    std::vector<DeviceRecord> devices;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("root_public_key", &HumanV2::root_public_key),
                          json::field("display_name", &HumanV2::display_name), json::field("devices", &HumanV2::devices)};
    }
};

// The top-level layout shared by both schemas, instantiated with the schema's human record.
// schema_version is read again here after parse_trusted_identities has checked it.
template <typename Human>
struct Projection {
    std::uint16_t schema_version = 0;
    std::vector<Human> humans;
    static constexpr auto json_fields()
    {
        return std::tuple{json::field("schema_version", &Projection::schema_version),
                          json::field("humans", &Projection::humans)};
    }
};

} // namespace
} // namespace file_explorer::sharing

namespace vask_base::json {

template <>
struct Reader<file_explorer::sharing::Signature> {
    static bool read(const Value& v, file_explorer::sharing::Signature& out)
    {
        // The string form is copied byte for byte from the JSON text, so it must be exactly 64
        // bytes long.
        if (v.kind == Value::Kind::String) {
            if (v.text.size() != out.bytes.size())
                return false;
            std::memcpy(out.bytes.data(), v.text.data(), out.bytes.size());
            return true;
        }
        // The array form needs 64 items, each read as one byte through read_item; one failed item
        // rejects the whole signature.
        if (v.kind != Value::Kind::Array || detail::array_size(v) != out.bytes.size())
            return false;
        for (std::size_t i = 0; i < out.bytes.size(); ++i)
            if (!detail::read_item(v, i, out.bytes[i]))
                return false;
        return true;
    }
};

} // namespace vask_base::json

namespace file_explorer::sharing {

namespace {

vask_base::Error invalid(std::string why)
{
    // Prefixes the reason so each such error reads "Identity directory is invalid: …".
    return vask_base::Error{vask_base::ErrorKind::InvalidData, 0, "Identity directory is invalid: " + why};
}

// An Ed25519 public key: a canonical encoding of a curve point. libsodium's check also refuses
// points of small order, which no real key is.
bool is_ed25519_key(const PublicKey& key)
{
    // sodium_init runs once, on the first call. If it fails, ready stays false and every key is
    // refused.
    static const bool ready = sodium_init() >= 0;
    return ready && crypto_core_ed25519_is_valid_point(key.data()) == 1;
}

// A C0 or C1 control character anywhere in UTF-8 text.
bool has_control(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // After 0xC2, well-formed UTF-8 has a byte of 0x80–0xBF, so the upper bound picks out
        // U+0080–U+009F.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

vask_base::Result<IdentityDirectory> from_v1(const Projection<HumanV1>& projection)
{
    IdentityDirectory out;
    // Each human needs a valid key not taken by an earlier entry, and a name of 1–128 bytes after
    // trimming Unicode whitespace with no control character. The first violation fails the whole
    // directory. Schema 1 has no devices, so each device list stays empty.
    for (const auto& human : projection.humans) {
        if (!is_ed25519_key(human.root_public_key))
            return vask_base::failure("Identity directory contains an invalid human root key", vask_base::ErrorKind::InvalidData);
        // The duplicate test scans the entries built so far, so its cost grows with the square of
        // the count.
        if (std::ranges::any_of(out, [&](const TrustedHuman& h) { return h.root_public_key == human.root_public_key; }))
            return vask_base::failure("Identity directory contains a duplicate human root key", vask_base::ErrorKind::InvalidData);
        std::string name(vask_base::trim_unicode_whitespace(human.display_name));
        if (name.empty() || name.size() > 128 || has_control(name))
            return vask_base::failure("Identity directory contains an invalid display name", vask_base::ErrorKind::InvalidData);
        out.push_back(TrustedHuman{std::move(name), {}, human.root_public_key});
    }
    return out;
}

IdentityDirectory from_v2(const Projection<HumanV2>& projection, std::uint64_t now_ns)
{
    IdentityDirectory out;
    for (const auto& human : projection.humans) {
        // Names and keys are taken as stored, without the trimming and checks that from_v1
        // applies.
        TrustedHuman person{human.display_name, {}, human.root_public_key};
        // With now_ns 1000, a certificate expiring at 1000 is dropped and one expiring at 1001 is
        // kept.
        for (const auto& [cert] : human.devices) {
            // A certificate is expired from its expiry instant on.
            if (cert.expires_at_ns && *cert.expires_at_ns <= now_ns)
                continue;
            const auto& c = cert.capabilities;
            person.devices.push_back(CertifiedDevice{
                cert.expires_at_ns, cert.device_label, cert.device_public_key, cert.issued_at_ns,
                DeviceCapabilities{c.can_own_workspaces, c.can_admit_devices, c.can_act_as_host, c.can_read_all_workspaces}});
        }
        out.push_back(std::move(person));
    }
    return out;
}

// Sorts by a lowercased copy of each name, with the root key breaking ties. "bob" sorts before
// "Carol", and two people both named "Sam" are ordered by key. The sorted index pairs are then
// used to move the entries into a new vector.
void sort_directory(IdentityDirectory& directory)
{
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(directory.size());
    for (std::size_t i = 0; i < directory.size(); ++i) {
        std::string lower;
        vask_base::append_lower_unicode(lower, directory[i].display_name);
        keys.emplace_back(std::move(lower), i);
    }
    std::ranges::stable_sort(keys, [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return directory[a.second].root_public_key < directory[b.second].root_public_key;
    });
    IdentityDirectory sorted;
    sorted.reserve(directory.size());
    for (const auto& [key, index] : keys)
        sorted.push_back(std::move(directory[index]));
    directory = std::move(sorted);
}

std::uint64_t now_in_ns()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock before the epoch gives UINT64_MAX. Every expiry is then at or before now, so from_v2
    // drops each certificate that has one.
    if (since.count() < 0)
        return UINT64_MAX;
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

} // namespace

std::filesystem::path trusted_identities_path()
{
    const char* set = std::getenv("VASK_TRUSTED_IDENTITIES");
    // A set but empty variable falls back to the built-in path.
    return set && *set ? std::filesystem::path(set) : std::filesystem::path(kTrustedIdentitiesPath);
}

vask_base::Result<IdentityDirectory> load_trusted_identities() { return load_trusted_identities(trusted_identities_path(), now_in_ns()); }

vask_base::Result<IdentityDirectory> load_trusted_identities(const std::filesystem::path& file, std::uint64_t now_ns)
{
    auto unavailable = [](const vask_base::Error& e) {
        return vask_base::failure(e.with_text("Identity directory unavailable: " + e.text));
    };
    struct stat st {};
    // A missing file yields an empty directory rather than an error, so nobody is trusted. Other
    // stat errors are reported as the directory being unavailable.
    if (::stat(file.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return IdentityDirectory{};
        return unavailable(vask_base::last_os_failure().error());
    }
    // Checking the size first refuses an oversized file without reading it.
    if (std::uint64_t(st.st_size) > kTrustedIdentitiesBound)
        return vask_base::failure("Identity directory exceeds its size bound", vask_base::ErrorKind::InvalidData);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return unavailable(vask_base::last_os_failure().error());
    vask_base::UniqueFd in(fd);
    auto text = accounts::detail::read_up_to(in.get(), kTrustedIdentitiesBound);
    if (!text)
        return unavailable(text.error());
    if (text->size() > kTrustedIdentitiesBound) // it grew after its size was asked
        return vask_base::failure("Identity directory exceeds its size bound", vask_base::ErrorKind::InvalidData);
    return parse_trusted_identities(*text, now_ns);
}

vask_base::Result<IdentityDirectory> parse_trusted_identities(std::string_view text, std::uint64_t now_ns)
{
    auto document = json::parse_strict(text);
    if (!document)
        return std::unexpected(invalid(document.error().text));
    const json::Value* schema = document->member("schema_version");
    // The document must be an object whose schema_version parses as an unsigned 1 or 2; any other
    // value is an unsupported schema.
    if (document->kind != json::Value::Kind::Object || !schema || schema->kind != json::Value::Kind::Unsigned ||
        (schema->number != 1 && schema->number != 2))
        return vask_base::failure("Identity directory has an unsupported schema", vask_base::ErrorKind::InvalidData);

    IdentityDirectory directory;
    if (schema->number == 1) {
        // The text is parsed a second time as a typed record. A document that passed the schema
        // check still fails here if it does not fit the schema's record layout.
        auto projection = json::read_record<Projection<HumanV1>>(text);
        if (!projection)
            return std::unexpected(invalid("it does not follow the layout of schema 1"));
        auto people = from_v1(*projection);
        if (!people)
            return std::unexpected(people.error());
        directory = std::move(*people);
    } else {
        auto projection = json::read_record<Projection<HumanV2>>(text);
        if (!projection)
            return std::unexpected(invalid("it does not follow the layout of schema 2"));
        directory = from_v2(*projection, now_ns);
    }
    // Both schemas are sorted the same way before returning.
    sort_directory(directory);
    return directory;
}

const TrustedHuman* find_human(const IdentityDirectory& directory, const PublicKey& key)
{
    // A linear scan that returns the first match, or nullptr when no human has the key.
    for (const auto& human : directory)
        if (human.root_public_key == key)
            return &human;
    return nullptr;
}

std::string display_name_for(const IdentityDirectory& directory, const PublicKey& key)
{
    const TrustedHuman* human = find_human(directory, key);
    return human ? human->display_name : short_key(key);
}

std::string short_key(const PublicKey& key)
{
    // Hex of bytes 0–5, an ellipsis, then hex of bytes 26–31, giving twelve hex digits on each
    // side.
    return vask_base::to_hex(std::span(key.data(), 6)) + "\u2026" + vask_base::to_hex(std::span(key.data() + 26, 6));
}

} // namespace file_explorer::sharing

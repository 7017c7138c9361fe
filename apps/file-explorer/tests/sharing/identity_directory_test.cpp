/*
 * Tests loading the trusted identity directory, a JSON file of people with root keys and display
 * names (schema 1) that schema 2 extends with device certificates. String helpers assemble the
 * JSON. The Directory fixture writes it to a temporary file and loads it at a fixed instant, so
 * certificate expiry is predictable. The tests cover locating the file, the size bound, the error
 * texts for refused files, sorting and lookup, the text shown for people and devices, and how
 * Feature rereads the file.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/hex.hpp"
#include "model/formatting.hpp"
#include "sharing/identity_directory.hpp"
#include "sharing/sharing.hpp"
#include "support/identity_fixture.hpp"
#include "support/temp_dir.hpp"

namespace file_explorer::sharing {
namespace {

// Public keys from RFC 8032's Ed25519 test vectors, and encodings that are no key: y = p (not
// canonical) and the neutral point (small order).
constexpr const char* kKeyA = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr const char* kKeyB = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
constexpr const char* kKeyC = "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025";
constexpr const char* kNotCanonical = "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f";
constexpr const char* kSmallOrder = "0100000000000000000000000000000000000000000000000000000000000000";

// Turns a 64-digit hex constant into a key. The decode result is used without a check, so callers
// must pass valid hex.
PublicKey key(const char* hex)
{
    PublicKey k{};
    auto bytes = vask_base::from_hex(hex);
    std::copy(bytes->begin(), bytes->end(), k.begin());
    return k;
}

// A JSON array of the bytes of `hex`, cut or padded with 7s to `count` numbers.
std::string array(const char* hex, std::size_t count = 32) { return test_support::json_byte_array(hex, count); }

std::string human_v1(const char* root, std::string name)
{
    return R"({"root_public_key":)" + array(root) + R"(,"display_name":)" + name + "}";
}

// Joins the given human objects with commas into a schema 1 document; an empty list gives an empty
// humans array.
std::string v1(std::vector<std::string> humans)
{
    std::string out = R"({"schema_version":1,"humans":[)";
    for (std::size_t i = 0; i < humans.size(); ++i)
        out += (i ? "," : "") + humans[i];
    return out + "]}";
}

// Builds one certificate for user kKeyA and device kKeyC, issued at 1000 ns with a fixed
// capability set. An empty expires omits expires_at_ns entirely. signature is raw JSON, so it can
// be an array or a quoted string. extra lands inside the certificate object, just before its
// closing brace.
std::string certificate(std::string label, std::string expires, std::string signature, std::string extra = {})
{
    return R"({"certificate":{"user_public_key":)" + array(kKeyA) + R"(,"device_public_key":)" + array(kKeyC) +
           R"(,"device_label":")" + label +
           R"(","capabilities":{"can_own_workspaces":true,"can_admit_devices":false,"can_act_as_host":false,)"
           R"("can_read_all_workspaces":true},"issued_at_ns":1000)" +
           (expires.empty() ? "" : R"(,"expires_at_ns":)" + expires) + R"(,"signature":)" + signature + extra + "}}";
}

// Builds a schema 2 document with exactly one person; unlike human_v1, this helper adds the quotes
// around the name.
std::string v2_person(const char* root, std::string name, std::vector<std::string> devices)
{
    std::string out = R"({"schema_version":2,"humans":[{"root_public_key":)" + array(root) +
                      R"(,"display_name":")" + name + R"(","devices":[)";
    for (std::size_t i = 0; i < devices.size(); ++i)
        out += (i ? "," : "") + devices[i];
    return out + "]}]}";
}

// A 64-number array, used wherever a signature of the right shape is needed.
const std::string kSignature = array("0102030405060708091011121314151617181920212223242526272829303132"
                                     "3334353637383940414243444546474849505152535455565758596061626364",
                                     64);

// Each test gets its own temporary directory through dir.
struct Directory : ::testing::Test {
    test_support::TempDir dir;
    // Loads `text` from a file at time 5000 ns.
    vask_base::Result<IdentityDirectory> load(std::string_view text)
    {
        // The fixed time 5000 makes a certificate expiring at 5000 count as expired and one
        // expiring at 5001 count as live.
        return load_trusted_identities(dir.write("ids.json", text), 5000);
    }
    std::string error_of(std::string_view text)
    {
        auto loaded = load(text);
        // Returns a marker that no expected error begins with, so an accepted file fails the
        // starts_with checks.
        return loaded ? "(loaded)" : loaded.error().text;
    }
};

// An empty VASK_TRUSTED_IDENTITIES counts as unset and falls back to the system path. A non-empty
// value is used as given, and a file missing there loads as an empty directory.
TEST_F(Directory, FoundThroughTheEnvironmentElseAtTheSystemPath)
{
    {
        test_support::ScopedEnv env("VASK_TRUSTED_IDENTITIES", "");
        EXPECT_EQ(trusted_identities_path(), kTrustedIdentitiesPath);
    }
    test_support::ScopedEnv env("VASK_TRUSTED_IDENTITIES", (dir / "elsewhere.json").string());
    EXPECT_EQ(trusted_identities_path(), dir / "elsewhere.json");
    auto missing = load_trusted_identities();
    ASSERT_TRUE(missing) << "a missing file is an empty directory, not an error";
    EXPECT_TRUE(missing->empty());
}

TEST_F(Directory, TheSizeBoundIsCheckedBeforeReading)
{
    const std::string people = v1({human_v1(kKeyA, "\"Ana\"")});
    // Padding with spaces keeps the JSON valid, so the extra byte below can only be refused for
    // size. A file of exactly the bound is accepted.
    std::string exact = people + std::string(kTrustedIdentitiesBound - people.size(), ' ');
    auto loaded = load(exact);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->size(), 1u);
    EXPECT_EQ(error_of(exact + " "), "Identity directory exceeds its size bound");
}

TEST_F(Directory, RefusedFilesSayWhy)
{
    const std::string unsupported = "Identity directory has an unsupported schema";
    const std::string invalid = "Identity directory is invalid: ";
    struct Case {
        std::string text;
        std::string error_start;
    };
    // Schema version must be the integer 1 or 2 inside an object: a string, a float, 3 or a
    // top-level array is unsupported. Unknown fields at either level, syntax errors, key arrays of
    // 31 or 33 numbers, a key array starting with a number of at least 256, and signatures of 63
    // numbers or 63 characters are invalid. The two non-key encodings are refused as invalid root
    // keys, and a repeated key as a duplicate. Names are refused when blank after trimming, 129
    // characters long, or holding a tab or U+0085.
    const Case cases[] = {
        {R"({"schema_version":3,"humans":[]})", unsupported},
        {R"({"schema_version":"1","humans":[]})", unsupported},
        {R"({"schema_version":1.0,"humans":[]})", unsupported},
        {R"([{"schema_version":1}])", unsupported},
        {"{", invalid},
        {R"({"schema_version":1,"humans":[],"extra":1})", invalid},
        {v1({R"({"root_public_key":)" + array(kKeyA, 31) + R"(,"display_name":"A"})"}), invalid},
        {v1({R"({"root_public_key":)" + array(kKeyA, 33) + R"(,"display_name":"A"})"}), invalid},
        {v1({R"({"root_public_key":[256)" + array(kKeyA).substr(3) + R"(,"display_name":"A"})"}), invalid},
        {v2_person(kKeyA, "Ana", {certificate("Laptop", "", kSignature, R"(,"extra":true)")}), invalid},
        {v2_person(kKeyA, "Ana", {certificate("Laptop", "", array(kKeyA, 63))}), invalid},
        {v2_person(kKeyA, "Ana", {certificate("Laptop", "", "\"" + std::string(63, 's') + "\"")}), invalid},
        {v1({human_v1(kNotCanonical, "\"A\"")}), "Identity directory contains an invalid human root key"},
        {v1({human_v1(kSmallOrder, "\"A\"")}), "Identity directory contains an invalid human root key"},
        {v1({human_v1(kKeyA, "\"A\""), human_v1(kKeyA, "\"B\"")}), "Identity directory contains a duplicate human root key"},
        {v1({human_v1(kKeyA, "\"   \"")}), "Identity directory contains an invalid display name"},
        {v1({human_v1(kKeyA, "\"" + std::string(129, 'n') + "\"")}), "Identity directory contains an invalid display name"},
        {v1({human_v1(kKeyA, "\"a\\tb\"")}), "Identity directory contains an invalid display name"},
        {v1({human_v1(kKeyA, "\"a\\u0085b\"")}), "Identity directory contains an invalid display name"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(error_of(c.text).starts_with(c.error_start)) << c.text << "\n→ " << error_of(c.text);
}

TEST_F(Directory, PeopleAreTrimmedOrderedAndLookedUp)
{
    // Given out of order to show sorting by trimmed name without regard to case, which puts qa
    // last.
    auto loaded = load(v1({human_v1(kKeyC, "\"qa\""), human_v1(kKeyB, "\"  ops \""), human_v1(kKeyA, "\"Ops\"")}));
    ASSERT_TRUE(loaded) << loaded.error().text;
    ASSERT_EQ(loaded->size(), 3u);
    // "ops" and "Ops" are equal once lower-cased: the root keys decide (kKeyB's 3d… before kKeyA's d7…).
    EXPECT_EQ((*loaded)[0].display_name, "ops") << "the name is kept trimmed";
    EXPECT_EQ((*loaded)[1].display_name, "Ops");
    EXPECT_EQ((*loaded)[2].display_name, "qa");
    // find_human returns a pointer into the loaded vector itself, here to its second entry.
    EXPECT_EQ(find_human(*loaded, key(kKeyA)), &(*loaded)[1]);
    EXPECT_EQ(display_name_for(*loaded, key(kKeyC)), "qa");
    // An unknown key falls back to short_key: the first and last 12 hex digits joined by an
    // ellipsis, as the next line shows for kKeyA.
    EXPECT_EQ(display_name_for(*loaded, key(kNotCanonical)), "edffffffffff\u2026ffffffffff7f");
    EXPECT_EQ(short_key(key(kKeyA)), "d75a980182b1\u20261a68f707511a");
}

TEST_F(Directory, DevicesKeepTheirCertificatesFactsUntilTheyExpire)
{
    // Laptop never expires, and Phone expires exactly at the load instant. Tablet expires one
    // nanosecond later, and its signature is given as a 64-character string.
    const std::string text = v2_person(kKeyA, "Ana",
                                       {certificate("Laptop", "", kSignature), certificate("Phone", "5000", kSignature),
                                        certificate("Tablet", "5001", "\"" + std::string(64, 's') + "\"")});
    auto loaded = load(text);
    ASSERT_TRUE(loaded) << loaded.error().text;
    ASSERT_EQ(loaded->size(), 1u);
    const auto& devices = (*loaded)[0].devices;
    ASSERT_EQ(devices.size(), 2u) << "the phone expired at the very instant of loading";
    EXPECT_EQ(devices[0].device_label, "Laptop");
    EXPECT_FALSE(devices[0].expires_at_ns);
    EXPECT_EQ(devices[0].device_public_key, key(kKeyC));
    EXPECT_EQ(devices[0].issued_at_ns, 1000u);
    // The capability booleans follow the certificate's field order: own workspaces, admit devices,
    // act as host, read all workspaces.
    EXPECT_EQ(devices[0].capabilities, (DeviceCapabilities{true, false, false, true}));
    EXPECT_EQ(devices[1].device_label, "Tablet");
    EXPECT_EQ(devices[1].expires_at_ns, 5001u);
}

TEST_F(Directory, PeopleAndDevicesAreToldAsTheSheetsShowThem)
{
    // The fields are expiry, label, device key, issue time in ns, and capabilities. laptop has an
    // empty capability set, and phone has all four.
    CertifiedDevice laptop{std::nullopt, "Laptop", key(kKeyC), 1'700'000'000'000'000'000, {}};
    CertifiedDevice phone{1'800'000'000'000'000'000, "Phone", key(kKeyB), 5'000'000, {true, true, true, true}};
    // Each entry is name, devices and root key; the directory is built directly, with no file.
    const IdentityDirectory directory{{"Ana", {laptop, phone}, key(kKeyA)}, {"Bo", {}, key(kKeyB)}};
    // A person with devices reads as the name, a middle dot, then the device labels in their
    // stored order.
    EXPECT_EQ(grant_subject_text(directory, key(kKeyA)), "Ana · certified devices: Laptop, Phone");
    EXPECT_EQ(grant_subject_text(directory, key(kKeyB)), "Bo") << "a person without devices";
    EXPECT_EQ(grant_subject_text(directory, key(kKeyC)), short_key(key(kKeyC))) << "a stranger";
    // Times are divided from nanoseconds down to milliseconds before formatting:
    // 1'700'000'000'000'000'000 ns becomes 1'700'000'000'000 ms, and 5'000'000 ns becomes 5 ms.
    // The device key is cut to its first 12 hex digits. An empty capability set reads as workspace
    // member.
    EXPECT_EQ(device_detail_line(laptop), "Laptop · key fc51cd8e6218 · workspace member · issued " +
                                              format_epoch_millis(1'700'000'000'000) + " · no expiry");
    EXPECT_EQ(device_detail_line(phone),
              "Phone · key 3d4017c3e843 · manages workspaces, admits devices, trusted host, reads all workspaces · issued " +
                  format_epoch_millis(5) + " · expires " + format_epoch_millis(1'800'000'000'000));
}

// refresh_identities reports whether the held directory changed. A missing file keeps it empty, a
// new file fills it, and an identical read changes nothing. An unparseable file clears it rather
// than keeping the earlier people.
TEST_F(Directory, TheFeatureKeepsTheLastReadingAndAnUnusableFileEmptiesIt)
{
    test_support::ScopedEnv env("VASK_TRUSTED_IDENTITIES", (dir / "ids.json").string());
    Feature sharing;
    EXPECT_FALSE(sharing.refresh_identities()) << "no file: still empty";
    dir.write("ids.json", v1({human_v1(kKeyA, "\"Ana\"")}));
    EXPECT_TRUE(sharing.refresh_identities());
    ASSERT_EQ(sharing.identities().size(), 1u);
    EXPECT_FALSE(sharing.refresh_identities()) << "the same reading changes nothing";
    dir.write("ids.json", "{ broken");
    EXPECT_TRUE(sharing.refresh_identities());
    EXPECT_TRUE(sharing.identities().empty());
}

} // namespace
} // namespace file_explorer::sharing

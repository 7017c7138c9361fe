#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vask_base {

// A UUID in binary form.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Parses the standard text forms: hyphenated 8-4-4-4-12, 32 hexadecimal digits, the hyphenated
    // form in braces, and the URN form "urn:uuid:…"; either case.
    static std::optional<Uuid> parse(std::string_view text);
    // The lower-case hyphenated form.
    std::string text() const;
    bool is_nil() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
};

} // namespace vask_base

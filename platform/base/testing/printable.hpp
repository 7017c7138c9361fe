#pragma once

#include <string>
#include <string_view>

namespace vask_base::testing {

// A case's key for test listings, with bytes outside printable ASCII (and "\" and ";") escaped as
// "\xHH", so that any input can name a parameterised test case.
inline std::string printable(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 0x21 && b < 0x7F && c != '\\' && c != ';') {
            out.push_back(c);
        } else {
            out += "\\x";
            out.push_back(kDigits[b >> 4]);
            out.push_back(kDigits[b & 0xF]);
        }
    }
    return out;
}

} // namespace vask_base::testing

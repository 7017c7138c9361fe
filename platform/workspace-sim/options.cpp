#include "platform/workspace-sim/options.hpp"

#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace vask_workspace_sim {

namespace {

using vask_base::ErrorKind;
using vask_base::Result;

std::unexpected<vask_base::Error> invalid(std::string text)
{
    return vask_base::failure(std::move(text), ErrorKind::InvalidInput);
}

// The largest error number a file system call can answer with (the kernel's MAX_ERRNO).
constexpr long kMaxErrorNumber = 4095;

// A decimal number in [low, high], none otherwise.
std::optional<long> number_in(std::string_view text, long low, long high)
{
    long value = 0;
    // from_chars stops at the first non-digit, so the end check rejects trailing text such as
    // "13x"; it also rejects leading spaces or a '+', which from_chars does not accept.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// An error number written as a number ("13") or by its symbolic name ("EACCES"), none otherwise.
std::optional<int> error_number(std::string_view text)
{
    // A number outside 1 to 4095, such as "0", falls through to the name lookup and is rejected
    // there because it does not start with 'E'.
    if (auto number = number_in(text, 1, kMaxErrorNumber))
        return int(*number);
    if (!text.starts_with('E'))
        return std::nullopt;
    // Tries every error number for one whose symbolic name matches exactly; a number for which
    // strerrorname_np gives null is skipped.
    for (int error = 1; error <= kMaxErrorNumber; ++error)
        if (const char* name = ::strerrorname_np(error); name && text == name)
            return error;
    return std::nullopt;
}

} // namespace

std::string_view usage()
{
    return "usage: vask-workspace-sim [options] BACKING MOUNTPOINT\n"
           "  --state FILE                  the items' attributes at start (JSON, see state_file.hpp)\n"
           "  --fail PATH:ATTRIBUTE:ERRNO   a write of ATTRIBUTE on PATH fails with ERRNO, a number or a\n"
           "                                name such as EACCES (repeatable)\n"
           "  --fail-read PATH:ATTRIBUTE:ERRNO\n"
           "                                a read of ATTRIBUTE on PATH fails with ERRNO (repeatable)\n"
           "  --retry-delay MS              how long a retried download takes (default 300)\n"
           "  --share-socket PATH           also serve the share service on the Unix socket PATH and\n"
           "                                announce it on the workspace's folder\n"
           "  --foreground                  stay in the foreground\n"
           "  --help                        print this text\n";
}

Result<InjectedFailure> parse_failure(std::string_view text)
{
    const auto last = text.rfind(':');
    // Example: in "a:b:user.vask.pin:EACCES" the last colon comes before "EACCES" and the one
    // before it comes before "user.vask.pin", which leaves the path "a:b". A colon at position 0
    // is excluded because last - 1 would wrap around and the search would find that same colon
    // again.
    const auto middle =
        last == std::string_view::npos || last == 0 ? std::string_view::npos : text.rfind(':', last - 1);
    if (middle == std::string_view::npos)
        return invalid(fmt::format("--fail {}: expected PATH:ATTRIBUTE:ERRNO", text));
    // All three parts are parsed before any is checked; errors are reported in the order path,
    // attribute, error number.
    auto key = item_key(text.substr(0, middle));
    const auto attribute = text.substr(middle + 1, last - middle - 1);
    auto error = error_number(text.substr(last + 1));
    if (!key)
        return invalid(fmt::format("--fail {}: the path may not leave the backing folder", text));
    if (attribute.empty())
        return invalid(fmt::format("--fail {}: no attribute", text));
    if (!error)
        return invalid(
            fmt::format("--fail {}: ERRNO must be a number from 1 to 4095 or a name such as EACCES", text));
    return InjectedFailure{*key, std::string(attribute), *error};
}

Result<Options> parse_options(std::span<const std::string_view> arguments)
{
    Options options;
    std::vector<std::string_view> operands;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto argument = arguments[i];
        // Consumes the next argument by advancing i, so the loop does not read it again; at the
        // end of the list it gives none and leaves i unchanged.
        auto value = [&]() -> std::optional<std::string_view> {
            return i + 1 < arguments.size() ? std::optional(arguments[++i]) : std::nullopt;
        };
        // --help returns before the operands are counted, so it succeeds even with no operands;
        // arguments after it are not read.
        if (argument == "--help") {
            options.help = true;
            return options;
        }
        if (argument == "--foreground" || argument == "-f") {
            options.foreground = true;
        } else if (argument == "--state") {
            auto file = value();
            if (!file)
                return invalid("--state needs a file");
            options.state_file = std::filesystem::path(*file);
        } else if (argument == "--fail" || argument == "--fail-read") {
            auto text = value();
            if (!text)
                return invalid(fmt::format("{} needs PATH:ATTRIBUTE:ERRNO", argument));
            auto failure = parse_failure(*text);
            if (!failure)
                return std::unexpected(failure.error());
            // Both options share parse_failure; only the read form changes access afterwards, so a
            // --fail keeps the access an InjectedFailure starts with.
            if (argument == "--fail-read")
                failure->access = Access::Read;
            options.failures.push_back(std::move(*failure));
        } else if (argument == "--share-socket") {
            auto path = value();
            if (!path || path->empty())
                return invalid("--share-socket needs a socket path");
            options.share_socket = std::filesystem::path(*path);
        } else if (argument == "--retry-delay") {
            auto text = value();
            // A missing value and a number outside 0 to 3,600,000 milliseconds (one hour) both
            // give the same error.
            auto ms = text ? number_in(*text, 0, 3'600'000) : std::nullopt;
            if (!ms)
                return invalid("--retry-delay needs a number of milliseconds");
            options.retry_delay = std::chrono::milliseconds(*ms);
        } else if (argument.starts_with("-") && argument != "-") {
            return invalid(fmt::format("unknown option {}", argument));
        } else {
            operands.push_back(argument);
        }
    }
    // Exactly two operands are needed, whatever options come between them.
    if (operands.size() != 2)
        return invalid("expected BACKING and MOUNTPOINT");
    // Going into the background forks, and a forked process keeps none of the service's threads.
    if (options.share_socket && !options.foreground)
        return invalid("--share-socket needs --foreground");
    options.backing = std::filesystem::path(operands[0]);
    options.mount_point = std::filesystem::path(operands[1]);
    return options;
}

} // namespace vask_workspace_sim

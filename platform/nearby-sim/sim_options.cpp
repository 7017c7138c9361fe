/*
 * Turns the simulator's command-line arguments into SimOptions, checking each value as it is read
 * and stopping at the first error with a message naming the option. Arguments are read left to
 * right; --device and --destination add to lists, while a repeated single-value option replaces
 * the earlier value. After the loop, defaults fill in the sender label and the device list, and
 * out keeps a folder in the temp directory unless --out is given. file_name_for makes labels and
 * names usable as one path component.
 */
#include "platform/nearby-sim/sim_options.hpp"

#include <charconv>

#include <fmt/format.h>

namespace vask_nearby_sim {

namespace {

using vask_base::failure;

// The whole text must be decimal digits that fit in 64 bits: "12" gives 12, while "", "12k", "-1"
// and "+5" give nullopt.
std::optional<std::uint64_t> number(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Splits at the first colon, so the label may contain colons: "<uuid>:a:b" labels the device
// "a:b". A nil UUID and an empty label are refused.
vask_base::Result<SimDevice> device_from(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return failure(fmt::format("--device wants UUID:LABEL, not \"{}\"", text));
    auto id = vask_base::Uuid::parse(text.substr(0, colon));
    if (!id || id->is_nil())
        return failure(fmt::format("--device: \"{}\" is not a UUID", text.substr(0, colon)));
    if (colon + 1 == text.size())
        return failure("--device: the label is empty");
    return SimDevice{*id, std::string(text.substr(colon + 1))};
}

// ID runs to the first colon, LABEL to the second, and PATH is the rest, so a path may contain
// colons: "pics:Pictures:/srv/p" gives id "pics", label "Pictures", path "/srv/p". ID and PATH
// must be non-empty; LABEL may be empty, as in "pics::/srv/p".
vask_base::Result<SimDestination> destination_from(std::string_view text)
{
    const auto first = text.find(':');
    const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos || first == 0 || second + 1 == text.size())
        return failure(fmt::format("--destination wants ID:LABEL:PATH, not \"{}\"", text));
    return SimDestination{std::string(text.substr(0, first)),
                          std::string(text.substr(first + 1, second - first - 1)),
                          std::filesystem::path(text.substr(second + 1))};
}

} // namespace

// Used only when no --device option is given.
std::vector<SimDevice> default_devices()
{
    return {
        {*vask_base::Uuid::parse("a1a1a1a1-0000-4000-8000-000000000001"), "Ada's laptop"},
        {*vask_base::Uuid::parse("a1a1a1a1-0000-4000-8000-000000000002"), "Ada's phone"},
    };
}

vask_base::Result<SimOptions> parse_sim_options(std::span<const std::string_view> arguments)
{
    SimOptions options;
    options.out = std::filesystem::temp_directory_path() / "vask-nearby-sim";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Takes the next argument and moves i past it, so a value is never read again as an
        // option; with no next argument it fails.
        auto value = [&]() -> vask_base::Result<std::string_view> {
            if (i + 1 >= arguments.size())
                return failure(fmt::format("{} wants a value", argument));
            return arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--bus") {
            auto v = value();
            if (!v)
                return failure(v.error());
            options.bus_address = std::string(*v);
        } else if (argument == "--device") {
            auto v = value();
            if (!v)
                return failure(v.error());
            auto device = device_from(*v);
            if (!device)
                return failure(device.error());
            options.devices.push_back(std::move(*device));
        } else if (argument == "--out") {
            auto v = value();
            if (!v)
                return failure(v.error());
            options.out = std::filesystem::path(*v);
        } else if (argument == "--chunk") {
            auto v = value();
            if (!v)
                return failure(v.error());
            auto n = number(*v);
            // Zero is refused here, so chunk_bytes is never 0.
            if (!n || *n == 0)
                return failure("--chunk wants a positive number of bytes");
            options.chunk_bytes = *n;
        } else if (argument == "--interval") {
            auto v = value();
            if (!v)
                return failure(v.error());
            auto n = number(*v);
            // Zero is allowed; the upper limit is 3,600,000 ms, one hour.
            if (!n || *n > 3'600'000)
                return failure("--interval wants milliseconds (at most an hour)");
            options.interval = std::chrono::milliseconds(*n);
        } else if (argument == "--fail-next") {
            auto v = value();
            if (!v)
                return failure(v.error());
            if (*v == "retryable")
                options.fail_next = FailMode::Retryable;
            else if (*v == "fatal")
                options.fail_next = FailMode::Fatal;
            else
                return failure("--fail-next wants retryable or fatal");
        } else if (argument == "--destination") {
            auto v = value();
            if (!v)
                return failure(v.error());
            auto destination = destination_from(*v);
            if (!destination)
                return failure(destination.error());
            options.destinations.push_back(std::move(*destination));
        } else if (argument == "--raise-offer") {
            // Needs two more arguments: the name and the size.
            if (i + 2 >= arguments.size())
                return failure("--raise-offer wants NAME SIZE");
            const std::string_view name = arguments[++i];
            auto size = number(arguments[++i]);
            if (!size)
                return failure("--raise-offer: the size is a number of bytes");
            // Any --sender given earlier is replaced by an empty label here, which the default
            // below then fills.
            options.raise_offer = RaiseOfferCommand{std::string(name), *size, {}};
        } else if (argument == "--sender") {
            auto v = value();
            if (!v)
                return failure(v.error());
            // --sender on its own creates an empty command so the check after the loop can report
            // it.
            if (!options.raise_offer)
                options.raise_offer = RaiseOfferCommand{};
            options.raise_offer->sender_label = std::string(*v);
        } else {
            return failure(fmt::format("unknown option \"{}\"", argument));
        }
    }
    // An empty item name means --sender came without --raise-offer, or the offered name was empty.
    if (options.raise_offer && options.raise_offer->item_name.empty())
        return failure("--sender goes with --raise-offer NAME SIZE");
    if (options.raise_offer && options.raise_offer->sender_label.empty())
        options.raise_offer->sender_label = "Ada's phone";
    if (options.devices.empty())
        options.devices = default_devices();
    return options;
}

std::string sim_usage()
{
    return "usage: vask-nearby-sim [OPTIONS]\n"
           "       vask-nearby-sim [--bus ADDRESS] --raise-offer NAME SIZE [--sender LABEL]\n"
           "Owns so.vask.Nearby1 on the session bus and answers as the nearby-transfer service.\n"
           "  --bus ADDRESS            the bus to use (default: DBUS_SESSION_BUS_ADDRESS)\n"
           "  --device UUID:LABEL      a device sends can go to (repeatable; default: Ada's laptop, Ada's "
           "phone)\n"
           "  --out DIR                sends to a device are copied into DIR/<label>/\n"
           "  --chunk BYTES            bytes copied per progress step (default 65536)\n"
           "  --interval MS            time between progress steps (default 20)\n"
           "  --fail-next retryable|fatal   the next send fails after some progress\n"
           "  --destination ID:LABEL:PATH   a folder approved for incoming offers (repeatable)\n"
           "  --raise-offer NAME SIZE  make the running sim offer NAME of SIZE bytes, then exit\n"
           "  --sender LABEL           the offering device's label (with --raise-offer)\n";
}

// Replaces each '/' and NUL with '_' and maps "", "." and ".." to "_", so the result is always one
// path component: "a/b" gives "a_b".
std::string file_name_for(std::string_view label)
{
    std::string name(label);
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    if (name.empty() || name == "." || name == "..")
        return "_";
    return name;
}

} // namespace vask_nearby_sim

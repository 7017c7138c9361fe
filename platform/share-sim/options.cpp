/*
 * Turns the argument lists of the two simulators into option structs. Both parsers walk the list
 * once through Arguments, which hands out each argument in turn and lets an option take the
 * following one as its value. Each rejection is an InvalidInput failure with a one-line message.
 * The share parser collects operands anywhere and only checks afterwards for one root and at least
 * one address. The received parser stops at "--" or the first operand and keeps everything from
 * there on as the command.
 */
#include "platform/share-sim/options.hpp"

#include <fmt/format.h>

namespace vask_share_sim {

namespace {

std::unexpected<vask_base::Error> invalid(std::string text)
{
    return vask_base::failure(std::move(text), vask_base::ErrorKind::InvalidInput);
}

// Walks the arguments; `value()` takes the one after the current option.
class Arguments {
public:
    explicit Arguments(std::span<const std::string_view> all) : m_all(all) {}
    bool done() const { return m_at >= m_all.size(); }
    std::string_view next() { return m_all[m_at++]; }
    // At the end of the list it returns nothing and does not advance, so an option given last,
    // such as a trailing "--socket", is reported as lacking its value.
    std::optional<std::string_view> value()
    {
        return m_at < m_all.size() ? std::optional(m_all[m_at++]) : std::nullopt;
    }
    std::span<const std::string_view> rest() const { return m_all.subspan(m_at); }

private:
    std::span<const std::string_view> m_all;
    std::size_t m_at = 0;
};

} // namespace

std::vector<std::string> ShareSimOptions::addresses() const
{
    std::vector<std::string> out;
    if (socket_path)
        out.push_back(*socket_path);
    // The abstract name gets a single NUL byte in front, the form FrameServer::listen takes for
    // the abstract namespace. std::string(1, '\0') is needed because a NUL inside a string literal
    // would end it. Example: --abstract demo gives a five-byte address, a NUL followed by demo.
    if (abstract_name)
        out.push_back(std::string(1, '\0') + *abstract_name);
    return out;
}

std::string_view share_usage()
{
    return "usage: vask-share-sim [options] ROOT\n"
           "  --socket PATH     listen on the Unix socket PATH\n"
           "  --abstract NAME   listen on NAME in the abstract socket namespace\n"
           "  --script STEP     how the next request is answered (repeatable, the last repeats):\n"
           "                    answer, refuse:N, wrong, delivery:pending, zero-prefix, oversized-prefix,\n"
           "                    close-in-payload, close, silent, garbage\n"
           "  --announce        write the socket's address on ROOT as user.vask.share-control\n"
           "  --help            print this text\n";
}

vask_base::Result<ShareSimOptions> parse_share_options(std::span<const std::string_view> arguments)
{
    ShareSimOptions options;
    std::vector<std::string_view> operands;
    for (Arguments in(arguments); !in.done();) {
        const auto argument = in.next();
        // Help ends parsing at once and skips every later check, so "--help" is accepted without a
        // ROOT or an address, and arguments after it are not read.
        if (argument == "--help") {
            options.help = true;
            return options;
        }
        if (argument == "--announce") {
            options.announce = true;
        } else if (argument == "--socket" || argument == "--abstract") {
            auto value = in.value();
            if (!value || value->empty())
                return invalid(fmt::format("{} needs a value", argument));
            (argument == "--socket" ? options.socket_path : options.abstract_name) = std::string(*value);
        } else if (argument == "--script") {
            auto value = in.value();
            auto step = value ? parse_share_step(*value) : std::nullopt;
            if (!step)
                return invalid(fmt::format("--script {}: not a step", value.value_or("")));
            options.script.push_back(*step);
        } else if (argument.starts_with("-") && argument != "-") {
            return invalid(fmt::format("unknown option {}", argument));
        } else {
            operands.push_back(argument);
        }
    }
    // Operands are counted only after the loop, so the ROOT may come before, between or after the
    // options.
    if (operands.size() != 1)
        return invalid("expected one ROOT folder");
    if (!options.socket_path && !options.abstract_name)
        return invalid("expected --socket PATH or --abstract NAME");
    options.root = std::filesystem::path(operands[0]);
    return options;
}

std::string_view received_usage()
{
    return "usage: vask-received-sim [options] -- COMMAND [ARGUMENTS...]\n"
           "  --name NAME       the name the socket is passed under (default vask-fs; given twice,\n"
           "                    two sockets are passed)\n"
           "  --answer ANSWER   admitted:PATH:ready, admitted:PATH:starting, admitted-nopath, record,\n"
           "                    refuse:N, zero-prefix, oversized-prefix, close-in-payload, close,\n"
           "                    silent, garbage (default admitted-nopath)\n"
           "  --log FILE        write the link received to FILE\n"
           "  --help            print this text\n";
}

vask_base::Result<ReceivedSimOptions> parse_received_options(std::span<const std::string_view> arguments)
{
    ReceivedSimOptions options;
    Arguments in(arguments);
    while (!in.done()) {
        const auto argument = in.next();
        if (argument == "--help") {
            options.help = true;
            return options;
        }
        // Everything after "--" becomes the command, even arguments that look like options.
        if (argument == "--") {
            break;
        } else if (argument == "--name") {
            auto value = in.value();
            // A name holding ':' is rejected because the names are joined with ':' into
            // LISTEN_FDNAMES.
            if (!value || value->empty() || value->find(':') != std::string_view::npos)
                return invalid("--name needs a name without ':'");
            if (options.names.size() == kMaxFdNames)
                return invalid(fmt::format("--name may be given at most {} times", kMaxFdNames));
            options.names.emplace_back(*value);
        } else if (argument == "--answer") {
            auto value = in.value();
            auto answer = value ? parse_received_answer(*value) : std::nullopt;
            if (!answer)
                return invalid(fmt::format("--answer {}: not an answer", value.value_or("")));
            options.answer = std::move(*answer);
        } else if (argument == "--log") {
            auto value = in.value();
            if (!value || value->empty())
                return invalid("--log needs a file");
            options.log = std::filesystem::path(*value);
        } else if (argument.starts_with("-")) {
            return invalid(fmt::format("unknown option {}", argument));
        } else {
            options.command.emplace_back(argument);
            // The first operand starts the command, and the loop stops there. Options after it, as
            // in "prog --log x", go to the program rather than being read here.
            break;
        }
    }
    for (auto argument : in.rest())
        options.command.emplace_back(argument);
    if (options.command.empty())
        return invalid("expected a COMMAND to run");
    // The default is added only when no --name was given, so a single --name replaces it rather
    // than adding a second socket.
    if (options.names.empty())
        options.names.emplace_back(kDefaultFdName);
    return options;
}

} // namespace vask_share_sim

/*
 * Turns the text arguments of an Invoke call into one JSON payload, checking the count and total
 * byte bounds before anything is parsed. A lone argument whose first non-blank character opens an
 * object or array is parsed as JSON, after a bracket count has refused any nested past
 * kMaxJsonDepth. Every other case becomes an array holding the texts as strings.
 */
#include "platform/bus/invoke_arguments.hpp"

namespace vask_bus {

namespace {

// The deepest nesting of arrays and objects in JSON text (brackets inside strings do not
// count), so that a value too deep to walk safely is refused before it is parsed.
std::size_t nesting_depth(std::string_view text)
{
    // Closers at depth zero are ignored, and brackets inside strings are skipped, so [{"a":"]"}]
    // gives 2.
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

} // namespace

vask_base::Result<nlohmann::json> payload_from_arguments(std::span<const std::string> arguments)
{
    using vask_base::ErrorKind;
    if (arguments.size() > kMaxArguments)
        return vask_base::failure("too many arguments (at most " + std::to_string(kMaxArguments) + ")",
                                  ErrorKind::InvalidInput);
    std::size_t bytes = 0;
    for (const auto& argument : arguments)
        bytes += argument.size();
    if (bytes > kMaxArgumentBytes)
        return vask_base::failure("the arguments are too large", ErrorKind::InvalidInput);
    if (arguments.empty())
        return nlohmann::json(nullptr);
    if (arguments.size() == 1) {
        const auto& text = arguments.front();
        // A lone text such as "42" or "hello" does not start with { or [, so it becomes ["42"]
        // instead of being parsed.
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) {
            if (nesting_depth(text) > kMaxJsonDepth)
                return vask_base::failure("the payload is nested too deeply", ErrorKind::InvalidInput);
            // Parsing without exceptions yields a discarded value on bad input, reported as
            // InvalidInput.
            auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
            if (value.is_discarded())
                return vask_base::failure("the payload is not valid JSON", ErrorKind::InvalidInput);
            return value;
        }
    }
    auto positional = nlohmann::json::array();
    for (const auto& argument : arguments)
        positional.push_back(argument);
    return positional;
}

} // namespace vask_bus

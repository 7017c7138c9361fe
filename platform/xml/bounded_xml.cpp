#include "platform/xml/bounded_xml.hpp"

#include <vector>

#include <fmt/format.h>

namespace vask_xml {

namespace {

std::unexpected<vask_base::Error> invalid(std::string_view why)
{
    return vask_base::failure(fmt::format("invalid XML: {}", why), vask_base::ErrorKind::InvalidData);
}

// The index just past `terminator`, searched from `from`; npos when it never comes.
std::size_t past(std::string_view text, std::size_t from, std::string_view terminator)
{
    auto at = text.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

// The index just past the '>' closing a start tag that begins at `from`, skipping quoted
// attribute values; npos when the tag never closes.
std::size_t past_start_tag(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            auto close = text.find(c, i + 1);
            if (close == std::string_view::npos)
                return close;
            i = close;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

} // namespace

vask_base::Status prescan(std::string_view text, const Limits& limits)
{
    std::size_t depth = 0, elements = 0;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        std::string_view rest = text.substr(i);
        std::size_t next;
        if (rest.starts_with("<!--"))
            next = past(text, i + 4, "-->");
        else if (rest.starts_with("<![CDATA["))
            next = past(text, i + 9, "]]>");
        else if (rest.starts_with("<?"))
            next = past(text, i + 2, "?>");
        else if (rest.starts_with("<!"))
            next = past(text, i + 2, ">");
        else if (rest.starts_with("</")) {
            next = past(text, i + 2, ">");
            if (next != std::string_view::npos) {
                if (depth == 0)
                    return invalid("a closing tag without an opening one");
                --depth;
            }
        } else {
            next = past_start_tag(text, i + 1);
            if (next != std::string_view::npos) {
                if (++elements > limits.max_nodes)
                    return invalid("too many elements");
                if (text[next - 2] != '/' && ++depth > limits.max_depth)
                    return invalid(fmt::format("elements nested deeper than {}", limits.max_depth));
            }
        }
        if (next == std::string_view::npos)
            return invalid("a construct that never closes");
        i = next;
    }
    return {};
}

vask_base::Result<std::unique_ptr<pugi::xml_document>> parse_bounded(std::string_view text,
                                                                     const Limits& limits)
{
    if (auto scanned = prescan(text, limits); !scanned)
        return std::unexpected(scanned.error());
    auto document = std::make_unique<pugi::xml_document>();
    // parse_doctype keeps a declaration as a node, so that it can be seen and refused; entities
    // other than the five predefined ones and character references are never expanded.
    const unsigned options = pugi::parse_default | pugi::parse_doctype;
    pugi::xml_parse_result parsed =
        document->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed)
        return invalid(parsed.description());
    // Walks the tree without recursion, counting nodes and looking for a declaration.
    std::size_t nodes = 0;
    for (pugi::xml_node node = document->first_child(); node;) {
        if (node.type() == pugi::node_doctype)
            return invalid("document type declarations are not accepted");
        if (++nodes > limits.max_nodes)
            return invalid("too many nodes");
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent() == *document ? pugi::xml_node() : node.parent();
        if (node)
            node = node.next_sibling();
    }
    return document;
}

std::string_view local_name(const pugi::xml_node& node)
{
    std::string_view name = node.name();
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

} // namespace vask_xml

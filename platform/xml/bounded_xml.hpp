#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include <pugixml.hpp>

#include "platform/base/result.hpp"

// XML from the network, read within bounds: the raw text is pre-scanned for nesting depth and
// unclosed constructs before any tree is built, document type declarations (and with them entity
// definitions) are refused, and the tree may hold only so many nodes.
namespace vask_xml {

struct Limits {
    std::size_t max_depth = 32;        // element nesting, the root element counting as 1
    std::size_t max_nodes = 1'000'000; // elements, text and CDATA nodes together
};

// Counts element nesting in raw text, skipping comments, CDATA sections, processing
// instructions and declarations and honouring quoted attribute values. Fails (InvalidData) when
// the nesting passes `limits.max_depth`, a closing tag has no opening one, there are more
// elements than `limits.max_nodes`, or a construct never closes.
vask_base::Status prescan(std::string_view text, const Limits& limits = {});

// Pre-scans and parses UTF-8 `text`. Fails (InvalidData) on malformed XML, a document type
// declaration, or more nodes than the limit.
vask_base::Result<std::unique_ptr<pugi::xml_document>> parse_bounded(std::string_view text,
                                                                     const Limits& limits = {});

// An element's name without its namespace prefix ("D:href" → "href").
std::string_view local_name(const pugi::xml_node& node);

} // namespace vask_xml

/*
 * Builds the read-only preview of one historical version: a title from the version's UUID, and a
 * body chosen by how the content read went and by what the bytes hold.
 */
#include <algorithm>

#include "history/history.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer::history {

vask_collab::VersionPreview render_version_preview(const vask_collab::ContentRead& content, const vask_base::Uuid& version)
{
    using Kind = vask_collab::ContentRead::Kind;
    vask_collab::VersionPreview preview{"File revision " + version.text(), {}};
    switch (content.kind) {
    case Kind::NoReference: preview.body = "This version has no recorded content reference"; break;
    case Kind::Failed: preview.body = "Historical content unavailable: " + content.error; break;
    case Kind::Read: {
        const std::string_view text(reinterpret_cast<const char*>(content.bytes.data()), content.bytes.size());
        // Order matters: empty content is named first. Bytes are then shown as text only when they
        // are valid UTF-8 with no NUL, so "a\0b", though valid UTF-8, gets the no-preview
        // sentence.
        if (text.empty())
            preview.body = "Empty recorded content";
        else if (vask_base::is_valid_utf8(text) && std::ranges::find(text, '\0') == text.end())
            preview.body = std::string(text);
        else
            preview.body = "This historical media format has no read-only Files preview";
        break;
    }
    }
    return preview;
}

} // namespace file_explorer::history

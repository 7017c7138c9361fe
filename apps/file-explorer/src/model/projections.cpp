/*
 * Reads a FileProvenance from JSON, accepting either a bare word naming the kind or a single-key
 * Restore object, and returns false for any other shape.
 */
#include "model/projections.hpp"

namespace vask_base::json {

bool Reader<file_explorer::FileProvenance>::read(const Value& v, file_explorer::FileProvenance& out)
{
    using file_explorer::ProvenanceKind;
    // Words match exactly, including case. "edit" or an unknown word returns false and leaves out
    // unchanged.
    if (v.kind == Value::Kind::String) {
        static constexpr std::pair<std::string_view, ProvenanceKind> kWords[] = {
            {"Create", ProvenanceKind::Create},       {"Edit", ProvenanceKind::Edit},
            {"Rename", ProvenanceKind::Rename},       {"Move", ProvenanceKind::Move},
            {"Delete", ProvenanceKind::Delete},       {"ConflictResolution", ProvenanceKind::ConflictResolution}};
        for (const auto& [word, kind] : kWords)
            if (v.text == word) {
                out.kind = kind;
                return true;
            }
        return false;
    }
    // {"Restore": {"from": …}}: one key, whose object holds exactly the restored version.
    if (v.kind != Value::Kind::Object || v.members.size() != 1 || v.members[0].first != "Restore")
        return false;
    const Value& restore = v.members[0].second;
    if (restore.kind != Value::Kind::Object || restore.members.size() != 1 || restore.members[0].first != "from")
        return false;
    // Only the shape is checked: the "from" value is never read, and only out.kind is set.
    out.kind = ProvenanceKind::Restore;
    return true;
}

} // namespace vask_base::json

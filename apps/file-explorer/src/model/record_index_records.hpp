#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/base/json_record.hpp"
#include "platform/base/uuid.hpp"

// The JSON records of the record indexes on workspace roots, each declared once as a table of its
// fields for the strict record reader, with the parsers that read and check one attribute value.
// The parsers check what a value says of itself; what depends on the walk (the manifest's
// revision, the requested offset, the previous page's last record) is checked by the reader.
namespace file_explorer {

// One indexed record: its identifier, its path below the root (written with a leading "/") and
// whether it is a folder.
struct RecordIndexEntry {
    vask_base::Uuid record_id;
    std::string path;
    bool is_dir = false;
    static constexpr auto json_fields()
    {
        using E = RecordIndexEntry;
        return std::tuple{vask_base::json::field("record_id", &E::record_id),
                          vask_base::json::field("path", &E::path),
                          vask_base::json::field("is_dir", &E::is_dir)};
    }
    friend bool operator==(const RecordIndexEntry&, const RecordIndexEntry&) = default;
};

// The whole index as one document ("user.vask.record-index").
struct RecordIndexProjection {
    std::uint16_t schema_version = 0;
    bool truncated = false;
    vask_base::json::Bounded<RecordIndexEntry, 256> records;
    static constexpr auto json_fields()
    {
        using P = RecordIndexProjection;
        return std::tuple{vask_base::json::field("schema_version", &P::schema_version),
                          vask_base::json::field("truncated", &P::truncated),
                          vask_base::json::field("records", &P::records)};
    }
    friend bool operator==(const RecordIndexProjection&, const RecordIndexProjection&) = default;
};

// The manifest of an index in offset pages ("user.vask.record-index.v2").
struct RecordIndexManifestV2 {
    std::uint16_t schema_version = 0;
    std::string revision;
    std::uint64_t records = 0;
    std::uint64_t page_entries = 0;
    static constexpr auto json_fields()
    {
        using M = RecordIndexManifestV2;
        return std::tuple{vask_base::json::field("schema_version", &M::schema_version),
                          vask_base::json::field("revision", &M::revision),
                          vask_base::json::field("records", &M::records),
                          vask_base::json::field("page_entries", &M::page_entries)};
    }
    friend bool operator==(const RecordIndexManifestV2&, const RecordIndexManifestV2&) = default;
};

// One offset page ("user.vask.record-index.v2.<revision>.<offset>").
struct RecordIndexPageV2 {
    std::uint16_t schema_version = 0;
    std::string revision;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> next_offset;
    vask_base::json::Bounded<RecordIndexEntry, 32> records;
    static constexpr auto json_fields()
    {
        using P = RecordIndexPageV2;
        return std::tuple{vask_base::json::field("schema_version", &P::schema_version),
                          vask_base::json::field("revision", &P::revision),
                          vask_base::json::field("offset", &P::offset),
                          vask_base::json::field("next_offset", &P::next_offset),
                          vask_base::json::field("records", &P::records)};
    }
    friend bool operator==(const RecordIndexPageV2&, const RecordIndexPageV2&) = default;
};

// The manifest of an index in cursor pages ("user.vask.record-index.v3"). The cursor is kept
// exactly as written: it is part of the first page's attribute name.
struct RecordIndexManifestV3 {
    std::uint16_t schema_version = 0;
    std::string revision;
    std::string initial_cursor;
    std::uint64_t page_entries = 0;
    static constexpr auto json_fields()
    {
        using M = RecordIndexManifestV3;
        return std::tuple{vask_base::json::field("schema_version", &M::schema_version),
                          vask_base::json::field("revision", &M::revision),
                          vask_base::json::field("initial_cursor", &M::initial_cursor),
                          vask_base::json::field("page_entries", &M::page_entries)};
    }
    friend bool operator==(const RecordIndexManifestV3&, const RecordIndexManifestV3&) = default;
};

// One cursor page ("user.vask.record-index.v3.<revision>.<cursor>"); `next_cursor` names the
// next page exactly as written.
struct RecordIndexPageV3 {
    std::uint16_t schema_version = 0;
    std::string revision;
    std::optional<std::string> next_cursor;
    vask_base::json::Bounded<RecordIndexEntry, 32> records;
    static constexpr auto json_fields()
    {
        using P = RecordIndexPageV3;
        return std::tuple{vask_base::json::field("schema_version", &P::schema_version),
                          vask_base::json::field("revision", &P::revision),
                          vask_base::json::field("next_cursor", &P::next_cursor),
                          vask_base::json::field("records", &P::records)};
    }
    friend bool operator==(const RecordIndexPageV3&, const RecordIndexPageV3&) = default;
};

// True when `revision` is exactly 64 ASCII hexadecimal digits (either case).
bool is_record_index_revision(std::string_view revision);

// A single document with schema 1, at most 256 records and identifiers strictly ascending.
std::optional<RecordIndexProjection> parse_record_index_document(std::string_view value);
// A v2 manifest with schema 2, a well-formed revision and 32 entries per page.
std::optional<RecordIndexManifestV2> parse_record_index_manifest_v2(std::string_view value);
// A v3 manifest with schema 3, a well-formed revision, a UUID initial cursor and 32 entries per page.
std::optional<RecordIndexManifestV3> parse_record_index_manifest_v3(std::string_view value);
// A v2 page with schema 2, at most 32 records and identifiers in order (see the source on repeats).
std::optional<RecordIndexPageV2> parse_record_index_page_v2(std::string_view value);
// A v3 page with schema 3, at most 32 records in order and, when present, a UUID next cursor.
std::optional<RecordIndexPageV3> parse_record_index_page_v3(std::string_view value);

} // namespace file_explorer

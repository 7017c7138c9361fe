// Feeds arbitrary bytes to the readers of the record index's attribute values, as a manifest, a
// page or a single document would arrive, and resolves the record paths of every value that
// reads: each must either read a whole record or give none, and a path must either resolve below
// its root or be refused, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/record_index.hpp"
#include "model/record_index_records.hpp"

namespace {

void resolve_all(const auto& records)
{
    for (const auto& record : records.items) {
        for (const char* root : {"/w/root", "/"}) {
            auto path = file_explorer::resolve_record_path(root, record.path);
            if (path) {
                (void)file_explorer::record_name(*path);
                // A resolved path never leaves its root.
                if (!path->native().starts_with(root))
                    __builtin_trap();
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    if (auto document = file_explorer::parse_record_index_document(value))
        resolve_all(document->records);
    if (auto page = file_explorer::parse_record_index_page_v2(value))
        resolve_all(page->records);
    if (auto page = file_explorer::parse_record_index_page_v3(value))
        resolve_all(page->records);
    (void)file_explorer::parse_record_index_manifest_v2(value);
    (void)file_explorer::parse_record_index_manifest_v3(value);
    // The path rules alone, on the raw bytes.
    (void)file_explorer::resolve_record_path("/w/root", value);
    return 0;
}

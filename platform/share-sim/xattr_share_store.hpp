#pragma once

#include <filesystem>
#include <map>

#include "platform/share-sim/share_store.hpp"

namespace vask_share_sim {

using vask_base::Uuid;

inline constexpr const char* kRecordIdAttribute = "user.vask.record-id";
inline constexpr const char* kShareAttribute = "user.vask.share";
inline constexpr const char* kShareControlAttribute = "user.vask.share-control";

// The records of a folder tree: each item (file or folder, the root included) whose
// kRecordIdAttribute holds 16 bytes is the record of that id; its projection is its
// kShareAttribute. Symbolic links are never followed, neither into folders nor for attributes.
class XattrShareStore : public ShareStore {
public:
    explicit XattrShareStore(std::filesystem::path root);

    bool has_record(const Uuid& record) override;
    std::optional<std::string> current_projection(const Uuid& record) override;
    vask_base::Status publish(const Uuid& record, const std::string& json) override;
    std::vector<Uuid> record_ids() override;

private:
    using RecordKey = std::array<std::uint8_t, 16>;
    // The item of `record`, scanning the tree again when it is not known (yet) or has moved.
    std::optional<std::filesystem::path> item_of(const Uuid& record);
    void scan();

    std::filesystem::path m_root;
    std::map<RecordKey, std::filesystem::path> m_items;
};

// Writes the share service's `address` (a path, or a NUL then an abstract name) on `root` as its
// kShareControlAttribute, where clients look for the service of the files below.
vask_base::Status announce(const std::filesystem::path& root, std::string_view address);

} // namespace vask_share_sim

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/collab/history_records.hpp"

// How a version-history view reaches one file's history: the application implements the
// transport over whatever holds the history (the explorer: the file's extended attributes), and
// the view calls it. Every call may block on the file system, so a view makes them off its UI
// thread, one at a time; an implementation need not be thread-safe beyond that.
namespace vask_collab {

// A version's recorded content as read: the bytes, no content recorded for that version, or a
// failed read with its text.
struct ContentRead {
    enum class Kind { Read, NoReference, Failed } kind = Kind::Read;
    std::vector<std::uint8_t> bytes;
    std::string error;
    friend bool operator==(const ContentRead&, const ContentRead&) = default;
};

class FileHistoryTransport {
public:
    virtual ~FileHistoryTransport() = default;

    // A page of versions or one version's details.
    virtual HistoryReadResult read_history_value(const HistoryReadQuery& query) = 0;
    // One version's recorded content (the query's kind is Content).
    virtual std::variant<std::vector<std::uint8_t>, HistoryReadError> read_version_content(const HistoryReadQuery& query) = 0;
    // What a restore would be checked against now.
    virtual std::variant<RestoreReview, CheckedOutcome> read_review() = 0;
    // Asks for a restore, undo or redo and returns its outcome.
    virtual CheckedOutcome request_restore(const RestoreRequest& request) = 0;
    // The outcome recorded for an intent.
    virtual CheckedOutcome read_restore_result(const Uuid& intent) = 0;
};

// A read-only preview of a historical version: its title and its text.
struct VersionPreview {
    std::string title;
    std::string body;
    friend bool operator==(const VersionPreview&, const VersionPreview&) = default;
};
using PreviewRenderer = std::function<VersionPreview(const ContentRead& content, const Uuid& version)>;

// The name applications register the history of the file they show under.
inline constexpr const char* kSelectedFileSource = "selected-file";

} // namespace vask_collab

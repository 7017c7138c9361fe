/*
 * Maps the file-history protocol onto the extended attributes of one open descriptor. Reads fetch
 * a named attribute up to a size bound, treat an absent attribute as its own case and parse what
 * came back. A restore writes an encoded request attribute, then reads a result attribute named
 * after the request's intent. Failed attribute calls become the protocol's error or outcome kinds
 * by their errno: read_error_for serves the history reads, and outcome_for serves the
 * checked-restore calls. The descriptor is opened once by open and held for the object's life, so
 * every call reaches the same file.
 */
#include "history/history_transport.hpp"

#include <cerrno>
#include <fcntl.h>

#include "platform/base/xattr.hpp"

namespace file_explorer::history {

namespace {

using vask_collab::CheckedOutcome;
using vask_collab::HistoryReadError;
using vask_collab::OutcomeKind;

// The detail text given with an EOPNOTSUPP outcome; no other mapped errno carries a detail.
constexpr const char* kUnsupportedOwner = "The filesystem has no checked restore mapping for this content owner";

// Only the kind is set; every other field of the outcome keeps its default value.
CheckedOutcome outcome(OutcomeKind kind) { return CheckedOutcome{.kind = kind}; }

} // namespace

HistoryReadError read_error_for(const vask_base::Error& error)
{
    // The error kind is checked before errno, so an InvalidData error counts as TooLarge whatever
    // os_error holds.
    if (error.kind == vask_base::ErrorKind::InvalidData)
        return HistoryReadError::TooLarge; // longer than its bound
    // EPERM, ENOENT and EACCES all become NotVisible. Any errno not listed, including 0, becomes
    // Unavailable.
    switch (error.os_error) {
    case EPERM:
    case ENOENT:
    case EACCES: return HistoryReadError::NotVisible;
    case E2BIG: return HistoryReadError::TooLarge;
    case EBUSY: return HistoryReadError::Stale;
    case EINVAL: return HistoryReadError::InvalidRequest;
    case ENODATA: return HistoryReadError::MissingVersion;
    default: return HistoryReadError::Unavailable;
    }
}

CheckedOutcome outcome_for(const vask_base::Error& error)
{
    // Only os_error is consulted here. The callers that must treat an InvalidData error
    // differently (read_review, read_restore_result) test for it before calling.
    switch (error.os_error) {
    case EPERM:
    case EACCES:
    case EROFS: return outcome(OutcomeKind::ReadOnly);
    case ENOENT: return outcome(OutcomeKind::NotVisible);
    case EAGAIN: return outcome(OutcomeKind::PendingWrites);
    case EBUSY: return outcome(OutcomeKind::ReviewRequired);
    case EINVAL: return outcome(OutcomeKind::InvalidRequest);
    case EOPNOTSUPP: return CheckedOutcome{.kind = OutcomeKind::UnsupportedOwner, .detail = kUnsupportedOwner};
    default: return outcome(OutcomeKind::Unavailable);
    }
}

vask_base::Result<std::unique_ptr<XattrHistoryTransport>> XattrHistoryTransport::open(const std::filesystem::path& file)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and
    // O_NONBLOCK keeps it from waiting on a special file. On failure, errno is carried out as the
    // error.
    vask_base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.is_valid())
        return vask_base::failure(vask_base::Error::os(errno));
    return std::make_unique<XattrHistoryTransport>(std::move(fd));
}

vask_collab::HistoryReadResult XattrHistoryTransport::read_history_value(const vask_collab::HistoryReadQuery& query)
{
    // The read yields an error, an absent attribute, or its bytes. An absent attribute is reported
    // as MissingVersion, the same kind ENODATA maps to.
    auto value = vask_base::read_fd_attribute(m_fd.get(), query.xattr_name().c_str(), vask_collab::kHistoryValueBound);
    if (!value)
        return read_error_for(value.error());
    if (!*value)
        return HistoryReadError::MissingVersion;
    // A reply that does not parse is reported as InvalidRequest rather than as an error of the
    // read.
    auto parsed = vask_collab::parse_history_read_response(**value);
    return parsed ? std::move(*parsed) : vask_collab::HistoryReadResult(HistoryReadError::InvalidRequest);
}

std::variant<std::vector<std::uint8_t>, HistoryReadError>
XattrHistoryTransport::read_version_content(const vask_collab::HistoryReadQuery& query)
{
    // The same read with the version-content bound. The bytes come back unparsed, copied into a
    // vector.
    auto value = vask_base::read_fd_attribute(m_fd.get(), query.xattr_name().c_str(), vask_collab::kVersionContentBound);
    if (!value)
        return read_error_for(value.error());
    if (!*value)
        return HistoryReadError::MissingVersion;
    return std::vector<std::uint8_t>((*value)->begin(), (*value)->end());
}

std::variant<vask_collab::RestoreReview, CheckedOutcome> XattrHistoryTransport::read_review()
{
    auto value = vask_base::read_fd_attribute(m_fd.get(), vask_collab::kHistoryReviewAttribute, vask_collab::kHistoryValueBound);
    // Here a reply over its bound is an InvalidRequest outcome, where the history reads above call
    // it TooLarge.
    if (!value)
        return value.error().kind == vask_base::ErrorKind::InvalidData ? outcome(OutcomeKind::InvalidRequest)
                                                                        : outcome_for(value.error());
    // A missing review attribute counts as Unavailable.
    if (!*value)
        return outcome(OutcomeKind::Unavailable);
    return vask_collab::parse_review_response(**value);
}

CheckedOutcome XattrHistoryTransport::request_restore(const vask_collab::RestoreRequest& request)
{
    // A nil intent, a review that fails check_review, or an encoding over kRestoreRequestBound
    // each return InvalidRequest before anything is written to the file.
    if (request.intent_id.is_nil() || !vask_collab::check_review(request.review))
        return outcome(OutcomeKind::InvalidRequest);
    const auto encoded = vask_collab::encode_restore_request(request);
    if (encoded.size() > vask_collab::kRestoreRequestBound)
        return outcome(OutcomeKind::InvalidRequest);
    // EALREADY from the write reports Unchanged and echoes the request's intent and review; any
    // other write failure goes through outcome_for.
    if (auto written = vask_base::write_fd_attribute(m_fd.get(), vask_collab::kHistoryRestoreAttribute, encoded); !written) {
        // The service already applied this intent: nothing more was done, and that is no error.
        if (written.error().os_error == EALREADY)
            return CheckedOutcome{.kind = OutcomeKind::Unchanged, .intent_id = request.intent_id, .review = request.review};
        return outcome_for(written.error());
    }
    // After a successful write, the outcome is whatever the service recorded under this intent's
    // result attribute.
    return read_restore_result(request.intent_id);
}

CheckedOutcome XattrHistoryTransport::read_restore_result(const vask_collab::Uuid& intent)
{
    // The result attribute's name is kHistoryResultPrefix followed by the intent's UUID text.
    const auto name = vask_collab::kHistoryResultPrefix + intent.text();
    auto value = vask_base::read_fd_attribute(m_fd.get(), name.c_str(), vask_collab::kHistoryValueBound);
    // Unlike read_review, an over-bound reply here is Unavailable. So are an absent result and one
    // that does not parse.
    if (!value)
        return value.error().kind == vask_base::ErrorKind::InvalidData ? outcome(OutcomeKind::Unavailable)
                                                                        : outcome_for(value.error());
    if (!*value)
        return outcome(OutcomeKind::Unavailable);
    auto parsed = vask_collab::parse_checked_response(**value);
    return parsed ? std::move(*parsed) : outcome(OutcomeKind::Unavailable);
}

} // namespace file_explorer::history

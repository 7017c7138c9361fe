// The version-history panel's state: the background calls and what their answers change.
#include "platform/ui/widgets/history_view.hpp"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace vask_ui {

using namespace vask_collab;
using vask_base::Uuid;

// The hand-over between the UI thread and the call running in the background. It owns the
// transport, so a call still running when the view is dropped keeps it alive until it returns.
struct HistoryView::CallSlot {
    // Moved in by the constructor. The background thread reaches it only through its own copy of
    // the slot's shared pointer, never through the view.
    std::unique_ptr<FileHistoryTransport> transport;
    // Guards only `finished`. The background thread writes under it and poll() takes the value out
    // under it, so the Apply never runs on the background thread.
    std::mutex mutex;
    // Filled once a job returns or throws. poll() swaps it out, leaving it empty, so each result
    // is applied exactly once.
    std::optional<Apply> finished;
};

namespace {

// apply_page increments its page counter before comparing, so the search appends pages only while
// that count stays below this value.
constexpr int kMaxAimPages = 16; // pages read while looking for the version to aim at

// Used as the formatter when the constructor gets none. Converts milliseconds to seconds, breaks
// them into local time, and prints the shape the style asks for.
std::string default_time(std::uint64_t timestamp_ms, HistoryView::TimeStyle style)
{
    // Integer division drops the milliseconds, e.g. 1500 ms becomes 1 s.
    std::time_t seconds = std::time_t(timestamp_ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    // DateTime, and any value not listed, breaks out to the combined "YYYY-MM-DD HH:MM" format
    // below.
    switch (style) {
    case HistoryView::TimeStyle::Day:
        // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
        return fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    case HistoryView::TimeStyle::TimeOfDay:
        return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
    case HistoryView::TimeStyle::DateTime:
        break;
    }
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min);
}

// Turns the transport's variant into a ContentRead. Read bytes come back as Read; a transport
// error becomes Failed carrying the user-facing sentence for that error.
ContentRead read_content(FileHistoryTransport& transport, const Uuid& id)
{
    auto read = transport.read_version_content(HistoryReadQuery::content(id));
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&read)) {
        // Content over kVersionContentBound is reported as TooLarge, even though it was fully
        // read, so oversized files are never previewed or compared.
        if (bytes->size() > kVersionContentBound)
            return {
                ContentRead::Kind::Failed, {}, HistoryView::read_error_sentence(HistoryReadError::TooLarge)};
        return {ContentRead::Kind::Read, std::move(*bytes), {}};
    }
    return {
        ContentRead::Kind::Failed, {}, HistoryView::read_error_sentence(std::get<HistoryReadError>(read))};
}

// Reads both versions and compares them; runs in the background.
std::shared_ptr<const HistoryView::Comparison>
compare_versions(FileHistoryTransport& transport, const HistoryVersion& older, const Uuid& older_id,
                 const HistoryVersion& newer, const Uuid& newer_id)
{
    // A version without a content hash has nothing recorded, so it gets NoReference without
    // contacting the transport.
    auto read = [&](const HistoryVersion& version, const Uuid& id) {
        return version.content_hash ? read_content(transport, id)
                                    : ContentRead{ContentRead::Kind::NoReference, {}, {}};
    };
    auto comparison = std::make_shared<HistoryView::Comparison>();
    comparison->older_version = older.id;
    comparison->newer_version = newer.id;
    // Both versions are read before either result is checked. The older version's problem is the
    // one reported if both fail.
    const ContentRead a = read(older, older_id);
    const ContentRead b = read(newer, newer_id);
    using Problem = HistoryView::Comparison::Problem;
    // The first problem found ends the comparison: the newer read is not reported when the older
    // already failed.
    if (a.kind != ContentRead::Kind::Read) {
        comparison->problem =
            a.kind == ContentRead::Kind::NoReference ? Problem::OlderNoContent : Problem::OlderFailed;
        comparison->read_error = a.error;
        return comparison;
    }
    if (b.kind != ContentRead::Kind::Read) {
        comparison->problem =
            b.kind == ContentRead::Kind::NoReference ? Problem::NewerNoContent : Problem::NewerFailed;
        comparison->read_error = b.error;
        return comparison;
    }
    // Bytes are copied into strings so the text checks and line splitting work on characters.
    comparison->older_text.assign(a.bytes.begin(), a.bytes.end());
    comparison->newer_text.assign(b.bytes.begin(), b.bytes.end());
    // If either side fails is_comparable_text, the result is NotText and no diff is computed.
    if (!is_comparable_text(comparison->older_text) || !is_comparable_text(comparison->newer_text)) {
        comparison->problem = Problem::NotText;
        return comparison;
    }
    // One diff feeds both the unified and the side-by-side view, so toggling the layout later
    // needs no new read.
    comparison->older_lines = split_lines(comparison->older_text);
    comparison->newer_lines = split_lines(comparison->newer_text);
    comparison->diff = diff_lines(comparison->older_lines, comparison->newer_lines);
    comparison->unified = unified_lines(comparison->diff, comparison->older_lines, comparison->newer_lines);
    comparison->rows = side_by_side_rows(comparison->diff);
    return comparison;
}

} // namespace

// ---- Construction and the background calls ----

HistoryView::HistoryView(std::string file_name, std::unique_ptr<FileHistoryTransport> transport,
                         PreviewRenderer renderer, std::optional<Uuid> aim_at_version, AuthorName author_name,
                         TimeFormat format_time)
    : m_file_name(std::move(file_name)), m_slot(std::make_shared<CallSlot>()),
      m_renderer(std::move(renderer)), m_author_name(std::move(author_name)),
      m_format_time(std::move(format_time)), m_aim(aim_at_version)
{
    // The transport lives in the shared slot so a detached call can outlive the view.
    m_slot->transport = std::move(transport);
    // An empty formatter is replaced so later code can call m_format_time without checking it.
    if (!m_format_time)
        m_format_time = default_time;
    // The empty list and detail are built first. The first page is then requested directly, not
    // through run_or_defer, since nothing can be running yet.
    rebuild_list();
    rebuild_detail();
    read_page(PageMode::Replace);
}

// A running call keeps the slot (and the transport) alive and finishes on its own.
HistoryView::~HistoryView() = default;

// Runs one job on a detached thread. Its result only reaches the view when poll() applies it on
// the UI thread.
void HistoryView::start(Job job)
{
    // Without a transport the failure is reported at once and m_running stays false, so queued
    // actions are not blocked.
    if (!m_slot->transport) {
        call_failed("no history transport");
        return;
    }
    // Set before the thread exists. While it is true, run_or_defer queues work instead of starting
    // a second call.
    m_running = true;
    try {
        // The thread captures a copy of the slot, not `this`, so destroying the view while a call
        // runs leaves the thread with valid memory.
        std::thread([slot = m_slot, job = std::move(job)] {
            Apply apply;
            // Exceptions become an Apply that reports the failure. poll() therefore always
            // receives a result and always clears m_running.
            try {
                apply = job(*slot->transport);
            } catch (const std::exception& e) {
                spdlog::warn("version history call failed: {}", e.what());
                apply = [what = std::string(e.what())](HistoryView& view) { view.call_failed(what); };
            } catch (...) {
                apply = [](HistoryView& view) { view.call_failed("unknown failure"); };
            }
            // The lock covers only the hand-over, not the job itself.
            std::lock_guard lock(slot->mutex);
            slot->finished = std::move(apply);
        }).detach();
    } catch (const std::system_error& e) {
        m_running = false;
        call_failed(e.what());
    }
}

// Queues whenever a call runs or earlier actions still wait, so actions always run in the order
// they were asked for.
void HistoryView::run_or_defer(std::function<void()> action)
{
    if (m_running || !m_queue.empty())
        m_queue.push_back(std::move(action));
    else
        action();
}

// Called from the UI thread. Returns true only when a finished call was applied.
bool HistoryView::poll()
{
    std::optional<Apply> finished;
    {
        std::lock_guard lock(m_slot->mutex);
        // The swap under the lock empties the slot, so the same result is never applied twice.
        finished.swap(m_slot->finished);
    }
    if (!finished)
        return false;
    // Cleared before the Apply runs, so the Apply itself may start the next call. For example,
    // apply_page reads further pages while searching for the aimed version.
    m_running = false;
    (*finished)(*this);
    // Actions asked for meanwhile run in order until one starts a call; those that became moot
    // (their question was replaced) do nothing.
    while (!m_running && !m_queue.empty()) {
        auto action = std::move(m_queue.front());
        m_queue.pop_front();
        action();
    }
    return true;
}

// Clearing the queue keeps deferred actions from starting. A call already running still delivers
// its result at the next poll().
void HistoryView::close()
{
    m_open = false;
    m_queue.clear();
}

// Reports a failed call and drops every pending wait: loading flags, advance-after-load and the
// aimed version. Any restore step, Requesting included, is abandoned along with its detail pane.
void HistoryView::call_failed(const std::string& what)
{
    m_status = sentence(Sentence::CallFailed, what);
    m_loaded = true;
    m_detail_loading = false;
    m_advance_after_load = false;
    m_aim.reset();
    if (m_restore_step != RestoreStep::None) {
        m_restore_step = RestoreStep::None;
        m_detail = Detail::None;
    }
    rebuild_list();
    rebuild_detail();
}

// ---- Reading the versions ----

void HistoryView::read_page(PageMode mode)
{
    // Append continues after the cursor from the last page; Replace reads from the newest version.
    std::optional<Uuid> after = mode == PageMode::Append ? m_next_after : std::nullopt;
    // The job captures only values, because it runs on the background thread and must not touch
    // the view.
    start([mode, after](FileHistoryTransport& transport) -> Apply {
        auto result = transport.read_history_value(HistoryReadQuery::page(kMaxPageVersions, after));
        return [mode, result = std::move(result)](HistoryView& view) { view.apply_page(mode, result); };
    });
}

// Merges a page answer into the list. It also keeps the selection and mark on their versions, and
// continues the search for the aimed version.
void HistoryView::apply_page(PageMode mode, const HistoryReadResult& result)
{
    m_loaded = true;
    const HistoryPage* page = nullptr;
    // A page is used only when the read succeeded and its value is a page. Any other value is
    // reported with the InvalidRequest sentence.
    if (auto* value = std::get_if<HistoryReadValue>(&result))
        page = std::get_if<HistoryPage>(value);
    if (!page) {
        auto* error = std::get_if<HistoryReadError>(&result);
        m_status = read_error_sentence(error ? *error : HistoryReadError::InvalidRequest);
        m_advance_after_load = false;
        m_aim.reset();
        rebuild_list();
        rebuild_detail();
        return;
    }
    // Indices change when the list does; the selection and the mark follow their versions.
    const std::string selected_id = m_selected ? m_versions[*m_selected].id : std::string();
    const std::string marked_id = m_marked ? m_versions[*m_marked].id : std::string();
    const std::size_t before = m_versions.size();
    if (mode == PageMode::Replace) {
        m_versions = page->versions;
    } else {
        // Append skips ids already held, so overlapping pages do not duplicate rows.
        for (const auto& version : page->versions)
            if (!find_version(version.id))
                m_versions.push_back(version);
    }
    m_heads = page->heads;
    // The total never falls below the number of versions actually held.
    m_total = std::max<std::uint64_t>(page->total_versions, m_versions.size());
    m_next_after = page->next_after;
    m_selected = find_version(selected_id);
    // An empty id means no mark; looking it up could match a version with an empty id.
    m_marked = marked_id.empty() ? std::nullopt : find_version(marked_id);
    if (!m_selected && !m_versions.empty())
        m_selected = 0;
    // std::exchange clears the flag on every Append. With 50 rows and a page of 50 more, the
    // selection moves to index 50, the first new version.
    if (mode == PageMode::Append && std::exchange(m_advance_after_load, false) && m_versions.size() > before)
        m_selected = before;
    m_reveal_pending = true;
    rebuild_list();
    rebuild_detail();

    // The version named at construction is searched across pages. Once found, it is selected and
    // its restore review begins; without more pages or past kMaxAimPages, the search gives up with
    // AimMissing.
    if (m_aim) {
        auto aimed = std::find_if(m_versions.begin(), m_versions.end(),
                                  [&](const HistoryVersion& v) { return Uuid::parse(v.id) == m_aim; });
        if (aimed != m_versions.end()) {
            m_aim.reset();
            m_selected = std::size_t(aimed - m_versions.begin());
            m_reveal_pending = true;
            begin_restore();
        } else if (m_next_after && ++m_aim_pages < kMaxAimPages) {
            // Called directly: this runs inside poll() after m_running was cleared.
            read_page(PageMode::Append);
        } else {
            m_aim.reset();
            m_status = sentence(Sentence::AimMissing);
        }
    }
}

// No cursor means the oldest version is already held.
void HistoryView::load_older(bool advance)
{
    if (!m_next_after)
        return;
    // Asked twice before the first page came, the second ask is moot.
    run_or_defer([this, advance, after = *m_next_after] {
        if (m_next_after != after)
            return;
        m_advance_after_load = advance;
        read_page(PageMode::Append);
    });
}

// ---- Selection, preview and comparison ----

void HistoryView::select(std::size_t index)
{
    // Out-of-range or unchanged selections do nothing, so the detail is not reread for the same
    // row.
    if (index >= m_versions.size() || m_selected == index)
        return;
    // A restore under review or awaiting confirmation targets the old row, so it is cancelled. A
    // request already on its way is left alone.
    if (m_restore_step == RestoreStep::Reviewing || m_restore_step == RestoreStep::Confirming)
        cancel_restore();
    m_selected = index;
    m_reveal_pending = true;
    selection_changed();
}

// A distinct mark turns every selection change into a comparison. An open preview follows the
// selection. A comparison or outcome is closed, and the token bump makes any pending result be
// ignored.
void HistoryView::selection_changed()
{
    if (m_marked && m_marked != m_selected) {
        open_compare();
        return;
    }
    if (m_detail == Detail::Preview) {
        open_preview();
        return;
    }
    if (m_detail == Detail::Compare || m_detail == Detail::Outcome) {
        m_detail = Detail::None;
        ++m_detail_token;
    }
    rebuild_detail();
}

// Shows the selected version's content through the renderer, reading it in the background when a
// content hash exists.
void HistoryView::open_preview()
{
    if (!m_selected)
        return;
    const std::size_t index = *m_selected;
    auto id = version_id(index);
    if (!id) {
        m_status = sentence(Sentence::NotActionable);
        return;
    }
    m_detail = Detail::Preview;
    m_preview.reset();
    m_comparison.reset();
    m_detail_scroll = 0;
    // Each new detail request bumps the token. A result whose token no longer matches is dropped,
    // so a slow answer cannot overwrite a newer one.
    const std::uint64_t token = ++m_detail_token;
    if (!m_versions[index].content_hash) {
        // Nothing was recorded for this version: the renderer says so without a read.
        m_detail_loading = false;
        if (m_renderer)
            m_preview = m_renderer(ContentRead{ContentRead::Kind::NoReference, {}, {}}, *id);
        rebuild_detail();
        return;
    }
    m_detail_loading = true;
    rebuild_detail();
    run_or_defer([this, token, id = *id] {
        // Checked again before starting, so a request replaced while queued never reaches the
        // transport.
        if (token != m_detail_token)
            return;
        start([token, id](FileHistoryTransport& transport) -> Apply {
            ContentRead content = read_content(transport, id);
            return [token, id, content = std::move(content)](HistoryView& view) {
                // The pane must also still be a preview; closing or switching the detail discards
                // the answer.
                if (token != view.m_detail_token || view.m_detail != Detail::Preview)
                    return;
                view.m_detail_loading = false;
                // Without a renderer the preview is left empty but loading still ends.
                view.m_preview = view.m_renderer ? view.m_renderer(content, id) : VersionPreview{};
                view.rebuild_detail();
            };
        });
    });
}

// Compares the marked and selected versions in the background, always with the older version on
// the left.
void HistoryView::open_compare()
{
    if (!m_marked || !m_selected || *m_marked == *m_selected)
        return;
    // The list is newest first: the later index is the older version, shown on the left.
    const std::size_t older = std::max(*m_marked, *m_selected), newer = std::min(*m_marked, *m_selected);
    auto older_id = version_id(older), newer_id = version_id(newer);
    if (!older_id || !newer_id) {
        m_status = sentence(Sentence::NotActionable);
        return;
    }
    m_detail = Detail::Compare;
    // The hint is cleared only if no other status replaced it meanwhile.
    if (m_status == sentence(Sentence::MarkedHint))
        m_status.clear(); // the hint is followed
    m_preview.reset();
    m_comparison.reset();
    m_detail_scroll = 0;
    m_detail_loading = true;
    const std::uint64_t token = ++m_detail_token;
    rebuild_detail();
    run_or_defer(
        [this, token, a = m_versions[older], b = m_versions[newer], a_id = *older_id, b_id = *newer_id] {
            if (token != m_detail_token)
                return;
            start([token, a, b, a_id, b_id](FileHistoryTransport& transport) -> Apply {
                auto comparison = compare_versions(transport, a, a_id, b, b_id);
                return [token, comparison](HistoryView& view) {
                    if (token != view.m_detail_token || view.m_detail != Detail::Compare)
                        return;
                    view.m_detail_loading = false;
                    view.m_comparison = comparison;
                    view.rebuild_detail();
                };
            });
        });
}

// Marking the marked row unmarks it; otherwise the mark moves to the selection. An open comparison
// is closed because its pair changed.
void HistoryView::toggle_mark()
{
    if (!m_selected)
        return;
    if (m_marked == m_selected) {
        m_marked.reset();
        m_status = sentence(Sentence::Unmarked);
    } else {
        m_marked = m_selected;
        m_status = sentence(Sentence::MarkedHint);
    }
    if (m_detail == Detail::Compare) {
        m_detail = Detail::None;
        m_comparison.reset();
        ++m_detail_token;
    }
    rebuild_detail();
}

void HistoryView::toggle_diff_layout()
{
    m_diff_layout = m_diff_layout == DiffLayout::Unified ? DiffLayout::SideBySide : DiffLayout::Unified;
    rebuild_detail();
}

// During a review or confirmation, closing means cancelling the restore. Closing a comparison also
// drops the mark, so the next selection does not reopen it.
void HistoryView::close_detail()
{
    if (m_restore_step == RestoreStep::Reviewing || m_restore_step == RestoreStep::Confirming) {
        cancel_restore();
        return;
    }
    if (m_detail == Detail::Compare)
        m_marked.reset();
    m_detail = Detail::None;
    m_preview.reset();
    m_comparison.reset();
    m_detail_loading = false;
    ++m_detail_token;
    // Focus on a control that is about to disappear goes back to the list.
    if (m_focus == kDetailId || m_focus == kDiffLayoutId)
        m_focus.clear();
    rebuild_detail();
}

// ---- The checked restore ----

void HistoryView::begin_restore()
{
    // Only one restore at a time, and only from the idle step.
    if (!m_selected || m_restore_step != RestoreStep::None)
        return;
    const std::size_t index = *m_selected;
    if (!can_restore(index)) {
        // A version with an id that cannot be restored is taken to be the current one.
        m_status = sentence(version_id(index) ? Sentence::AlreadyCurrent : Sentence::NotActionable);
        return;
    }
    m_restore_index = index;
    m_restore_step = RestoreStep::Reviewing;
    m_detail = Detail::ConfirmRestore;
    m_detail_scroll = 0;
    ++m_detail_token;
    // Cancel gets the focus first, so Enter or Space alone does not start a restore.
    m_focus = std::string(kCancelId);
    rebuild_detail();
    // The review is read in the background. The action does nothing if the restore was cancelled
    // before it started.
    run_or_defer([this] {
        if (m_restore_step != RestoreStep::Reviewing)
            return;
        start([](FileHistoryTransport& transport) -> Apply {
            auto review = transport.read_review();
            return [review = std::move(review)](HistoryView& view) {
                if (view.m_restore_step != RestoreStep::Reviewing)
                    return; // cancelled meanwhile
                // The review is either a refusal, shown as an outcome that ends the restore, or a
                // RestoreReview kept for confirm_restore().
                if (auto* outcome = std::get_if<CheckedOutcome>(&review)) {
                    view.m_restore_step = RestoreStep::None;
                    view.m_restore_index.reset();
                    view.m_status = outcome_sentence(*outcome);
                    view.m_outcome_text = view.m_status;
                    view.m_detail = Detail::Outcome;
                    view.m_focus.clear();
                } else {
                    view.m_review = std::get<RestoreReview>(review);
                    view.m_restore_step = RestoreStep::Confirming;
                    view.m_focus = std::string(kConfirmId);
                }
                view.rebuild_detail();
            };
        });
    });
}

void HistoryView::cancel_restore()
{
    // A request already being sent cannot be cancelled.
    if (m_restore_step != RestoreStep::Reviewing && m_restore_step != RestoreStep::Confirming)
        return;
    m_restore_step = RestoreStep::None;
    m_restore_index.reset();
    m_detail = Detail::None;
    ++m_detail_token;
    m_focus.clear();
    rebuild_detail();
}

// Sends the restore of the reviewed version with a fresh intent id and the stored review. The step
// becomes Requesting, which Escape and row clicks respect.
void HistoryView::confirm_restore()
{
    if (m_restore_step != RestoreStep::Confirming || !m_restore_index)
        return;
    auto target = version_id(*m_restore_index);
    if (!target)
        return;
    RestoreRequest request{random_uuid(), m_review, {RestoreOperation::Kind::Restore, *target}};
    m_restore_step = RestoreStep::Requesting;
    m_focus.clear();
    rebuild_detail();
    // No token check: once confirmed, the request is always sent.
    run_or_defer([this, request] {
        start([request](FileHistoryTransport& transport) -> Apply {
            auto outcome = transport.request_restore(request);
            return [request, outcome = std::move(outcome)](HistoryView& view) {
                view.apply_outcome(request.operation, request.intent_id, outcome);
            };
        });
    });
}

// Undoes or redoes the last applied operation recorded in m_undo_target or m_redo_target.
void HistoryView::undo_or_redo(RestoreOperation::Kind kind)
{
    const auto& target = kind == RestoreOperation::Kind::Undo ? m_undo_target : m_redo_target;
    if (!target || m_restore_step != RestoreStep::None)
        return;
    // Each undo and redo is a request of its own: a fresh intent, checked against a fresh review.
    const RestoreOperation operation{kind, *target};
    const Uuid intent = random_uuid();
    m_restore_step = RestoreStep::Requesting;
    m_detail = Detail::Outcome;
    m_outcome_text = sentence(kind == RestoreOperation::Kind::Undo ? Sentence::Undoing : Sentence::Redoing);
    ++m_detail_token;
    rebuild_detail();
    run_or_defer([this, operation, intent] {
        start([operation, intent](FileHistoryTransport& transport) -> Apply {
            // Review and request happen in one background call. A refusal in the review skips the
            // request and is reported as the outcome.
            auto review = transport.read_review();
            CheckedOutcome outcome;
            if (auto* refused = std::get_if<CheckedOutcome>(&review))
                outcome = *refused;
            else
                outcome = transport.request_restore({intent, std::get<RestoreReview>(review), operation});
            return [operation, intent, outcome = std::move(outcome)](HistoryView& view) {
                view.apply_outcome(operation, intent, outcome);
            };
        });
    });
}

// Ends any restore step and reports the outcome. On success it moves the undo and redo targets: a
// restore or redo leaves an undo target, and an undo leaves a redo target.
void HistoryView::apply_outcome(RestoreOperation operation, const Uuid& intent, const CheckedOutcome& outcome)
{
    using Kind = RestoreOperation::Kind;
    m_restore_step = RestoreStep::None;
    m_restore_index.reset();
    std::string said = outcome_sentence(outcome);
    if (outcome.kind == OutcomeKind::Applied) {
        // The receipt's intent id wins when present; otherwise the intent that was sent is used.
        const Uuid applied = outcome.receipt ? outcome.receipt->intent_id : intent;
        switch (operation.kind) {
        case Kind::Restore:
            m_undo_target = applied;
            m_redo_target.reset();
            break;
        case Kind::Undo:
            said = sentence(Sentence::Undone);
            m_redo_target = applied;
            m_undo_target.reset();
            break;
        case Kind::Redo:
            said = sentence(Sentence::Redone);
            m_undo_target = applied;
            m_redo_target.reset();
            break;
        }
    } else if (outcome.kind == OutcomeKind::Unchanged && operation.kind == Kind::Restore &&
               outcome.intent_id) {
        m_undo_target = outcome.intent_id;
    }
    m_status = said;
    m_outcome_text = said;
    m_detail = Detail::Outcome;
    ++m_detail_token;
    rebuild_detail();
    // The history changed, or may have: read its newest versions again.
    run_or_defer([this] { read_page(PageMode::Replace); });
}

} // namespace vask_ui

/*
 * Drives HistoryView against an in-process transport whose answers and recorded queries live in a
 * FakeHistory shared with each test. The view's transport calls finish asynchronously, so every
 * step goes through settle(), which polls until the view is no longer busy before the test
 * inspects the result. Tests cover paging, previews, comparisons, the restore, undo and redo
 * requests with their reviews and intent ids, keyboard and pointer control, accessibility,
 * painting, and dropping the view while a call still runs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "platform/ui/widgets/history_view.hpp"

namespace vask_ui {
namespace {

using namespace vask_collab;
using namespace std::chrono_literals;
using Op = RestoreOperation::Kind;

// Puts i into the last twelve hex digits after a fixed prefix, so i = 31 gives an id ending in
// "00000000001f". uuid() dereferences the parse result, so each id built here must parse.
std::string version_id(int i)
{
    return fmt::format("00000000-0000-4000-8000-{:012x}", i);
}
Uuid uuid(int i)
{
    return *Uuid::parse(version_id(i));
}

// Bytes count up from `first`, wrapping past 255. In hex, the first six bytes of key(0xa0) and
// key(0x10) are what the restore confirmation and the row descriptions show later.
Key32 key(std::uint8_t first)
{
    Key32 k{};
    for (std::size_t i = 0; i < k.size(); ++i)
        k[i] = std::uint8_t(first + i);
    return k;
}

// The history a fake transport answers from, and what the view asked of it. Shared with the
// test, because the view owns the transport.
struct FakeHistory {
    // Taken by each transport method, since the view calls them off the test's thread.
    std::mutex mutex;
    std::vector<HistoryVersion> versions; // newest first
    std::vector<Uuid> heads;
    std::map<std::string, std::string> contents;
    std::map<std::string, HistoryReadError> content_errors;
    // Either a review that a restore request is checked against, or an outcome that ends the
    // restore before anything is requested.
    std::variant<RestoreReview, CheckedOutcome> review;
    std::deque<CheckedOutcome> outcomes; // answers to requests; an applied receipt when empty

    // Every query the view made, in call order, for tests to compare with what they expect.
    std::vector<HistoryReadQuery> page_reads;
    std::vector<HistoryReadQuery> content_reads;
    int review_reads = 0;
    std::vector<RestoreRequest> requests;

    // A call blocks while `hold` is set.
    bool hold = false;
    // Notified by the test after it clears `hold`; only read_history_value waits on it.
    std::condition_variable released;
    // Atomic because the transport's destructor may run on whichever thread drops the last owner
    // while the test polls this flag.
    std::atomic<bool> destroyed = false;
};

class FakeTransport final : public FileHistoryTransport {
  public:
    explicit FakeTransport(std::shared_ptr<FakeHistory> h) : m_h(std::move(h)) {}
    ~FakeTransport() override { m_h->destroyed = true; }

    // Pages newest first from the `after` cursor. With 40 versions and a limit of 32, the first
    // page holds versions 0 to 31 with next_after set to version 31. The next page starts at 32
    // and holds 32 to 39, and since 32 + 8 is not below 40 it has no next_after. A cursor that
    // matches no version starts past the end and gives an empty page.
    HistoryReadResult read_history_value(const HistoryReadQuery& query) override
    {
        std::unique_lock lock(m_h->mutex);
        // Blocks until the test clears `hold`, which lets a test keep a call running while it
        // drops the view.
        m_h->released.wait(lock, [&] { return !m_h->hold; });
        m_h->page_reads.push_back(query);
        std::size_t from = 0;
        if (query.after) {
            while (from < m_h->versions.size() && Uuid::parse(m_h->versions[from].id) != query.after)
                ++from;
            ++from;
        }
        HistoryPage page;
        page.total_versions = m_h->versions.size();
        page.heads = m_h->heads;
        for (std::size_t i = from; i < m_h->versions.size() && page.versions.size() < query.limit; ++i)
            page.versions.push_back(m_h->versions[i]);
        if (from + page.versions.size() < m_h->versions.size())
            page.next_after = Uuid::parse(page.versions.back().id);
        return HistoryReadValue{page};
    }
    // An error set for the id wins. Otherwise the stored text is returned as bytes, and an unknown
    // id is inserted with empty text by operator[].
    std::variant<std::vector<std::uint8_t>, HistoryReadError>
    read_version_content(const HistoryReadQuery& query) override
    {
        std::lock_guard lock(m_h->mutex);
        m_h->content_reads.push_back(query);
        const std::string id = query.version.text();
        if (auto e = m_h->content_errors.find(id); e != m_h->content_errors.end())
            return e->second;
        const std::string& text = m_h->contents[id];
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }
    std::variant<RestoreReview, CheckedOutcome> read_review() override
    {
        std::lock_guard lock(m_h->mutex);
        ++m_h->review_reads;
        return m_h->review;
    }
    // Answers with the oldest queued outcome. With none queued, it returns an Applied receipt that
    // echoes the request's intent id, target version and review.
    CheckedOutcome request_restore(const RestoreRequest& request) override
    {
        std::lock_guard lock(m_h->mutex);
        m_h->requests.push_back(request);
        if (!m_h->outcomes.empty()) {
            auto outcome = m_h->outcomes.front();
            m_h->outcomes.pop_front();
            return outcome;
        }
        RestoreReceipt receipt;
        receipt.intent_id = request.intent_id;
        receipt.selected_version = request.operation.target;
        return {OutcomeKind::Applied, receipt, request.intent_id, request.review, {}};
    }
    CheckedOutcome read_restore_result(const Uuid&) override { return {}; }

  private:
    std::shared_ptr<FakeHistory> m_h;
};

// Versions 0 (newest, the head) to count - 1, an hour apart, two days; each has text content
// "v<i>" unless told otherwise.
std::shared_ptr<FakeHistory> history(int count)
{
    // Version i is stamped (count - i) hours, so in a history of 5, version 0 reads "h5" and
    // version 4 reads "h1". The oldest is the only Create; every other version is an Edit.
    auto h = std::make_shared<FakeHistory>();
    for (int i = 0; i < count; ++i) {
        HistoryVersion v;
        v.id = version_id(i);
        v.actor = {key(0xa0), key(0x10)};
        v.timestamp_ms = std::uint64_t(count - i) * 3'600'000;
        v.content_hash = key(std::uint8_t(i));
        v.provenance.kind = i == count - 1 ? ProvenanceKind::Create : ProvenanceKind::Edit;
        h->versions.push_back(v);
        h->contents[v.id] = fmt::format("v{}\n", i);
    }
    // Version 0 is the only head, which the view shows as the current version.
    h->heads = {uuid(0)};
    RestoreReview review;
    review.workspace_id = uuid(900);
    review.record_id = uuid(901);
    review.frontier = uuid(902);
    h->review = review;
    return h;
}

// Times as "h<hours>" (and days as "d<days>"), so tests never depend on the time zone.
std::string test_time(std::uint64_t ms, HistoryView::TimeStyle style)
{
    if (style == HistoryView::TimeStyle::Day)
        return fmt::format("d{}", ms / 86'400'000);
    return fmt::format("h{}", ms / 3'600'000);
}

// The title is a kind word followed by the id after its first 24 characters, which are the fixed
// prefix, so only the number's 12 hex digits remain. The word is taken by the kind's value, which
// must follow the order of `kinds`. The body is the content for a read and the error text
// otherwise.
VersionPreview render(const ContentRead& content, const Uuid& id)
{
    static constexpr const char* kinds[] = {"read", "none", "failed"};
    std::string body = content.kind == ContentRead::Kind::Read
                           ? std::string(content.bytes.begin(), content.bytes.end())
                           : content.error;
    return {fmt::format("{} {}", kinds[int(content.kind)], id.text().substr(24)), body};
}

struct HistoryFixture : ::testing::Test {
    FakeTextRenderer text;
    std::shared_ptr<FakeHistory> h = history(5);
    std::unique_ptr<HistoryView> view;

    // The view owns the transport, and the test reaches the same FakeHistory through `h`. Tests
    // that need a different history replace `h` before calling open. open settles so the first
    // page is already loaded when it returns.
    void open(std::optional<Uuid> aim = std::nullopt, HistoryView::AuthorName author = {})
    {
        view = std::make_unique<HistoryView>("notes.txt", std::make_unique<FakeTransport>(h), render, aim,
                                             std::move(author), test_time);
        settle();
    }
    // Applies finished calls until none runs.
    void settle()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (true) {
            view->poll();
            if (!view->busy())
                return;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a call never finished";
            std::this_thread::sleep_for(1ms);
        }
    }
    // Every key a test sends must be handled by the view, and any call the key started is settled
    // before the test checks the result.
    void key(Key k, std::string t = {}, Modifiers m = {})
    {
        EventContext context{text, Clock::now()};
        view->handle_event(KeyPress{k, std::move(t), m}, context);
        EXPECT_TRUE(context.handled);
        settle();
    }
    // perform_action returns false for a control that is disabled (see the accessibility test), so
    // this also checks that the button can be pressed.
    void press(std::string_view id)
    {
        EXPECT_TRUE(view->perform_action(id)) << id;
        settle();
    }
    std::vector<HistoryView::PanelButton> buttons_named(std::string_view id) const
    {
        std::vector<HistoryView::PanelButton> out;
        for (auto& b : view->buttons())
            if (b.id == id)
                out.push_back(b);
        return out;
    }
};

// 40 versions need two pages. The first holds 32 of them, and the accessibility description
// reports that count.
TEST_F(HistoryFixture, PagesLoadAndLoadOlderAppendsAfterTheLastVersion)
{
    h = history(40);
    open();
    ASSERT_EQ(view->versions().size(), 32u);
    EXPECT_EQ(view->total_versions(), 40u);
    EXPECT_TRUE(view->has_older());
    EXPECT_EQ(h->page_reads.at(0), HistoryReadQuery::page(kMaxPageVersions));
    EXPECT_EQ(view->selected(), 0u);
    EXPECT_NE(view->accessibility()->description.find("32 of 40"), std::string::npos);

    // The second read continues after version 31, the last one loaded, and appends the rest. Once
    // nothing older is left, the view no longer offers the load button.
    press(HistoryView::kLoadOlderId);
    ASSERT_EQ(h->page_reads.size(), 2u);
    EXPECT_EQ(h->page_reads[1], HistoryReadQuery::page(kMaxPageVersions, uuid(31)));
    ASSERT_EQ(view->versions().size(), 40u);
    EXPECT_EQ(view->versions()[32].id, version_id(32));
    EXPECT_FALSE(view->has_older());
    EXPECT_TRUE(buttons_named(HistoryView::kLoadOlderId).empty());
}

// End stops at the last loaded row, 31. Down from there reads the next page and moves into it, and
// PageDown then stops at the last version, 39.
TEST_F(HistoryFixture, MovingPastTheLastVersionLoadsTheNextPageAndContinues)
{
    h = history(40);
    open();
    key(Key::End);
    EXPECT_EQ(view->selected(), 31u);
    key(Key::Down);
    EXPECT_EQ(h->page_reads.size(), 2u);
    EXPECT_EQ(view->selected(), 32u);
    key(Key::PageDown);
    EXPECT_EQ(view->selected(), 39u);
    key(Key::Home);
    EXPECT_EQ(view->selected(), 0u);
}

TEST_F(HistoryFixture, PreviewShowsTheRenderersTextForEachWayAReadEnds)
{
    // Version 2 has no recorded content and version 3's read fails, so the three cases below cover
    // each way a read can end.
    h->versions[2].content_hash.reset();
    h->content_errors[version_id(3)] = HistoryReadError::TooLarge;
    open();
    struct Case {
        std::size_t row;
        std::string title;
        std::string body;
        std::size_t content_reads; // after this case
    };
    const Case cases[] = {
        {1, "read 000000000001", "v1\n", 1},
        {2, "none 000000000002", "", 1}, // no recorded content: not read at all
        {3, "failed 000000000003", HistoryView::read_error_sentence(HistoryReadError::TooLarge), 2},
    };
    for (const auto& c : cases) {
        view->select(c.row);
        key(Key::Enter);
        ASSERT_EQ(view->detail(), HistoryView::Detail::Preview) << c.row;
        ASSERT_TRUE(view->preview()) << c.row;
        EXPECT_EQ(view->preview()->title, c.title);
        EXPECT_EQ(view->preview()->body, c.body);
        EXPECT_EQ(h->content_reads.size(), c.content_reads) << c.row;
        EXPECT_NE(view->detail_text().find(c.title), std::string::npos);
        // The first Escape closes only the detail; the second, after the loop, closes the view.
        key(Key::Escape);
        EXPECT_EQ(view->detail(), HistoryView::Detail::None);
    }
    EXPECT_EQ(h->content_reads[0], HistoryReadQuery::content(uuid(1)));
    EXPECT_TRUE(view->is_open()) << "Escape closed the preview, not the view";
    key(Key::Escape);
    EXPECT_FALSE(view->is_open());
}

// Version 1, "a b c", is the older side and version 0, "a B c d", the newer, giving the hunk
// header -1,3 +1,4. In the rows, b and B pair up as Changed, and d is Added with no old line.
TEST_F(HistoryFixture, CompareGivesUnifiedLinesAndSideBySideRows)
{
    h->contents[version_id(0)] = "a\nB\nc\nd\n";
    h->contents[version_id(1)] = "a\nb\nc\n";
    open();
    view->select(1);
    // Space marks the selected row, and moving the selection to another row then opens the
    // comparison between the marked and the selected version.
    key(Key::Space);
    EXPECT_EQ(view->marked(), 1u);
    key(Key::Up);
    ASSERT_EQ(view->detail(), HistoryView::Detail::Compare);
    const auto* c = view->comparison();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->older_version, version_id(1)) << "the older version is on the left";
    std::vector<std::string> unified;
    for (const auto& line : c->unified)
        unified.push_back(line.display());
    EXPECT_EQ(unified, (std::vector<std::string>{"@@ -1,3 +1,4 @@", " a", "-b", "+B", " c", "+d"}));
    using K = SideBySideRow::Kind;
    EXPECT_EQ(c->rows, (std::vector<SideBySideRow>{
                           {K::Same, 0, 0}, {K::Changed, 1, 1}, {K::Same, 2, 2}, {K::Added, {}, 3}}));

    // Side by side is the default; "d" and the layout button each toggle the layout.
    EXPECT_EQ(view->diff_layout(), HistoryView::DiffLayout::SideBySide);
    key(Key::Character, "d");
    EXPECT_EQ(view->diff_layout(), HistoryView::DiffLayout::Unified);
    EXPECT_NE(view->detail_text().find("-b\n+B\n c\n+d"), std::string::npos) << view->detail_text();
    press(HistoryView::kDiffLayoutId);
    EXPECT_EQ(view->diff_layout(), HistoryView::DiffLayout::SideBySide);
}

TEST_F(HistoryFixture, ContentThatIsNotTextIsNotCompared)
{
    // The NUL byte makes the content count as not text, so no diff is offered and no layout button
    // is shown.
    h->contents[version_id(1)] = std::string("bin\0ary", 7);
    open();
    view->select(1);
    press(HistoryView::kCompareId); // marks
    view->select(0);
    settle();
    ASSERT_TRUE(view->comparison());
    EXPECT_EQ(view->comparison()->problem, HistoryView::Comparison::Problem::NotText);
    EXPECT_NE(view->detail_text().find("cannot be compared as text"), std::string::npos);
    EXPECT_TRUE(buttons_named(HistoryView::kDiffLayoutId).empty());
}

TEST_F(HistoryFixture, RestoreThenUndoThenRedoFollowTheCheckedProtocol)
{
    open();
    view->select(2);
    press(HistoryView::kRestoreId);
    EXPECT_EQ(h->review_reads, 1);
    ASSERT_EQ(view->detail(), HistoryView::Detail::ConfirmRestore);
    EXPECT_NE(view->detail_text().find(
                  "Restore the version of h3 by a0a1a2a3a4a5? The current content stays in the history."),
              std::string::npos)
        << view->detail_text();
    EXPECT_TRUE(h->requests.empty()) << "nothing is asked before the confirmation";
    // Counted here so the assertion below can tell that an applied restore triggered exactly one
    // more page read.
    const auto pages_before = h->page_reads.size();

    // Confirming sends the one request. It carries a new intent id and the review read when
    // Restore was pressed, and targets the selected version. After an Applied outcome, the first
    // page is read again.
    press(HistoryView::kConfirmId);
    ASSERT_EQ(h->requests.size(), 1u);
    const RestoreRequest first = h->requests[0];
    EXPECT_FALSE(first.intent_id.is_nil());
    EXPECT_EQ(first.review, std::get<RestoreReview>(h->review));
    EXPECT_EQ(first.operation, (RestoreOperation{Op::Restore, uuid(2)}));
    EXPECT_EQ(view->status(), "Restored. The previous content is kept as a version.");
    EXPECT_EQ(h->page_reads.size(), pages_before + 1) << "the history is read again";
    EXPECT_EQ(h->page_reads.back(), HistoryReadQuery::page(kMaxPageVersions));

    // The undo reads a new review and names the restore's intent id as its target, under an intent
    // id of its own. Undo then stays disabled until the redo, which names the undo's intent id.
    press(HistoryView::kUndoId);
    EXPECT_EQ(h->review_reads, 2) << "a fresh review for the undo";
    ASSERT_EQ(h->requests.size(), 2u);
    EXPECT_EQ(h->requests[1].operation, (RestoreOperation{Op::Undo, first.intent_id}));
    EXPECT_FALSE(h->requests[1].intent_id.is_nil());
    EXPECT_NE(h->requests[1].intent_id, first.intent_id);
    EXPECT_EQ(buttons_named(HistoryView::kUndoId).at(0).enabled, false);

    press(HistoryView::kRedoId);
    ASSERT_EQ(h->requests.size(), 3u);
    EXPECT_EQ(h->requests[2].operation, (RestoreOperation{Op::Redo, h->requests[1].intent_id}));
    EXPECT_NE(h->requests[2].intent_id, h->requests[1].intent_id);
    EXPECT_EQ(buttons_named(HistoryView::kUndoId).at(0).enabled, true) << "a redo can be undone again";
}

TEST_F(HistoryFixture, AReviewAnsweredWithAnOutcomeEndsTheRestore)
{
    // A review answered with an outcome ends the restore at once, with no confirmation step and no
    // request sent.
    h->review = CheckedOutcome{OutcomeKind::PendingWrites, {}, {}, {}, {}};
    open();
    view->select(3);
    key(Key::Character, "r");
    EXPECT_EQ(h->review_reads, 1);
    EXPECT_TRUE(h->requests.empty());
    EXPECT_EQ(view->status(), "Changes are still being saved; try again in a moment.");
    EXPECT_EQ(view->detail(), HistoryView::Detail::Outcome);
    EXPECT_TRUE(buttons_named(HistoryView::kConfirmId).empty());
}

TEST_F(HistoryFixture, AnOutcomeOtherThanAppliedOffersNoUndo)
{
    // The queued outcome answers the restore request with ReviewRequired, and no undo is offered,
    // so Ctrl+Z sends nothing.
    h->outcomes.push_back({OutcomeKind::ReviewRequired, {}, {}, {}, {}});
    open();
    view->select(1);
    key(Key::Character, "r");
    key(Key::Enter);
    ASSERT_EQ(h->requests.size(), 1u);
    EXPECT_EQ(view->status(), "The history changed since it was checked; review it again.");
    EXPECT_FALSE(buttons_named(HistoryView::kUndoId).at(0).enabled);
    key(Key::Character, "z", Modifier::Ctrl);
    EXPECT_EQ(h->requests.size(), 1u);
}

TEST(HistorySentences, EveryOutcomeHasItsOwnSentence)
{
    std::set<std::string> seen;
    // Walks the kinds by value from 0 through InvalidRequest, and each must map to a distinct,
    // non-empty sentence.
    for (int k = 0; k <= int(OutcomeKind::InvalidRequest); ++k) {
        std::string sentence = HistoryView::outcome_sentence({OutcomeKind(k), {}, {}, {}, {}});
        EXPECT_FALSE(sentence.empty()) << k;
        EXPECT_TRUE(seen.insert(sentence).second) << sentence;
    }
    // When the outcome carries its own text, that text is used as the sentence.
    EXPECT_EQ(HistoryView::outcome_sentence(
                  {OutcomeKind::UnsupportedOwner, {}, {}, {}, "Held by the archive service."}),
              "Held by the archive service.");
    // The same distinctness is required of every read error from 0 through NoContent.
    std::set<std::string> errors;
    for (int e = 0; e <= int(HistoryReadError::NoContent); ++e)
        EXPECT_TRUE(errors.insert(HistoryView::read_error_sentence(HistoryReadError(e))).second) << e;
}

TEST_F(HistoryFixture, TheKeyboardAloneDrivesAWholeSession)
{
    h->contents[version_id(2)] = "one\ntwo\n";
    h->contents[version_id(1)] = "one\n2\n";
    open();
    key(Key::Down);
    EXPECT_EQ(view->selected(), 1u);
    key(Key::Enter);
    EXPECT_EQ(view->detail(), HistoryView::Detail::Preview);
    EXPECT_EQ(view->preview()->body, "one\n2\n");
    // Row 1 is marked, and Down then selects row 2, which opens the comparison. "two" becoming "2"
    // counts as two changes.
    key(Key::Space);
    key(Key::Down);
    ASSERT_EQ(view->detail(), HistoryView::Detail::Compare);
    ASSERT_TRUE(view->comparison());
    EXPECT_EQ(view->comparison()->diff.changes(), 2u);
    key(Key::Character, "D");
    EXPECT_EQ(view->diff_layout(), HistoryView::DiffLayout::Unified);
    // "r" opens the confirmation with focus on Confirm, so Enter restores the selected version, 2.
    key(Key::Character, "r");
    ASSERT_EQ(view->detail(), HistoryView::Detail::ConfirmRestore);
    EXPECT_EQ(view->focused_control(), HistoryView::kConfirmId);
    key(Key::Enter);
    ASSERT_EQ(h->requests.size(), 1u);
    EXPECT_EQ(h->requests[0].operation, (RestoreOperation{Op::Restore, uuid(2)}));
    key(Key::Character, "z", Modifier::Ctrl);
    ASSERT_EQ(h->requests.size(), 2u);
    EXPECT_EQ(h->requests[1].operation.kind, Op::Undo);
    key(Key::Character, "Z", Modifier::Ctrl | Modifier::Shift);
    ASSERT_EQ(h->requests.size(), 3u);
    EXPECT_EQ(h->requests[2].operation.kind, Op::Redo);

    // Tab walks the enabled buttons and comes back to the list; Enter presses the focused one.
    std::vector<std::string> focus;
    // An empty id means focus is back on the list. The loop is capped at 20 steps so that a cycle
    // which never returns to the list still ends.
    do {
        key(Key::Tab);
        focus.push_back(view->focused_control());
    } while (!focus.back().empty() && focus.size() < 20);
    EXPECT_EQ(focus, (std::vector<std::string>{std::string(HistoryView::kDetailId), "history.preview",
                                               "history.compare", "history.restore", "history.undo",
                                               "history.close", ""}));
    // Shift+Tab from the list wraps to the last button, Close, and Enter presses it.
    key(Key::Tab, {}, Modifier::Shift);
    EXPECT_EQ(view->focused_control(), HistoryView::kCloseId);
    key(Key::Enter);
    EXPECT_FALSE(view->is_open());
}

TEST_F(HistoryFixture, EscapeCancelsAConfirmationWithoutARequest)
{
    open();
    view->select(4);
    key(Key::Character, "r");
    ASSERT_EQ(view->detail(), HistoryView::Detail::ConfirmRestore);
    key(Key::Escape);
    EXPECT_EQ(view->detail(), HistoryView::Detail::None);
    EXPECT_TRUE(h->requests.empty());
    EXPECT_TRUE(view->is_open());
}

TEST_F(HistoryFixture, AccessibilityNamesEveryRowAndButton)
{
    // Only the actor key that starts with 0xa0 has a name. The device part of each row's
    // description shows the first six bytes of its key in hex.
    open(std::nullopt, [](const Key32& k) { return k[0] == 0xa0 ? std::string("Ada") : std::string(); });
    view->select(1);
    key(Key::Space);
    auto tree = view->accessibility();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->role, a11y::Role::Dialog);
    EXPECT_EQ(tree->name, "Version history — notes.txt");
    const a11y::AccessNode* list = nullptr;
    const a11y::AccessNode* status = nullptr;
    std::set<std::string> button_ids;
    // Held in a std::function so the lambda can call itself on each child.
    std::function<void(const a11y::AccessNode&)> walk = [&](const a11y::AccessNode& node) {
        if (node.role == a11y::Role::List)
            list = &node;
        if (node.role == a11y::Role::StatusBar)
            status = &node;
        if (node.role == a11y::Role::Button) {
            EXPECT_FALSE(node.name.empty()) << node.control_id;
            EXPECT_FALSE(node.control_id.empty()) << node.name;
            button_ids.insert(node.control_id);
        }
        for (const auto& child : node.children)
            walk(child);
    };
    walk(*tree);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->children.size(), 5u);
    EXPECT_EQ(list->children[0].name, "Edited by Ada, h5");
    EXPECT_EQ(list->children[0].description, "Device 101112131415, current version");
    EXPECT_EQ(list->children[1].description, "Device 101112131415, marked for comparison");
    EXPECT_TRUE(list->children[1].selected);
    EXPECT_EQ(list->children[4].name, "Created by Ada, h1");
    for (const auto& row : list->children)
        EXPECT_EQ(row.role, a11y::Role::ListItem);
    // Redo appears in the tree although nothing can be redone yet. Undo is present but disabled,
    // which is why pressing it fails below.
    EXPECT_EQ(button_ids, (std::set<std::string>{"history.preview", "history.compare", "history.restore",
                                                 "history.undo", "history.redo", "history.close"}));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->value, view->status());
    EXPECT_FALSE(view->perform_action(HistoryView::kUndoId)) << "a disabled button cannot be pressed";
}

TEST_F(HistoryFixture, OpensAimedAtAVersionWithItsRestoreOffered)
{
    h = history(40);
    // Version 35 lies past the first page, so a second page is read to find it. The view then
    // selects it, reads a review and opens the confirmation.
    open(uuid(35));
    EXPECT_EQ(h->page_reads.size(), 2u) << "the second page holds the version";
    EXPECT_EQ(view->selected(), 35u);
    EXPECT_EQ(h->review_reads, 1);
    EXPECT_EQ(view->detail(), HistoryView::Detail::ConfirmRestore);
    EXPECT_TRUE(buttons_named(HistoryView::kConfirmId).at(0).enabled);
}

// The first command is the scrim over the whole window. The panel is the first fill in the surface
// colour, and a 720 by 520 panel is centred in 1000 by 700 at ((1000 - 720) / 2, (700 - 520) / 2)
// = (140, 90).
TEST_F(HistoryFixture, PaintsACentredPanelOverTheDimmedWindow)
{
    open();
    Scene scene;
    DrawContext context{text, Theme::light(), Clock::now()};
    view->draw_panel(scene, {0, 0, 1000, 700}, context);
    ASSERT_FALSE(scene.commands().empty());
    auto* scrim = std::get_if<cmd::FillRect>(&scene.commands()[0]);
    ASSERT_TRUE(scrim);
    EXPECT_EQ(scrim->color, Theme::light().scrim);
    std::set<std::string> texts;
    const cmd::FillRect* panel = nullptr;
    for (const auto& command : scene.commands()) {
        if (auto* t = std::get_if<cmd::Text>(&command))
            texts.insert(t->text);
        if (auto* f = std::get_if<cmd::FillRect>(&command); f && !panel && f->color == Theme::light().surface)
            panel = f;
    }
    for (const char* expected :
         {"Version history", "Current", "Preview", "Compare", "Restore this version", "Edited"})
        EXPECT_TRUE(texts.count(expected)) << expected;
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->rect, (Rect{140, 90, 720, 520}));

    // A small window clamps the panel inside it; a click on a row selects it.
    view->draw_panel(scene, {0, 0, 500, 400}, context);
    auto tree = view->accessibility();
    EXPECT_LE(tree->bounds.right(), 500);
    EXPECT_LE(tree->bounds.bottom(), 400);
    // The third row of the list, found through the accessibility tree, so a press and release
    // inside its bounds selects version 2.
    const Rect row = tree->children[0].children[2].bounds;
    EventContext events{text, Clock::now()};
    view->handle_event(PointerPress{{row.x + 10, row.y + 10}}, events);
    view->handle_event(PointerRelease{{row.x + 10, row.y + 10}}, events);
    EXPECT_EQ(view->selected(), 2u);
}

TEST_F(HistoryFixture, DroppingTheViewWhileACallRunsIsSafe)
{
    // The first page read blocks in the transport, so the view is still busy when it is dropped.
    h->hold = true;
    view = std::make_unique<HistoryView>("notes.txt", std::make_unique<FakeTransport>(h), render,
                                         std::nullopt, HistoryView::AuthorName{}, test_time);
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(view->poll());
    view.reset();
    // The running call still shares ownership of the transport, so dropping the view must not
    // destroy it.
    EXPECT_FALSE(h->destroyed) << "the running call keeps its transport";
    {
        std::lock_guard lock(h->mutex);
        h->hold = false;
    }
    // Notified after the lock is released. The call then returns and drops the last owner, which
    // sets `destroyed` within the deadline.
    h->released.notify_all();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!h->destroyed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(h->destroyed);
}

} // namespace
} // namespace vask_ui

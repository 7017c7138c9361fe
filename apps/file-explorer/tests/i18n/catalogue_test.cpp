/*
 * Checks the explorer's message catalogue: that it holds an English and a German Fluent resource,
 * that both parse, that their message ids and section headings keep a fixed order, and that every
 * message formats cleanly with its own variables. The expected order lives in one table of
 * sections; the English test walks it as is, and the German test derives its order from the same
 * table by moving four undo messages. Later tests format concrete messages, numbers and dates
 * under a locale chosen through environment variables. LocaleEnv sets those variables for one
 * scope and puts them back, so these tests share process environment state and rely on it being
 * restored.
 */
#include "i18n/messages.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace file_explorer::i18n {
namespace {

using vask_desktop::i18n::FtlMessage;
using vask_desktop::i18n::FtlResource;

// One English section: its heading as the resource records it for each message, and the message
// ids under it in resource order. An empty heading marks messages that come before any heading.
struct Section {
    std::string_view heading;
    std::vector<std::string_view> ids;
};

// Every message id, in the English resource's order, under its English section heading; the
// first entry stands before the first heading.
const std::vector<Section>& expected_sections()
{
    // clang-format off
    static const std::vector<Section> s_sections = {
        {"",
         {
           "files-time-unknown"
         }},
        {"Keyboard shortcuts",
         {
           "files-shortcuts-title", "files-shortcuts-summary", "files-shortcuts-primary",
           "files-shortcuts-navigate", "files-shortcuts-grid", "files-shortcuts-open",
           "files-shortcuts-location", "files-shortcuts-new-folder", "files-shortcuts-edit",
           "files-shortcuts-hidden", "files-shortcuts-size", "files-shortcuts-context",
           "files-shortcuts-close"
         }},
        {"Availability actions and status",
         {
           "files-keep-offline", "files-use-automatic-storage", "files-pinned-by-parent",
           "files-retry-download", "files-free-local-space", "files-no-pin-needed", "files-no-direct-pin",
           "files-keeping-offline", "files-using-automatic", "files-offline-policy-failed",
           "files-no-retryable-transfer", "files-retrying-transfers", "files-retry-failed",
           "files-no-local-space-releasable", "files-freeing-local-space", "files-free-local-space-failed",
           "files-eviction-needs-confirmation", "files-destructive-eviction-title",
           "files-destructive-eviction-summary", "files-destructive-eviction-no-replica",
           "files-destructive-eviction-loss", "files-destructive-eviction-protected",
           "files-destructive-eviction-confirm", "files-destructive-eviction-started",
           "files-permanent-delete-title", "files-permanent-delete-summary", "files-permanent-delete-loss",
           "files-permanent-delete-confirm", "files-empty-trash-title", "files-empty-trash-summary",
           "files-empty-trash-confirm"
         }},
        {"Properties and availability sheet",
         {
           "files-property-collaborative-record", "files-property-content", "files-residency-metadata-only",
           "files-residency-partly-local", "files-residency-local", "files-property-on-device",
           "files-property-sharing", "files-property-history", "files-properties-collab-summary",
           "files-availability-title", "files-availability-title-short", "files-not-stored",
           "files-partly-stored", "files-stored", "files-kept-offline-parent", "files-kept-offline",
           "files-automatic-storage", "files-replica-unverified", "files-replica-counts",
           "files-transfer-state", "files-transfer-idle", "files-transfer-queued",
           "files-transfer-downloading", "files-transfer-uploading", "files-transfer-verifying"
         }},
        {"Sharing",
         {
           "files-search-collaborative-records", "files-search-record-provenance", "files-copy-one-time-link",
           "files-share-composer-named", "files-share-composer-link", "files-share-choice-view",
           "files-share-choice-edit", "files-share-choice-day", "files-share-choice-week",
           "files-share-choice-month", "files-share-choice-never", "files-share-choice-one-use",
           "files-share-choice-bounded-uses", "files-share-creating", "files-share-invalid-options",
           "files-share-link-needs-expiry", "files-share-invalid-uses", "files-share-recipient-unreachable",
           "files-sharing-access", "files-share-with", "files-share-link-menu", "files-revoke-subject", "files-shared-link",
           "files-share-link-pending", "files-share-change-pending", "files-select-collaborative-file",
           "files-select-shared-file", "files-sharing-unavailable", "files-creating-one-use-link",
           "files-share-with-progress", "files-revoking-access", "files-not-shared", "files-anyone-link",
           "files-can-view", "files-can-edit", "files-grant-active", "files-grant-expired",
           "files-grant-revoked", "files-grant-exhausted", "files-no-expiry", "files-expires",
           "files-share-grant-line", "files-sharing-title", "files-certified-devices",
           "files-certified-device-detail", "files-device-cap-own", "files-device-cap-admit",
           "files-device-cap-host", "files-device-cap-read-all", "files-device-cap-member",
           "files-sharing-summary", "files-link-copied", "files-share-created", "files-share-created-pending",
           "files-share-created-delivered", "files-access-revoked", "files-share-inactive"
         }},
        {"History and conflict resolution",
         {
           "files-version-history", "files-restore-previous", "files-resolve-keep-current",
           "files-resolve-use-other", "files-history-version-line", "files-history-older",
           "files-conflict-needs-review", "files-conflict-resolved-strategy", "files-conflict-resolved",
           "files-strategy-keep-current", "files-strategy-use-other", "files-strategy-keep-both",
           "files-strategy-merge", "files-conflict-line", "files-conflict-resolve-hint",
           "files-conflict-unsupported-hint", "files-history-title", "files-history-summary",
           "files-history-change-pending", "files-select-file-with-history", "files-version-restored",
           "files-restoring-version", "files-keeping-current", "files-applying-other",
           "files-merging-versions", "files-merge-review-menu", "files-merge-review-title",
           "files-merge-review-summary", "files-merge-review-checking", "files-merge-review-checking-detail",
           "files-merge-review-safe", "files-merge-review-needs-review", "files-merge-review-unavailable",
           "files-merge-review-no-apply", "files-merge-review-incoming", "files-merge-review-diff",
           "files-merge-review-guard", "files-merge-review-undo", "files-merge-apply-safe",
           "files-merge-apply-safe-detail", "files-conflict-workflow-required",
           "files-conflict-resolved-signed", "files-history-change-saved", "files-history-action-created",
           "files-history-action-edited", "files-history-action-renamed", "files-history-action-moved",
           "files-history-action-deleted", "files-history-action-conflict-resolved",
           "files-history-action-restored", "files-history-action-changed", "files-history-current-version",
           "files-history-timeline-detail", "files-history-preview-title", "files-history-compare-title",
           "files-history-selected-action", "files-history-selected-by", "files-history-selected-at",
           "files-history-version-id", "files-history-content-identity", "files-history-metadata-identity",
           "files-history-no-content", "files-history-compare-content", "files-history-compare-metadata",
           "files-history-same", "files-history-different", "files-history-show-activity",
           "files-history-compare", "files-history-hide-compare", "files-history-restore-selected",
           "files-history-current-version-label", "files-history-timeline-a11y",
           "files-history-timeline-a11y-item"
         }},
        {"Accessible collaborative state",
         {
           "files-a11y-transfer-failed", "files-a11y-transfer-queued", "files-a11y-downloading",
           "files-a11y-uploading", "files-a11y-verifying", "files-a11y-online-only",
           "files-a11y-partly-offline", "files-a11y-available-offline", "files-a11y-kept-offline-parent",
           "files-a11y-kept-offline", "files-a11y-replica-unknown", "files-a11y-durably-replicated",
           "files-a11y-not-durably-replicated", "files-a11y-shared-recipients", "files-a11y-version-conflict"
         }},
        {"Service and received-share errors/status",
         {
           "files-history-encode-failed", "files-history-request-too-large", "files-history-restore-failed",
           "files-conflict-strategy-unsupported", "files-conflict-encode-failed",
           "files-conflict-request-too-large", "files-conflict-resolve-failed", "files-share-wrong-response",
           "files-share-runtime-failed", "files-share-unavailable-error", "files-share-encode-failed",
           "files-share-request-too-large", "files-share-request-failed", "files-share-flush-failed",
           "files-share-no-response", "files-share-response-too-large", "files-share-response-truncated",
           "files-share-response-invalid", "files-share-refused", "files-received-refused",
           "files-received-retry-refused", "files-received-wrong-response", "files-received-runtime-failed",
           "files-received-encode-failed", "files-received-request-too-large", "files-received-unavailable",
           "files-received-no-response", "files-received-response-too-large",
           "files-received-response-truncated", "files-received-response-invalid",
           "files-received-not-available", "files-received-fd-clone-failed", "files-received-fd-invalid",
           "files-received-file", "files-received-mount-starting", "files-received-admitted",
           "files-received-link-read-failed", "files-received-link-too-large",
           "files-received-link-invalid-text", "files-received-link-empty"
         }},
        {"Application chrome and navigation",
         {
           "files-app-title", "files-back", "files-forward", "files-up", "files-view-list", "files-view-grid",
           "files-sort-by", "files-view-options", "files-path-placeholder", "files-search",
           "files-search-placeholder", "files-search-hint", "files-search-no-results", "files-search-result-count",
           "files-a11y-search-results", "files-search-result-gone", "files-place-home",
           "files-place-favourites", "files-place-favorites", "files-place-system", "files-place-remote", "files-place-root",
           "files-place-trash", "files-place-workspace", "files-place-documents", "files-place-downloads",
           "files-place-pictures", "files-place-music", "files-place-videos"
         }},
        {"List, empty/error state and accessibility",
         {
           "files-column-name", "files-column-size", "files-column-modified", "files-try-again",
           "files-loading", "files-loading-folder", "files-loading-title", "files-loading-detail",
           "files-directory-read-failed", "files-load-error-title", "files-load-error-detail",
           "files-a11y-load-error", "files-a11y-panel-details", "files-a11y-dialog-close",
           "files-a11y-activity", "files-a11y-current-folder", "files-a11y-places", "files-a11y-favourite",
           "files-a11y-system-location", "files-a11y-place-description", "files-a11y-remote-place-description",
           "files-remote-delete-confirm", "files-remote-delete-loss", "files-remote-rename-confirm",
           "files-remote-rename-effect", "files-a11y-breadcrumbs",
           "files-a11y-current-breadcrumb", "files-a11y-open-folder", "files-empty-trash",
           "files-empty-folder", "files-item-count", "files-selected-count", "files-a11y-list",
           "files-a11y-folder", "files-a11y-file", "files-new-name-placeholder"
         }},
        {"Properties",
         {
           "files-property-type", "files-property-location", "files-property-size", "files-property-modified",
           "files-property-dimensions", "files-property-duration", "files-property-pages",
           "files-property-codec", "files-property-container", "files-property-unknown",
           "files-properties-title", "files-properties-summary"
         }},
        {"Ordinary operation results",
         {
           "files-new-folder-default-name", "files-created-folder", "files-new-folder-failed",
           "files-permanently-deleted", "files-delete-failed", "files-moved-to-trash", "files-restored",
           "files-undo-move-trash", "files-undo-trash-restored", "files-undo-trash-unavailable",
           "files-undo-trash-failed", "files-restore-failed", "files-trash-already-empty",
           "files-emptied-trash", "files-empty-trash-failed", "files-copied", "files-cut",
           "files-created-file", "files-new-file-failed", "files-added-favourite", "files-removed-favourite",
           "files-moved-with-failures", "files-moved-to-folder", "files-nothing-to-move", "files-pasted",
           "files-pasted-with-failures", "files-renamed", "files-rename-failed",
           // Added for refusals the Trash, the favourites file and a missing opener need.
           "files-trash-read-only", "files-favourite-unstorable", "files-no-opener",
           // Added for file operations that run on with their progress shown and can be stopped.
           "files-op-copying", "files-op-moving", "files-op-trashing", "files-op-restoring",
           "files-op-deleting", "files-op-emptying", "files-op-extracting", "files-op-compressing",
           "files-op-items", "files-op-bytes", "files-op-rate", "files-op-left", "files-op-seconds",
           "files-op-minutes", "files-op-hours", "files-op-waiting", "files-op-stopping", "files-op-busy",
           "files-op-cancel", "files-op-progress", "files-paste-stopped", "files-move-stopped",
           "files-trash-stopped", "files-restore-stopped", "files-delete-stopped", "files-extract-stopped",
           "files-compress-stopped"
         }},
        {"Context, view and sort menus",
         {
           "files-menu-open", "files-action-reveal", "files-menu-restore", "files-menu-delete-permanently",
           "files-menu-empty-trash", "files-menu-rename", "files-action-rename-prompt", "files-menu-cut",
           "files-menu-copy", "files-menu-properties", "files-menu-paste", "files-menu-new-folder",
           "files-menu-new-file", "files-menu-move-trash", "files-menu-add-favourite",
           "files-menu-remove-favourite", "files-menu-hide-hidden", "files-menu-show-hidden",
           "files-menu-sort-name", "files-menu-sort-size", "files-menu-sort-type", "files-menu-sort-date",
           "files-menu-open-terminal", "files-sort-name", "files-sort-size", "files-sort-type",
           "files-sort-date", "files-sort-ascending", "files-sort-descending", "files-new-from-template",
           "files-drag-items"
         }},
        {"Archives",
         {
           "files-archive-extract", "files-archive-extract-here", "files-archive-compress",
           "files-archive-select-compress", "files-archive-read-only", "files-archive-open-after-extract",
           "files-archive-select", "files-archive-extracted", "files-archive-extracted-partial",
           "files-archive-extract-failed", "files-archive-created", "files-archive-create-failed"
         }},
        {"File-operation validation",
         {
           "files-folder-name-empty", "files-folder-name-slash", "files-name-empty", "files-name-slash",
           "files-no-parent", "files-name-exists", "files-destination-inspect-failed",
           "files-destination-names-exhausted", "files-source-no-name", "files-menu-send-nearby",
           "files-action-send-nearby-device", "files-nearby-send-to-device", "files-nearby-select-one",
           "files-nearby-loading-devices", "files-nearby-no-devices", "files-nearby-choose-device",
           "files-nearby-queueing", "files-nearby-accepted", "files-nearby-declined",
           "files-nearby-cancelled", "files-nearby-retrying", "files-nearby-accept", "files-nearby-retry",
           "files-nearby-consent-detail", "files-nearby-retry-detail", "files-nearby-offer-title",
           "files-nearby-offer-summary", "files-nearby-offer-size", "files-nearby-failed-title",
           "files-nearby-failed-device", "files-nearby-choose-destination", "files-nearby-no-destinations",
           "files-nearby-destination-count", "files-nearby-save-to-destination",
           "files-nearby-save-and-remember", "files-share-not-available", "files-name-invalid"
         }},
    };
    // clang-format on
    return s_sections;
}

// The German resource's headings, in order. There is no empty entry, because the ungrouped first
// message gives no heading, so this list lines up with the English headings while each wording
// differs.
const std::vector<std::string_view> kGermanHeadings = {
    "Tastenkürzel",
    "Verfügbarkeitsaktionen und -status",
    "Eigenschaften- und Verfügbarkeitsdialog",
    "Freigabe",
    "Verlauf und Konfliktlösung",
    "Barrierefreier Zusammenarbeitsstatus",
    "Dienst- und Empfangsfreigabe-Fehler/-Status",
    "Anwendungsrahmen und Navigation",
    "Liste, Leer-/Fehlerzustand und Barrierefreiheit",
    "Eigenschaften",
    "Ergebnisse gewöhnlicher Vorgänge",
    "Kontext-, Ansichts- und Sortiermenüs",
    "Archive",
    "Prüfung von Dateivorgängen",
};

// The German resource keeps these under its archive heading, after the archive messages.
const std::vector<std::string_view> kUndoIds = {"files-undo-move-trash", "files-undo-trash-restored",
                                                "files-undo-trash-unavailable", "files-undo-trash-failed"};

// Sets the locale variables for one test and puts the previous values back afterwards.
class LocaleEnv {
  public:
    // Saves and unsets all three variables, then sets only LANG. LC_ALL and LC_MESSAGES take
    // precedence over LANG in locale lookup, so leaving either set would override the locale a
    // test asks for.
    explicit LocaleEnv(const char* lang)
    {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            // An unset variable is saved as nullopt, not as an empty string, so the destructor can
            // tell "was unset" from "was set to empty".
            m_saved.emplace_back(old ? std::optional<std::string>(old) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("LANG", lang, 1);
    }
    // Restores by index: m_saved was filled in kNames order, so m_saved[i] belongs to kNames[i].
    // Variables that were unset before are unset again rather than set to empty.
    ~LocaleEnv()
    {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (m_saved[i])
                ::setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }
    // Not copyable, so only one object restores a given set of saved values.
    LocaleEnv(const LocaleEnv&) = delete;
    LocaleEnv& operator=(const LocaleEnv&) = delete;

  private:
    // The order of this array fixes the order of m_saved.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> m_saved;
};

// Looks up a parsed resource for a locale. EXPECT rather than ASSERT because this helper returns a
// reference; on a missing locale the failure is recorded and a static empty resource is returned,
// so callers carry on and fail their own checks instead of crashing on null.
const FtlResource& resource(std::string_view locale)
{
    const FtlResource* r = catalogue().parsed(locale);
    EXPECT_NE(r, nullptr) << locale;
    static const FtlResource s_empty;
    return r ? *r : s_empty;
}

// Message ids in the order the resource holds them, which is the order the ordering tests compare.
std::vector<std::string> ids_of(const FtlResource& r)
{
    std::vector<std::string> ids;
    for (const FtlMessage& m : r.messages)
        ids.push_back(m.id);
    return ids;
}

// Takes its argument by value, so callers get a sorted copy and their vector stays in resource
// order.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Raw Fluent text of the resource for a locale, or an empty view when no resource has that locale.
std::string_view ftl_text(std::string_view locale)
{
    for (const auto& res : catalogue().resources())
        if (res.locale == locale)
            return res.ftl;
    return {};
}

// English must be both the fallback and the first resource, with German second and nothing else.
TEST(Catalogue, HoldsEnglishThenGermanWithEnglishFallback)
{
    EXPECT_EQ(catalogue().fallback_locale(), "en-US");
    ASSERT_EQ(catalogue().resources().size(), 2u);
    EXPECT_EQ(catalogue().resources()[0].locale, "en-US");
    EXPECT_EQ(catalogue().resources()[1].locale, "de-DE");
}

TEST(Catalogue, ResourcesParseWithoutErrors)
{
    for (std::string_view locale : {"en-US", "de-DE"}) {
        const FtlResource& r = resource(locale);
        // The streamed message is evaluated only when the check fails, so errors.front() is
        // reached only when errors is not empty.
        EXPECT_TRUE(r.errors.empty()) << locale << ": " << r.errors.front();
        // Both locales must hold the same count, 470, which also matches the size of the expected
        // table checked below.
        EXPECT_EQ(r.messages.size(), 470u) << locale;
    }
}

TEST(Catalogue, ResourcesBeginWithTheirHeaderComments)
{
    // Checks the exact opening comment lines of each raw resource, not just that a comment is
    // present.
    EXPECT_TRUE(ftl_text("en-US").starts_with(
        "# Files — source locale (en-US).\n"
        "# Collaboration, availability, history and received-share surfaces are the\n"
        "# first migrated tranche. Variables are data, never preformatted Fluent source.\n"));
    EXPECT_TRUE(ftl_text("de-DE").starts_with(
        "# Dateien — deutsche Übersetzung (de-DE).\n"
        "# Variablen und Auswahlzweige müssen strukturell mit en-US.ftl übereinstimmen.\n"));
}

// Walks the sections, collecting every id in order and every non-empty heading. Each id must exist
// in English and carry its section's heading as its group; the first, heading-less entry must have
// an empty group.
TEST(Catalogue, EnglishIdsAndSectionsFollowTheListedOrder)
{
    const FtlResource& en = resource("en-US");
    std::vector<std::string> expected_ids;
    std::vector<std::string> expected_headings;
    for (const Section& s : expected_sections()) {
        if (!s.heading.empty())
            expected_headings.emplace_back(s.heading);
        for (std::string_view id : s.ids) {
            expected_ids.emplace_back(id);
            const FtlMessage* m = en.find(id);
            ASSERT_NE(m, nullptr) << id;
            EXPECT_EQ(m->group, s.heading) << id;
        }
    }
    // The table itself must list 470 ids under 14 headings, so an id added to the resource but not
    // to the table fails here as well as in the order check.
    EXPECT_EQ(expected_ids.size(), 470u);
    EXPECT_EQ(expected_headings.size(), 14u);
    // Exact sequence comparison: a message moved within the resource fails even if its group stays
    // right.
    EXPECT_EQ(ids_of(en), expected_ids);
    EXPECT_EQ(en.groups, expected_headings);
}

// Builds the German order from the English table: every id except the four undo ids keeps its
// place, and the undo ids are appended directly after files-archive-create-failed, the last
// archive message. So German equals English with those four moved from Ordinary operation results
// to the end of Archives.
TEST(Catalogue, GermanKeepsTheOrderWithUndoUnderArchives)
{
    std::vector<std::string> expected;
    for (const Section& s : expected_sections())
        for (std::string_view id : s.ids)
            if (std::find(kUndoIds.begin(), kUndoIds.end(), id) == kUndoIds.end()) {
                expected.emplace_back(id);
                // Inserted after the archive id itself has been pushed, so the undo ids come right
                // behind it in the order kUndoIds lists them.
                if (id == "files-archive-create-failed")
                    expected.insert(expected.end(), kUndoIds.begin(), kUndoIds.end());
            }
    const FtlResource& de = resource("de-DE");
    EXPECT_EQ(ids_of(de), expected);
    EXPECT_EQ(de.groups, std::vector<std::string>(kGermanHeadings.begin(), kGermanHeadings.end()));
    // Any archive message serves as the reference group; each undo id must share it.
    const FtlMessage* archive = de.find("files-archive-extract");
    ASSERT_NE(archive, nullptr);
    for (std::string_view id : kUndoIds) {
        const FtlMessage* m = de.find(id);
        ASSERT_NE(m, nullptr) << id;
        EXPECT_EQ(m->group, archive->group) << id;
    }
}

// Both resources must hold the same set of ids. Per message, the variables are compared as sorted
// lists, since a translation may use them in another order, while the selectors are compared in
// order, as the plural or choice branches must line up.
TEST(Catalogue, BothLanguagesUseTheSameVariablesAndSelectors)
{
    const FtlResource& en = resource("en-US");
    const FtlResource& de = resource("de-DE");
    EXPECT_EQ(sorted(ids_of(en)), sorted(ids_of(de)));
    std::size_t selects = 0;
    for (const FtlMessage& m : en.messages) {
        const FtlMessage* g = de.find(m.id);
        ASSERT_NE(g, nullptr) << m.id;
        EXPECT_EQ(sorted(pattern_variables(m.value)), sorted(pattern_variables(g->value))) << m.id;
        EXPECT_EQ(pattern_selectors(m.value), pattern_selectors(g->value)) << m.id;
        if (!pattern_selectors(m.value).empty())
            ++selects;
    }
    // Exactly 27 English messages use a selector; a select added or removed on one side changes
    // this count.
    EXPECT_EQ(selects, 27u);
}

// Formats every message in both locales three times. Variables that drive a selector get the
// numbers 0, 1 and 2, which reach the zero, singular and plural branches; every other variable
// gets the text "x".
TEST(Catalogue, EveryMessageFormatsWithItsVariables)
{
    for (std::string_view locale : {"en-US", "de-DE"}) {
        for (const FtlMessage& m : resource(locale).messages) {
            const std::vector<std::string> selectors = pattern_selectors(m.value);
            const std::vector<std::string> variables = pattern_variables(m.value);
            for (double n : {0.0, 1.0, 2.0}) {
                std::vector<vask_desktop::i18n::Arg> args;
                for (const std::string& v : variables) {
                    if (std::find(selectors.begin(), selectors.end(), v) != selectors.end())
                        args.emplace_back(v, n);
                    else
                        args.emplace_back(v, std::string("x"));
                }
                // t_in formats for the named locale directly, so this test does not depend on the
                // environment.
                std::string text = catalogue().t_in(locale, m.id, args);
                EXPECT_FALSE(text.empty()) << locale << " " << m.id;
                // A result equal to the id would mean the lookup fell back to printing the id.
                EXPECT_NE(text, m.id) << locale;
                // A leftover "{$" would mean a placeholder was not filled; a newline would mean
                // multi-line text, which none of these messages may produce.
                EXPECT_EQ(text.find("{$"), std::string::npos) << locale << " " << m.id << ": " << text;
                EXPECT_EQ(text.find('\n'), std::string::npos) << locale << " " << m.id;
            }
        }
    }
}

// English formatting through the environment locale, with numbers for counts and strings for
// names.
TEST(Catalogue, EnglishTexts)
{
    LocaleEnv env("en_US.UTF-8");
    struct Case {
        std::string_view id;
        std::vector<MessageArg> args;
        std::string expected;
    };
    // The pairs with counts 0 and 1, 1 and 4, and 1 and 3 check that each plural branch is chosen;
    // the 1500 case checks that numbers get English digit grouping, giving "1,500".
    const std::vector<Case> cases = {
        {"files-item-count", {{"count", 1.0}}, "1 item"},
        {"files-item-count", {{"count", 0.0}}, "0 items"},
        {"files-selected-count",
         {{"base", std::string("12 items")}, {"count", 3.0}},
         "12 items  ·  3 selected"},
        {"files-empty-trash-summary", {{"count", 1.0}}, "1 item will be removed from Trash."},
        {"files-empty-trash-summary", {{"count", 4.0}}, "All 4 items will be removed from Trash."},
        {"files-property-history",
         {{"versions", 1.0}, {"conflicts", 2.0}},
         "History: 1 version, 2 open conflicts"},
        {"files-moved-to-folder",
         {{"count", 2.0}, {"destination", std::string("Docs")}},
         "Moved 2 items to “Docs”"},
        {"files-archive-extracted", {{"count", 1.0}}, "Extracted 1 file"},
        {"files-archive-extracted", {{"count", 3.0}}, "Extracted 3 files"},
        {"files-undo-trash-restored", {{"count", 2.0}}, "Restored 2 items"},
        {"files-shortcuts-grid", {}, "Grid navigation: ← / → move across; ↑ / ↓ move by visual row"},
        {"files-shortcuts-size", {}, "Change item size: Primary + + / − · reset size: Primary + 0"},
        {"files-path-placeholder", {}, "Type a path, e.g. ~/Documents"},
        {"files-search-result-count", {{"count", 1.0}}, "1 result"},
        {"files-search-result-count", {{"count", 7.0}}, "7 results"},
        {"files-search-no-results", {{"query", std::string("zz")}}, "No results for “zz”"},
        {"files-load-error-title", {}, "Couldn’t open this folder"},
        {"files-load-error-detail",
         {{"error", std::string("Permission denied")}, {"path", std::string("/root")}},
         "Permission denied · /root"},
        {"files-place-favourites", {}, "Favourites"},
        {"files-place-favorites", {}, "Favorites"},
        {"files-directory-read-failed", {{"error", std::string("E")}}, "Could not open this folder: E"},
        {"files-destination-names-exhausted",
         {{"name", std::string("a")}, {"path", std::string("/d")}},
         "Too many files named “a” in “/d”. Choose another name or folder."},
        {"files-pasted-with-failures", {{"count", 2.0}, {"failed", 1.0}}, "Pasted 2 (1 failed)"},
        {"files-emptied-trash", {{"count", 1500.0}}, "Emptied Trash (1,500)"},
        {"files-name-slash", {}, "Name cannot contain '/'"},
        {"files-time-unknown", {}, "unknown time"},
    };
    // t_args formats in the current language, which LocaleEnv has set to English here.
    for (const Case& c : cases)
        EXPECT_EQ(catalogue().t_args(c.id, c.args), c.expected) << c.id;
    EXPECT_EQ(message("files-app-title"), "Files");
    // An unknown id comes back as the id itself.
    EXPECT_EQ(message("files-no-such-message"), "files-no-such-message");
    // Argument text that looks like placeholders is inserted verbatim and not parsed again.
    EXPECT_EQ(message_with_args("files-new-from-template", {{"name", std::string("{ $x } ${y}")}}),
              "New { $x } ${y}");
    // Formatting without arguments leaves each placeholder as "{$name}" in the output.
    EXPECT_EQ(message("files-load-error-detail"), "{$error} · {$path}");
}

// LANG "de_DE.UTF-8" must become the tag "de-DE" for both the language and number formatting, and
// German must pick its own plural branches.
TEST(Catalogue, GermanPluralsAndNumbers)
{
    LocaleEnv env("de_DE.UTF-8");
    EXPECT_EQ(current_language(), "de-DE");
    EXPECT_EQ(formatting_locale(), "de-DE");
    EXPECT_EQ(message_with_args("files-item-count", {{"count", 1.0}}), "1 Element");
    EXPECT_EQ(message_with_args("files-item-count", {{"count", 0.0}}), "0 Elemente");
    EXPECT_EQ(message("files-place-trash"), "Papierkorb");
    // format_tenths takes a count of tenths: 12 is 1.2, written with a German decimal comma as
    // "1,2"; 10000 is exactly 1000, so no fraction is shown and the thousands dot gives "1.000";
    // 12345675 gives "1.234.567,5".
    EXPECT_EQ(format_tenths(12), "1,2");
    EXPECT_EQ(format_tenths(10000), "1.000");
    EXPECT_EQ(format_tenths(12345675), "1.234.567,5");
}

TEST(Catalogue, EnglishNumbersAndLocaleTags)
{
    // The "C" locale falls back to English.
    LocaleEnv env("C");
    EXPECT_EQ(current_language(), "en-US");
    EXPECT_EQ(formatting_locale(), "en-US");
    EXPECT_EQ(format_tenths(12), "1.2");
    EXPECT_EQ(format_tenths(10000), "1,000");
    // Zero prints as a bare "0", with no fraction.
    EXPECT_EQ(format_tenths(0), "0");
    // The pseudo-locale maps to English for formatting, case is normalised ("de-de" to "de-DE"),
    // underscores become hyphens with script and region cased ("zh_hant_tw" to "zh-Hant-TW"), and
    // text that is not a tag gives "und".
    EXPECT_EQ(formatting_locale_for("qps-ploc"), "en-US");
    EXPECT_EQ(formatting_locale_for("de-de"), "de-DE");
    EXPECT_EQ(formatting_locale_for("zh_hant_tw"), "zh-Hant-TW");
    EXPECT_EQ(formatting_locale_for("not a tag"), "und");
}

TEST(Catalogue, DatesFollowTheLocale)
{
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean 2024 and March.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 5;
    {
        LocaleEnv env("en_US.UTF-8");
        // 14:05 prints as 2:05 PM, and hour 0 as 12:05 AM.
        EXPECT_EQ(format_date_time(t), "Mar 5, 2024, 2:05 PM");
        std::tm midnight = t;
        midnight.tm_hour = 0;
        EXPECT_EQ(format_date_time(midnight), "Mar 5, 2024, 12:05 AM");
        std::tm broken = t;
        broken.tm_hour = 25;
        // An hour of 25 cannot be formatted by the locale, so the output falls back to a numeric
        // "YYYY-MM-DD HH:MM" form that keeps the raw hour.
        EXPECT_EQ(format_date_time(broken), "2024-03-05 25:05");
    }
    // The English LocaleEnv has already restored the environment at the closing brace above, so
    // this one saves the original values and not the English ones.
    LocaleEnv env("de_DE.UTF-8");
    // German orders day, month and year with dots and uses the 24-hour clock.
    EXPECT_EQ(format_date_time(t), "05.03.2024, 14:05");
}

} // namespace
} // namespace file_explorer::i18n

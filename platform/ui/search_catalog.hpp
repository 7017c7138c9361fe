#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/actions/action_address.hpp"

namespace vask_ui::search::provider {

// One result an app offers to the desktop's search: what is shown and the action that opens it.
struct SearchEntry {
    std::string title;
    std::string subtitle;
    std::string icon; // icon name
    vask_actions::ActionAddress action;
    std::string search_text; // extra text searched besides the title (e.g. a path)

    friend bool operator==(const SearchEntry&, const SearchEntry&) = default;
};

// One ranked match. `entry` points into the catalogue and stays valid until that key is removed
// or replaced or the catalogue is cleared.
struct SearchHit {
    std::string key;
    const SearchEntry* entry;
};

// One page of ranked matches; `total` counts the matches on every page.
struct SearchPage {
    std::vector<SearchHit> hits;
    std::size_t total = 0;
};

struct CatalogStats {
    std::size_t entries = 0;
    std::uint64_t generation = 0;
};

// The searchable entries of one app, by key. Entries are tokenised once when inserted, so a query
// is a scan over prepared tokens. Every change bumps the generation, which lets a caller paging
// through results tell whether its earlier pages still hold.
class SearchCatalog {
  public:
    explicit SearchCatalog(std::string title);

    // The name the results are grouped under.
    const std::string& title() const { return m_title; }
    void set_title(std::string title) { m_title = std::move(title); }

    // Adds the entry under `key`, or replaces the one there; bumps the generation.
    void insert_or_replace(std::string key, SearchEntry entry);
    // Removes the entry under `key`; bumps the generation and returns true when there was one.
    bool remove(std::string_view key);
    // Removes every entry; bumps the generation when there were any.
    void clear();
    const SearchEntry* find(std::string_view key) const;

    // Entries matching every token of `query` (normalised as `normalise_tokens`; a query token
    // matches an entry token it is a prefix of), ranked: title tokens before search-text-only
    // matches, whole-token before prefix, then shorter title, then key order. A query token counts
    // as a title match when it matches a title token, and as whole when it equals a token where it
    // matched; entries with fewer search-text-only, then fewer prefix-only, tokens come first.
    // `offset` and `limit` page through the ranked matches. A query without tokens matches nothing.
    SearchPage query_page(std::string_view query, std::size_t offset, std::size_t limit) const;

    CatalogStats stats() const { return {m_entries.size(), m_generation}; }
    // True when a cursor taken at `generation` still describes the catalogue.
    bool cursor_is_current(std::uint64_t generation) const { return generation == m_generation; }

  private:
    // An entry with the tokens its queries are matched against.
    struct Indexed {
        SearchEntry entry;
        std::vector<std::string> title_tokens;
        std::vector<std::string> text_tokens;
        std::size_t title_length = 0; // in characters
    };

    std::string m_title;
    std::map<std::string, Indexed, std::less<>> m_entries;
    std::uint64_t m_generation = 0;
};

// The search tokens of `text`: lower-cased with simple case folding, Latin letters without their
// accents (é→e, ü→u, ß→ss, æ→ae), split on everything that is not a letter or digit. Ill-formed
// UTF-8 is read lossily; its replacement characters separate tokens.
std::vector<std::string> normalise_tokens(std::string_view text);

} // namespace vask_ui::search::provider

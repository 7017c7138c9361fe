/*
 * Builds, saves and edits the user's favourite folders. `load` reads the "favorites" file one path
 * per line, trims each line, classifies each path as Home, a content folder or a plain folder, and
 * falls back to Home plus the content places when no line yields a favourite. `save` writes the
 * paths back separated by newlines, which is why `add` refuses a path containing a newline.
 * Lookups and removal compare with `same_path` rather than by string. The home path and user
 * folders given to `load` are kept, so later additions are classified the same way as loaded ones.
 */
#include "views/favorites.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "i18n/messages.hpp"
#include "model/workspace_roots.hpp"
#include "platform/base/utf8.hpp"

namespace file_explorer {

namespace {
using vask_desktop::sysdirs::UserDirKind;

// Toolkit classes mapped to place kinds. Desktop, Public and Templates have no place icon of
// their own; the Desktop is a folder of its own, never labelled or treated as home.
PlaceKind kind_for(UserDirKind kind)
{
    switch (kind) {
    case UserDirKind::Desktop: return PlaceKind::Folder;
    case UserDirKind::Documents: return PlaceKind::Documents;
    case UserDirKind::Downloads: return PlaceKind::Downloads;
    case UserDirKind::Music: return PlaceKind::Music;
    case UserDirKind::Pictures: return PlaceKind::Pictures;
    case UserDirKind::PublicShare: return PlaceKind::Folder;
    case UserDirKind::Templates: return PlaceKind::Folder;
    case UserDirKind::Videos: return PlaceKind::Videos;
    }
    // Reached only for a value outside the listed enumerators; such a value is shown as a plain
    // folder.
    return PlaceKind::Folder;
}

Favourite home_favourite(const std::filesystem::path& home)
{
    return {i18n::message("files-place-home"), home, true, PlaceKind::Home};
}

std::string last_component_label(const std::filesystem::path& path)
{
    // A trailing separator leaves an empty filename: "/a/b/" takes "b" from its parent part. For
    // the root "/" both parts are empty, so the label falls back to the whole path.
    auto normal = path.lexically_normal();
    auto name = normal.has_filename() ? normal.filename() : normal.parent_path().filename();
    return name.empty() ? vask_base::lossy_utf8(path) : vask_base::lossy_utf8(name);
}
} // namespace

Favourite classify_favourite(const std::filesystem::path& path, const std::filesystem::path& home,
                             const vask_desktop::sysdirs::UserDirs& dirs)
{
    // An empty home never matches, so no favourite is labelled Home when the home folder is
    // unknown.
    if (!home.empty() && same_path(path, home))
        return home_favourite(home);
    auto cls = dirs.classify(path);
    return {last_component_label(path), path, false, cls ? kind_for(*cls) : PlaceKind::Folder};
}

Favourites Favourites::load(const std::optional<std::filesystem::path>& config_dir, const std::filesystem::path& home,
                            const vask_desktop::sysdirs::UserDirs& dirs)
{
    Favourites f;
    f.m_home = home;
    f.m_dirs = dirs;
    if (config_dir) {
        std::ifstream in(*config_dir / "favorites", std::ios::binary);
        std::string line;
        while (in && std::getline(in, line)) {
            // Leading and trailing blanks and a CR from CRLF files are trimmed, so "  /x\r"
            // becomes "/x". A line that is only blanks is skipped.
            auto first = line.find_first_not_of(" \t\r\f\v");
            if (first == std::string::npos)
                continue;
            auto last = line.find_last_not_of(" \t\r\f\v");
            f.m_items.push_back(classify_favourite(line.substr(first, last - first + 1), home, dirs));
        }
    }
    // The defaults replace an empty result whether the file was missing, unreadable or held only
    // blank lines.
    if (f.m_items.empty()) {
        f.m_items.push_back(home_favourite(home));
        for (const auto& [kind, path] : dirs.content_places())
            f.m_items.push_back({last_component_label(path), path, false, kind_for(kind)});
    }
    return f;
}

void Favourites::save(const std::optional<std::filesystem::path>& config_dir) const
{
    if (!config_dir)
        return;
    std::error_code ec;
    // The error is ignored; if the folder could not be made, opening the file below fails and
    // nothing is written.
    std::filesystem::create_directories(*config_dir, ec);
    std::string text;
    // Newlines go only between paths, with no trailing one; `load` skips blank lines either way.
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i)
            text.push_back('\n');
        text += m_items[i].path.native();
    }
    std::ofstream out(*config_dir / "favorites", std::ios::binary | std::ios::trunc);
    out << text;
}

Favourites::Added Favourites::add(const std::filesystem::path& path)
{
    // The file holds one path per line, so such a name would come back as two favourites.
    if (path.native().find('\n') != std::string::npos)
        return Added::Unstorable;
    if (contains(path))
        return Added::AlreadyThere;
    m_items.push_back(classify_favourite(path, m_home, m_dirs));
    return Added::Yes;
}

bool Favourites::remove(const std::filesystem::path& path)
{
    return std::erase_if(m_items, [&](const Favourite& f) { return same_path(f.path, path); }) > 0;
}

bool Favourites::contains(const std::filesystem::path& path) const
{
    return std::ranges::any_of(m_items, [&](const Favourite& f) { return same_path(f.path, path); });
}

void Favourites::move(std::size_t from, std::size_t to)
{
    // Out-of-range indices and a move onto itself are ignored.
    if (from >= m_items.size() || to >= m_items.size() || from == to)
        return;
    Favourite moving = std::move(m_items[from]);
    // After the erase, inserting at `to` in the shorter vector leaves the item at index `to`:
    // moving 0 to 2 in [A,B,C] gives [B,C] and then [B,C,A].
    m_items.erase(m_items.begin() + long(from));
    m_items.insert(m_items.begin() + long(to), std::move(moving));
}

} // namespace file_explorer

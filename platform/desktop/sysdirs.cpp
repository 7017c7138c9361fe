/*
 * Reads the user-dirs.dirs file into a fixed table of eight well-known folders. load reads the
 * file from the configuration folder and hands its text to parse. parse collects each recognised
 * key whose quoted value starts with "$HOME" or "/", then builds one entry per kind in table
 * order: the first valid value, or home plus the table's fallback name. path and classify search
 * that table, and content_places narrows five of its kinds to folders that exist on disk.
 */
#include "platform/base/fs.hpp"
#include "platform/desktop/sysdirs.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "platform/desktop/xdg_paths.hpp"

namespace vask_desktop::sysdirs {

namespace {
// One row per kind: the file's key, and the folder name under home used when the key is missing or
// its value is refused.
struct Known {
    UserDirKind kind;
    const char* key;
    const char* fallback;
};
// The order here becomes the order of m_dirs, because parse fills m_dirs by walking this table.
constexpr std::array<Known, 8> kKnown = {{
    {UserDirKind::Desktop, "XDG_DESKTOP_DIR", "Desktop"},
    {UserDirKind::Documents, "XDG_DOCUMENTS_DIR", "Documents"},
    {UserDirKind::Downloads, "XDG_DOWNLOAD_DIR", "Downloads"},
    {UserDirKind::Music, "XDG_MUSIC_DIR", "Music"},
    {UserDirKind::Pictures, "XDG_PICTURES_DIR", "Pictures"},
    {UserDirKind::PublicShare, "XDG_PUBLICSHARE_DIR", "Public"},
    {UserDirKind::Templates, "XDG_TEMPLATES_DIR", "Templates"},
    {UserDirKind::Videos, "XDG_VIDEOS_DIR", "Videos"},
}};

// The value of a shell-quoted assignment: "$HOME/Documents" or "/abs/path"; backslash escapes kept literal.
std::optional<std::filesystem::path> parse_value(std::string value, const std::filesystem::path& home)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::nullopt;
    // Strips the two quotes. An empty quoted value becomes empty here and later fails both the
    // "$HOME" and "/" checks.
    value = value.substr(1, value.size() - 2);
    std::string unescaped;
    // A backslash is dropped and the character after it is kept as is. A lone backslash at the
    // very end is kept.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        unescaped.push_back(value[i]);
    }
    if (unescaped.starts_with("$HOME")) {
        std::string rest = unescaped.substr(5);
        // "$HOMEX/…" is refused, so a longer variable name is never read as $HOME.
        if (!rest.empty() && rest.front() != '/')
            return std::nullopt;
        // Leading slashes are removed because home / "/x" would replace home entirely. "$HOME/"
        // and "$HOME//" both yield home itself.
        while (!rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
        return rest.empty() ? home : home / rest;
    }
    if (unescaped.starts_with('/'))
        return std::filesystem::path(unescaped);
    return std::nullopt;
}
} // namespace

UserDirs UserDirs::parse(const std::string& text, const std::filesystem::path& home)
{
    UserDirs dirs;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::pair<UserDirKind, std::filesystem::path>> found;
    while (std::getline(lines, line)) {
        // Blank lines and comment lines, including indented ones, are skipped.
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        auto eq = line.find('=', start);
        if (eq == std::string::npos)
            continue;
        // The key is taken verbatim, so "XDG_MUSIC_DIR =" keeps its space and matches no known
        // key.
        std::string key = line.substr(start, eq - start);
        for (const auto& known : kKnown)
            if (key == known.key)
                if (auto path = parse_value(line.substr(eq + 1), home))
                    found.emplace_back(known.kind, *path);
    }
    // Every kind gets exactly one entry. With several valid lines for a kind, find_if picks the
    // first. Example: Videos="relative" was refused by parse_value, so Videos becomes
    // home/"Videos".
    for (const auto& known : kKnown) {
        auto it = std::find_if(found.begin(), found.end(), [&](auto& f) { return f.first == known.kind; });
        dirs.m_dirs.emplace_back(known.kind, it != found.end() ? it->second : home / known.fallback);
    }
    return dirs;
}

UserDirs UserDirs::load()
{
    auto home = xdg::home_dir();
    std::string text;
    if (auto config = xdg::config_home()) {
        // A missing or unreadable file leaves text empty, so every kind takes its fallback. The
        // same happens when there is no config home.
        std::ifstream in(*config / "user-dirs.dirs");
        std::stringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
    }
    return parse(text, home);
}

std::optional<std::filesystem::path> UserDirs::path(UserDirKind kind) const
{
    for (const auto& [k, p] : m_dirs)
        if (k == kind)
            return p;
    return std::nullopt;
}

std::optional<UserDirKind> UserDirs::classify(const std::filesystem::path& path) const
{
    // "a/b/" and "a/b" name the same folder.
    auto normal = [](const std::filesystem::path& p) {
        auto n = p.lexically_normal();
        // Normalising "/home/u/Docs/" leaves an empty filename; parent_path turns it into
        // "/home/u/Docs". A root path is kept as it is.
        return n.has_filename() || n == n.root_path() ? n : n.parent_path();
    };
    auto wanted = normal(path);
    for (const auto& [kind, p] : m_dirs)
        if (normal(p) == wanted)
            return kind;
    return std::nullopt;
}

std::vector<std::pair<UserDirKind, std::filesystem::path>> UserDirs::content_places() const
{
    std::vector<std::pair<UserDirKind, std::filesystem::path>> places;
    // The order of this list, not of the table, sets the order of the result.
    for (auto kind : {UserDirKind::Documents, UserDirKind::Downloads, UserDirKind::Pictures, UserDirKind::Music,
                      UserDirKind::Videos})
        if (auto p = path(kind); p && vask_base::directory_exists(*p))
            places.emplace_back(kind, *p);
    return places;
}

} // namespace vask_desktop::sysdirs

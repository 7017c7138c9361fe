#include "platform/ui/dnd.hpp"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <optional>

#include "platform/base/file_uri.hpp"

namespace vask_ui::dnd {

namespace {

std::mutex s_mutex;
Backend s_backend;

// Linux's PATH_MAX: no longer path can be opened, so none is taken from a drop.
constexpr std::size_t kPathMax = 4096;
// "file://localhost" and every byte of a path just short of PATH_MAX escaped; longer lines cannot
// name a usable path and are skipped before decoding.
constexpr std::size_t kLongestLine = 16 + 3 * kPathMax;

// Whether every segment of absolute `path` names something: none is empty, "." or "..".
bool has_plain_segments(std::string_view path)
{
    std::size_t start = 1;
    while (start < path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The path a line of a uri-list names, when it is a local file: spaces, control characters and
// segments that are empty, "." or ".." are refused besides what every file URI refuses (other
// schemes and hosts, queries, bad escapes, an escaped NUL or "/").
std::optional<std::filesystem::path> local_file(std::string_view uri)
{
    if (uri.size() > kLongestLine)
        return std::nullopt;
    if (std::ranges::any_of(uri, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return std::nullopt;
    auto decoded = vask_base::path_from_file_uri(uri);
    if (!decoded)
        return std::nullopt;
    std::string path = std::move(*decoded).native();
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.size() >= kPathMax || !has_plain_segments(path))
        return std::nullopt;
    return std::filesystem::path(std::move(path));
}

} // namespace

void set_backend(Backend backend)
{
    std::lock_guard lock(s_mutex);
    s_backend = std::move(backend);
}

bool start_file_drag(std::span<const std::filesystem::path> paths)
{
    Backend backend;
    {
        std::lock_guard lock(s_mutex);
        backend = s_backend;
    }
    return backend && !paths.empty() && backend(paths);
}

std::string file_uri(const std::filesystem::path& path)
{
    assert(path.is_absolute());
    return vask_base::file_uri_from_path(path);
}

std::string uri_list(std::span<const std::filesystem::path> paths)
{
    std::string text;
    for (const auto& path : paths) {
        text += file_uri(path);
        text += "\r\n";
    }
    return text;
}

std::vector<std::filesystem::path> parse_uri_list(std::string_view text)
{
    std::vector<std::filesystem::path> paths;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (auto path = local_file(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

} // namespace vask_ui::dnd

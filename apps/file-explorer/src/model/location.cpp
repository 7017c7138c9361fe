/*
 * Finds the user's trash folder under the XDG data directory. It also splits a path that runs into
 * an archive into two parts: the archive file and the path inside it. archive_split tests the full
 * path first and then each ancestor with is_archive, so the longest archive prefix wins.
 */
#include "model/location.hpp"

#include <string>

#include "fileops/archive.hpp"
#include "platform/desktop/xdg_paths.hpp"

namespace file_explorer {

std::optional<std::filesystem::path> trash_files_dir()
{
    auto data = vask_desktop::xdg::data_dir();
    if (!data)
        return std::nullopt;
    return *data / "Trash" / "files";
}

std::optional<ArchiveSplit> archive_split(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    while (!current.empty()) {
        if (is_archive(current)) {
            // The rest of the path below the archive, with empty and "." components dropped.
            std::string_view rest = std::string_view(path.native()).substr(current.native().size());
            // Example: "/h/a.zip/docs//./b.txt" with current "/h/a.zip" gives rest
            // "/docs//./b.txt" and inner "docs/b.txt". When the path is itself the archive, inner
            // stays empty. ".." components are kept as they are.
            std::string inner;
            std::size_t start = 0;
            while (start < rest.size()) {
                std::size_t slash = rest.find('/', start);
                if (slash == std::string_view::npos)
                    slash = rest.size();
                std::string_view component = rest.substr(start, slash - start);
                if (!component.empty() && component != ".") {
                    if (!inner.empty())
                        inner.push_back('/');
                    inner.append(component);
                }
                start = slash + 1;
            }
            return ArchiveSplit{current, std::filesystem::path(std::move(inner))};
        }
        std::filesystem::path parent = current.parent_path();
        // A root's parent is itself, which ends the walk here. For a relative path, parent_path
        // eventually yields an empty path, which ends the outer loop instead.
        if (parent == current)
            break;
        current = std::move(parent);
    }
    return std::nullopt;
}

} // namespace file_explorer

#include "fileops/item_operations.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "fileops/collision_names.hpp"
#include "fileops/staging.hpp"
#include "i18n/messages.hpp"
#include "platform/base/os_error.hpp"
#include "platform/base/utf8.hpp"
#include "platform/desktop/opener.hpp"
#include "platform/base/fs.hpp"

namespace file_explorer {

namespace fs = std::filesystem;

namespace {

bool is_link(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

vask_base::Result<std::string> validate_item_name(std::string_view typed)
{
    std::string_view name = vask_base::trim_unicode_whitespace(typed);
    if (name.empty())
        return vask_base::failure(i18n::message("files-name-empty"));
    if (name.find('/') != std::string_view::npos || name == "." || name == "..")
        return vask_base::failure(i18n::message("files-name-slash"));
    if (name.find('\0') != std::string_view::npos)
        return vask_base::failure(kNulInPathText, vask_base::ErrorKind::InvalidInput);
    return std::string(name);
}

OperationOutcome rename_item(const fs::path& path, std::string_view typed, const RenameHooks& hooks)
{
    auto name = validate_item_name(typed);
    if (!name)
        return std::unexpected(name.error());
    // Only the root (or nothing) lacks a parent; a bare name's parent is the current folder.
    auto item = item_name_bytes(path);
    std::string_view text = vask_base::without_trailing_slashes(path);
    if (!item || text == "/")
        return vask_base::failure(i18n::message("files-no-parent"));
    fs::path parent = fs::path(text).parent_path();
    fs::path target = parent.empty() ? fs::path(*name) : parent / *name;
    if (target == fs::path(text))
        return target;
    auto taken = [&] { return vask_base::failure(i18n::message_with_args("files-name-exists", {{"name", *name}})); };
    struct stat st {};
    bool same_item = false;
    if (::lstat(target.c_str(), &st) == 0) {
        // Only another spelling of the same item (for example a case change on a file system
        // that ignores case) may proceed; links never count as the same item.
        std::error_code a, b;
        same_item = !S_ISLNK(st.st_mode) && !is_link(path) &&
                    fs::canonical(target, a) == fs::canonical(path, b) && !a && !b;
        if (!same_item)
            return taken();
    }
    if (hooks.before_rename)
        hooks.before_rename();
    if (same_item) {
        if (std::rename(path.c_str(), target.c_str()) != 0)
            return vask_base::last_os_failure();
        return target;
    }
    // Another program may create the name after the check: the kernel refuses to replace it.
    if (auto renamed = no_replace_rename(path, target); !renamed)
        return renamed.error().kind == vask_base::ErrorKind::AlreadyExists ? taken() : vask_base::failure(renamed.error().text);
    return target;
}

OperationOutcome create_folder(const fs::path& folder, std::string_view typed)
{
    auto name = validate_item_name(typed);
    if (!name) {
        if (vask_base::trim_unicode_whitespace(typed).empty())
            return vask_base::failure(i18n::message("files-folder-name-empty"));
        return std::unexpected(name.error());
    }
    NamePieces pieces = name_pieces(*name);
    for (int n = 1; n <= kMaxCandidate; ++n) {
        fs::path candidate = folder / candidate_name(pieces, n);
        auto is_free = inspect_destination(candidate);
        if (!is_free)
            return std::unexpected(is_free.error());
        if (!*is_free)
            continue;
        if (::mkdir(candidate.c_str(), 0777) == 0)
            return candidate;
        // Another program may take the name between the check and the creation: try the next one.
        if (errno != EEXIST)
            return vask_base::last_os_failure();
    }
    return vask_base::failure(names_exhausted_text(*name, folder));
}

vask_base::Status open_with_desktop_opener(const fs::path& path)
{
    if (!vask_base::is_valid_utf8(path.native()))
        return vask_base::failure("the desktop opener takes UTF-8 paths");
    return vask_desktop::opener::open_with_desktop(path);
}

} // namespace file_explorer

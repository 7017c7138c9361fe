/*
 * Finds the desktop's thumbnailer entries and runs them. load_thumbnailers walks the folders from
 * xdg_data_dirs, reads each *.thumbnailer key file with parse_entry and keeps the entries whose
 * TryExec program can be found; thumbnailer_for then picks the first entry listing the MIME type
 * that mime_type_for_name derives from an extension. thumbnailer_arguments splits the Exec line
 * and fills in its field codes, run_command spawns it in its own process group and waits against a
 * deadline, and read_thumbnailer_output decodes the PNG it left in a ScratchFolder, which deletes
 * itself when destroyed. run_thumbnailer chains these steps within this process.
 */
#include "platform/thumbnail/thumbnailers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/base/fd.hpp"
#include "platform/base/file_uri.hpp"
#include "platform/base/os_error.hpp"

// The current environment, handed unchanged to each spawned thumbnailer.
extern char** environ;

namespace thumbnail {

using vask_base::ErrorKind;
using vask_base::failure;
using vask_base::Result;

namespace {

// The byte bound passed to read_all for one entry file.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;
constexpr std::string_view kGroup = "Thumbnailer Entry";

// Strips spaces and tabs from both ends; all-blank text gives an empty view. Example: "  a b\t"
// becomes "a b".
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A key file value with its escapes (\s \n \t \r \\) decoded; with `separator`, split into a
// list at each unescaped separator ("\;" stays in the element), empty elements dropped.
std::vector<std::string> unescaped(std::string_view value, char separator)
{
    // Starts with one empty element, so front() is valid even for an empty value, which
    // parse_entry relies on when no separator is used.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // A backslash as the very last character has no escape to form and is kept as it is.
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            switch (next) {
            case 's':
                c = ' ';
                break;
            case 'n':
                c = '\n';
                break;
            case 't':
                c = '\t';
                break;
            case 'r':
                c = '\r';
                break;
            default:
                c = next;
                break; // "\\", and "\;" inside a list
            }
            out.back().push_back(c);
        } else if (separator && c == separator) {
            out.emplace_back();
        } else {
            out.back().push_back(c);
        }
    }
    // Example: "a\;b;;c" split at ';' gives "a;b" and "c", the empty element between the two
    // separators being dropped.
    if (separator)
        std::erase_if(out, [](const std::string& s) { return s.empty(); });
    return out;
}

// The entry in one .thumbnailer file; none when the file cannot be read or lacks Exec or MimeType.
std::optional<Thumbnailer> parse_entry(const std::filesystem::path& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG check then rejects.
    vask_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.is_valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    auto text = vask_base::read_all(fd.get(), kMaxEntryBytes);
    if (!text)
        return std::nullopt;
    Thumbnailer entry{.source = path};
    bool in_group = false;
    std::string_view rest(*text);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a newline; it is still parsed.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trimmed(line);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Only keys under [Thumbnailer Entry] count; any other header turns them off until
            // that group appears again.
            in_group = line.size() >= 2 && line.back() == ']' && line.substr(1, line.size() - 2) == kGroup;
            continue;
        }
        const auto equals = line.find('=');
        if (!in_group || equals == std::string_view::npos)
            continue;
        const auto key = trimmed(line.substr(0, equals));
        const auto value = trimmed(line.substr(equals + 1));
        // A key given twice keeps its last value.
        if (key == "TryExec")
            entry.try_exec = unescaped(value, 0).front();
        else if (key == "Exec")
            entry.exec = unescaped(value, 0).front();
        else if (key == "MimeType")
            entry.mime_types = unescaped(value, ';');
    }
    if (entry.exec.empty() || entry.mime_types.empty())
        return std::nullopt;
    return entry;
}

// stat follows symbolic links, so a link to an executable regular file counts; access checks
// execute permission with the process's real ids.
bool is_executable_file(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Whether the TryExec program exists: a path as it is, a bare name searched along $PATH.
bool program_found(const std::string& program)
{
    // An entry without TryExec is kept.
    if (program.empty())
        return true;
    if (program.find('/') != std::string::npos)
        return is_executable_file(program);
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = dirs.find(':');
        const auto dir = dirs.substr(0, colon);
        // Empty elements of PATH are skipped rather than read as the current folder.
        if (!dir.empty() && is_executable_file(std::filesystem::path(dir) / program))
            return true;
        if (colon == std::string_view::npos)
            return false;
        dirs.remove_prefix(colon + 1);
    }
}

// The names of the *.thumbnailer files in `folder`, sorted so that the order never depends on
// the file system.
std::vector<std::string> entry_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    auto dir = vask_base::open_directory(AT_FDCWD, folder.c_str());
    if (!dir)
        return names;
    vask_base::DirectoryStream stream(dir->get());
    (void)stream.for_each([&](std::string_view name, unsigned char) {
        // A file named exactly ".thumbnailer" is skipped.
        if (name.ends_with(".thumbnailer") && name.size() > std::string_view(".thumbnailer").size())
            names.emplace_back(name);
    });
    std::sort(names.begin(), names.end());
    return names;
}

// Only ASCII letters are folded; other bytes must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Splits an Exec line into arguments the way desktop entries quote them: spaces separate,
// double quotes group, and inside quotes a backslash escapes ", `, $ and \.
Result<std::vector<std::string>> split_exec(std::string_view exec)
{
    std::vector<std::string> args;
    std::string current;
    bool in_word = false, quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                current.push_back(exec[++i]);
            } else {
                current.push_back(c);
            }
        } else if (c == ' ' || c == '\t') {
            if (in_word)
                args.push_back(std::exchange(current, {}));
            in_word = false;
        } else if (c == '"') {
            // A quote starts a word even when nothing follows inside it, so "" yields one empty
            // argument. Outside quotes a backslash is an ordinary character. Example: thumb -s %s
            // "a b" %o gives thumb, -s, %s, a b and %o.
            quoted = in_word = true;
        } else {
            current.push_back(c);
            in_word = true;
        }
    }
    if (quoted)
        return failure("the thumbnailer's command line has an unclosed quote", ErrorKind::InvalidData);
    if (in_word)
        args.push_back(std::move(current));
    if (args.empty())
        return failure("the thumbnailer's command line is empty", ErrorKind::InvalidData);
    return args;
}

struct FieldValues {
    std::string input, uri, output, size;
};

// One argument with its field codes replaced; unknown codes are dropped.
std::string substituted(std::string_view arg, const FieldValues& values)
{
    std::string out;
    for (std::size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '%' || i + 1 == arg.size()) {
            out.push_back(arg[i]);
            continue;
        }
        switch (arg[++i]) {
        case 'i':
            out += values.input;
            break;
        case 'u':
            out += values.uri;
            break;
        case 'o':
            out += values.output;
            break;
        case 's':
            out += values.size;
            break;
        case '%':
            out.push_back('%');
            break;
        default:
            break;
        }
    }
    return out;
}

// Starts `args` in a new process group with stdin, stdout and stderr on /dev/null, no
// descriptors of ours, and default signal handling.
Result<pid_t> spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // stderr becomes a copy of the /dev/null opened as stdout.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Closes every descriptor from 3 upward in the child; this is a GNU extension to posix_spawn.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 makes the child the leader of a new group whose id is its own pid, which lets
    // wait_for kill the whole group with -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0] when it has no slash; failures come back as the
    // returned code, not in errno.
    const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return failure(vask_base::Error::os(error));
    return pid;
}

// Waits for `pid` until `deadline` or `stop`, then kills its whole group (what is left of it
// after a normal exit, or everything after the deadline) and reaps it. The leader is reaped only
// after the group is killed, so its number cannot be reused for another group meanwhile.
Result<int> wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& stop)
{
    auto pause = std::chrono::milliseconds(1);
    bool exited = false, stopped = false;
    while (true) {
        siginfo_t info{};
        // WNOWAIT leaves the exited child unreaped, so its pid stays taken until the waitpid
        // below.
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            exited = true;
            break;
        }
        if (stop && stop()) {
            stopped = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(pause);
        // Poll interval doubles from 1 ms, 2, 4, 8, 16, then stays at 20 ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A stop is reported before a timeout, and the exit status is returned only when the leader
    // exited before either.
    if (stopped)
        return failure("the thumbnailer was stopped", ErrorKind::Other);
    if (!exited)
        return failure("the thumbnailer did not finish in time", ErrorKind::Other);
    return status;
}

struct MimeEntry {
    std::string_view extension, type;
};

// Lower-case extensions, sorted for binary search.
constexpr MimeEntry kMimeTypes[] = {
    {"3gp", "video/3gpp"},
    {"aac", "audio/aac"},
    {"avi", "video/x-msvideo"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"cbz", "application/vnd.comicbook+zip"},
    {"djvu", "image/vnd.djvu"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"epub", "application/epub+zip"},
    {"flac", "audio/flac"},
    {"flv", "video/x-flv"},
    {"gif", "image/gif"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"ico", "image/vnd.microsoft.icon"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"jxl", "image/jxl"},
    {"m4a", "audio/mp4"},
    {"m4v", "video/x-m4v"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"odg", "application/vnd.oasis.opendocument.graphics"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"opus", "audio/x-opus+ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"ps", "application/postscript"},
    {"psd", "image/vnd.adobe.photoshop"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"svgz", "image/svg+xml-compressed"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ttf", "font/ttf"},
    {"wav", "audio/x-wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"wma", "audio/x-ms-wma"},
    {"wmv", "video/x-ms-wmv"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xcf", "image/x-xcf"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
};

} // namespace

// Earlier folders win: a name is recorded before its file is parsed, so an entry in the user's
// folder hides a system one of the same name even when it fails to parse or its TryExec is
// missing. Within a folder, entries come in sorted name order, which decides which one
// thumbnailer_for finds first.
std::vector<Thumbnailer> load_thumbnailers(const std::vector<std::filesystem::path>& data_dirs)
{
    std::vector<Thumbnailer> out;
    std::set<std::string> seen;
    for (const auto& dir : data_dirs) {
        const auto folder = dir / "thumbnailers";
        for (const auto& name : entry_names(folder)) {
            if (!seen.insert(name).second)
                continue; // hidden by the same name in an earlier folder
            auto entry = parse_entry(folder / name);
            if (!entry)
                continue;
            if (!program_found(entry->try_exec)) {
                spdlog::debug("thumbnailer {} skipped: {} not found", entry->source.string(),
                              entry->try_exec);
                continue;
            }
            out.push_back(std::move(*entry));
        }
    }
    return out;
}

// The user's folder comes first ($XDG_DATA_HOME when absolute, else $HOME/.local/share, or none
// when HOME is missing or relative), then each absolute entry of $XDG_DATA_DIRS or of
// /usr/local/share:/usr/share when that is unset or empty.
std::vector<std::filesystem::path> xdg_data_dirs()
{
    std::vector<std::filesystem::path> dirs;
    if (const char* home_data = std::getenv("XDG_DATA_HOME"); home_data && home_data[0] == '/')
        dirs.emplace_back(home_data);
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        dirs.push_back(std::filesystem::path(home) / ".local/share");
    const char* system = std::getenv("XDG_DATA_DIRS");
    std::string_view list = system && *system ? system : "/usr/local/share:/usr/share";
    while (true) {
        const auto colon = list.find(':');
        const auto dir = list.substr(0, colon);
        if (dir.starts_with('/')) // relative entries are invalid and ignored
            dirs.emplace_back(dir);
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return dirs;
}

// The first entry in load order listing the type wins. The pointer refers into the vector and
// stays valid only while that vector is unchanged.
const Thumbnailer* thumbnailer_for(const std::vector<Thumbnailer>& thumbnailers, std::string_view mime_type)
{
    for (const auto& entry : thumbnailers)
        for (const auto& type : entry.mime_types)
            if (equal_ignoring_case(type, mime_type))
                return &entry;
    return nullptr;
}

// mkdtemp replaces the X's and creates the folder with mode 0700; when no temporary folder can be
// determined, /tmp is used.
Result<ScratchFolder> ScratchFolder::create()
{
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / "files-thumbnailer-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return vask_base::last_os_failure();
    return ScratchFolder(pattern);
}

// Leaves the source's path empty, so only one destructor removes the folder.
ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

// Removal errors are logged and otherwise ignored; a moved-from folder does nothing.
ScratchFolder::~ScratchFolder()
{
    if (m_path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    if (ec)
        spdlog::warn("cannot remove {}: {}", m_path.string(), ec.message());
}

// The input is made absolute and lexically normalized before feeding both %i and %u, so a relative
// path resolves against the current folder. Fields are filled after splitting, so spaces in a path
// stay inside one argument. Example: Exec "thumb -s %s %i %o" at size 256 gives thumb, -s, 256,
// the absolute input path and the output path.
Result<std::vector<std::string>> thumbnailer_arguments(const Thumbnailer& thumbnailer,
                                                       const std::filesystem::path& file, std::uint32_t size,
                                                       const std::filesystem::path& output)
{
    if (size == 0)
        return failure("a preview needs a size", ErrorKind::InvalidInput);
    std::error_code ec;
    const auto input = std::filesystem::absolute(file, ec).lexically_normal();
    if (ec)
        return failure(vask_base::Error::os(ec.value()));
    auto args = split_exec(thumbnailer.exec);
    if (!args)
        return std::unexpected(args.error());
    const FieldValues values{.input = input.string(),
                             .uri = vask_base::file_uri_from_path(input),
                             .output = output.string(),
                             .size = std::to_string(size)};
    for (auto& arg : *args)
        arg = substituted(arg, values);
    // The program name can be empty after substitution, for example when Exec begins with an
    // unknown field code.
    if (args->front().empty())
        return failure("the thumbnailer's command line names no program", ErrorKind::InvalidData);
    return args;
}

Result<int> run_command(const std::vector<std::string>& args, std::chrono::steady_clock::time_point deadline,
                        const std::function<bool()>& stop)
{
    if (args.empty() || args.front().empty())
        return failure("the thumbnailer's command line names no program", ErrorKind::InvalidData);
    auto pid = spawn(args);
    if (!pid)
        return std::unexpected(pid.error());
    return wait_for(*pid, deadline, stop);
}

// O_NOFOLLOW refuses a symbolic link in place of the output, and a missing file is reported as
// NotFound.
Result<RgbaImage> read_thumbnailer_output(const std::filesystem::path& path, std::uint32_t size,
                                          const DecodeLimits& limits)
{
    vask_base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.is_valid())
        return failure("the thumbnailer wrote no preview", ErrorKind::NotFound);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return failure("the thumbnailer's preview is not a file", ErrorKind::InvalidData);
    auto bytes = vask_base::read_all(fd.get(), std::size_t(limits.max_input_bytes));
    if (!bytes)
        return std::unexpected(bytes.error());
    return decode_image_bytes(std::as_bytes(std::span(*bytes)), size, limits);
}

// scratch lives until return, so the output is read before its folder is removed.
Result<RgbaImage> run_thumbnailer(const Thumbnailer& thumbnailer, const std::filesystem::path& file,
                                  std::uint32_t size, std::chrono::milliseconds time_limit,
                                  const DecodeLimits& limits)
{
    if (size == 0)
        return failure("a preview needs a size", ErrorKind::InvalidInput);
    auto scratch = ScratchFolder::create();
    if (!scratch)
        return std::unexpected(scratch.error());
    const auto output = scratch->path() / "preview.png";
    auto args = thumbnailer_arguments(thumbnailer, file, size, output);
    if (!args)
        return std::unexpected(args.error());
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    auto status = run_command(*args, deadline);
    if (!status)
        return std::unexpected(status.error());
    // A signal or a non-zero exit is a failure even if a preview file was written.
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return failure(fmt::format("the thumbnailer {} failed", args->front()), ErrorKind::Other);
    return read_thumbnailer_output(output, size, limits);
}

// A dot at the start or right after the last slash marks a hidden name with no extension, and a
// dot before the last slash belongs to a folder; both give application/octet-stream. A trailing
// dot gives an empty extension that matches nothing. Example: "Photo.JPG" gives "jpg" and
// image/jpeg.
std::string mime_type_for_name(const std::filesystem::path& name)
{
    const std::string& text = name.native();
    const auto dot = text.rfind('.');
    const auto slash = text.rfind('/');
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot <= slash + 1))
        return "application/octet-stream";
    std::string extension = text.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    const auto* end = std::end(kMimeTypes);
    const auto* found =
        std::lower_bound(std::begin(kMimeTypes), end, extension,
                         [](const MimeEntry& e, const std::string& x) { return e.extension < x; });
    if (found != end && found->extension == extension)
        return std::string(found->type);
    return "application/octet-stream";
}

} // namespace thumbnail

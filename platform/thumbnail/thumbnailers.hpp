#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/thumbnail/image_codec.hpp"

namespace thumbnail {

// One freedesktop thumbnailer entry ("[Thumbnailer Entry]" of a *.thumbnailer file).
struct Thumbnailer {
    std::filesystem::path source;  // the .thumbnailer file it came from
    std::string try_exec;          // may be empty
    std::string exec;              // command line with %i %u %o %s
    std::vector<std::string> mime_types;
};

// The thumbnailers installed under "thumbnailers/" of each data folder, earlier folders first;
// an entry whose TryExec program cannot be found is left out, and a file name seen earlier hides
// later ones, as the XDG base directory rules say.
std::vector<Thumbnailer> load_thumbnailers(const std::vector<std::filesystem::path>& data_dirs);

// The XDG data folders: $XDG_DATA_HOME (or ~/.local/share), then $XDG_DATA_DIRS (or
// /usr/local/share:/usr/share).
std::vector<std::filesystem::path> xdg_data_dirs();

// The first thumbnailer that handles `mime_type`, or null.
const Thumbnailer* thumbnailer_for(const std::vector<Thumbnailer>& thumbnailers, std::string_view mime_type);

// Runs a thumbnailer as a separate process (its own process group, no shell, stdin from
// /dev/null) writing into a private temporary folder, kills it at `time_limit`, and decodes the
// PNG it wrote. The preview service does not call this in its own process: it hands the pieces
// below to vask-preview-helper, which also kills whatever the thumbnailer left running.
vask_base::Result<RgbaImage> run_thumbnailer(const Thumbnailer& thumbnailer, const std::filesystem::path& file,
                                             std::uint32_t size, std::chrono::milliseconds time_limit,
                                             const DecodeLimits& limits = {});

// A private folder under the system's temporary folder, removed with its content when dropped.
class ScratchFolder {
  public:
    static vask_base::Result<ScratchFolder> create();
    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ~ScratchFolder();
    const std::filesystem::path& path() const { return m_path; }

  private:
    explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

// The thumbnailer's command line for `file`: its Exec line split into arguments with the field
// codes replaced (%i the absolute path, %u its URI, %o `output`, %s `size`).
vask_base::Result<std::vector<std::string>> thumbnailer_arguments(const Thumbnailer& thumbnailer,
                                                                  const std::filesystem::path& file,
                                                                  std::uint32_t size,
                                                                  const std::filesystem::path& output);

// Runs a command line whose fields are already replaced: no shell, its own process group, stdin,
// stdout and stderr on /dev/null, no descriptors of ours, default signal handling. Waits until
// it exits, `deadline` passes or `stop` (when given) returns true, then kills what is left of
// its process group and reaps it. The wait status when it exited in time, else a failure.
vask_base::Result<int> run_command(const std::vector<std::string>& args,
                                   std::chrono::steady_clock::time_point deadline,
                                   const std::function<bool()>& stop = {});

// Decodes the PNG a thumbnailer wrote to `path` (a regular file, never through a link).
vask_base::Result<RgbaImage> read_thumbnailer_output(const std::filesystem::path& path, std::uint32_t size,
                                                     const DecodeLimits& limits);

// The MIME type the thumbnailers are looked up by, from the file name's extension
// ("application/octet-stream" when unknown).
std::string mime_type_for_name(const std::filesystem::path& name);

} // namespace thumbnail

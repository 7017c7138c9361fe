#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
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
// PNG it wrote.
vask_base::Result<RgbaImage> run_thumbnailer(const Thumbnailer& thumbnailer, const std::filesystem::path& file,
                                             std::uint32_t size, std::chrono::milliseconds time_limit,
                                             const DecodeLimits& limits = {});

// The MIME type the thumbnailers are looked up by, from the file name's extension
// ("application/octet-stream" when unknown).
std::string mime_type_for_name(const std::filesystem::path& name);

} // namespace thumbnail

#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/base/fd.hpp"
#include "platform/thumbnail/helper_protocol.hpp"

namespace thumbnail {

// The helper program: `chosen` when given; else $VASK_PREVIEW_HELPER when set; else
// vask-preview-helper next to the running program, in the build tree, or where it is installed,
// the first that exists. None when the one named cannot be run or none exists.
std::optional<std::filesystem::path> find_preview_helper(const std::optional<std::filesystem::path>& chosen);

// What one job in a helper came to.
struct HelperOutcome {
    vask_base::Result<RgbaImage> image;
    // Whether a decoder or thumbnailer got to run on the file (a failure then says something
    // about the file); false when no helper could take the job or the service stopped first.
    bool tried = false;
};

// One vask-preview-helper process serving one worker thread: started on the first job, again
// after it was killed, and ended when this is dropped. The process asks the kernel to end it
// when the thread that started it ends, so only that thread may use this object.
class PreviewHelper {
  public:
    struct Settings {
        std::optional<std::filesystem::path> program; // none: no helper was found
        std::uint64_t memory_limit = 0;               // address space while decoding; 0: none
        std::chrono::milliseconds time_limit{10'000};
        int stop_fd = -1; // readable once the service stops
    };

    explicit PreviewHelper(Settings settings);
    ~PreviewHelper();
    PreviewHelper(const PreviewHelper&) = delete;
    PreviewHelper& operator=(const PreviewHelper&) = delete;

    // Hands `request` to the helper and waits for its answer, the time limit or the service's
    // stop, whichever comes first. Past the limit the helper is killed and the job fails.
    HelperOutcome run(const helper::Request& request);

    // Whether the service's stop was seen: the helper is gone and every later job is refused.
    bool stopped() const { return m_stopped; }

  private:
    enum class Ending { Kill, Terminate };
    enum class Wait { Ready, Stopped, TimedOut };

    vask_base::Status start();
    void end(Ending how);
    Wait wait_until(short events, std::chrono::steady_clock::time_point deadline);
    vask_base::Status send(const std::vector<std::uint8_t>& frame,
                           std::chrono::steady_clock::time_point deadline, bool& stopped, bool& timed_out);
    vask_base::Result<std::vector<std::uint8_t>> receive(std::size_t max_payload,
                                                         std::chrono::steady_clock::time_point deadline,
                                                         bool& stopped, bool& timed_out);
    HelperOutcome exchange(const helper::Request& request, const std::vector<std::uint8_t>& frame,
                           bool& retry);

    Settings m_settings;
    pid_t m_pid = -1;
    vask_base::UniqueFd m_socket;
    bool m_stopped = false;
};

} // namespace thumbnail

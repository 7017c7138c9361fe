#include "platform/thumbnail/helper/serve.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <new>

#include <fmt/format.h>

#include "platform/thumbnail/document_previews.hpp"
#include "platform/thumbnail/helper/descendants.hpp"
#include "platform/thumbnail/thumbnailers.hpp"

// AddressSanitizer reserves terabytes of address space for its shadow memory when the program
// starts, so any bound on the address space would make every later mapping fail: sanitized
// builds run without the memory bound.
#if defined(__SANITIZE_ADDRESS__)
#define VASK_HELPER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VASK_HELPER_ADDRESS_SANITIZER 1
#endif
#endif

namespace thumbnail::helper {

using vask_base::ErrorKind;
using vask_base::failure;

namespace {

// Set while a thumbnailer (or anything it started) may be alive, and when a stop signal came
// during that time. Only these two cross between the handler and the program.
volatile sig_atomic_t g_children_alive = 0;
volatile sig_atomic_t g_stop_requested = 0;

void on_stop_signal(int)
{
    // With no children nothing is left behind: end now, even in the middle of a decoder.
    if (!g_children_alive)
        ::_exit(0);
    g_stop_requested = 1;
}

// Bounds the address space (the soft RLIMIT_AS) while it lives, and lifts the bound again, so
// that a thumbnailer started later runs under the limits it always had.
class AddressSpaceBound {
  public:
    explicit AddressSpaceBound(std::uint64_t limit)
    {
#ifdef VASK_HELPER_ADDRESS_SANITIZER
        (void)limit;
#else
        if (limit == 0 || ::getrlimit(RLIMIT_AS, &m_saved) != 0)
            return;
        rlimit bounded = m_saved;
        bounded.rlim_cur =
            m_saved.rlim_max == RLIM_INFINITY || limit < m_saved.rlim_max ? rlim_t(limit) : m_saved.rlim_max;
        m_active = ::setrlimit(RLIMIT_AS, &bounded) == 0;
#endif
    }
    ~AddressSpaceBound()
    {
        if (m_active)
            ::setrlimit(RLIMIT_AS, &m_saved);
    }
    AddressSpaceBound(const AddressSpaceBound&) = delete;
    AddressSpaceBound& operator=(const AddressSpaceBound&) = delete;

  private:
    rlimit m_saved{};
    bool m_active = false;
};

// Runs `decode` within the memory bound, turning what it throws into a failure.
template <typename Decode> Answer bounded(const ServeSettings& settings, Decode&& decode)
{
    try {
        AddressSpaceBound bound(settings.memory_limit);
        return Answer{.image = decode(), .tried = true};
    } catch (const std::bad_alloc&) {
        return Answer{.image = failure("the file needs more memory than a preview may use"), .tried = true};
    } catch (const std::exception& e) {
        return Answer{.image = failure(fmt::format("the decoder failed: {}", e.what())), .tried = true};
    } catch (...) {
        return Answer{.image = failure("the decoder failed"), .tried = true};
    }
}

// While it lives, a stop signal only asks the thumbnailer's run to stop; when it ends, every
// descendant is killed and reaped, and a stop asked for meanwhile ends the helper.
class ChildrenScope {
  public:
    ChildrenScope() { g_children_alive = 1; }
    ~ChildrenScope()
    {
        kill_all_descendants();
        g_children_alive = 0;
        if (g_stop_requested)
            ::_exit(0);
    }
    ChildrenScope(const ChildrenScope&) = delete;
    ChildrenScope& operator=(const ChildrenScope&) = delete;
};

Answer run_thumbnailer_request(const Request& request, const ServeSettings& settings)
{
    vask_base::Result<int> status = failure("the thumbnailer did not run");
    try {
        ChildrenScope children;
        const auto deadline = std::chrono::steady_clock::now() + request.time_limit;
        status = run_command(request.arguments, deadline, [] { return g_stop_requested != 0; });
    } catch (const std::exception& e) {
        status = failure(fmt::format("the thumbnailer could not be run: {}", e.what()));
    }
    if (!status)
        return {std::unexpected(status.error()), true};
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return {failure(fmt::format("the thumbnailer {} failed", request.arguments.front())), true};
    return bounded(settings,
                   [&] { return read_thumbnailer_output(request.path, request.edge, request.limits); });
}

} // namespace

void install_stop_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns, though the handler ends us first
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

Answer serve(const Request& request, const ServeSettings& settings)
{
    switch (request.kind) {
    case RequestKind::ImageFile:
        return bounded(settings,
                       [&] { return decode_image_file(request.path, request.edge, request.limits); });
    case RequestKind::ImageBytes:
        return bounded(settings,
                       [&] { return decode_image_bytes(request.bytes, request.edge, request.limits); });
    case RequestKind::PdfPage:
        return bounded(settings,
                       [&] { return render_pdf_first_page(request.path, request.edge, request.limits); });
    case RequestKind::EpubCover:
        return bounded(settings, [&] { return epub_cover(request.path, request.edge, request.limits); });
    case RequestKind::Thumbnailer:
        return run_thumbnailer_request(request, settings);
    }
    return {failure("an unknown kind of request", ErrorKind::InvalidInput), false};
}

} // namespace thumbnail::helper

// Feeds arbitrary bytes to the WebDAV listing reader, as a server's PROPFIND answer would
// arrive: the multistatus parse and the listing built from it must either give entries that keep
// their rules or a failure, never crash, hang or exhaust memory. The URL parser the listing
// resolves hrefs with is fuzzed on the same bytes, and a serialised URL must parse back to itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/url.hpp"
#include "remote/multistatus.hpp"
#include "remote/remote_urls.hpp"

namespace {

const vask_net::Url& base()
{
    static const vask_net::Url url =
        *vask_net::Url::parse("https://dav.example.com/remote.php/dav/files/demo/");
    return url;
}

void check_url_round_trip(std::string_view text)
{
    for (const vask_net::Url* against : {static_cast<const vask_net::Url*>(nullptr), &base()}) {
        auto url = vask_net::Url::parse(text, against);
        if (!url)
            continue;
        auto again = vask_net::Url::parse(url->href());
        if (!again || again->href() != url->href())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto responses = file_explorer::multistatus::parse(body);
    if (responses) {
        auto entries = file_explorer::multistatus::build_listing(*responses, base());
        if (entries) {
            if (entries->size() > file_explorer::multistatus::kMaxEntries)
                __builtin_trap();
            for (const auto& entry : *entries) {
                auto url = vask_net::Url::parse(entry.url);
                if (entry.name.empty() || !url ||
                    !file_explorer::remote_urls::passes_link_check(*url, base()))
                    __builtin_trap();
            }
        }
    }
    if (size <= 4096)
        check_url_round_trip(body);
    return 0;
}

/*
 * Turns the nearby-transfer service's session-bus traffic into NearbyEvent values, and sends its
 * requests as method calls that do not wait for an answer. connect opens the bus, and subscribe
 * installs a proxy and two match rules. One rule sends the service's own signals through on_signal
 * to the ArgumentReader-based parser; the other delivers NameOwnerChanged, which reports the
 * service leaving. Parsed signals, failed calls and local refusals all go through queue into a
 * mutex-guarded inbox. dispatch, run from the toolkit loop, processes the bus and then fires the
 * on-events callback once if anything was queued; take_events hands the inbox over.
 */
#include "platform/bus/nearby_client.hpp"

#include <array>
#include <poll.h>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>
#include <spdlog/spdlog.h>

#include "platform/base/utf8.hpp"

namespace vask_bus::nearby {

namespace {

// The bus daemon's own well-known name, used as both the sender and the interface of the
// NameOwnerChanged match rule.
constexpr const char* kDaemonName = "org.freedesktop.DBus";
// Errors that mean nobody answers for the service (rather than that it refused a request).
constexpr std::array kAbsentErrors = {
    "org.freedesktop.DBus.Error.ServiceUnknown",   "org.freedesktop.DBus.Error.NameHasNoOwner",
    "org.freedesktop.DBus.Error.NoReply",          "org.freedesktop.DBus.Error.Disconnected",
    "org.freedesktop.DBus.Error.Timeout",          "org.freedesktop.DBus.Error.TimedOut",
    "org.freedesktop.DBus.Error.NoServer",         "org.freedesktop.DBus.Error.UnknownObject",
    "org.freedesktop.DBus.Error.UnknownInterface", "org.freedesktop.DBus.Error.UnknownMethod",
};

// Reuses a logger already registered under this name, or else clones the default one. The static
// initializer runs once, so every later call returns the same instance.
std::shared_ptr<spdlog::logger> logger()
{
    static auto instance = [] {
        auto existing = spdlog::get("vask_bus::nearby");
        return existing ? existing : spdlog::default_logger()->clone("vask_bus::nearby");
    }();
    return instance;
}

// A linear scan over kAbsentErrors. on_call_failed uses it to tell a service nobody answers for
// from one that answered with an error.
bool names_absent_service(const std::string& error_name)
{
    for (const char* name : kAbsentErrors)
        if (error_name == name)
            return true;
    return false;
}

// Valid UTF-8, at most kMaxText bytes, never cut inside a character.
std::string bounded_text(std::string_view raw)
{
    // lossy_utf8 runs first, so the byte walk below only ever sees well-formed UTF-8.
    std::string text = vask_base::lossy_utf8(raw);
    if (text.size() <= kMaxText)
        return text;
    std::size_t end = kMaxText;
    // Steps back over continuation bytes (10xxxxxx) until text[end] starts a character, so a
    // character is dropped whole. Example: a three-byte character at bytes 4095–4097 makes
    // text[4096] a continuation byte, so end stops at 4095 and 4095 bytes are kept. text[end] is
    // in range because the size exceeds kMaxText here.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// Reads one signal's arguments in order; any mismatch, a missing argument or an id that is not
// a UUID leaves it failed (sdbus throws on a type mismatch; the caller catches).
class ArgumentReader {
  public:
    explicit ArgumentReader(sdbus::Message& message) : m_message(message) {}

    bool ok() const { return m_ok; }

    // After the first failed read, later reads are skipped and return a value-initialised T. A
    // parser can therefore read every field unconditionally and check ok() once at the end.
    template <typename T> T value()
    {
        T out{};
        if (m_ok) {
            m_message >> out;
            // The message's bool conversion reports whether the last extraction succeeded; for
            // example, it is false when the arguments have run out.
            m_ok = static_cast<bool>(m_message);
        }
        return out;
    }
    std::string text() { return bounded_text(value<std::string>()); }
    // Fails on unparsable text and on the nil UUID alike, and returns nil in either case.
    Uuid uuid()
    {
        const auto raw = value<std::string>();
        auto parsed = Uuid::parse(raw);
        if (!parsed || parsed->is_nil())
            m_ok = false;
        return parsed.value_or(Uuid{});
    }
    // A UUID that may be left empty (nil then).
    Uuid optional_uuid()
    {
        const auto raw = value<std::string>();
        if (raw.empty())
            return {};
        // Unlike uuid(), a text that parses to the nil UUID is accepted here; only text that does
        // not parse fails.
        auto parsed = Uuid::parse(raw);
        if (!parsed)
            m_ok = false;
        return parsed.value_or(Uuid{});
    }
    Phase phase()
    {
        auto parsed = phase_from_name(value<std::string>());
        if (!parsed)
            m_ok = false;
        // Queued is only a placeholder. A failed lookup has already marked the reader failed, so
        // the event is discarded anyway.
        return parsed.value_or(Phase::Queued);
    }
    // An a(ss) list: every entry is read, the first kMaxListed that `keep` accepts are kept.
    template <typename Keep> void pairs(Keep&& keep)
    {
        if (!m_ok)
            return;
        // An argument of another type fails the reader instead of being skipped.
        if (!m_message.enterContainer("(ss)")) {
            m_ok = false;
            return;
        }
        std::size_t kept = 0;
        for (;;) {
            // enterStruct fails at the end of the array. That failure sets the message's flag,
            // which clearFlags below resets before the container is left.
            if (!m_message.enterStruct("ss"))
                break;
            std::string first;
            std::string second;
            m_message >> first >> second;
            if (!m_message) {
                m_ok = false;
                return;
            }
            m_message.exitStruct();
            // Entries past kMaxListed, and entries that keep refuses, are still read, so the
            // arguments after the list stay aligned. Only accepted entries count toward the limit.
            if (kept < kMaxListed && keep(first, second))
                ++kept;
        }
        m_message.clearFlags();
        m_message.exitContainer();
    }

  private:
    sdbus::Message& m_message;
    bool m_ok = true;
};

std::optional<NearbyEvent> read_event(sdbus::Message& signal)
{
    // The member name selects the layout. The reads in each branch must follow the signal's
    // argument order exactly, because ArgumentReader consumes arguments by position.
    const std::string member = signal.getMemberName();
    ArgumentReader in(signal);
    // Turns any failure recorded while reading into no event, so a partly read signal is never
    // queued.
    auto finished = [&](NearbyEvent event) -> std::optional<NearbyEvent> {
        if (!in.ok())
            return std::nullopt;
        return event;
    };
    if (member == "DeviceList") {
        // The request id is read before the list, in argument order.
        DeviceList list{.request = in.value<std::uint32_t>()};
        in.pairs([&](const std::string& id, const std::string& label) {
            auto uuid = Uuid::parse(id);
            // A bad or nil device id drops only that entry, not the whole list.
            if (!uuid || uuid->is_nil())
                return false;
            list.devices.push_back({*uuid, bounded_text(label)});
            return true;
        });
        return finished(std::move(list));
    }
    if (member == "TransferStatus") {
        TransferStatus status;
        status.transfer = in.uuid();
        status.phase = in.phase();
        status.done_bytes = in.value<std::uint64_t>();
        status.total_bytes = in.value<std::uint64_t>();
        status.retryable = in.value<bool>();
        status.cancellable = in.value<bool>();
        status.peer.id = in.optional_uuid();
        status.peer.label = in.text();
        status.item_name = in.text();
        return finished(std::move(status));
    }
    if (member == "Offer") {
        Offer offer;
        offer.transfer = in.uuid();
        offer.sender.id = in.uuid();
        offer.sender.label = in.text();
        offer.item_name = in.text();
        offer.size_bytes = in.value<std::uint64_t>();
        in.pairs([&](const std::string& id, const std::string& label) {
            // Destination ids are free text, not UUIDs, so only empty ones are dropped.
            if (id.empty())
                return false;
            offer.destinations.push_back({bounded_text(id), bounded_text(label)});
            return true;
        });
        return finished(std::move(offer));
    }
    if (member == "Failure") {
        Failure failure;
        failure.transfer = in.uuid();
        failure.device = in.optional_uuid();
        failure.retryable = in.value<bool>();
        failure.reason = in.text();
        return finished(std::move(failure));
    }
    if (member == "Completed")
        return finished(Completed{in.uuid()});
    if (member == "Cancelled")
        return finished(Cancelled{in.uuid()});
    if (member == "Unavailable")
        return finished(Unavailable{in.text()});
    if (member == "SendAnswer") {
        SendAnswer answer;
        answer.request = in.value<std::uint32_t>();
        answer.queued = in.value<bool>();
        answer.text = in.text();
        return finished(std::move(answer));
    }
    if (member == "Acknowledged")
        return finished(Acknowledged{in.value<std::uint32_t>()});
    // A member this client does not know yields no event; on_signal then logs it as malformed.
    return std::nullopt;
}

// Example: sender 'a', path '/p' and interface 'i' give
// type='signal',sender='a',path='/p',interface='i'. A non-empty extra is appended after a comma.
std::string match_rule(std::string_view sender, std::string_view path, std::string_view interface,
                       std::string_view extra = {})
{
    std::string rule = "type='signal',sender='" + std::string(sender) + "',path='" + std::string(path) +
                       "',interface='" + std::string(interface) + "'";
    if (!extra.empty())
        rule += "," + std::string(extra);
    return rule;
}

// Serves a client the caller keeps as well.
class SharedSource final : public vask_ui::EventSource {
  public:
    // The shared_ptr keeps the client alive for as long as the loop holds this source. Each
    // EventSource call is forwarded unchanged.
    explicit SharedSource(std::shared_ptr<NearbyClient> client) : m_client(std::move(client)) {}
    int descriptor() const override { return m_client->descriptor(); }
    bool wants_write() const override { return m_client->wants_write(); }
    std::optional<std::chrono::steady_clock::time_point> deadline() const override
    {
        return m_client->deadline();
    }
    void dispatch() override { m_client->dispatch(); }

  private:
    std::shared_ptr<NearbyClient> m_client;
};

} // namespace

std::optional<Phase> phase_from_name(std::string_view name)
{
    // The index into kPhaseNames is the Phase code, so the names must stay in the enum's order.
    for (std::size_t i = 0; i < std::size(kPhaseNames); ++i)
        if (kPhaseNames[i] == name)
            return Phase(i);
    return std::nullopt;
}

std::string_view phase_name(Phase phase)
{
    // Phase has six values and kPhaseNames has six entries, so any valid Phase indexes within
    // range.
    return kPhaseNames[std::size_t(phase)];
}

std::optional<NearbyEvent> event_from_signal(sdbus::Message& signal)
{
    // sdbus throws on a type mismatch. Catching here keeps the never-throws promise, and
    // exceptions that carry a message are logged at debug level.
    try {
        return read_event(signal);
    } catch (const std::exception& error) {
        logger()->debug("dropped a malformed {} signal: {}", signal.getMemberName(), error.what());
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// ---- The client --------------------------------------------------------------------------------

struct NearbyClient::Bus {
    // Destroyed after the destructor body, so it outlives the slots and the proxy reset there.
    std::unique_ptr<sdbus::IConnection> connection;
    std::unique_ptr<sdbus::IProxy> proxy;
    sdbus::Slot signal_match;
    sdbus::Slot owner_match;

    ~Bus()
    {
        // Subscriptions and pending calls go before the connection they live on.
        owner_match.reset();
        signal_match.reset();
        proxy.reset();
    }
};

vask_base::Result<std::unique_ptr<NearbyClient>> NearbyClient::connect()
{
    try {
        auto bus = std::make_unique<Bus>();
        bus->connection = sdbus::createSessionBusConnection();
        // The constructor is private, so make_unique cannot reach it.
        std::unique_ptr<NearbyClient> client(new NearbyClient(std::move(bus)));
        // A bus error while subscribing also lands in the catch below and is reported as a missing
        // bus.
        client->subscribe();
        return client;
    } catch (const sdbus::Error& error) {
        return vask_base::failure("no session bus: " + error.getMessage());
    }
}

vask_base::Result<std::unique_ptr<NearbyClient>> NearbyClient::connect_to(const std::string& address)
{
    try {
        auto bus = std::make_unique<Bus>();
        bus->connection = sdbus::createSessionBusConnectionWithAddress(address);
        std::unique_ptr<NearbyClient> client(new NearbyClient(std::move(bus)));
        client->subscribe();
        return client;
    } catch (const sdbus::Error& error) {
        return vask_base::failure("no bus at " + address + ": " + error.getMessage());
    }
}

NearbyClient::NearbyClient(std::unique_ptr<Bus> bus) : m_bus(std::move(bus)) {}

NearbyClient::~NearbyClient() = default;

void NearbyClient::subscribe()
{
    auto& connection = *m_bus->connection;
    // call sends through this proxy. It targets the well-known name, so calls reach whichever
    // process currently owns it.
    m_bus->proxy = sdbus::createProxy(connection, std::string(kServiceName), std::string(kObjectPath));
    // The lambdas capture this. They live in slots inside Bus, which the client owns, so they are
    // removed together with the client.
    m_bus->signal_match = connection.addMatch(match_rule(kServiceName, kObjectPath, kInterface),
                                              [this](sdbus::Message& signal) { on_signal(signal); });
    // arg0 limits NameOwnerChanged to the service's own name, so ownership changes of other names
    // are not delivered.
    m_bus->owner_match =
        connection.addMatch(match_rule(kDaemonName, "/org/freedesktop/DBus", kDaemonName,
                                       "member='NameOwnerChanged',arg0='" + std::string(kServiceName) + "'"),
                            [this](sdbus::Message& signal) { on_name_owner_changed(signal); });
}

void NearbyClient::on_signal(sdbus::Message& signal)
{
    try {
        // Signals with another interface or path are ignored silently, without the
        // malformed-signal warning.
        if (signal.getInterfaceName() != kInterface || signal.getPath() != kObjectPath)
            return;
        if (auto event = event_from_signal(signal))
            queue(std::move(*event));
        else
            logger()->warn("dropped a malformed {} signal from the nearby service", signal.getMemberName());
    } catch (...) {
        logger()->warn("dropped an unreadable signal from the nearby service");
    }
}

void NearbyClient::on_name_owner_changed(sdbus::Message& signal)
{
    try {
        std::string name;
        std::string old_owner;
        std::string new_owner;
        signal >> name >> old_owner >> new_owner;
        // A short or mistyped message leaves the stream failed and is ignored.
        if (!signal || name != kServiceName)
            return;
        // An empty new owner after a non-empty old one means the service left. A new owner is only
        // logged; no event is queued for it.
        if (new_owner.empty() && !old_owner.empty()) {
            logger()->info("the nearby service left the bus");
            queue(Unavailable{std::string(kNotRunning)});
        } else if (!new_owner.empty()) {
            logger()->info("the nearby service is on the bus as {}", new_owner);
        }
    } catch (...) {
        logger()->warn("dropped an unreadable NameOwnerChanged signal");
    }
}

template <typename Append> void NearbyClient::call(const char* method, Append&& append, NearbyEvent on_error)
{
    // After break_connection nothing is sent, but the request still gets an answer: an Unavailable
    // event.
    if (m_broken) {
        queue(Unavailable{"the session bus connection was lost"});
        return;
    }
    try {
        auto message = m_bus->proxy->createMethodCall(std::string(kInterface), method);
        append(message);
        // on_error is captured by value because the reply can arrive after call returns. A
        // successful reply is ignored, since the service's real answer comes as a signal that
        // carries the request id.
        sdbus::async_reply_handler on_reply = [this, on_error](sdbus::MethodReply&,
                                                               const sdbus::Error* error) {
            if (error)
                on_call_failed(error->getName(), error->getMessage(), on_error);
        };
        // The timeout is given in microseconds. With the default 25'000'000, a call left
        // unanswered for 25 s fails, and on_call_failed queues Unavailable if the error name is in
        // kAbsentErrors.
        m_bus->proxy->callMethod(message, std::move(on_reply), std::uint64_t(m_call_timeout.count()));
    } catch (const sdbus::Error& error) {
        // Errors raised while building or sending are handled synchronously, so their event is
        // queued before call returns.
        on_call_failed(error.getName(), error.getMessage(), on_error);
    } catch (const std::exception& error) {
        // Non-bus exceptions carry no error name, so they never count as an absent service and
        // always queue on_error.
        on_call_failed({}, error.what(), on_error);
    }
}

void NearbyClient::on_call_failed(const std::string& name, const std::string& message,
                                  const NearbyEvent& on_error)
{
    logger()->warn("a call to the nearby service failed: {} {}", name, message);
    // These two errors mean no owner at all, so the fixed kNotRunning text is used. Other
    // absent-service errors keep the bus's message, cut by bounded_text, when there is one.
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        queue(Unavailable{std::string(kNotRunning)});
    else if (names_absent_service(name))
        queue(Unavailable{message.empty() ? std::string(kNotRunning) : bounded_text(message)});
    else
        queue(on_error);
}

void NearbyClient::list_devices(RequestId request, std::string_view application_id)
{
    call(
        "ListDevices", [&](sdbus::Message& m) { m << request << std::string(application_id); },
        Unexpected{request});
}

void NearbyClient::send(RequestId request, std::string_view application_id, std::string_view item_path,
                        const Uuid& device)
{
    // A path is bytes; a bus string must be UTF-8. Such a path cannot be named to the service.
    if (!vask_base::is_valid_utf8(item_path)) {
        // The request is refused locally without a bus call, and the answer still reaches the
        // caller through the inbox.
        queue(SendAnswer{request, false, "the item's path is not valid UTF-8 and cannot be sent"});
        return;
    }
    call(
        "Send",
        [&](sdbus::Message& m) {
            // The device is sent as its UUID text, a bus string, as are the transfer ids in the
            // other requests.
            m << request << std::string(application_id) << std::string(item_path) << device.text();
        },
        SendAnswer{request, false, "the nearby service refused the request"});
}

void NearbyClient::decide(RequestId request, std::string_view application_id, const Uuid& transfer,
                          const std::optional<std::string>& destination_id, Remember remember)
{
    call(
        "Decide",
        [&](sdbus::Message& m) {
            // Arguments go in this order: request, application id, transfer, whether a destination
            // is given, that destination or an empty string, and remember. remember is sent true
            // only together with a destination, so a decline never asks to be remembered.
            m << request << std::string(application_id) << transfer.text() << destination_id.has_value()
              << destination_id.value_or(std::string())
              << (destination_id.has_value() && remember == Remember::Yes);
        },
        Unexpected{request});
}

void NearbyClient::retry(RequestId request, std::string_view application_id, const Uuid& transfer)
{
    call(
        "Retry", [&](sdbus::Message& m) { m << request << std::string(application_id) << transfer.text(); },
        Unexpected{request});
}

void NearbyClient::cancel(RequestId request, std::string_view application_id, const Uuid& transfer)
{
    call(
        "Cancel", [&](sdbus::Message& m) { m << request << std::string(application_id) << transfer.text(); },
        Unexpected{request});
}

void NearbyClient::queue(NearbyEvent event)
{
    // Called from bus callbacks during dispatch and directly from the request methods. The lock
    // pairs with take_events, which may run on another thread.
    std::lock_guard lock(m_mutex);
    m_inbox.push_back(std::move(event));
    // Tells dispatch to notify. Events queued outside a dispatch, such as a local refusal, are
    // announced at the next dispatch.
    m_queued = true;
}

std::vector<NearbyEvent> NearbyClient::take_events()
{
    std::lock_guard lock(m_mutex);
    // Swaps in an empty vector, so each event is handed out exactly once.
    return std::exchange(m_inbox, {});
}

void NearbyClient::set_on_events(std::function<void()> on_events)
{
    std::lock_guard lock(m_mutex);
    m_on_events = std::move(on_events);
}

void NearbyClient::break_connection(const std::string& why)
{
    logger()->warn("the bus connection of the nearby client failed: {}", why);
    // From here on, descriptor returns -1, wants_write false and deadline none, and every request
    // queues Unavailable without touching the bus.
    m_broken = true;
    queue(Unavailable{"the session bus connection was lost"});
}

int NearbyClient::descriptor() const
{
    if (m_broken)
        return -1;
    try {
        // An error from the connection reports no descriptor instead of propagating into the loop.
        return m_bus->connection->getEventLoopPollData().fd;
    } catch (const sdbus::Error&) {
        return -1;
    }
}

bool NearbyClient::wants_write() const
{
    if (m_broken)
        return false;
    try {
        return (m_bus->connection->getEventLoopPollData().events & POLLOUT) != 0;
    } catch (const sdbus::Error&) {
        return false;
    }
}

std::optional<std::chrono::steady_clock::time_point> NearbyClient::deadline() const
{
    if (m_broken)
        return std::nullopt;
    try {
        const auto data = m_bus->connection->getEventLoopPollData();
        // UINT64_MAX is sd-bus's "no timeout", which becomes no deadline.
        if (data.timeout_usec == UINT64_MAX)
            return std::nullopt;
        // sd-bus counts on CLOCK_MONOTONIC, which is the steady clock's.
        return std::chrono::steady_clock::time_point(std::chrono::microseconds(data.timeout_usec));
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
}

void NearbyClient::dispatch()
{
    if (!m_broken) {
        try {
            // Processes everything already received, one message per call, until nothing is
            // pending. The signal and reply callbacks run in here and call queue.
            while (m_bus->connection->processPendingRequest()) {
            }
        } catch (const sdbus::Error& error) {
            // A bus error while processing marks the connection broken. The Unavailable event it
            // queues is still announced below.
            break_connection(error.getMessage());
        } catch (const std::exception& error) {
            break_connection(error.what());
        }
    }
    std::function<void()> on_events;
    {
        std::lock_guard lock(m_mutex);
        // Nothing queued since the last notification means no callback is made.
        if (!std::exchange(m_queued, false))
            return;
        // Copied under the lock and called outside it, so the callback can call take_events or
        // set_on_events without deadlocking on the non-recursive mutex.
        on_events = m_on_events;
    }
    if (on_events)
        on_events();
}

std::unique_ptr<vask_ui::EventSource> NearbyClient::shared_source(std::shared_ptr<NearbyClient> client)
{
    return std::make_unique<SharedSource>(std::move(client));
}

} // namespace vask_bus::nearby

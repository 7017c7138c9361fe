// The nearby client against vask-nearby-sim on a private dbus-daemon: listing, sending a folder,
// progress, cancelling, retrying, offers, the service vanishing, and malformed signals.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/nearby-sim/tests/nearby_test_support.hpp"

namespace vask_nearby_sim {
namespace {

using namespace testing;
namespace nearby = vask_bus::nearby;
using nearby::Phase;

// The fixture gives each test a private dbus-daemon, a temporary folder and a connected client;
// each test then starts the sim with its own options, issues requests, and pumps the client
// through serve, which appends every arriving event to m_events until a predicate over the whole
// list holds. Helpers such as first_status and ended are predicates or lookups over that shared
// list, so a test that clears m_events starts its checks afresh. The malformed-signal fixture runs
// no sim: it takes the service's name itself and emits hand-built signals, ending each batch with
// a sentinel so that everything emitted before it has been read.
constexpr std::string_view kApp = "so.vask.file-explorer";
const vask_base::Uuid kLaptop = *vask_base::Uuid::parse("a1a1a1a1-0000-4000-8000-000000000001");

// A private bus, a folder to work in, and a client on the bus; the sim is started per test.
class NearbyClientTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // An empty kSimProgram means the build did not define VASK_NEARBY_SIM, so there is nothing
        // to start.
        ASSERT_TRUE(std::string_view(kSimProgram).size() > 0) << "built without vask-nearby-sim";
        ASSERT_FALSE(m_bus.address().empty());
        // The client connects before any sim runs, so the tests also cover a service that appears
        // later or never.
        auto client = NearbyClient::connect_to(m_bus.address());
        ASSERT_TRUE(client) << client.error().text;
        m_client = std::move(*client);
    }

    void start_sim(std::vector<std::string> options)
    {
        // Every sim writes into m_dir/out, which is where delivered() looks.
        options.insert(options.end(), {"--out", (m_dir / "out").string()});
        // SimProcess returns only once the service name has an owner, so requests sent right after
        // start_sim reach the sim.
        m_sim.emplace(m_bus, m_dir / "sim.log", std::move(options));
    }

    // A folder "album" with two files (one of `big` bytes) and a nested folder.
    fs::path make_album(std::size_t big = 100'000)
    {
        // one.txt holds 15 bytes ("the first file" plus a newline), so an album's total is 15 +
        // big.
        const fs::path album = m_dir / "src/album";
        write_file(album / "one.txt", "the first file\n");
        write_file(album / "nested/two.bin", pattern(big, 3));
        return album;
    }

    fs::path delivered(const std::string& label = "Ada's laptop") const { return m_dir / "out" / label; }

    bool serve(std::function<bool(const std::vector<NearbyEvent>&)> done,
               std::chrono::milliseconds wait = 10s)
    {
        // Events gathered in earlier calls stay in m_events, so a predicate may match an event
        // that arrived before this call.
        return serve_until(*m_client, m_events, done, wait);
    }

    // Waits for the send's answer and returns its transfer (from its first status).
    std::optional<nearby::TransferStatus> first_status()
    {
        // A refused send gets no status at all, so waiting only for a status would run out the
        // full ten seconds; an unqueued answer ends the wait early.
        serve([](const auto& events) {
            if (has<nearby::TransferStatus>(events))
                return true;
            const auto answers = all_of<nearby::SendAnswer>(events);
            return !answers.empty() && !answers[0].queued;
        });
        auto statuses = all_of<nearby::TransferStatus>(m_events);
        // Empty after a timeout or a refusal; callers assert on the optional.
        if (statuses.empty())
            return std::nullopt;
        return statuses.front();
    }

    static auto ended(const vask_base::Uuid& transfer)
    {
        // Any of the three terminal events for this transfer ends it; events of other transfers
        // are skipped.
        return [transfer](const std::vector<NearbyEvent>& events) {
            for (const auto& event : events) {
                if (const auto* c = std::get_if<nearby::Completed>(&event); c && c->transfer == transfer)
                    return true;
                if (const auto* c = std::get_if<nearby::Cancelled>(&event); c && c->transfer == transfer)
                    return true;
                if (const auto* f = std::get_if<nearby::Failure>(&event); f && f->transfer == transfer)
                    return true;
            }
            return false;
        };
    }

    // Members are destroyed in reverse order: the client first, then the sim is stopped, the
    // folder (holding the sim's log) removed, and the bus daemon stopped last.
    PrivateBus m_bus;
    TempDir m_dir;
    std::optional<SimProcess> m_sim;
    std::unique_ptr<NearbyClient> m_client;
    std::vector<NearbyEvent> m_events;
};

TEST_F(NearbyClientTest, ListsTheConfiguredDevices)
{
    start_sim({"--device", "11111111-2222-4333-8444-555555555555:Desk", "--device",
               "11111111-2222-4333-8444-666666666666:Ada's phone"});
    // The request number 7 must come back unchanged in the DeviceList.
    m_client->list_devices(7, kApp);
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::DeviceList>(events); })) << m_sim->log();
    const auto lists = all_of<nearby::DeviceList>(m_events);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].request, 7u);
    const std::vector<nearby::Device> expected{
        {*vask_base::Uuid::parse("11111111-2222-4333-8444-555555555555"), "Desk"},
        {*vask_base::Uuid::parse("11111111-2222-4333-8444-666666666666"), "Ada's phone"}};
    EXPECT_EQ(lists[0].devices, expected);
}

TEST_F(NearbyClientTest, SendsAFolderWithProgressUntilCompleted)
{
    // 100'000 bytes in 16384-byte steps take seven steps, five ms apart.
    start_sim({"--chunk", "16384", "--interval", "5"});
    const fs::path album = make_album();
    // No --device was given, so kLaptop must be among the sim's default devices.
    m_client->send(3, kApp, album.string(), kLaptop);
    const auto first = first_status();
    ASSERT_TRUE(first) << m_sim->log();
    ASSERT_TRUE(serve(ended(first->transfer))) << m_sim->log();

    const auto answers = all_of<nearby::SendAnswer>(m_events);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].request, 3u);
    EXPECT_TRUE(answers[0].queued);
    EXPECT_TRUE(has<nearby::Completed>(m_events));
    EXPECT_FALSE(has<nearby::Failure>(m_events));

    const auto statuses = all_of<nearby::TransferStatus>(m_events);
    // At least Queued, Preparing, one Transferring and Completed.
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses.front().phase, Phase::Queued);
    EXPECT_EQ(statuses[1].phase, Phase::Preparing);
    const std::uint64_t total = 15 + 100'000;
    EXPECT_EQ(statuses[1].total_bytes, total);
    EXPECT_EQ(statuses.back().phase, Phase::Completed);
    EXPECT_EQ(statuses.back().done_bytes, total);
    std::uint64_t done = 0;
    std::size_t transferring = 0;
    for (const auto& status : statuses) {
        EXPECT_EQ(status.transfer, first->transfer);
        EXPECT_EQ(status.peer.id, kLaptop);
        EXPECT_EQ(status.peer.label, "Ada's laptop");
        EXPECT_EQ(status.item_name, "album");
        EXPECT_GE(status.done_bytes, done) << "progress never goes back";
        done = status.done_bytes;
        if (status.phase == Phase::Transferring) {
            ++transferring;
            EXPECT_TRUE(status.cancellable);
            // Transferring statuses always stay below the total; only the Completed status reports
            // all bytes.
            EXPECT_LT(status.done_bytes, total);
        }
    }
    // With seven 16 kB steps, at least five of them fall strictly between zero and the total.
    EXPECT_GE(transferring, 5u) << "100 kB in 16 kB chunks reports its progress";

    EXPECT_EQ(read_file(delivered() / "album/one.txt"), "the first file\n");
    EXPECT_EQ(read_file(delivered() / "album/nested/two.bin"), pattern(100'000, 3));
    // stop() sends SIGTERM by default; 0 means the sim exited normally rather than by the signal
    // (128 + signal).
    EXPECT_EQ(m_sim->stop(), 0) << "SIGTERM stops the sim cleanly";
}

TEST_F(NearbyClientTest, RefusesASendToAnUnknownDevice)
{
    start_sim({});
    // The unknown device id is rejected in the answer itself, before any transfer is queued.
    m_client->send(4, kApp, make_album(10).string(),
                   *vask_base::Uuid::parse("99999999-2222-4333-8444-555555555555"));
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::SendAnswer>(events); }));
    const auto answer = all_of<nearby::SendAnswer>(m_events)[0];
    EXPECT_EQ(answer.request, 4u);
    EXPECT_FALSE(answer.queued);
    EXPECT_EQ(answer.text, "no such device");
}

TEST_F(NearbyClientTest, CancellingMidTransferRemovesThePartialOutput)
{
    // 200'000 bytes at 1024 bytes per 40 ms step take several seconds, so the cancel lands well
    // before the end.
    start_sim({"--chunk", "1024", "--interval", "40"});
    const fs::path album = make_album(200'000);
    m_client->send(5, kApp, album.string(), kLaptop);
    const auto first = first_status();
    ASSERT_TRUE(first) << m_sim->log();
    ASSERT_TRUE(serve([](const auto& events) {
        for (const auto& s : all_of<nearby::TransferStatus>(events))
            if (s.phase == Phase::Transferring && s.done_bytes > 0)
                return true;
        return false;
    }));
    // Checked before the cancel so that the later absence shows the partial output was removed,
    // not never written.
    EXPECT_TRUE(fs::exists(delivered() / "album")) << "something was written before the cancel";
    m_client->cancel(6, kApp, first->transfer);
    ASSERT_TRUE(serve(ended(first->transfer))) << m_sim->log();
    // Acknowledged may arrive after the terminal event, so it gets its own wait.
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::Acknowledged>(events); }));

    EXPECT_TRUE(has<nearby::Cancelled>(m_events));
    EXPECT_EQ(all_of<nearby::Acknowledged>(m_events)[0].request, 6u);
    EXPECT_EQ(all_of<nearby::TransferStatus>(m_events).back().phase, Phase::Cancelled);
    EXPECT_FALSE(fs::exists(delivered() / "album"));
    // Nothing more arrives for it.
    const auto count = m_events.size();
    // A predicate that never holds just pumps for 200 ms, collecting any stray events.
    serve([](const auto&) { return false; }, 200ms);
    EXPECT_EQ(m_events.size(), count);
}

TEST_F(NearbyClientTest, ARetryableFailureIsRetriedToCompletion)
{
    // Only the next send fails; the retry below runs without failing.
    start_sim({"--chunk", "8192", "--interval", "5", "--fail-next", "retryable"});
    const fs::path album = make_album(50'000);
    m_client->send(8, kApp, album.string(), kLaptop);
    const auto first = first_status();
    ASSERT_TRUE(first) << m_sim->log();
    ASSERT_TRUE(serve(ended(first->transfer))) << m_sim->log();

    const auto failures = all_of<nearby::Failure>(m_events);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].retryable);
    EXPECT_EQ(failures[0].device, kLaptop);
    EXPECT_EQ(failures[0].reason, "the connection to Ada's laptop was lost");
    EXPECT_EQ(all_of<nearby::TransferStatus>(m_events).back().phase, Phase::Failed);
    EXPECT_TRUE(all_of<nearby::TransferStatus>(m_events).back().retryable);
    // A failed attempt leaves no partial album behind.
    EXPECT_FALSE(fs::exists(delivered() / "album"));

    // Cleared so the checks below see only the retry's events, starting again from Queued.
    m_events.clear();
    m_client->retry(9, kApp, first->transfer);
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::Completed>(events); })) << m_sim->log();
    EXPECT_EQ(all_of<nearby::Acknowledged>(m_events).at(0).request, 9u);
    EXPECT_EQ(all_of<nearby::TransferStatus>(m_events).front().phase, Phase::Queued);
    EXPECT_EQ(read_file(delivered() / "album/nested/two.bin"), pattern(50'000, 3));
}

TEST_F(NearbyClientTest, AFatalFailureEndsTheTransfer)
{
    // --fail-next fatal makes the failure non-retryable.
    start_sim({"--interval", "5", "--fail-next", "fatal"});
    m_client->send(10, kApp, make_album(1000).string(), kLaptop);
    const auto first = first_status();
    ASSERT_TRUE(first);
    ASSERT_TRUE(serve(ended(first->transfer)));
    const auto failures = all_of<nearby::Failure>(m_events);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures[0].retryable);
    EXPECT_EQ(failures[0].reason, "Ada's laptop refused the item");
    // A retry of an ended transfer is acknowledged and does nothing.
    m_events.clear();
    m_client->retry(11, kApp, first->transfer);
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::Acknowledged>(events); }));
    // Pumps a further 150 ms so a late status from the retry would still be caught.
    serve([](const auto&) { return false; }, 150ms);
    EXPECT_FALSE(has<nearby::TransferStatus>(m_events));
    EXPECT_FALSE(fs::exists(delivered() / "album"));
}

TEST_F(NearbyClientTest, AnAcceptedOfferIsReceivedIntoTheDestination)
{
    const fs::path downloads = m_dir / "Downloads";
    start_sim({"--interval", "5", "--chunk", "4096", "--destination", "dl:Downloads:" + downloads.string(),
               "--destination", "docs:Documents:" + (m_dir / "Documents").string()});
    // The command-line mode asks the running sim, as a script or a demonstration would.
    const int printed = ::open((m_dir / "raise.out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t raiser = spawn({kSimProgram, "--bus", m_bus.address(), "--raise-offer", "photo.jpg", "10000",
                                "--sender", "Ada's phone"},
                               printed, m_dir / "raise.log");
    ::close(printed);
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::Offer>(events); })) << m_sim->log();
    // Signal 0 delivers nothing, so this only waits up to five seconds for the raiser to exit by
    // itself, then kills it.
    EXPECT_EQ(stop_process(raiser, 0, 5s), 0) << read_file(m_dir / "raise.log");
    // It prints the offered transfer's id.
    EXPECT_EQ(read_file(m_dir / "raise.out"), all_of<nearby::Offer>(m_events)[0].transfer.text() + "\n");

    const auto offer = all_of<nearby::Offer>(m_events)[0];
    EXPECT_EQ(offer.sender.label, "Ada's phone");
    EXPECT_EQ(offer.sender.id, *vask_base::Uuid::parse("a1a1a1a1-0000-4000-8000-000000000002"));
    EXPECT_EQ(offer.item_name, "photo.jpg");
    EXPECT_EQ(offer.size_bytes, 10000u);
    // Destinations appear in the offer in the order given on the command line, by id and label
    // only, without their paths.
    const std::vector<nearby::Destination> destinations{{"dl", "Downloads"}, {"docs", "Documents"}};
    EXPECT_EQ(offer.destinations, destinations);

    // Accepting into "dl" writes the item under the Downloads path given to --destination.
    m_client->decide(12, kApp, offer.transfer, std::string("dl"), nearby::Remember::Yes);
    ASSERT_TRUE(serve(ended(offer.transfer))) << m_sim->log();
    EXPECT_TRUE(has<nearby::Completed>(m_events));
    EXPECT_EQ(all_of<nearby::Acknowledged>(m_events).at(0).request, 12u);
    EXPECT_EQ(all_of<nearby::TransferStatus>(m_events).back().peer.label, "Ada's phone");
    EXPECT_EQ(fs::file_size(downloads / "photo.jpg"), 10000u);
}

TEST_F(NearbyClientTest, ADeclinedOfferIsCancelled)
{
    start_sim({"--destination", "dl:Downloads:" + (m_dir / "dl").string()});
    // Calls the sim's own control interface directly instead of running the command-line mode; it
    // answers with the new transfer's id as text.
    auto control = sdbus::createSessionBusConnectionWithAddress(m_bus.address());
    auto proxy = sdbus::createProxy(*control, "so.vask.Nearby1", "/so/vask/Nearby1");
    std::string transfer;
    proxy->callMethod("RaiseOffer")
        .onInterface("so.vask.NearbySim1")
        .withArguments(std::string("Desk"), std::string("notes.txt"), std::uint64_t(5))
        .storeResultsTo(transfer);
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::Offer>(events); }));
    const auto offer = all_of<nearby::Offer>(m_events)[0];
    EXPECT_EQ(offer.transfer.text(), transfer);
    // No destination means the offer is declined, which ends it as Cancelled.
    m_client->decide(13, kApp, offer.transfer, std::nullopt, nearby::Remember::No);
    ASSERT_TRUE(serve(ended(offer.transfer)));
    EXPECT_TRUE(has<nearby::Cancelled>(m_events));
    EXPECT_FALSE(fs::exists(m_dir / "dl/notes.txt"));
}

TEST_F(NearbyClientTest, TheServiceVanishingMidTransferIsReportedUnavailable)
{
    // 200'000 bytes at 1024 bytes per 50 ms step keep the transfer running for seconds after its
    // first status.
    start_sim({"--chunk", "1024", "--interval", "50"});
    m_client->send(14, kApp, make_album(200'000).string(), kLaptop);
    ASSERT_TRUE(first_status()) << m_sim->log();
    // SIGKILL gives the sim no chance to send anything; the client must notice the name losing its
    // owner on its own.
    m_sim->stop(SIGKILL);
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::Unavailable>(events); }, 5s))
        << "a killed service must not leave the client waiting";
    EXPECT_EQ(all_of<nearby::Unavailable>(m_events)[0].reason, nearby::kNotRunning);
    EXPECT_FALSE(has<nearby::Completed>(m_events));
}

TEST_F(NearbyClientTest, ARequestWithoutTheServiceIsReportedUnavailable)
{
    // No sim was started, so nobody owns the service name.
    m_client->list_devices(15, kApp);
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::Unavailable>(events); }, 5s));
    EXPECT_EQ(all_of<nearby::Unavailable>(m_events)[0].reason, nearby::kNotRunning);
    EXPECT_FALSE(has<nearby::DeviceList>(m_events));
}

TEST_F(NearbyClientTest, APathThatIsNotUtf8IsRefusedWithoutACall)
{
    // The path holds a byte that is not valid UTF-8.
    m_client->send(16, kApp, "/tmp/caf\xE9", kLaptop);
    // Taken without serving: the refusal is queued inside send itself, without a round trip on the
    // bus.
    const auto events = m_client->take_events();
    ASSERT_EQ(events.size(), 1u);
    const auto* answer = std::get_if<nearby::SendAnswer>(&events[0]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->request, 16u);
    EXPECT_FALSE(answer->queued);
}

TEST_F(NearbyClientTest, TheWakeHookRunsWhenEventsArrive)
{
    int woken = 0;
    // Counts each time the client reports new events waiting.
    m_client->set_on_events([&] { ++woken; });
    m_client->list_devices(17, kApp);
    ASSERT_TRUE(serve([](const auto& events) { return has<nearby::Unavailable>(events); }, 5s));
    EXPECT_GE(woken, 1);
}

// ---- Malformed signals, sent by a stand-in that owns the service's name ----------------------

class MalformedSignalTest : public NearbyClientTest {
  protected:
    void SetUp() override
    {
        // The base SetUp connects the client; no sim is started here, so the name is free for the
        // rogue connection.
        NearbyClientTest::SetUp();
        m_rogue = sdbus::createSessionBusConnectionWithAddress(m_bus.address());
        // Owning the service name makes this connection the sender the client accepts signals
        // from.
        m_rogue->requestName("so.vask.Nearby1");
        m_object = sdbus::createObject(*m_rogue, "/so/vask/Nearby1");
    }
    void TearDown() override
    {
        // The object was created on m_rogue, so it is dropped before the connection.
        m_object.reset();
        m_rogue.reset();
    }

    template <typename... Args> void emit(const std::string& member, const Args&... args)
    {
        // The fold appends the arguments in order, so each call decides the signal's exact
        // signature.
        auto signal = m_object->createSignal("so.vask.Nearby1", member);
        (signal << ... << args);
        m_object->emitSignal(signal);
    }
    // A valid signal after the bad ones: once it arrived, everything before it was read.
    void emit_sentinel() { emit("Acknowledged", std::uint32_t(999)); }
    // Waits up to the default ten seconds for the sentinel's request number 999.
    bool serve_to_sentinel()
    {
        return serve([](const auto& events) {
            for (const auto& a : all_of<nearby::Acknowledged>(events))
                if (a.request == 999)
                    return true;
            return false;
        });
    }

    std::unique_ptr<sdbus::IConnection> m_rogue;
    std::unique_ptr<sdbus::IObject> m_object;
};

using Pairs = std::vector<sdbus::Struct<std::string, std::string>>;
// Well-formed ids, so each emit below breaks exactly one thing.
const std::string kTransfer = "11111111-2222-4333-8444-555555555555";
const std::string kPeer = "a1a1a1a1-0000-4000-8000-000000000001";

TEST_F(MalformedSignalTest, BadIdsUnknownPhasesAndWrongTypesAreDropped)
{
    const std::uint64_t zero = 0;
    // Each of the first three has the full argument list with one bad field: the transfer id, the
    // phase name, and the peer id.
    emit("TransferStatus", std::string("not-a-uuid"), std::string("queued"), zero, zero, false, true, kPeer,
         std::string("Desk"), std::string("a"));
    emit("TransferStatus", kTransfer, std::string("exploding"), zero, zero, false, true, kPeer,
         std::string("Desk"), std::string("a"));
    emit("TransferStatus", kTransfer, std::string("queued"), zero, zero, false, true, std::string("desk!"),
         std::string("Desk"), std::string("a"));
    emit("TransferStatus", kTransfer, std::string("queued")); // too few arguments
    emit("Completed", std::uint32_t(5));                      // the wrong type
    // A nil transfer id is dropped like an unparsable one.
    emit("Completed", std::string("00000000-0000-0000-0000-000000000000"));
    // The sender id "nope" is not a UUID.
    emit("Offer", kTransfer, std::string("nope"), std::string("Desk"), std::string("a"), zero, Pairs{});
    // Device entries must be (id, label) pairs, not plain strings.
    emit("DeviceList", std::uint32_t(1), std::vector<std::string>{"x"});
    // The request number must be a uint32, not a string.
    emit("SendAnswer", std::string("1"), true, std::string(""));
    emit("SomethingNew", std::uint32_t(1));
    emit_sentinel();
    ASSERT_TRUE(serve_to_sentinel());
    // The sentinel alone shows that every malformed signal was dropped without ending the stream.
    ASSERT_EQ(m_events.size(), 1u) << "only the sentinel is read";
}

TEST_F(MalformedSignalTest, AHugeDeviceListIsBoundedAndBadEntriesDropped)
{
    Pairs devices;
    // The unparsable first entry is dropped and does not count toward kMaxListed, so the kept
    // entries run from Device 0 to Device 255.
    devices.emplace_back("bad", "No id");
    for (int i = 0; i < 10'000; ++i)
        devices.emplace_back(fmt::format("11111111-2222-4333-8444-{:012}", i), fmt::format("Device {}", i));
    emit("DeviceList", std::uint32_t(3), devices);
    emit_sentinel();
    ASSERT_TRUE(serve_to_sentinel());
    const auto lists = all_of<nearby::DeviceList>(m_events);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].devices.size(), nearby::kMaxListed);
    EXPECT_EQ(lists[0].devices[0].label, "Device 0");
    EXPECT_EQ(lists[0].devices.back().label, "Device 255");
}

TEST_F(MalformedSignalTest, LongTextsAreCutAndTheBusRefusesBrokenUtf8)
{
    const std::uint64_t zero = 0;
    // The bus never carries a string that is not UTF-8: the sending side refuses it.
    EXPECT_THROW(emit("TransferStatus", kTransfer, std::string("queued"), zero, zero, false, true, kPeer,
                      std::string("Ada\xFF"), std::string("a")),
                 sdbus::Error);
    // An empty peer id yields a nil id instead of dropping the status, and the 10'001-character
    // label is cut to kMaxText characters, all of them 'x'.
    emit("TransferStatus", kTransfer, std::string("transferring"), std::uint64_t(5), std::uint64_t(10), false,
         true, std::string(""), std::string(10'000, 'x') + "é", std::string("a"));
    emit_sentinel();
    ASSERT_TRUE(serve_to_sentinel());
    const auto statuses = all_of<nearby::TransferStatus>(m_events);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].peer.label, std::string(nearby::kMaxText, 'x'));
    EXPECT_TRUE(statuses[0].peer.id.is_nil());
    EXPECT_EQ(statuses[0].phase, Phase::Transferring);
}

TEST_F(MalformedSignalTest, SignalsFromAnotherSenderAreIgnored)
{
    // This connection does not own the service name, so its signal comes from an unaccepted sender
    // even though path and interface match.
    auto other = sdbus::createSessionBusConnectionWithAddress(m_bus.address());
    auto object = sdbus::createObject(*other, "/so/vask/Nearby1");
    auto signal = object->createSignal("so.vask.Nearby1", "Cancelled");
    signal << kTransfer;
    object->emitSignal(signal);
    emit_sentinel();
    ASSERT_TRUE(serve_to_sentinel());
    // Pumps briefly past the sentinel in case the ignored signal were delivered late.
    serve([](const auto&) { return false; }, 100ms);
    EXPECT_FALSE(has<nearby::Cancelled>(m_events));
}

} // namespace
} // namespace vask_nearby_sim

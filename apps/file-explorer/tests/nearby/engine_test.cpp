/*
 * Tests for the nearby Engine, which issues numbered requests into a queue that take_requests
 * drains, takes service events through on_event, and answers each with a Reaction that says which
 * sheets to open or close and which commands completed. Between those calls the engine keeps the
 * listed devices, the live transfers, a queue of offers awaiting a decision, the pending request
 * kinds and one status line. The helpers build distinct ids, transfer statuses, offers and an
 * engine that has already listed two devices. The tests cover id wrapping, refused commands, the
 * send and receive flows, percentages, failures, unavailability, limits, lossy text, ignored
 * strangers and transfer locators.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "nearby/engine.hpp"

namespace file_explorer::nearby {
namespace {

// Distinct ids: devices start with 0xd0, transfers with 0x70.
Uuid device_id(std::uint8_t n)
{
    // Only byte 0 and byte 15 are set, so two calls with different n give different ids within one
    // family.
    Uuid id;
    id.bytes[0] = 0xd0;
    id.bytes[15] = n;
    return id;
}
Uuid transfer_id(std::uint8_t n)
{
    // Same layout as device_id, so device and transfer ids differ in their first byte even when n
    // is equal.
    Uuid id;
    id.bytes[0] = 0x70;
    id.bytes[15] = n;
    return id;
}

// status() always names kLaptop as the peer and offer() always names kPhone as the sender, so the
// peer labels that tests expect come from these two devices.
const Uuid kLaptop = device_id(1);
const Uuid kPhone = device_id(2);

// Defaults to not retryable and cancellable. Tests change a field on the result where they need
// the other case, as Scene does for its outgoing transfer.
TransferStatus status(const Uuid& transfer, Phase phase, std::uint64_t done, std::uint64_t total,
                      std::string name)
{
    return TransferStatus{.transfer = transfer,
                          .phase = phase,
                          .done_bytes = done,
                          .total_bytes = total,
                          .retryable = false,
                          .cancellable = true,
                          .peer = {kLaptop, "Laptop"},
                          .item_name = std::move(name)};
}

// The fixed name "photo.jpg" and size 2048 reappear in later expectations, such as the cancelled
// status line and the record's total_bytes.
Offer offer(const Uuid& transfer, std::vector<Destination> destinations)
{
    return Offer{.transfer = transfer,
                 .sender = {kPhone, "Phone"},
                 .item_name = "photo.jpg",
                 .size_bytes = 2048,
                 .destinations = std::move(destinations)};
}

// The ids of the requests issued since the last look.
std::vector<RequestId> issued_ids(Engine& engine)
{
    // take_requests empties the queue, so each call returns only the requests issued since the one
    // before.
    std::vector<RequestId> ids;
    for (const Request& request : engine.take_requests())
        ids.push_back(request.id);
    return ids;
}

// An engine that knows the laptop and the phone from a listing, with no requests waiting.
Engine listed_engine()
{
    // Dereferencing is sound here because a fresh engine accepts a listing. Without the DeviceList
    // answer, send() refuses every device as no longer available.
    Engine engine;
    const RequestId listing = *engine.list_devices();
    engine.on_event(DeviceList{listing, {{kLaptop, "Laptop"}, {kPhone, "Phone"}}});
    // Discards the listing request so that callers start with an empty queue and count only their
    // own requests.
    engine.take_requests();
    return engine;
}

TEST(NearbyEngine, RequestIdsWrapToOneAndNeverIssueZeroOrTheLargestValue)
{
    // The first id given is near the top of the 32-bit range. Four listings yield 0xFFFFFFFD and
    // 0xFFFFFFFE, then skip 0xFFFFFFFF and 0 and continue with 1 and 2.
    Engine engine(0xFFFFFFFD);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(engine.list_devices());
    const std::vector<Request> requests = engine.take_requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].id, 0xFFFFFFFDu);
    EXPECT_EQ(requests[1].id, 0xFFFFFFFEu);
    EXPECT_EQ(requests[2].id, 1u);
    EXPECT_EQ(requests[3].id, 2u);
    for (const Request& request : requests) {
        EXPECT_EQ(request.application_id, "so.vask.file-explorer");
        EXPECT_TRUE(std::holds_alternative<DeviceListing>(request.body));
        // Each issued request stays pending under its kind until an answer arrives or the service
        // becomes unavailable.
        EXPECT_EQ(engine.pending(request.id), RequestKind::DeviceListing);
    }
    EXPECT_TRUE(engine.take_requests().empty());
}

TEST(NearbyEngine, FirstRequestIdIsOneUnlessAnotherValidIdIsGiven)
{
    struct Case {
        RequestId first;
        RequestId expected;
    };
    // 0 and 0xFFFFFFFF are refused as a first id and fall back to 1. 0xFFFFFFFE is the largest
    // first id kept as given.
    for (const Case& c :
         {Case{0, 1}, Case{1, 1}, Case{0xFFFFFFFF, 1}, Case{0xFFFFFFFE, 0xFFFFFFFE}, Case{7, 7}}) {
        Engine engine(c.first);
        EXPECT_EQ(engine.list_devices(), c.expected) << "first " << c.first;
    }
}

// One engine with a listing, an outgoing transfer that can neither be retried nor cancelled, an
// offer awaiting a decision and an incoming transfer already accepted.
struct Scene {
    // Every Scene starts from a fresh listing, so the laptop and the phone are valid send targets.
    Engine engine = listed_engine();
    Uuid outgoing = transfer_id(1);
    Uuid offered = transfer_id(2);
    Uuid accepted = transfer_id(3);
    Uuid unknown = transfer_id(9);

    Scene()
    {
        // Queued with retryable false (from status()) and cancellable false, so both retry and
        // cancel on this transfer must be refused.
        TransferStatus queued = status(outgoing, Phase::Queued, 0, 10, "notes.txt");
        queued.cancellable = false;
        engine.on_event(queued);
        // The first offer opens and stays the current offer throughout the refusal test, which
        // checks that afterwards.
        engine.on_event(offer(offered, {{"dest-a", "Documents"}}));
        engine.on_event(offer(accepted, {{"dest-a", "Documents"}}));
        // accept works on an offer that is waiting behind the open one. Remember::No leaves
        // remembered_destination empty, which the refusal test relies on.
        EXPECT_TRUE(engine.accept(accepted, "dest-a", Remember::No));
        // Drops the Decision request, so a refused command in a case must leave the queue empty.
        engine.take_requests();
    }
};

TEST(NearbyEngine, RefusedCommandsIssueNothing)
{
    struct Case {
        const char* name;
        std::function<vask_base::Result<RequestId>(Scene&)> command;
        const char* refusal;
    };
    // Each refusal text names the first rule the command breaks. For example, "dest-x" is not
    // among the offer's destinations, and `accepted` no longer awaits a decision.
    const Case cases[] = {
        {"send to unlisted device", [](Scene& s) { return s.engine.send("/home/a/x", device_id(7)); },
         "nearby device is no longer available"},
        {"accept unknown", [](Scene& s) { return s.engine.accept(s.unknown, "dest-a", Remember::No); },
         "nearby transfer is no longer available"},
        {"accept outgoing", [](Scene& s) { return s.engine.accept(s.outgoing, "dest-a", Remember::No); },
         "nearby transfer no longer awaits a receiver decision"},
        {"accept decided", [](Scene& s) { return s.engine.accept(s.accepted, "dest-a", Remember::Yes); },
         "nearby transfer no longer awaits a receiver decision"},
        {"accept unapproved destination",
         [](Scene& s) { return s.engine.accept(s.offered, "dest-x", Remember::Yes); },
         "nearby destination is no longer available"},
        {"decline unknown", [](Scene& s) { return s.engine.decline(s.unknown); },
         "nearby transfer is no longer available"},
        {"decline decided", [](Scene& s) { return s.engine.decline(s.accepted); },
         "nearby transfer no longer awaits a receiver decision"},
        {"retry unknown", [](Scene& s) { return s.engine.retry(s.unknown); },
         "nearby transfer is no longer available"},
        {"retry not retryable", [](Scene& s) { return s.engine.retry(s.outgoing); },
         "nearby transfer is not retryable"},
        {"cancel unknown", [](Scene& s) { return s.engine.cancel(s.unknown); },
         "nearby transfer is no longer available"},
        {"cancel not cancellable", [](Scene& s) { return s.engine.cancel(s.outgoing); },
         "nearby transfer is not cancellable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Scene for each case keeps one refusal from affecting the next.
        Scene scene;
        // A snapshot of the transfers, so the test can check that a refused command changes no
        // record.
        const std::vector<Transfer> before = scene.engine.transfers();
        const vask_base::Result<RequestId> result = c.command(scene);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.refusal);
        EXPECT_TRUE(scene.engine.take_requests().empty());
        EXPECT_EQ(scene.engine.transfers(), before);
        // Covers the cases passing Remember::Yes: a refused accept must not store the destination.
        EXPECT_FALSE(scene.engine.remembered_destination());
        ASSERT_NE(scene.engine.current_offer(), nullptr);
        EXPECT_EQ(scene.engine.current_offer()->transfer, scene.offered);
    }
}

TEST(NearbyEngine, SendFlowFromListingToCompletion)
{
    Engine engine;
    const RequestId listing = *engine.list_devices();
    EXPECT_EQ(issued_ids(engine), std::vector<RequestId>{listing});

    // A DeviceList answering the pending listing opens the device picker and ends the pending
    // state of the listing.
    Reaction picker = engine.on_event(DeviceList{listing, {{kLaptop, "Laptop"}}});
    ASSERT_TRUE(picker.device_picker);
    EXPECT_EQ(*picker.device_picker, (std::vector<Device>{{kLaptop, "Laptop"}}));
    EXPECT_FALSE(engine.pending(listing));

    const RequestId send = *engine.send("/home/ada/report.pdf", kLaptop);
    const std::vector<Request> requests = engine.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, RequestBody(Send{"/home/ada/report.pdf", kLaptop}));
    EXPECT_EQ(engine.pending(send), RequestKind::Send);

    // An accepted SendAnswer completes the send command successfully and sets the status line. The
    // transfer itself is only known once status events name it.
    Reaction answer = engine.on_event(SendAnswer{send, true, ""});
    ASSERT_EQ(answer.send_completions.size(), 1u);
    EXPECT_EQ(answer.send_completions[0].request, send);
    EXPECT_TRUE(answer.send_completions[0].outcome);
    EXPECT_TRUE(answer.status_changed);
    EXPECT_EQ(engine.status_line(), "Nearby Send queued securely");

    const Uuid transfer = transfer_id(1);
    struct Step {
        TransferStatus event;
        const char* line;
    };
    // Preparing keeps the Queued text. Transferring shows the floor percentage, 333/1000 giving
    // 33%. The last step's empty item_name keeps the stored "report.pdf".
    const Step steps[] = {
        {status(transfer, Phase::Queued, 0, 1000, "report.pdf"), "Queued report.pdf for Laptop"},
        {status(transfer, Phase::Preparing, 0, 1000, "report.pdf"), "Queued report.pdf for Laptop"},
        {status(transfer, Phase::Transferring, 0, 1000, "report.pdf"), "Sending report.pdf · 0%"},
        {status(transfer, Phase::Transferring, 333, 1000, "report.pdf"), "Sending report.pdf · 33%"},
        {status(transfer, Phase::Transferring, 999, 1000, ""), "Sending report.pdf · 99%"},
    };
    for (const Step& step : steps) {
        engine.on_event(step.event);
        EXPECT_EQ(engine.status_line(), step.line);
    }
    // The record was created by a status event alone and is marked Outgoing.
    const Transfer* record = engine.transfer(transfer);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->direction, Direction::Outgoing);
    EXPECT_EQ(record->done_bytes, 999u);
    EXPECT_EQ(record->item_name, "report.pdf");

    // Completion sets the final status line and removes the record, so transfer() returns null.
    Reaction done = engine.on_event(Completed{transfer});
    EXPECT_TRUE(done.status_changed);
    EXPECT_EQ(engine.status_line(), "Nearby Send completed: report.pdf");
    EXPECT_EQ(engine.transfer(transfer), nullptr);
    EXPECT_TRUE(engine.take_requests().empty());
}

TEST(NearbyEngine, PercentIsTheFloorOfDoneOverTotal)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t done, total;
        const char* line;
    };
    // Total 0 shows 0% whatever the done count. 2/3 floors to 66%, and done above total is held at
    // 100%. With values near the uint64 maximum the percentage cannot come from done*100, which
    // would wrap. kMax-1 over kMax must still give 99%.
    const Case cases[] = {
        {0, 0, "Sending a · 0%"},
        {5, 0, "Sending a · 0%"},
        {1, 3, "Sending a · 33%"},
        {2, 3, "Sending a · 66%"},
        {1000, 1000, "Sending a · 100%"},
        {kMax - 1, kMax, "Sending a · 99%"},
        {kMax / 2, kMax, "Sending a · 49%"},
        {2000, 1000, "Sending a · 100%"},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case, with no listing. The status event alone creates the
        // transfer the line describes.
        Engine engine;
        engine.on_event(status(transfer_id(1), Phase::Transferring, c.done, c.total, "a"));
        EXPECT_EQ(engine.status_line(), c.line) << c.done << "/" << c.total;
    }
}

TEST(NearbyEngine, RefusedSendCompletesTheCommandWithTheServiceText)
{
    Engine engine = listed_engine();
    const RequestId send = *engine.send("/home/ada/a", kPhone);
    // A refused answer passes the service's own text through as the command's error and leaves the
    // status line empty.
    Reaction answer = engine.on_event(SendAnswer{send, false, "device is busy"});
    ASSERT_EQ(answer.send_completions.size(), 1u);
    ASSERT_FALSE(answer.send_completions[0].outcome);
    EXPECT_EQ(answer.send_completions[0].outcome.error().text, "device is busy");
    EXPECT_EQ(engine.status_line(), "");
    EXPECT_FALSE(engine.pending(send));
    // A second answer to the same request answers nothing.
    EXPECT_TRUE(engine.on_event(SendAnswer{send, true, ""}).is_empty());
}

// The test shows that while two transfers are live the line gets the "Nearby Send: " prefix and
// shows the last transfer that changed. Once b completes, only a is live and the prefix is
// dropped.
TEST(NearbyEngine, SeveralLiveTransfersPrefixTheProgressOfTheLastChanged)
{
    Engine engine;
    const Uuid a = transfer_id(1);
    const Uuid b = transfer_id(2);
    engine.on_event(status(a, Phase::Queued, 0, 100, "a.txt"));
    EXPECT_EQ(engine.status_line(), "Queued a.txt for Laptop");
    engine.on_event(status(b, Phase::Queued, 0, 100, "b.txt"));
    EXPECT_EQ(engine.status_line(), "Nearby Send: Queued b.txt for Laptop");
    engine.on_event(status(a, Phase::Transferring, 50, 100, "a.txt"));
    EXPECT_EQ(engine.status_line(), "Nearby Send: Sending a.txt · 50%");
    engine.on_event(Completed{b});
    EXPECT_EQ(engine.status_line(), "Nearby Send completed: b.txt");
    engine.on_event(status(a, Phase::Transferring, 60, 100, "a.txt"));
    EXPECT_EQ(engine.status_line(), "Sending a.txt · 60%");
}

TEST(NearbyEngine, OfferWithoutDestinationsOpensTheSheetWithAnEmptyMenu)
{
    Engine engine;
    const Uuid t = transfer_id(1);
    // An offer with no destinations still opens its sheet and creates an incoming record awaiting
    // a decision, sized from the offer.
    Reaction opened = engine.on_event(offer(t, {}));
    ASSERT_TRUE(opened.open_offer);
    EXPECT_TRUE(opened.open_offer->destinations.empty());
    EXPECT_EQ(opened.open_offer->sender.label, "Phone");
    EXPECT_TRUE(engine.destination_menu().empty());
    const Transfer* record = engine.transfer(t);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->direction, Direction::Incoming);
    EXPECT_TRUE(record->awaits_decision);
    EXPECT_EQ(record->total_bytes, 2048u);

    // With no destinations, every accept is refused, including one with an empty destination id.
    // Declining stays possible.
    EXPECT_EQ(engine.accept(t, "", Remember::No).error().text, "nearby destination is no longer available");
    ASSERT_TRUE(engine.decline(t));
    const std::vector<Request> requests = engine.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    // A decline is a Decision with no acceptance. It removes the record and closes the current
    // offer at once.
    EXPECT_EQ(requests[0].body, RequestBody(Decision{t, std::nullopt}));
    EXPECT_EQ(engine.transfer(t), nullptr);
    EXPECT_EQ(engine.current_offer(), nullptr);
}

TEST(NearbyEngine, RememberedDestinationDropsTheRememberEntriesOfLaterOffers)
{
    Engine engine;
    const Uuid first = transfer_id(1);
    const Uuid second = transfer_id(2);
    const std::vector<Destination> destinations = {{"dest-a", "Documents"}, {"dest-b", "Pictures"}};
    engine.on_event(offer(first, destinations));
    // Each destination appears twice in the menu: once as a plain entry and once with the remember
    // flag set.
    EXPECT_EQ(engine.destination_menu(), (std::vector<DestinationEntry>{{"dest-a", "Documents", false},
                                                                        {"dest-a", "Documents", true},
                                                                        {"dest-b", "Pictures", false},
                                                                        {"dest-b", "Pictures", true}}));

    // Remember::Yes is carried in the Decision's Acceptance and stored as the remembered
    // destination.
    ASSERT_TRUE(engine.accept(first, "dest-b", Remember::Yes));
    const std::vector<Request> requests = engine.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, RequestBody(Decision{first, Acceptance{"dest-b", true}}));
    EXPECT_EQ(engine.remembered_destination(), "dest-b");
    // An accepted transfer keeps its record and only stops awaiting a decision.
    EXPECT_FALSE(engine.transfer(first)->awaits_decision);
    EXPECT_EQ(engine.current_offer(), nullptr);

    Reaction opened = engine.on_event(offer(second, destinations));
    ASSERT_TRUE(opened.open_offer);
    // Once a destination is remembered, later menus list each destination once, with no remember
    // entries.
    EXPECT_EQ(engine.destination_menu(),
              (std::vector<DestinationEntry>{{"dest-a", "Documents", false}, {"dest-b", "Pictures", false}}));
}

TEST(NearbyEngine, LaterOffersWaitUntilTheOpenOneEnds)
{
    Engine engine;
    const Uuid first = transfer_id(1);
    const Uuid second = transfer_id(2);
    const Uuid third = transfer_id(3);
    // Only the first offer opens a sheet. The second and third wait in order, and a repeated offer
    // for a known transfer opens nothing.
    EXPECT_TRUE(engine.on_event(offer(first, {{"d", "Documents"}})).open_offer);
    EXPECT_TRUE(engine.on_event(offer(second, {{"d", "Documents"}})).is_empty());
    EXPECT_TRUE(engine.on_event(offer(third, {{"d", "Documents"}})).is_empty());
    EXPECT_TRUE(engine.on_event(offer(first, {})).is_empty()); // offered again: no new sheet

    // The sender cancels the open offer: its sheet closes and the next one opens.
    Reaction cancelled = engine.on_event(Cancelled{first});
    // Cancelling the open offer closes its sheet and opens the next queued offer in the same
    // reaction.
    EXPECT_EQ(cancelled.close_offer, first);
    ASSERT_TRUE(cancelled.open_offer);
    EXPECT_EQ(cancelled.open_offer->transfer, second);
    EXPECT_EQ(engine.status_line(), "Nearby Send cancelled: photo.jpg");

    // A decision moves on to the next offer without a reaction.
    ASSERT_TRUE(engine.decline(second));
    ASSERT_NE(engine.current_offer(), nullptr);
    EXPECT_EQ(engine.current_offer()->transfer, third);
}

TEST(NearbyEngine, RetryableFailureOpensTheFailureSheetAndAllowsRetry)
{
    Engine engine = listed_engine();
    const Uuid t = transfer_id(1);
    engine.on_event(status(t, Phase::Transferring, 10, 100, "movie.mkv"));
    // A retryable failure opens the failure sheet. The peer label "Laptop" is looked up from the
    // listed devices.
    Reaction failed = engine.on_event(Failure{t, kLaptop, true, "connection lost"});
    ASSERT_TRUE(failed.open_failure);
    EXPECT_EQ(*failed.open_failure, (FailureSheet{t, "Laptop"}));
    EXPECT_TRUE(failed.status_changed);
    EXPECT_EQ(engine.status_line(), "Nearby Send failed: connection lost · retry available");
    ASSERT_NE(engine.transfer(t), nullptr);
    // The record stays, now in Phase::Failed, so retry can find it.
    EXPECT_EQ(engine.transfer(t)->phase, Phase::Failed);

    const RequestId retry = *engine.retry(t);
    const std::vector<Request> requests = engine.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, RequestBody(Retry{t}));
    EXPECT_EQ(engine.pending(retry), RequestKind::Retry);
    // An acknowledgement ends the retry's pending state and produces an empty reaction.
    EXPECT_TRUE(engine.on_event(Acknowledged{retry}).is_empty());
    EXPECT_FALSE(engine.pending(retry));
}

TEST(NearbyEngine, NonRetryableFailureEndsTheTransfer)
{
    Engine engine;
    const Uuid t = transfer_id(1);
    engine.on_event(offer(t, {{"d", "Documents"}}));
    // A non-retryable failure on an offer closes its sheet, opens no failure sheet and removes the
    // record. A later retry is therefore refused as unavailable.
    Reaction failed = engine.on_event(Failure{t, kPhone, false, "disk full"});
    EXPECT_FALSE(failed.open_failure);
    EXPECT_EQ(failed.close_offer, t);
    EXPECT_EQ(engine.status_line(), "Nearby Send failed: disk full");
    EXPECT_EQ(engine.transfer(t), nullptr);
    EXPECT_EQ(engine.retry(t).error().text, "nearby transfer is no longer available");
    EXPECT_TRUE(engine.take_requests().empty());
}

TEST(NearbyEngine, AnswersOfTheWrongKindBecomeTheUnexpectedStatus)
{
    struct Case {
        const char* name;
        bool sends; // the pending request is a send rather than a listing
        std::function<Event(RequestId)> answer;
    };
    // Each case answers a request with an event of another kind. The engine must treat every such
    // mismatch like Unexpected.
    const Case cases[] = {
        {"unexpected to listing", false, [](RequestId id) { return Event(Unexpected{id}); }},
        {"unexpected to send", true, [](RequestId id) { return Event(Unexpected{id}); }},
        {"send answer to listing", false,
         [](RequestId id) {
             return Event(SendAnswer{id, true, ""});
         }},
        {"device list to send", true,
         [](RequestId id) {
             return Event(DeviceList{id, {}});
         }},
        {"acknowledgement to send", true, [](RequestId id) { return Event(Acknowledged{id}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine = listed_engine();
        // listed_engine has listed the laptop, so the send is accepted and its id can be answered.
        const RequestId id = c.sends ? *engine.send("/a", kLaptop) : *engine.list_devices();
        Reaction reaction = engine.on_event(c.answer(id));
        EXPECT_TRUE(reaction.status_changed);
        EXPECT_FALSE(reaction.device_picker);
        EXPECT_EQ(engine.status_line(), "Nearby Send returned an unexpected response");
        EXPECT_FALSE(engine.pending(id));
        // Only a pending send has a command to complete. A mismatched answer to a listing
        // completes nothing.
        EXPECT_EQ(reaction.send_completions.size(), c.sends ? 1u : 0u);
        if (c.sends) {
            ASSERT_FALSE(reaction.send_completions[0].outcome);
            EXPECT_EQ(reaction.send_completions[0].outcome.error().text,
                      "Nearby Send returned an unexpected response");
        }
        // A mismatched DeviceList must not replace the two devices from the earlier listing.
        EXPECT_EQ(engine.devices().size(), 2u);
    }
}

TEST(NearbyEngine, UnavailabilityBecomesTheStatus)
{
    Engine engine;
    // The service's reason is kept behind a fixed "Nearby Send unavailable: " prefix.
    Reaction reaction = engine.on_event(Unavailable{"Bluetooth is off"});
    EXPECT_TRUE(reaction.status_changed);
    EXPECT_EQ(engine.status_line(), "Nearby Send unavailable: Bluetooth is off");
}

TEST(NearbyEngine, UnavailabilityFailsTheWaitingSendsUntilTheServiceIsHeardFromAgain)
{
    Engine engine = listed_engine();
    const RequestId send = *engine.send("/home/ada/a", kLaptop);
    const RequestId listing = *engine.list_devices();
    // A send and a listing are now both pending, with their requests drained.
    engine.take_requests();

    // Unavailability fails each waiting send with the prefixed text and forgets every pending
    // request, including the listing.
    Reaction gone = engine.on_event(Unavailable{"the nearby service is not running"});
    ASSERT_EQ(gone.send_completions.size(), 1u);
    EXPECT_EQ(gone.send_completions[0].request, send);
    ASSERT_FALSE(gone.send_completions[0].outcome);
    EXPECT_EQ(gone.send_completions[0].outcome.error().text,
              "Nearby Send unavailable: the nearby service is not running");
    EXPECT_EQ(engine.unavailable(), "Nearby Send unavailable: the nearby service is not running");
    // Nothing waits any more: a late answer answers nothing.
    EXPECT_FALSE(engine.pending(send));
    EXPECT_FALSE(engine.pending(listing));
    // The late answer completes nothing, yet as a word from the service it clears the unavailable
    // state.
    EXPECT_TRUE(engine.on_event(SendAnswer{send, true, ""}).is_empty());
    EXPECT_FALSE(engine.unavailable());

    // A status event also counts as hearing from the service and clears unavailability.
    engine.on_event(Unavailable{"Bluetooth is off"});
    engine.on_event(status(transfer_id(1), Phase::Queued, 0, 10, "a"));
    EXPECT_FALSE(engine.unavailable());
}

TEST(NearbyEngine, DeviceListIsBoundedTo256)
{
    Engine engine;
    const RequestId listing = *engine.list_devices();
    DeviceList list{listing, {}};
    // Ids built from two bytes of i are distinct for all 10,000 devices.
    for (int i = 0; i < 10'000; ++i) {
        Uuid id;
        id.bytes[0] = static_cast<std::uint8_t>(i >> 8);
        id.bytes[1] = static_cast<std::uint8_t>(i);
        list.devices.push_back({id, "device " + std::to_string(i)});
    }
    Reaction reaction = engine.on_event(list);
    ASSERT_TRUE(reaction.device_picker);
    // Only the first 256 devices are kept in order, so entry 255 is the last listed and entry 256
    // is unknown to send.
    EXPECT_EQ(reaction.device_picker->size(), 256u);
    ASSERT_EQ(engine.devices().size(), 256u);
    EXPECT_EQ(engine.devices().back().label, "device 255");
    EXPECT_TRUE(engine.send("/a", list.devices[255].id));
    EXPECT_EQ(engine.send("/a", list.devices[256].id).error().text, "nearby device is no longer available");
}

TEST(NearbyEngine, EmptyDeviceListOpensThePickerEmpty)
{
    Engine engine = listed_engine();
    const RequestId listing = *engine.list_devices();
    // An empty answer replaces the previous listing, so the laptop listed earlier can no longer be
    // sent to.
    Reaction reaction = engine.on_event(DeviceList{listing, {}});
    ASSERT_TRUE(reaction.device_picker);
    EXPECT_TRUE(reaction.device_picker->empty());
    EXPECT_EQ(engine.send("/a", kLaptop).error().text, "nearby device is no longer available");
}

TEST(NearbyEngine, TextsThatAreNotUtf8AreMadeLossy)
{
    Engine engine;
    const RequestId listing = *engine.list_devices();
    // Invalid UTF-8 bytes are each replaced with U+FFFD (bytes EF BF BD): a lone 0xFF, a truncated
    // lead byte at the end, and a stray continuation byte at the start.
    engine.on_event(DeviceList{listing, {{kLaptop, "Lap\xfftop"}}});
    ASSERT_EQ(engine.devices().size(), 1u);
    EXPECT_EQ(engine.devices()[0].label, "Lap\xEF\xBF\xBDtop");

    Offer incoming = offer(transfer_id(1), {{"d", "Fotos\xc3"}});
    incoming.item_name = "\x80photo.jpg";
    Reaction opened = engine.on_event(incoming);
    ASSERT_TRUE(opened.open_offer);
    EXPECT_EQ(opened.open_offer->item_name, "\xEF\xBF\xBDphoto.jpg");
    EXPECT_EQ(opened.open_offer->destinations[0].label, "Fotos\xEF\xBF\xBD");
}

TEST(NearbyEngine, EventsNamingUnknownTransfersOrRequestsAreIgnored)
{
    // The listing of listed_engine was answered, so request 42 matches nothing pending.
    Engine engine = listed_engine();
    const Uuid stranger = transfer_id(9);
    // Terminal status events for an unknown transfer must not create a record, unlike a Queued or
    // Transferring status.
    const Event events[] = {
        Completed{stranger},
        Cancelled{stranger},
        Failure{stranger, kLaptop, true, "x"},
        Failure{stranger, kLaptop, false, "x"},
        status(stranger, Phase::Completed, 1, 1, "x"),
        status(stranger, Phase::Failed, 1, 1, "x"),
        status(stranger, Phase::Cancelled, 1, 1, "x"),
        DeviceList{42, {}},
        SendAnswer{42, true, ""},
        Acknowledged{42},
        Unexpected{42},
    };
    for (const Event& event : events) {
        // The index of the variant identifies the failing event.
        SCOPED_TRACE(event.index());
        EXPECT_TRUE(engine.on_event(event).is_empty());
        EXPECT_TRUE(engine.transfers().empty());
        EXPECT_EQ(engine.devices().size(), 2u);
        EXPECT_EQ(engine.status_line(), "");
    }
}

TEST(NearbyEngine, CancelIssuesACancellationAndTheEventEndsTheTransfer)
{
    Engine engine;
    const Uuid t = transfer_id(1);
    engine.on_event(status(t, Phase::Transferring, 1, 2, "big.iso"));
    // cancel only issues a Cancellation request. The record stays until the service reports the
    // Cancelled phase.
    ASSERT_TRUE(engine.cancel(t));
    const std::vector<Request> requests = engine.take_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, RequestBody(Cancellation{t}));
    // The empty item_name falls back to the stored name in the cancelled line.
    engine.on_event(status(t, Phase::Cancelled, 1, 2, ""));
    EXPECT_EQ(engine.status_line(), "Nearby Send cancelled: big.iso");
    EXPECT_EQ(engine.transfer(t), nullptr);
}

TEST(NearbyEngine, TransferLocatorMatchesItsRecipe)
{
    // Computed once in bash, independently of the code (91 bytes: the 38-byte label, the 36-byte
    // key text, a zero byte, the 16 UUID bytes):
    //   label='so.vask.files.nearby-action-locator.v1' key='123e4567-e89b-12d3-a456-426614174000'
    //   bytes='\x12\x3e\x45\x67\xe8\x9b\x12\xd3\xa4\x56\x42\x66\x14\x17\x40\x00'
    //   printf "$label$key\\000$bytes" | sha256sum | cut -c1-32
    const Uuid t = *Uuid::parse("123e4567-e89b-12d3-a456-426614174000");
    // The locator is 32 hex characters, and the resource id is that locator behind a
    // "nearby-transfer:" prefix.
    EXPECT_EQ(transfer_locator(t), "f5f4cd9eb2f1d71228f81b9f054dccdb");
    EXPECT_EQ(transfer_resource_id(t), "nearby-transfer:f5f4cd9eb2f1d71228f81b9f054dccdb");
    EXPECT_NE(transfer_locator(transfer_id(1)), transfer_locator(transfer_id(2)));

    Engine engine;
    engine.on_event(status(t, Phase::Queued, 0, 1, "a"));
    engine.on_event(status(transfer_id(1), Phase::Queued, 0, 1, "b"));
    // find_by_locator picks the stored transfer whose locator matches, among the two recorded
    // here.
    const Transfer* found = engine.find_by_locator("f5f4cd9eb2f1d71228f81b9f054dccdb");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, t);
    // A locator that matches no stored transfer gives null.
    EXPECT_EQ(engine.find_by_locator("00000000000000000000000000000000"), nullptr);
}

} // namespace
} // namespace file_explorer::nearby

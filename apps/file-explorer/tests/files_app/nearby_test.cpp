// Nearby Send inside the window: the feature's menus, sheets and notices over a channel the test
// answers itself.
#include <gtest/gtest.h>

#include "explorer_fixture.hpp"
#include "i18n/messages.hpp"
#include "platform/actions/resource.hpp"

namespace file_explorer {
namespace {

namespace nb = nearby;

// Fixed ids for the devices and transfers the scripted events name; the tests compare them through
// `text()`, the form they take in action ids, payloads and retry commands.
const auto kLaptop = *vask_base::Uuid::parse("7d9c8a52-1f0e-4b6a-9c3d-2e4f5a6b7c8d");
const auto kPhone = *vask_base::Uuid::parse("5c4b3a29-1807-4f6e-9d5c-4b3a29180706");
const auto kTransfer = *vask_base::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
// A second transfer id, so a test can tell one offer's sheet and resource from another's.
const auto kSecond = *vask_base::Uuid::parse("11111111-2222-4333-8444-555555555555");

// Keeps what was submitted; hands out the events the test queues.
struct ScriptedChannel : nb::Channel {
    // The channel keeps pointers to the fixture's two vectors rather than copies, so the fixture
    // must outlive it; requests the explorer submits land in `submitted` and events the test
    // pushes into `events` reach the explorer.
    ScriptedChannel(std::vector<nb::Request>* s, std::vector<nb::Event>* e) : submitted(s), events(e) {}
    std::vector<nb::Request>* submitted;
    std::vector<nb::Event>* events;
    void submit(const nb::Request& request) override { submitted->push_back(request); }
    // `std::exchange` empties the queue as it hands it over, so each event is delivered once; the
    // tests paint after pushing so the explorer reads the queue.
    std::vector<nb::Event> take_events() override { return std::exchange(*events, {}); }
};

struct NearbyWindow : testing::ExplorerWindow {
    std::vector<nb::Request> submitted;
    std::vector<nb::Event> events;

    // Two files are written so that `select_all` in the first test gives a multi-selection; the
    // scripted channel is installed once the window has started.
    void start_with_channel()
    {
        dir.write("root/a.txt", "a");
        dir.write("root/b.txt", "b");
        start();
        explorer->feature<nb::Feature>().use_channel(std::make_unique<ScriptedChannel>(&submitted, &events));
    }
    // An absent notice reads as "", so a comparison with a message fails instead of throwing.
    std::string notice() const { return explorer->notice().value_or(""); }

    // Lists the devices as the picker's answer would.
    void list_devices(std::vector<nb::Device> devices)
    {
        // A single file is selected first because, with more than one selected, the send start is
        // refused and submits nothing (see the first test).
        explorer->select_path(root / "a.txt");
        explorer->apply(action::NearbySendStart{});
        // The device list names the id of the last submitted request, which is the start request
        // just made; that id is what ties the answer to its request.
        events.push_back(nb::DeviceList{submitted.back().id, std::move(devices)});
        paint();
    }
    vask_actions::Resource resource(const std::string& id) const
    {
        auto found = explorer->resource(id);
        // EXPECT rather than ASSERT because the helper returns a value: a missing resource records
        // a failure and yields an empty Resource so the test goes on.
        EXPECT_TRUE(found) << id;
        return found.value_or(vask_actions::Resource{});
    }
    std::vector<std::string> action_ids(const vask_actions::Resource& r) const
    {
        std::vector<std::string> ids;
        for (const auto& a : r.actions)
            ids.push_back(a.action_id());
        return ids;
    }
    // The reason code an action's contract gives for not running now; "" when it can run.
    static std::string blocked(const vask_actions::ActionSpec* a)
    {
        // A null action or one without a contract reads as "missing", so a failed lookup never
        // looks like an action that can run ("").
        if (!a || !a->contract())
            return "missing";
        return a->contract()->unavailable ? a->contract()->unavailable->reason_code : "";
    }
    // Invokes a published action as another program would.
    vask_ui::InvocationOutcome invoke(const vask_actions::ActionSpec& a, std::uint8_t id = 1)
    {
        // Only the first byte of the invocation id is set; it is the key `take_completion` later
        // uses to find this invocation's outcome.
        vask_actions::Invocation invocation{a.operation_type(), a.command_id(), a.payload()};
        invocation.id[0] = id;
        auto outcome = explorer->invoke(invocation);
        paint();
        return outcome;
    }
    // The description screen readers get for the open sheet's confirm button.
    std::string confirm_description() const
    {
        auto tree = explorer->accessibility();
        // Exactly one child is expected, the open dialog; the first Button among its children is
        // taken as the confirm button.
        if (!tree || tree->children.size() != 1)
            return "no dialog";
        for (const auto& node : tree->children[0].children)
            if (node.role == vask_ui::a11y::Role::Button)
                return node.description;
        return "no button";
    }
};

// With both files selected the start is refused with a notice and nothing is submitted; with one
// selected, a request goes out and its device list opens the main menu with one item per device.
TEST_F(NearbyWindow, SendingAsksForDevicesThenOffersThemAtThePointer)
{
    start_with_channel();
    explorer->selection().select_all();
    explorer->apply(action::NearbySendStart{});
    EXPECT_EQ(notice(), i18n::message("files-nearby-select-one"));
    EXPECT_TRUE(submitted.empty());

    explorer->select_path(root / "a.txt");
    explorer->apply(action::NearbySendStart{});
    EXPECT_EQ(notice(), i18n::message("files-nearby-loading-devices"));
    ASSERT_EQ(submitted.size(), 1u);
    events.push_back(nb::DeviceList{submitted[0].id, {{kLaptop, "Ada's laptop"}}});
    paint();
    ASSERT_TRUE(explorer->main_menu().is_open());
    ASSERT_EQ(explorer->main_menu().items().size(), 1u);
    EXPECT_EQ(explorer->main_menu().items()[0].label, "Send to Ada's laptop");

    explorer->apply(action::NearbySendTo{kLaptop.text(), "", std::nullopt});
    EXPECT_EQ(notice(), i18n::message("files-nearby-queueing"));
    ASSERT_EQ(submitted.size(), 2u);
    const auto* send = std::get_if<nb::Send>(&submitted[1].body);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->item_path, (root / "a.txt").string());
    // 50 of 200 bytes transferred gives 50 / 200 = 25%, which the notice shows next to the file
    // name.
    events.push_back(nb::TransferStatus{kTransfer, nb::Phase::Transferring, 50, 200, false, true,
                                        {kLaptop, "Ada's laptop"}, "a.txt"});
    paint();
    EXPECT_EQ(notice(), "Sending a.txt · 25%");
}

// An offer with an empty destination list opens a sheet with no confirmation, since there is
// nowhere to save; retrying an unknown id or a transfer that has not failed is refused without a
// request.
TEST_F(NearbyWindow, AnOfferWithoutDestinationsCannotBeAcceptedAndStaleCommandsAreRefused)
{
    start_with_channel();
    events.push_back(nb::Offer{kTransfer, {kLaptop, "Ada's laptop"}, "photo.jpg", 10, {}});
    paint();
    ASSERT_TRUE(explorer->sheet());
    EXPECT_FALSE(explorer->sheet()->confirmation);
    EXPECT_EQ(explorer->sheet()->lines.back(), i18n::message("files-nearby-no-destinations"));

    // Same text as kSecond, but no transfer with this id exists in this test, so it stands for a
    // stale command.
    const auto other = *vask_base::Uuid::parse("11111111-2222-4333-8444-555555555555");
    explorer->apply(action::NearbyRetry{other.text()});
    EXPECT_EQ(notice(), "nearby transfer is no longer available");
    explorer->apply(action::NearbyRetry{kTransfer.text()});
    EXPECT_EQ(notice(), "nearby transfer is not retryable");
    EXPECT_TRUE(submitted.empty());
}

// Two offers queued together open one sheet at a time; withdrawing the shown offer moves on to the
// next, while a sheet the user opened is left alone when the offer behind it is withdrawn.
TEST_F(NearbyWindow, AWithdrawnOfferClosesItsOwnSheetAndNoOther)
{
    start_with_channel();
    events.push_back(nb::Offer{kTransfer, {kLaptop, "Ada's laptop"}, "photo.jpg", 10, {}});
    events.push_back(nb::Offer{kSecond, {kPhone, "Phone"}, "notes.txt", 5, {}});
    paint();
    ASSERT_TRUE(explorer->sheet());
    const std::string first_title = explorer->sheet()->title;

    // The sender withdraws the open offer: its sheet closes and the next offer's opens.
    events.push_back(nb::Cancelled{kTransfer});
    paint();
    ASSERT_TRUE(explorer->sheet());
    EXPECT_NE(explorer->sheet()->title, first_title);

    // A sheet the user opened over the second offer stays when that offer is withdrawn.
    Sheet mine;
    mine.title = "Properties";
    // Opening this sheet takes the place of the second offer's sheet, so the withdrawal below has
    // no offer sheet of its own to close.
    explorer->open_sheet(mine);
    events.push_back(nb::Cancelled{kSecond});
    paint();
    ASSERT_TRUE(explorer->sheet());
    EXPECT_EQ(explorer->sheet()->title, "Properties");
}

// An entry's resource gains one `send-nearby-<device id>` action per listed device only after a
// listing arrives; invoking one stays Pending until the service answers, and a service that goes
// away fails the wait and blocks the actions.
TEST_F(NearbyWindow, ListedDevicesBecomeSendActionsOfEachEntryThatNeverWaitForAGoneService)
{
    start_with_channel();
    const auto entry = entry_resource_id(root / "a.txt");
    EXPECT_FALSE(resource(entry).find_action("send-nearby-" + kLaptop.text()));
    list_devices({{kLaptop, "Ada's laptop"}, {kPhone, "Ada's phone"}});

    const auto r = resource(entry);
    const auto* laptop = r.find_action("send-nearby-" + kLaptop.text());
    ASSERT_TRUE(laptop);
    EXPECT_TRUE(r.find_action("send-nearby-" + kPhone.text()));
    EXPECT_EQ(laptop->label(),
              i18n::message_with_args("files-action-send-nearby-device", {{"device", "Ada's laptop"}}));
    EXPECT_EQ(laptop->command_id(), "files.nearby-send");
    // The payload carries the entry's path and the device id as texts, in that order.
    EXPECT_EQ(laptop->payload(), nlohmann::json::array({(root / "a.txt").string(), kLaptop.text()}));
    EXPECT_EQ(blocked(laptop), "");

    // Invoked, the send waits for the service's answer and completes with it.
    ASSERT_EQ(invoke(*laptop, 1).status, vask_ui::InvocationStatus::Pending);
    const auto* send = std::get_if<nb::Send>(&submitted.back().body);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->device, kLaptop);
    // The answer names the id of the Send request just submitted; that match is what completes
    // invocation 1.
    events.push_back(nb::SendAnswer{submitted.back().id, true, ""});
    paint();
    auto done = explorer->take_completion(vask_actions::InvocationId{1});
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->succeeded);

    // A service that leaves the bus answers nothing more: the waiting send fails at once and the
    // actions say why they cannot run.
    ASSERT_EQ(invoke(*laptop, 2).status, vask_ui::InvocationStatus::Pending);
    events.push_back(nb::Unavailable{"the nearby service is not running"});
    paint();
    done = explorer->take_completion(vask_actions::InvocationId{2});
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->succeeded);
    // The service's reason is prefixed with "Nearby Send unavailable: ", and the same text becomes
    // the blocked action's message.
    EXPECT_EQ(done->text, "Nearby Send unavailable: the nearby service is not running");
    const auto after = resource(entry);
    const auto* gone = after.find_action("send-nearby-" + kLaptop.text());
    EXPECT_EQ(blocked(gone), "service_unavailable");
    EXPECT_EQ(gone->contract()->unavailable->message,
              "Nearby Send unavailable: the nearby service is not running");
}

// Each offer becomes a transfer resource whose actions come in a fixed order, with one save and
// one save-and-remember action per destination, and whose availability follows the transfer's
// phase and the service's presence.
TEST_F(NearbyWindow, EachTransferIsAResourceWhoseActionsFollowItsState)
{
    start_with_channel();
    const std::vector<nb::Destination> destinations{{"inbox", "Inbox"}, {"photos", "Photos"}};
    events.push_back(nb::Offer{kTransfer, {kLaptop, "Ada's laptop"}, "photo.jpg", 10, destinations});
    paint();

    auto offered = resource(nb::transfer_resource_id(kTransfer));
    EXPECT_EQ(offered.kind, "files.nearby-transfer");
    EXPECT_EQ(offered.label, "photo.jpg");
    ASSERT_EQ(action_ids(offered), (std::vector<std::string>{"accept", "decline", "retry", "cancel",
                                                             "save-to-inbox", "save-and-remember-inbox",
                                                             "save-to-photos", "save-and-remember-photos"}));
    const auto* accept = offered.find_action("accept");
    EXPECT_EQ(accept->label(), i18n::message_with_args("files-nearby-accept", {{"device", "Ada's laptop"}}));
    // Accept targets the first destination and does not remember it; the payload is the transfer
    // id, the destination id and "false".
    EXPECT_EQ(accept->payload(), nlohmann::json::array({kTransfer.text(), "inbox", "false"}));
    EXPECT_EQ(blocked(accept), "");
    EXPECT_EQ(blocked(offered.find_action("decline")), "");
    EXPECT_EQ(blocked(offered.find_action("retry")), "not_retryable");
    EXPECT_EQ(blocked(offered.find_action("cancel")), "not_cancellable");

    // Saving with the remember entry decides the offer; later offers list no remember entries and
    // accept into the remembered destination.
    ASSERT_EQ(invoke(*offered.find_action("save-and-remember-photos")).status,
              vask_ui::InvocationStatus::Handled);
    const auto* decision = std::get_if<nb::Decision>(&submitted.back().body);
    ASSERT_NE(decision, nullptr);
    // The remember action decides with the photos destination and remember set, so the offer is no
    // longer awaiting a decision and accept is blocked.
    EXPECT_EQ(decision->acceptance, (nb::Acceptance{"photos", true}));
    EXPECT_EQ(blocked(resource(nb::transfer_resource_id(kTransfer)).find_action("accept")),
              "not_awaiting_decision");
    events.push_back(nb::Offer{kSecond, {kLaptop, "Ada's laptop"}, "b.txt", 1, destinations});
    paint();
    const auto second = resource(nb::transfer_resource_id(kSecond));
    // With a destination remembered, the remember actions are gone and accept now targets
    // "photos".
    ASSERT_EQ(action_ids(second), (std::vector<std::string>{"accept", "decline", "retry", "cancel",
                                                            "save-to-inbox", "save-to-photos"}));
    EXPECT_EQ(second.find_action("accept")->payload(),
              nlohmann::json::array({kSecond.text(), "photos", "false"}));

    // A retryable failure makes retry available; the service's absence makes it unavailable.
    events.push_back(
        nb::TransferStatus{kTransfer, nb::Phase::Failed, 5, 10, true, false, {kLaptop, "Ada's laptop"}, ""});
    events.push_back(nb::Failure{kTransfer, kLaptop, true, "the connection was lost"});
    paint();
    // The failure opens a sheet (as the last test shows); closing it leaves the window clear for
    // the next steps.
    explorer->close_sheet();
    const auto failed = resource(nb::transfer_resource_id(kTransfer));
    EXPECT_EQ(blocked(failed.find_action("retry")), "");
    EXPECT_EQ(blocked(failed.find_action("decline")), "not_awaiting_decision");
    events.push_back(nb::Unavailable{"the nearby service is not running"});
    paint();
    EXPECT_EQ(blocked(resource(nb::transfer_resource_id(kTransfer)).find_action("retry")),
              "service_unavailable");
}

// The confirm button's description tells what confirming does: consent for an offer sheet, a retry
// for a failure sheet.
TEST_F(NearbyWindow, OfferAndFailureSheetsTellScreenReadersWhatConfirmingMeans)
{
    start_with_channel();
    events.push_back(nb::Offer{kTransfer, {kLaptop, "Ada's laptop"}, "photo.jpg", 10, {{"inbox", "Inbox"}}});
    paint();
    ASSERT_TRUE(explorer->sheet());
    EXPECT_EQ(confirm_description(), i18n::message("files-nearby-consent-detail"));

    explorer->close_sheet();
    // The status before the failure gives kSecond a transfer in progress, so its failure can open
    // a retry sheet.
    events.push_back(nb::TransferStatus{
        kSecond, nb::Phase::Transferring, 1, 10, false, true, {kLaptop, "Ada's laptop"}, "b.txt"});
    events.push_back(nb::Failure{kSecond, kLaptop, true, "the connection was lost"});
    paint();
    ASSERT_TRUE(explorer->sheet());
    EXPECT_EQ(explorer->sheet()->title, i18n::message("files-nearby-failed-title"));
    EXPECT_EQ(confirm_description(), i18n::message("files-nearby-retry-detail"));
}

} // namespace
} // namespace file_explorer

// Nearby Send inside the window: the feature's menus, sheets and notices over a channel the test
// answers itself.
#include <gtest/gtest.h>

#include "explorer_fixture.hpp"
#include "i18n/messages.hpp"

namespace file_explorer {
namespace {

namespace nb = nearby;

const auto kLaptop = *vask_base::Uuid::parse("7d9c8a52-1f0e-4b6a-9c3d-2e4f5a6b7c8d");
const auto kTransfer = *vask_base::Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");

// Keeps what was submitted; hands out the events the test queues.
struct ScriptedChannel : nb::Channel {
    ScriptedChannel(std::vector<nb::Request>* s, std::vector<nb::Event>* e) : submitted(s), events(e) {}
    std::vector<nb::Request>* submitted;
    std::vector<nb::Event>* events;
    void submit(const nb::Request& request) override { submitted->push_back(request); }
    std::vector<nb::Event> take_events() override { return std::exchange(*events, {}); }
};

struct NearbyWindow : testing::ExplorerWindow {
    std::vector<nb::Request> submitted;
    std::vector<nb::Event> events;

    void start_with_channel()
    {
        dir.write("root/a.txt", "a");
        dir.write("root/b.txt", "b");
        start();
        explorer->feature<nb::Feature>().use_channel(std::make_unique<ScriptedChannel>(&submitted, &events));
    }
    std::string notice() const { return explorer->notice().value_or(""); }
};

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
    events.push_back(nb::TransferStatus{kTransfer, nb::Phase::Transferring, 50, 200, false, true,
                                        {kLaptop, "Ada's laptop"}, "a.txt"});
    paint();
    EXPECT_EQ(notice(), "Sending a.txt · 25%");
}

TEST_F(NearbyWindow, AnOfferWithoutDestinationsCannotBeAcceptedAndStaleCommandsAreRefused)
{
    start_with_channel();
    events.push_back(nb::Offer{kTransfer, {kLaptop, "Ada's laptop"}, "photo.jpg", 10, {}});
    paint();
    ASSERT_TRUE(explorer->sheet());
    EXPECT_FALSE(explorer->sheet()->confirmation);
    EXPECT_EQ(explorer->sheet()->lines.back(), i18n::message("files-nearby-no-destinations"));

    const auto other = *vask_base::Uuid::parse("11111111-2222-4333-8444-555555555555");
    explorer->apply(action::NearbyRetry{other.text()});
    EXPECT_EQ(notice(), "nearby transfer is no longer available");
    explorer->apply(action::NearbyRetry{kTransfer.text()});
    EXPECT_EQ(notice(), "nearby transfer is not retryable");
    EXPECT_TRUE(submitted.empty());
}

} // namespace
} // namespace file_explorer

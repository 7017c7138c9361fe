/*
 * Tests resolve_action_address against one shared resource holding a navigation action and an
 * effect action. Found actions carry their command and payload under the right operation type. A
 * missing resource, a missing action, or a resource with another id each fail as NotFound.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/actions/address_invocation.hpp"

namespace {

using namespace vask_actions;
using nlohmann::json;

// Built once on first use and shared by both tests, so every case points at the same id and
// actions.
const Resource& place()
{
    static const Resource s_place =
        Resource{"files.place:/home/ada", "files.place", "Home", {}}
            .with_action(ActionSpec("open", "Open", OperationType::Navigation, "files.open-place",
                                    json::array({"/home/ada"})))
            .with_action(
                ActionSpec("pin", "Pin", OperationType::Effect, "files.pin", json{{"path", "/home/ada"}}));
    return s_place;
}

TEST(ResolveActionAddress, CarriesTheActionsCommandAndPayloadAsTheAddressedType)
{
    struct Case {
        std::string action;
        std::optional<OperationType> type;
        Invocation expected;
    };
    // Only the first two bytes are set; the rest of the id is zero.
    const InvocationId id{7, 1};
    const std::vector<Case> cases{
        {"open",
         std::nullopt,
         {OperationType::Navigation, "files.open-place", json::array({"/home/ada"}), id}},
        {"pin", std::nullopt, {OperationType::Effect, "files.pin", json{{"path", "/home/ada"}}, id}},
        // The address's own type wins over the action's.
        {"open",
         OperationType::Effect,
         {OperationType::Effect, "files.open-place", json::array({"/home/ada"}), id}},
    };
    for (const auto& c : cases) {
        auto invocation =
            resolve_action_address(place(), {"so.vask.file-explorer", place().id, c.action, c.type}, id);
        ASSERT_TRUE(invocation) << c.action;
        EXPECT_EQ(*invocation, c.expected) << c.action;
    }
}

TEST(ResolveActionAddress, FailsWhenTheResourceOrItsActionIsGone)
{
    struct Case {
        std::optional<Resource> resource;
        std::string resource_id, action;
    };
    const std::vector<Case> cases{
        {std::nullopt, place().id, "open"},          // the resource went away
        {place(), place().id, "reveal"},             // it no longer offers the action
        {place(), "files.place:/somewhere", "open"}, // the app answered with another resource
    };
    for (const auto& c : cases) {
        // The id argument is left out here, so the default id is used; only the failure matters.
        auto invocation = resolve_action_address(
            c.resource, {"so.vask.file-explorer", c.resource_id, c.action, std::nullopt});
        ASSERT_FALSE(invocation) << c.resource_id << " " << c.action;
        EXPECT_EQ(invocation.error().kind, vask_base::ErrorKind::NotFound);
    }
}

} // namespace

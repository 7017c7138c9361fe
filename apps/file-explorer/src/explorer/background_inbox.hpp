#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer/features.hpp"
#include "fileops/background_runner.hpp"

namespace file_explorer {

// When the explorer takes finished outcomes: at plain paints, at paints with presence, at input
// events, and whenever the toolkit asks for the result of a pending invocation.
enum class Occasion : unsigned { Paint = 1, PaintWithPresence = 2, Input = 4, ResultQuery = 8 };
constexpr Occasion operator|(Occasion a, Occasion b) { return Occasion(unsigned(a) | unsigned(b)); }
constexpr bool includes(Occasion set, Occasion one) { return (unsigned(set) & unsigned(one)) != 0; }
inline constexpr Occasion kEveryOccasion =
    Occasion::Paint | Occasion::PaintWithPresence | Occasion::Input | Occasion::ResultQuery;

// What a kind of background work is: where its outcomes are taken, the failure id a pending
// effect action's completion carries, and whether a load makes its outcomes stale.
struct BackgroundKindOptions {
    std::string failure_id;
    Occasion taken_at = kEveryOccasion;
    bool stale_after_load = false;
};

// The one inbox of background work. Each kind registers once; its workers run on threads of their
// own with their own copies of their inputs, and hand back one outcome each through the kind's
// result slot. The explorer drains the inbox at the occasions each kind names and applies every
// outcome through apply, as the action the kind made of it.
class BackgroundInbox {
    struct KindState;

public:
    BackgroundInbox() = default;
    // Kinds refer back to the inbox, which therefore stays where it was made.
    BackgroundInbox(const BackgroundInbox&) = delete;
    BackgroundInbox& operator=(const BackgroundInbox&) = delete;

    template <typename V>
    class Kind {
    public:
        Kind() = default;

    private:
        friend class BackgroundInbox;
        struct Tagged {
            std::uint64_t generation = 0;
            vask_base::Result<V> outcome;
        };
        explicit Kind(ResultSlot<Tagged> slot) : m_slot(std::move(slot)) {}
        ResultSlot<Tagged> m_slot;
    };

    // Registers a kind whose outcomes become actions through `to_action`.
    template <typename V>
    Kind<V> add_kind(BackgroundKindOptions options, std::function<ExplorerAction(vask_base::Result<V>)> to_action)
    {
        using Tagged = typename Kind<V>::Tagged;
        ResultSlot<Tagged> slot;
        auto state = std::make_unique<KindState>();
        state->options = std::move(options);
        state->take = [this, slot, to_action = std::move(to_action), failure_id = state->options.failure_id,
                       stale = state->options.stale_after_load](std::uint64_t generation) mutable
            -> std::optional<ExplorerAction> {
            auto tagged = slot.take();
            if (!tagged)
                return std::nullopt;
            m_pending.complete(tagged->outcome, failure_id);
            if (stale && tagged->generation != generation)
                return std::nullopt;
            return to_action(std::move(tagged->outcome));
        };
        m_kinds.push_back(std::move(state));
        return Kind<V>(std::move(slot));
    }

    // Starts `work` on a thread of its own, tagged with the load generation it belongs to. When it
    // answers an effect action (`effect`), that action becomes the pending one: a second effect
    // action is refused until this outcome is taken.
    template <typename V>
    vask_base::Status start(const Kind<V>& kind, std::function<vask_base::Result<V>()> work, std::uint64_t generation,
                            std::optional<InvocationId> effect = std::nullopt)
    {
        if (effect) {
            if (auto admitted = m_pending.admit(); !admitted)
                return admitted;
        }
        using Tagged = typename Kind<V>::Tagged;
        auto started = start_background_operation<V>(
            std::move(work), [slot = kind.m_slot, generation](vask_base::Result<V> outcome) mutable {
                slot.store(Tagged{generation, std::move(outcome)});
            });
        if (started && effect)
            m_pending.start(*effect);
        return started;
    }

    // The actions applying every finished outcome of the kinds taken at `occasion`; outcomes of
    // work started before the load `generation` are dropped for kinds that go stale.
    std::vector<ExplorerAction> drain(Occasion occasion, std::uint64_t generation);

    PendingOperations& pending() { return m_pending; }
    const PendingOperations& pending() const { return m_pending; }

private:
    struct KindState {
        BackgroundKindOptions options;
        std::function<std::optional<ExplorerAction>(std::uint64_t)> take;
    };
    std::vector<std::unique_ptr<KindState>> m_kinds;
    PendingOperations m_pending;
};

} // namespace file_explorer

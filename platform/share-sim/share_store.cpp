/*
 * Defines ShareStore's virtual destructor out of line.
 */
#include "platform/share-sim/share_store.hpp"

namespace vask_share_sim {

ShareStore::~ShareStore() = default;

} // namespace vask_share_sim

#pragma once

#include <Qt>

#include "platform/ui/input.hpp"

namespace vask_ui::qt {

// Qt's held modifier keys as the toolkit names them.
inline Modifiers to_modifiers(Qt::KeyboardModifiers m)
{
    Modifiers out;
    if (m & Qt::ShiftModifier)
        out = out | Modifier::Shift;
    if (m & Qt::ControlModifier)
        out = out | Modifier::Ctrl;
    if (m & Qt::AltModifier)
        out = out | Modifier::Alt;
    if (m & Qt::MetaModifier)
        out = out | Modifier::Super;
    return out;
}

} // namespace vask_ui::qt

// The named colours of the views on this desktop's palette.
#pragma once

#include "LumivaleApp/Views/StatusStyle.h"

#include <QColor>
#include <QPalette>

namespace lumivale::app {

QColor colorOf(NamedColor color, const QPalette& palette);

} // namespace lumivale::app

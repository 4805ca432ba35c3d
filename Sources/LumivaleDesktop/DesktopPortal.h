// Where the freedesktop desktop portal answers on the session bus; each portal interface
// (settings, global shortcuts, requests) lives at this one object.
#pragma once

#include <QString>

namespace lumivale::DesktopPortal {

inline QString service() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
inline QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }

} // namespace lumivale::DesktopPortal

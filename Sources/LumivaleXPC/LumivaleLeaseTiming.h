// How the application holds its lease: the time-to-live it asks for and how often it renews.
// Renewing at a third of the time-to-live lets two renewals fail before the lease runs out.
#pragma once

namespace lumivale::LumivaleLeaseTiming {

inline constexpr double ttl = 90.0;           // seconds
inline constexpr double renewInterval = 30.0; // seconds

} // namespace lumivale::LumivaleLeaseTiming

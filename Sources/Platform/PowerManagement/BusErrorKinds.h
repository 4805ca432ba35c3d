// How a failed bus call to the power manager is reported: which D-Bus errors mean "not allowed",
// which mean "nobody there", and which count as success for a sleep request.
#pragma once

#include "Platform/PowerManagement/PowerManagementError.h"
#include "Platform/PowerManagement/SystemBus.h"

#include <string_view>

namespace lumivale {

// logind answers a sleep request while another sleep or shutdown is under way with this error;
// the machine is going to sleep either way.
inline constexpr std::string_view operationInProgressError = "org.freedesktop.login1.OperationInProgress";

PowerManagementError::Kind powerManagementErrorKind(const BusFailure& failure);

// "<operation> failed: <bus error or errno text>", with the kind from the table.
PowerManagementError powerManagementError(std::string_view operation, const BusFailure& failure);

} // namespace lumivale

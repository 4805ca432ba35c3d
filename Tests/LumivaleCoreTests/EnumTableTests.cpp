/*
 * Passes the text tables of seven enums to one shared round-trip check, so that reading and
 * writing a value cannot drift apart.
 */
#include "Support/EnumTables.h"

#include "LumivaleCore/AgentActivity.h"
#include "LumivaleCore/AgentEvent.h"
#include "LumivaleCore/EmergencyCause.h"
#include "LumivaleCore/HelperEngineError.h"
#include "LumivaleCore/LeaseError.h"
#include "LumivaleCore/SessionMode.h"
#include "LumivaleCore/ThermalLevel.h"

namespace lumivale {
namespace {

TEST(EnumTables, EveryCaseReadsBackAndNoValueEncodesAsEmpty) {
    // Nothing collects the tables by itself, so a new enum with such a table has to be added here
    // by hand.
    testing::expectRoundTrips(thermalLevelTexts, "ThermalLevel");
    testing::expectRoundTrips(sessionModeKindTexts, "SessionModeKind");
    testing::expectRoundTrips(emergencyCauseTexts, "EmergencyCause");
    testing::expectRoundTrips(agentEventKindTexts, "AgentEventKind");
    testing::expectRoundTrips(agentStateTexts, "AgentState");
    testing::expectRoundTrips(LeaseError::caseNames, "LeaseError");
    testing::expectRoundTrips(HelperEngineError::caseNames, "HelperEngineError");
}

} // namespace
} // namespace lumivale

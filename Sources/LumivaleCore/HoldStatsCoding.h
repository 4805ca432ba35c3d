// HoldStats and BatteryUnknownStreak in JSON records.
#pragma once

#include "LumivaleCore/HoldStats.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

json::Value toJSON(const HoldStats& stats);
HoldStats holdStatsFromJSON(const json::Value& value); // throws json::DecodingError

json::Value toJSON(const BatteryUnknownStreak& streak, json::DateCoding dates);
BatteryUnknownStreak batteryUnknownStreakFromJSON(const json::Value& value, json::DateCoding dates);

} // namespace lumivale

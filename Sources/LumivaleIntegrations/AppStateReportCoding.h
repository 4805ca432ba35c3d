// AppStateReport in JSON: the form state.json holds and `lumivale status --json` prints.
#pragma once

#include "LumivaleIntegrations/AppStateReport.h"
#include "Platform/JSONCoding/JSONRecord.h"

namespace lumivale {

// Keys are the field names; the four optional ones are omitted when absent; dates are ISO 8601
// in UTC with whole seconds. Throws json::EncodingError (a number or date that is not finite).
json::Value toJSON(const AppStateReport& report);
// Requires every key but the four optional ones (which may also be null); dates only in the
// written form. Throws json::DecodingError.
AppStateReport appStateReportFromJSON(const json::Value& value);

} // namespace lumivale

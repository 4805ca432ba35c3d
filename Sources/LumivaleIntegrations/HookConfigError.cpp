#include "LumivaleIntegrations/HookConfigError.h"

namespace lumivale {

namespace {

std::string describe(HookConfigError::Kind kind, const std::string& payload) {
    switch (kind) {
    case HookConfigError::Kind::invalidJSON:
        return "invalid JSON: " + payload;
    case HookConfigError::Kind::containsComments:
        return payload + HookConfigError::commentsSentence;
    case HookConfigError::Kind::unexpectedShape:
        return "unexpected structure: " + payload;
    case HookConfigError::Kind::io:
        return payload;
    }
    return payload;
}

} // namespace

HookConfigError::HookConfigError(Kind kind, std::string payload)
    : kind_(kind), payload_(std::move(payload)), description_(describe(kind_, payload_)) {}

} // namespace lumivale

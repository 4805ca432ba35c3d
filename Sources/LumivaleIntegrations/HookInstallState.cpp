#include "LumivaleIntegrations/HookInstallState.h"

#include "LumivaleIntegrations/HookConfigError.h"

#include <string_view>

namespace lumivale {

std::optional<std::string> HookInstallState::command() const {
    switch (kind_) {
    case Kind::installed:
    case Kind::partial:
    case Kind::broken:
        return text_;
    case Kind::invalidConfig:
    case Kind::notInstalled:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> HookInstallState::message() const {
    if (kind_ != Kind::invalidConfig) return std::nullopt;
    return text_;
}

bool HookInstallState::hasCommentsInConfig() const {
    return kind_ == Kind::invalidConfig && std::string_view(text_).ends_with(HookConfigError::commentsSentence);
}

} // namespace lumivale

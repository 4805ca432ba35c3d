#include "LumivaleApp/Shortcuts/Intents.h"

#include "LumivaleApp/Shell/StatusModel.h"
#include "LumivaleController/AppController.h"
#include "LumivaleController/L10n/L10n.h"

namespace lumivale::app {

namespace {

constexpr auto minutesRange = StartKeepAwakeIntent::minutesRange;

ShortcutError error(ShortcutError::Kind kind, std::string refusal = {}) {
    switch (kind) {
    case ShortcutError::Kind::invalidMinutes:
        return {kind, L10n::tr("intent.error.minutes", minutesRange.lowerBound, minutesRange.upperBound)};
    case ShortcutError::Kind::notRunning:
        return {kind, L10n::tr("intent.error.notRunning")};
    case ShortcutError::Kind::helperMissing:
        return {kind, L10n::tr("intent.error.helperMissing")};
    case ShortcutError::Kind::refused:
        return {kind, std::move(refusal)};
    }
    return {kind, {}};
}

// The operations take everything by value: their frames never point back at an action value.
async::Task<ShortcutResult<std::string>> start(std::shared_ptr<AppController> controller,
                                               std::optional<std::int64_t> minutes) {
    if (minutes && !minutesRange.contains(*minutes)) co_return error(ShortcutError::Kind::invalidMinutes);
    if (!controller) co_return error(ShortcutError::Kind::notRunning);
    co_await controller->startTimer(minutes);
    const auto outcome = controller->startOutcome();
    if (const auto* ended = std::get_if<StartOutcome::Ended>(&outcome.value))
        co_return error(ShortcutError::Kind::refused, L10n::endReason(ended->reason));
    if (std::holds_alternative<StartOutcome::HelperMissing>(outcome.value))
        co_return error(ShortcutError::Kind::helperMissing);
    co_return L10n::tr("status.holding");
}

async::Task<ShortcutResult<ShortcutDone>> stop(std::shared_ptr<AppController> controller) {
    if (!controller) co_return error(ShortcutError::Kind::notRunning);
    co_await controller->stop();
    co_return ShortcutDone{};
}

async::Task<ShortcutResult<bool>> toggleAutoMode(std::shared_ptr<AppController> controller) {
    if (!controller) co_return error(ShortcutError::Kind::notRunning);
    co_await controller->toggleAuto();
    co_return controller->isAutoMode();
}

} // namespace

async::Task<ShortcutResult<std::string>>
StartKeepAwakeIntent::perform(std::shared_ptr<AppController> controller) const {
    return start(std::move(controller), minutes);
}

async::Task<ShortcutResult<ShortcutDone>>
StopKeepAwakeIntent::perform(std::shared_ptr<AppController> controller) const {
    return stop(std::move(controller));
}

async::Task<ShortcutResult<bool>> ToggleAutoModeIntent::perform(std::shared_ptr<AppController> controller) const {
    return toggleAutoMode(std::move(controller));
}

ShortcutResult<std::string> GetStatusIntent::perform(const std::shared_ptr<AppController>& controller) const {
    if (!controller) return error(ShortcutError::Kind::notRunning);
    return StatusModel::make(controller->status(), std::nullopt).title;
}

} // namespace lumivale::app

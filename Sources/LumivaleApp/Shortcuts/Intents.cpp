#include "LumivaleApp/Shortcuts/Intents.h"

#include "LumivaleApp/Shell/StatusModel.h"
#include "LumivaleController/AppController.h"
#include "LumivaleController/L10n/Localizer.h"

namespace lumivale::app {

namespace {

constexpr auto minutesRange = StartKeepAwakeIntent::minutesRange;
// The actions are users' commands: they wait in the controller's row behind those that came before.
constexpr auto desktopAction = AppController::CommandSource::desktopAction;

ShortcutError error(const Localizer& text, ShortcutError::Kind kind, std::string refusal = {}) {
    switch (kind) {
    case ShortcutError::Kind::invalidMinutes:
        return {kind, text.format("intent.error.minutes", minutesRange.lowerBound, minutesRange.upperBound)};
    case ShortcutError::Kind::notRunning:
        return {kind, text.tr("intent.error.notRunning")};
    case ShortcutError::Kind::helperMissing:
        return {kind, text.tr("intent.error.helperMissing")};
    case ShortcutError::Kind::refused:
        return {kind, std::move(refusal)};
    }
    return {kind, {}};
}

// The operations take everything by value: their frames never point back at an action value.
async::Task<ShortcutResult<std::string>> start(std::shared_ptr<AppController> controller,
                                               std::optional<std::int64_t> minutes, Localizer text) {
    if (minutes && !minutesRange.contains(*minutes)) co_return error(text, ShortcutError::Kind::invalidMinutes);
    if (!controller) co_return error(text, ShortcutError::Kind::notRunning);
    co_await controller->performAndWait(LumivaleCommand::timer(minutes), std::nullopt, desktopAction);
    const auto outcome = controller->startOutcome();
    if (const auto* ended = std::get_if<StartOutcome::Ended>(&outcome.value))
        co_return error(text, ShortcutError::Kind::refused, text.endReason(ended->reason));
    if (std::holds_alternative<StartOutcome::HelperMissing>(outcome.value))
        co_return error(text, ShortcutError::Kind::helperMissing);
    co_return text.tr("status.holding");
}

async::Task<ShortcutResult<ShortcutDone>> stop(std::shared_ptr<AppController> controller, Localizer text) {
    if (!controller) co_return error(text, ShortcutError::Kind::notRunning);
    co_await controller->performAndWait(LumivaleCommand::off(), std::nullopt, desktopAction);
    co_return ShortcutDone{};
}

async::Task<ShortcutResult<bool>> toggleAutoMode(std::shared_ptr<AppController> controller, Localizer text) {
    if (!controller) co_return error(text, ShortcutError::Kind::notRunning);
    co_await controller->performAndWait(LumivaleCommand::automatic(), std::nullopt, desktopAction);
    co_return controller->isAutoMode();
}

} // namespace

async::Task<ShortcutResult<std::string>> StartKeepAwakeIntent::perform(std::shared_ptr<AppController> controller,
                                                                       const Localizer& text) const {
    return start(std::move(controller), minutes, text);
}

async::Task<ShortcutResult<ShortcutDone>> StopKeepAwakeIntent::perform(std::shared_ptr<AppController> controller,
                                                                       const Localizer& text) const {
    return stop(std::move(controller), text);
}

async::Task<ShortcutResult<bool>> ToggleAutoModeIntent::perform(std::shared_ptr<AppController> controller,
                                                                const Localizer& text) const {
    return toggleAutoMode(std::move(controller), text);
}

ShortcutResult<std::string> GetStatusIntent::perform(const std::shared_ptr<AppController>& controller,
                                                     const Localizer& text) const {
    if (!controller) return error(text, ShortcutError::Kind::notRunning);
    return StatusModel::make(controller->status(), std::nullopt, text).title;
}

} // namespace lumivale::app

/*
 * Turns a setup phase into a kind and finished texts that a view can compare and draw. The phase's
 * alternative picks the branch, and the action it carries completes the text key. A pending
 * approval fills in only where the phase has nothing of its own to show.
 */
#include "LumivaleApp/HelperSetup/SetupFeedbackModel.h"

namespace lumivale::app {

namespace {

// The raw value is part of the key, so changing one changes the texts looked up in all the
// families used here.
std::string keyFor(std::string_view family, HelperSetupAction action) {
    return std::string(family) + std::string(rawValue(action));
}

} // namespace

ApprovalPromptModel approvalPrompt(bool compact, const Localizer& text) {
    ApprovalPromptModel prompt{text.tr("setup.approval.title"), std::nullopt, text.tr("setup.approval.open")};
    if (!compact) prompt.text = text.tr("setup.approval.text");
    return prompt;
}

SetupFeedbackModel SetupFeedbackModel::of(const HelperSetupModel::Phase& phase, bool requiresApproval, bool compact,
                                          const Localizer& text) {
    using Phase = HelperSetupModel::Phase;
    // Starts as nothing, so a branch fills only its own fields, and an idle phase without a
    // pending approval returns it untouched.
    SetupFeedbackModel content;
    const auto approval = [&] {
        content.kind = Kind::approval;
        content.approval = approvalPrompt(compact, text);
    };
    std::visit(
        [&](const auto& state) {
            using T = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<T, Phase::Running>) {
                content.kind = Kind::running;
                content.title = text.tr(keyFor("setup.running.", state.action));
            } else if constexpr (std::is_same_v<T, Phase::Succeeded>) {
                content.kind = Kind::succeeded;
                content.title = text.tr(keyFor("setup.succeeded.", state.action));
            } else if constexpr (std::is_same_v<T, Phase::Failed>) {
                content.kind = Kind::failed;
                content.title = text.tr(keyFor("setup.failed.", state.action));
                content.message = state.message;
                // An empty detail stays nullopt, so a view need only test whether there is one.
                if (!compact && !state.detail.empty()) content.detail = state.detail;
            } else if constexpr (std::is_same_v<T, Phase::AwaitingApproval>) {
                // This phase shows the prompt even when requiresApproval is false.
                approval();
            } else if (requiresApproval) { // cancelled or idle
                // Tested last, so a pending approval does not hide a result: Failed with
                // requiresApproval true still reads as failed.
                approval();
            }
        },
        phase.value);
    return content;
}

std::string actionTitle(HelperSetupAction action, const Localizer& text) {
    return text.tr(keyFor("setup.action.", action));
}

UninstallConfirmation UninstallConfirmation::texts(const Localizer& text) {
    return {text.tr("setup.uninstall.confirm.title"), text.tr("setup.uninstall.confirm.text"),
            text.tr("setup.uninstall.confirm.button"), text.tr("common.cancel")};
}

} // namespace lumivale::app

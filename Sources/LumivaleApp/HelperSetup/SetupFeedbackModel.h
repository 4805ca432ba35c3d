// What the helper-setup views show for the setup model's phase: progress, success, failure with its
// details, the approval prompt, or nothing; and the action buttons' titles. A cancelled run shows
// nothing of its own; a registration still waiting for approval keeps showing the prompt.
#pragma once

#include "LumivaleAppKit/HelperInstallation/HelperSetupModel.h"
#include "LumivaleController/L10n/Localizer.h"

#include <optional>
#include <string>

namespace lumivale::app {

struct ApprovalPromptModel {
    std::string title;
    std::optional<std::string> text; // not in the compact form
    std::string openButton;
    friend bool operator==(const ApprovalPromptModel&, const ApprovalPromptModel&) = default;
};

struct SetupFeedbackModel {
    enum class Kind { nothing, running, succeeded, failed, approval };
    Kind kind = Kind::nothing;
    std::string title;                 // running, succeeded, failed
    std::string message;               // failed: shown verbatim
    std::optional<std::string> detail; // failed, not compact, not empty: behind the disclosure
    std::optional<ApprovalPromptModel> approval;
    friend bool operator==(const SetupFeedbackModel&, const SetupFeedbackModel&) = default;

    static SetupFeedbackModel of(const HelperSetupModel::Phase& phase, bool requiresApproval, bool compact,
                                 const Localizer& text);
};

ApprovalPromptModel approvalPrompt(bool compact, const Localizer& text);

// "setup.action.<raw value>".
std::string actionTitle(HelperSetupAction action, const Localizer& text);

// The uninstall confirmation's texts.
struct UninstallConfirmation {
    std::string title, text, confirm, cancel;
    static UninstallConfirmation texts(const Localizer& text);
};

} // namespace lumivale::app

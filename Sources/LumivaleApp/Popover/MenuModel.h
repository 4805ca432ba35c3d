// What the popover shows, section by section, for one reading of its inputs: every text already
// looked up, every section that does not show left empty. The widget only lays it out.
#pragma once

#include "LumivaleApp/Popover/MenuInputs.h"
#include "LumivaleApp/Views/StatusStyle.h"
#include "LumivaleController/L10n/Localizer.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivale::app {

struct MenuModel {
    // Under the header's status line while the helper is missing: the setup model's offered
    // action (install when it offers none), or, with no usable installer, a button that opens the
    // onboarding; the compact setup feedback follows in both cases.
    struct HelperBlock {
        std::optional<HelperSetupAction> action;
        std::string onboardingButton; // when there is no action
        friend bool operator==(const HelperBlock&, const HelperBlock&) = default;
    };
    struct Header {
        std::string symbol;
        NamedColor tint = NamedColor::secondary;
        std::string title;
        std::string subtitle;
        bool pulses = false;
        std::optional<HelperBlock> helperBlock;
        friend bool operator==(const Header&, const Header&) = default;
    };
    // The legacy-replacement or helper-update offer.
    struct HelperNotice {
        std::string symbol;
        NamedColor tint;
        std::string text;
        HelperSetupAction action;
        friend bool operator==(const HelperNotice&, const HelperNotice&) = default;
    };
    struct HookNotice {
        std::string text;
        std::string repairButton;
        friend bool operator==(const HookNotice&, const HookNotice&) = default;
    };
    struct Switch {
        std::string title;
        std::string subtitle;
        bool on = false;
        bool enabled = true;
        friend bool operator==(const Switch&, const Switch&) = default;
    };
    struct Segment {
        std::int64_t raw;
        std::string text;
        std::string accessibility;
        friend bool operator==(const Segment&, const Segment&) = default;
    };
    struct Picker {
        std::string label;
        std::vector<Segment> segments;
        std::optional<std::int64_t> selected;
        bool enabled = true;
        friend bool operator==(const Picker&, const Picker&) = default;
    };
    struct AgentLine {
        std::string id;
        std::string text; // agent · folder
        std::string state;
        bool working = false;
        friend bool operator==(const AgentLine&, const AgentLine&) = default;
    };
    struct Activity {
        std::optional<std::string> none;
        std::vector<AgentLine> rows;
        std::optional<std::string> more;
        std::optional<std::string> processes;
        friend bool operator==(const Activity&, const Activity&) = default;
    };
    struct Pill {
        std::string symbol;
        std::string text;
        NamedColor tint;
        std::string accessibility;
        friend bool operator==(const Pill&, const Pill&) = default;
    };
    struct Safety {
        std::string heading;
        std::vector<Pill> pills; // battery (when shown), thermal, power
        std::string caption;
        friend bool operator==(const Safety&, const Safety&) = default;
    };
    struct Alert {
        std::string id; // the warning's case name, or "issue"
        std::string text;
        bool isIssue = false;
        friend bool operator==(const Alert&, const Alert&) = default;
    };
    enum class FooterAction { settings, history, checkForUpdates, quit };
    struct FooterButton {
        FooterAction action;
        std::string title;
        std::string symbol;
        friend bool operator==(const FooterButton&, const FooterButton&) = default;
    };

    Header header;
    std::optional<HelperNotice> helperNotice;
    std::optional<HookNotice> hookNotice;
    Switch keepAwake;
    Picker duration;
    std::optional<std::string> unlimitedCaption;
    Switch autoMode;
    Activity activity;
    Safety safety;
    std::vector<Alert> alerts; // the warnings section shows when not empty
    std::vector<FooterButton> footer;

    friend bool operator==(const MenuModel&, const MenuModel&) = default;

    static MenuModel of(const MenuInputs& inputs, const Localizer& text);

    // Pieces with rules of their own.
    static std::string subtitle(const MenuInputs& inputs, const Localizer& text);
    static Safety safetyRow(const std::optional<SystemSnapshot>& snapshot, const Settings& settings,
                            const Localizer& text);
    static std::string safetyCaption(const std::optional<SystemSnapshot>& snapshot, const Settings& settings,
                                     const Localizer& text);
    static std::string issueText(const AppIssue& issue, const Localizer& text);
    static Activity activityList(const MenuPresentation::AutoActivity& activity, const Localizer& text);
};

} // namespace lumivale::app

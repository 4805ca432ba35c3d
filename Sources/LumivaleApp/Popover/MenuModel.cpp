/*
 * Turns one reading of the inputs into the finished texts, colors and on/off states of the
 * popover. MenuModel::of runs a builder per section, and each builder depends only on the inputs
 * and the localizer, so equal inputs with the same language give an equal model. Whether the
 * helper is missing is the state that cuts across sections: it adds the header's block, holds back
 * the legacy offer and disables the switches and the picker.
 */
#include "LumivaleApp/Popover/MenuModel.h"

#include "LumivaleApp/Popover/QuickTimer.h"
#include "LumivaleApp/Views/Symbols.h"
#include "LumivaleAppKit/HotKey/GlobalHotKey.h"
#include "LumivaleCore/VariantCase.h"
#include "Platform/UnicodeText/UnicodeText.h"

namespace lumivale::app {

namespace {

// The separator goes in only once there is text, so a single part comes out unchanged and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// Goes by the controller's status, not by the displayed helper state that the update offer uses;
// the two are separate inputs.
bool helperMissing(const MenuInputs& inputs) {
    return std::holds_alternative<AppStatus::HelperMissing>(inputs.status.value);
}

MenuModel::Header headerOf(const MenuInputs& inputs, const Localizer& text) {
    const auto style = StatusStyle::of(inputs.status);
    MenuModel::Header header{style.headerSymbol,
                             style.tint,
                             text.tr(style.titleKey),
                             MenuModel::subtitle(inputs, text),
                             std::holds_alternative<AppStatus::Holding>(inputs.status.value) && !inputs.reduceMotion,
                             std::nullopt};
    if (helperMissing(inputs)) {
        MenuModel::HelperBlock block;
        // The block carries either an action or a button text, never both. With a usable installer
        // that proposes nothing, install is the fallback, so the block is not left without
        // something to press.
        if (inputs.setupAvailable) block.action = inputs.primaryAction.value_or(HelperSetupAction::install);
        else block.onboardingButton = text.tr("settings.helper.showOnboarding");
        header.helperBlock = block;
    }
    return header;
}

// The legacy replacement wins over an update; with the helper missing the header offers the action.
std::optional<MenuModel::HelperNotice> helperNoticeOf(const MenuInputs& inputs, const Localizer& text) {
    // Both offers run through the installer, so without a usable one neither is made.
    if (!inputs.setupAvailable) return std::nullopt;
    if (inputs.legacyHelperInstalled && !helperMissing(inputs))
        return MenuModel::HelperNotice{"arrow.triangle.2.circlepath.circle.fill", NamedColor::orange,
                                       text.tr("setup.legacy.text"), HelperSetupAction::replaceLegacy};
    if (inputs.displayedHelper.is<HelperInstallState::UpdateAvailable>())
        return MenuModel::HelperNotice{"arrow.down.circle.fill", NamedColor::blue,
                                       text.tr("menu.helper.updateAvailable"), HelperSetupAction::update};
    return std::nullopt;
}

// One notice covers all agents that need repair, named in the fixed order of allAgentIntegrations.
// An agent without an entry in the map is skipped rather than reported.
std::optional<MenuModel::HookNotice> hookNoticeOf(const MenuInputs& inputs, const Localizer& text) {
    std::vector<std::string> names;
    for (const auto agent : allAgentIntegrations) {
        const auto found = inputs.integrations.find(agent);
        if (found != inputs.integrations.end() && found->second.needsRepair()) names.emplace_back(displayName(agent));
    }
    if (names.empty()) return std::nullopt;
    return MenuModel::HookNotice{text.format("menu.hooks.attention", joined(names, ", ")),
                                 text.tr("menu.hooks.repair")};
}

MenuModel::Picker picker(const MenuInputs& inputs, const Localizer& text) {
    // The selection is the displayed raw value, compared with each segment's raw value. It may be
    // empty, which leaves no preset marked.
    MenuModel::Picker picker{text.tr("menu.duration"), {}, inputs.displayedTimer, !helperMissing(inputs)};
    for (const auto preset : allQuickTimers)
        picker.segments.push_back({rawValue(preset), segmentText(preset, text), accessibilityLabel(preset, text)});
    return picker;
}

// The orange band is the five points above the floor. With a floor of 20, 26 is green, 25 down to
// 21 is orange, and 20 or less is red. An unknown charge gets the neutral color instead of a
// warning.
NamedColor batteryTint(std::optional<std::int64_t> percent, std::int64_t floor) {
    if (!percent) return NamedColor::secondary;
    if (*percent > floor + 5) return NamedColor::green;
    if (*percent > floor) return NamedColor::orange;
    return NamedColor::red;
}

MenuModel::Pill thermalPill(ThermalLevel level, const Localizer& text) {
    struct Look {
        const char* symbol;
        NamedColor tint;
    };
    const Look looks[] = {{"thermometer.low", NamedColor::green},
                          {"thermometer.medium", NamedColor::yellow},
                          {"thermometer.high", NamedColor::orange},
                          {"thermometer.sun.fill", NamedColor::red}};
    // The level's numeric value is the index, so the rows must stay in the order of ThermalLevel,
    // and a new level needs its own row here or the access runs past the array.
    const auto& look = looks[static_cast<int>(level)];
    const auto name = text.thermal(level);
    return {look.symbol, name, look.tint, text.format("menu.thermal.a11y", name)};
}

MenuModel::Pill powerPill(const std::optional<SystemSnapshot>& snapshot, const Localizer& text) {
    // Before the first snapshot the pill reads as on battery, the same as a snapshot without AC
    // power.
    if (!snapshot || !snapshot->isOnAC) {
        const auto label = text.tr("menu.onBattery");
        return {"bolt.slash", label, NamedColor::secondary, label};
    }
    // Plugged in yet losing charge gets its own orange text. When the discharge state is unknown,
    // it counts as not draining and the plain AC pill follows.
    if (snapshot->isDischarging.value_or(false)) {
        const auto label = text.tr("menu.acDraining");
        return {"powerplug.fill", label, NamedColor::orange, label};
    }
    const auto label = text.tr("menu.ac");
    return {"powerplug.fill", label, NamedColor::green, label};
}

// Warnings keep the controller's order and the issue comes last. Only the issue carries the flag,
// so the widget can tell it apart without comparing ids.
std::vector<MenuModel::Alert> alertsOf(const MenuInputs& inputs, const Localizer& text) {
    std::vector<MenuModel::Alert> alerts;
    for (const auto& warning : inputs.warnings)
        alerts.push_back({std::string(warning.id()), text.warning(warning), false});
    if (inputs.issue) alerts.push_back({"issue", MenuModel::issueText(*inputs.issue, text), true});
    return alerts;
}

std::vector<MenuModel::FooterButton> footerOf(const MenuInputs& inputs, const Localizer& text) {
    using Action = MenuModel::FooterAction;
    std::vector<MenuModel::FooterButton> buttons{
        {Action::settings, text.tr("menu.settings"), "gearshape"},
        {Action::history, text.tr("menu.history"), "clock.arrow.circlepath"},
    };
    // The update button goes in before quit is appended, so quit stays last with or without an
    // updater.
    if (inputs.hasUpdater)
        buttons.push_back({Action::checkForUpdates, text.tr("menu.checkForUpdates"), "arrow.down.circle"});
    buttons.push_back({Action::quit, text.tr("menu.quit"), "power"});
    return buttons;
}

} // namespace

// The visitor names every status without a catch-all, so a status added to the variant stops the
// build here until it has a subtitle.
std::string MenuModel::subtitle(const MenuInputs& inputs, const Localizer& text) {
    return std::visit(Overloaded{
                          [&](const AppStatus::HelperMissing&) { return text.tr("status.helperMissing.subtitle"); },
                          [&](const AppStatus::Holding&) {
                              // A hold with no remaining time has no end to count down to, so it
                              // gets the fixed text instead of a countdown.
                              if (!inputs.remaining) return text.tr("status.untilStopped");
                              return text.format("status.remaining", Localizer::countdown(*inputs.remaining));
                          },
                          [&](const AppStatus::Armed&) { return text.tr("status.armed.subtitle"); },
                          [&](const AppStatus::Idle&) { return text.tr("status.idle.subtitle"); },
                          [&](const AppStatus::Ended& ended) { return text.endReason(ended.reason); },
                      },
                      inputs.status.value);
}

MenuModel::Safety MenuModel::safetyRow(const std::optional<SystemSnapshot>& snapshot, const Settings& settings,
                                       const Localizer& text) {
    Safety safety{text.tr("menu.safety"), {}, safetyCaption(snapshot, settings, text)};
    const auto floor = settings.batteryFloorPercent;
    // The battery pill is dropped only when a snapshot says there is no battery. With no snapshot
    // yet it stays, showing a dash, the neutral color and a spoken label that still names the
    // floor.
    if (!snapshot || snapshot->hasBattery) {
        const auto percent = snapshot ? snapshot->batteryPercent : std::nullopt;
        // When the charging state is unknown, being on AC stands in for it, so the symbol shows
        // charging while plugged in.
        const bool charging = snapshot ? snapshot->isCharging.value_or(snapshot->isOnAC) : false;
        safety.pills.push_back({Symbols::battery(percent, charging),
                                percent ? std::to_string(*percent) + " %" : std::string("\u2014"),
                                batteryTint(percent, floor),
                                percent ? text.format("menu.battery.a11y", *percent, floor)
                                        : text.format("menu.battery.a11y.unknown", floor)});
    }
    // Without a snapshot the thermal pill shows the nominal level, not an unknown state as the
    // battery pill does.
    safety.pills.push_back(thermalPill(snapshot ? snapshot->thermal : ThermalLevel::nominal, text));
    safety.pills.push_back(powerPill(snapshot, text));
    return safety;
}

std::string MenuModel::safetyCaption(const std::optional<SystemSnapshot>& snapshot, const Settings& settings,
                                     const Localizer& text) {
    std::vector<std::string> parts;
    // An unknown lid state adds no part, which differs from an open lid.
    if (snapshot && snapshot->lidClosed)
        parts.push_back(text.tr(*snapshot->lidClosed ? "menu.lid.closed" : "menu.lid.open"));
    // Uses the same condition as the battery pill in safetyRow; keep the two in step, or the
    // caption would name a stop level for a battery that has no pill. With the lid unknown and a
    // battery present, the caption has two parts and one separator.
    if (!snapshot || snapshot->hasBattery) parts.push_back(text.format("menu.stopsAt", settings.batteryFloorPercent));
    parts.push_back(text.format("menu.thermalLimit", unicode::lowercased(text.thermal(settings.thermalCutoff))));
    return joined(parts, " \u00B7 ");
}

// The two failures that carry an error code place the helper's own error text, looked up by the
// code's case name, inside the issue's sentence. Renaming a code's case therefore also changes
// which text is looked up.
std::string MenuModel::issueText(const AppIssue& issue, const Localizer& text) {
    return std::visit(Overloaded{
                          [&](const AppIssue::ReleaseFailed& failed) {
                              return text.format("issue.releaseFailed", text.helperError(caseName(failed.code)));
                          },
                          [&](const AppIssue::FloorSyncFailed& failed) {
                              return text.format("issue.floorSyncFailed", text.helperError(caseName(failed.code)));
                          },
                          [&](const AppIssue::HelperUnavailable&) { return text.tr("issue.helperUnavailable"); },
                          [&](const AppIssue::HelperIncompatible&) { return text.tr("issue.helperIncompatible"); },
                      },
                      issue.value);
}

MenuModel::Activity MenuModel::activityList(const MenuPresentation::AutoActivity& activity, const Localizer& text) {
    Activity list;
    // The empty text follows the activity's own isEmpty, while rows, the overflow line and the
    // process line are each filled independently below.
    if (activity.isEmpty()) list.none = text.tr("menu.auto.none");
    for (const auto& row : activity.rows)
        list.rows.push_back({row.id, row.agent + " \u00B7 " + row.folder.value_or("?"),
                             text.tr(row.working ? "settings.agents.working" : "settings.agents.idle"), row.working});
    // Only a positive count yields a line; at zero it stays empty and the widget has nothing to
    // show.
    if (activity.more > 0) list.more = text.format("menu.auto.more", activity.more);
    if (!activity.processes.empty())
        list.processes = text.format("menu.auto.running", joined(activity.processes, ", "));
    return list;
}

MenuModel MenuModel::of(const MenuInputs& inputs, const Localizer& text) {
    MenuModel content;
    content.header = headerOf(inputs, text);
    content.helperNotice = helperNoticeOf(inputs, text);
    content.hookNotice = hookNoticeOf(inputs, text);
    const bool enabled = !helperMissing(inputs);
    // On means a manual session: active, but not in auto mode. As the auto switch follows
    // isAutoMode alone, the two switches are never on together, even while auto mode is holding.
    content.keepAwake = {text.tr("menu.keepAwake"),
                         text.format("menu.keepAwake.hint", std::string(GlobalHotKey::displayString)),
                         inputs.isActive && !inputs.isAutoMode, enabled};
    content.duration = picker(inputs, text);
    // An empty selection does not equal 0, so the caption needs unlimited to be the displayed
    // preset and a maximum session length to be set. It tells the user that unlimited still ends
    // at that length.
    if (inputs.displayedTimer == 0 && inputs.settings.maxSessionDuration)
        content.unlimitedCaption =
            text.format("menu.unlimited.maxDuration", text.duration(*inputs.settings.maxSessionDuration));
    content.autoMode = {text.tr("menu.auto"), text.tr("menu.auto.hint"), inputs.isAutoMode, enabled};
    content.activity = activityList(inputs.activity, text);
    content.safety = safetyRow(inputs.snapshot, inputs.settings, text);
    content.alerts = alertsOf(inputs, text);
    content.footer = footerOf(inputs, text);
    return content;
}

} // namespace lumivale::app

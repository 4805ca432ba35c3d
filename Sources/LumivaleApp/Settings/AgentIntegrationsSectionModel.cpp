#include "LumivaleApp/Settings/AgentIntegrationsSectionModel.h"

#include "LumivaleController/L10n/Localizer.h"

#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <filesystem>

namespace lumivale::app {

std::string AgentIntegrationsSectionModel::statusText(const IntegrationStatus& status, bool seen,
                                                      const Localizer& text) {
    struct Visitor {
        bool seen;
        const Localizer& text;
        std::string operator()(const IntegrationStatus::NotInstalled&) const {
            return text.tr("settings.agents.state.notInstalled");
        }
        std::string operator()(const IntegrationStatus::Installed&) const {
            const auto installed = text.tr("settings.agents.state.installed");
            return seen ? installed : installed + " · " + text.tr("settings.agents.state.waiting");
        }
        std::string operator()(const IntegrationStatus::Partial&) const {
            return text.tr("settings.agents.state.partial");
        }
        std::string operator()(const IntegrationStatus::Broken&) const {
            return text.tr("settings.agents.state.broken");
        }
        std::string operator()(const IntegrationStatus::OtherCopy& other) const {
            return text.format("settings.agents.state.otherPath", other.path);
        }
        std::string operator()(const IntegrationStatus::Invalid& invalid) const {
            return text.tr("settings.agents.state.invalid") + " (" + invalid.text + ")";
        }
    };
    return std::visit(Visitor{seen, text}, status.value);
}

std::vector<AgentIntegrationsSectionModel::AgentRow> AgentIntegrationsSectionModel::agentRows() const {
    using Action = Button::Action;
    const Button install{"settings.agents.install", Action::install};
    const Button repair{"settings.agents.repair", Action::install, true};
    const Button uninstall{"settings.agents.uninstall", Action::uninstall};
    std::vector<AgentRow> rows;
    for (const auto agent : allAgentIntegrations) {
        const auto status = controller_.integrationStatus(agent);
        const bool seen = controller_.hookSeenAgents().contains(std::string(id(agent)));
        AgentRow row{agent,
                     std::string(displayName(agent)),
                     statusText(status, seen, text_),
                     "exclamationmark.triangle.fill",
                     NamedColor::orange,
                     false,
                     {}};
        if (std::holds_alternative<IntegrationStatus::NotInstalled>(status.value)) {
            row.symbol = "circle.dashed";
            row.color = NamedColor::secondary;
            row.buttons = {install};
        } else if (std::holds_alternative<IntegrationStatus::Installed>(status.value)) {
            row.symbol = "checkmark.circle.fill";
            row.color = NamedColor::green;
            row.showsTrustNote = requiresHookTrust(agent);
            row.buttons = {uninstall};
        } else if (status.needsRepair()) {
            row.buttons = {repair, uninstall};
        }
        // An unreadable configuration offers nothing, so the file is never rewritten from here.
        rows.push_back(std::move(row));
    }
    return rows;
}

void AgentIntegrationsSectionModel::perform(AgentIntegration agent, Button::Action action) {
    if (action == Button::Action::install) controller_.installHooks(agent);
    else controller_.uninstallHooks(agent);
}

std::optional<std::string> AgentIntegrationsSectionModel::errorLine() const {
    const auto& error = controller_.integrationError();
    if (!error) return std::nullopt;
    return text_.format("settings.agents.error", *error);
}

std::vector<PickerOption<double>> AgentIntegrationsSectionModel::staleOptions(const Localizer& text) {
    std::vector<PickerOption<double>> options;
    for (const double seconds : {600.0, 1800.0, 3600.0, 7200.0, 14400.0})
        options.push_back({seconds, text.duration(seconds)});
    return options;
}

void AgentIntegrationsSectionModel::setStaleTimeout(double seconds) {
    controller_.editSettings([seconds](Settings& s) { s.agentStaleTimeout = seconds; });
}

std::vector<AgentIntegrationsSectionModel::SessionRow> AgentIntegrationsSectionModel::sessionRows(Date now) const {
    std::vector<SessionRow> rows;
    const double stale = controller_.settings().agentStaleTimeout;
    for (const auto& session : controller_.agentBook().sessions()) {
        const bool working = session.isActive(now, stale);
        std::string folder = "?";
        if (session.cwd) {
            // The last component, also of a path written with a closing slash.
            const std::filesystem::path path(*session.cwd);
            auto last = path.filename().string();
            if (last.empty()) last = path.parent_path().filename().string();
            folder = last.empty() ? *session.cwd : last;
        }
        rows.push_back({session.id(), working, session.agent + " · " + folder,
                        text_.tr(working ? "settings.agents.working" : "settings.agents.idle"), session.lastEvent});
    }
    return rows;
}

std::string AgentIntegrationsSectionModel::relativeTime(Date event, Date now, const Localizer& text) {
    const double age = std::max(0.0, now - event);
    UDateRelativeUnit unit = UDAT_RELATIVE_SECONDS;
    double amount = std::floor(age);
    if (age >= 86400) {
        unit = UDAT_RELATIVE_DAYS;
        amount = std::floor(age / 86400);
    } else if (age >= 3600) {
        unit = UDAT_RELATIVE_HOURS;
        amount = std::floor(age / 3600);
    } else if (age >= 60) {
        unit = UDAT_RELATIVE_MINUTES;
        amount = std::floor(age / 60);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale(text.localeIdentifier().c_str()), status);
    if (U_FAILURE(status)) return text.duration(age);
    icu::UnicodeString formatted;
    formatter.format(amount, UDAT_DIRECTION_LAST, unit, formatted, status);
    if (U_FAILURE(status)) return text.duration(age);
    std::string utf8;
    formatted.toUTF8String(utf8);
    return utf8;
}

} // namespace lumivale::app

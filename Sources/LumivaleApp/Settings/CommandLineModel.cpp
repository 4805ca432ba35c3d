#include "LumivaleApp/Settings/CommandLineModel.h"

#include "LumivaleController/L10n/Localizer.h"

namespace lumivale::app {

CommandLineModel::Look CommandLineModel::look(const CLILink::State& state) {
    struct Visitor {
        Look operator()(const CLILink::NotLinked&) const {
            return {"cli.state.notLinked", NamedColor::secondary, "cli.install"};
        }
        Look operator()(const CLILink::Linked&) const { return {"cli.state.linked", NamedColor::green, std::nullopt}; }
        Look operator()(const CLILink::LinkedElsewhere&) const {
            return {"cli.state.elsewhere", NamedColor::secondary, "cli.update"};
        }
        Look operator()(const CLILink::Blocked&) const {
            return {"cli.state.blocked", NamedColor::secondary, std::nullopt};
        }
        Look operator()(const CLILink::Unavailable&) const {
            return {"cli.state.unavailable", NamedColor::secondary, std::nullopt};
        }
    };
    return std::visit(Visitor{}, state);
}

CommandLineModel::CommandLineModel(CLILink link, std::string shell, std::function<void()> refreshIntegrations,
                                   Localizer text)
    : link_(std::move(link)), shell_(std::move(shell)), refreshIntegrations_(std::move(refreshIntegrations)),
      text_(std::move(text)) {}

void CommandLineModel::install() {
    try {
        link_.install();
        error_.reset();
    } catch (const CLILinkError& error) {
        switch (error.kind()) {
        case CLILinkError::Kind::occupied:
            error_ = text_.tr("cli.state.blocked");
            break;
        case CLILinkError::Kind::io:
            error_ = error.detail();
            break;
        case CLILinkError::Kind::noBundledCLI:
            error_ = text_.tr("cli.state.unavailable");
            break;
        }
    }
    state_ = link_.state();
    if (refreshIntegrations_) refreshIntegrations_();
}

std::optional<std::string> CommandLineModel::pathHint() const {
    if (!std::holds_alternative<CLILink::Linked>(state_) || !shellPath_ || link_.isOnPath(*shellPath_))
        return std::nullopt;
    return CLILink::pathHint(shell_);
}

std::optional<std::string> CommandLineModel::errorLine() const {
    if (!error_) return std::nullopt;
    return text_.format("cli.error", *error_);
}

} // namespace lumivale::app

#include "LumivaleApp/URLIntake/URLCommandIntake.h"

#include "LumivaleController/Commands/URLCommandPolicy.h"
#include "Platform/Timers/Clocks.h"

namespace lumivale::app {

URLCommandIntake::URLCommandIntake(URLConfirmationGate& gate, Hooks hooks, Localizer text, Logger logger)
    : gate_(gate), hooks_(std::move(hooks)), text_(std::move(text)), logger_(std::move(logger)) {}

std::string URLCommandIntake::describe(const LumivaleCommand& command, const Localizer& text) {
    if (const auto* timer = std::get_if<LumivaleCommand::Timer>(&command.value); timer && timer->minutes)
        return text.format("url.command.timer", text.duration(static_cast<double>(*timer->minutes) * 60));
    if (std::holds_alternative<LumivaleCommand::Auto>(command.value) ||
        std::holds_alternative<LumivaleCommand::SetAuto>(command.value))
        return text.tr("url.command.auto");
    return text.tr("url.command.on");
}

std::string URLCommandIntake::startedByLabel(const std::optional<URLCommandSender>& sender, const Localizer& text) {
    if (!sender) return text.tr("url.sender.unknown");
    if (sender->name) return *sender->name;
    if (sender->exited) return text.tr("url.sender.script");
    return text.tr("url.sender.unknown");
}

URLCommandIntake::Question URLCommandIntake::question(const LumivaleCommand& command,
                                                      const std::optional<URLCommandSender>& sender,
                                                      const Localizer& text) {
    const auto description = describe(command, text);
    return Question{
        .title = text.tr("url.confirm.title"),
        .text = sender && sender->name ? text.format("url.confirm.text", *sender->name, description)
                                       : text.format("url.confirm.text.unknown", description),
        .allow = text.tr("url.confirm.allow"),
        .deny = text.tr("url.confirm.deny"),
    };
}

void URLCommandIntake::receive(const ForwardedURL& forwarded) {
    const auto command = LumivaleCommand::fromURL(forwarded.url);
    if (!command) return;
    const auto located = hooks_.locate ? hooks_.locate(forwarded) : URLSenderResolver::Located{};
    const auto sender = URLSenderResolver::resolve(located.pid, located.facts);
    if (const auto line = pass(receivedLines_))
        logger_.notice("URL {} from pid {} bundle {} name {} exited {} trustedTool {}{}", forwarded.url,
                       sender && sender->pid ? *sender->pid : -1, sender ? sender->bundleID.value_or("-") : "-",
                       sender ? sender->name.value_or("-") : "-", sender && sender->exited,
                       sender && sender->trustedTool, line->note());
    const bool needs = URLCommandPolicy::needsConfirmation(*command, sender, hooks_.ownBundleID);
    switch (gate_.decide(needs)) {
    case URLConfirmationGate::Decision::drop:
        if (const auto line = pass(droppedLines_))
            logger_.notice("URL command dropped: another confirmation is already shown{}", line->note());
        return;
    case URLConfirmationGate::Decision::ask:
        pending_.emplace(Pending{gate_.question(), *command, sender});
        if (hooks_.ask) hooks_.ask(question(*command, sender, text_));
        return;
    case URLConfirmationGate::Decision::runCancellingPending:
        if (const auto line = pass(supersedingLines_))
            logger_.notice("URL command supersedes the pending confirmation{}", line->note());
        if (hooks_.dismiss) hooks_.dismiss();
        // A dialog that did not answer from inside dismiss() can no longer run its command anyway.
        run(*command, sender);
        return;
    case URLConfirmationGate::Decision::run:
        run(*command, sender);
        return;
    }
}

void URLCommandIntake::answer(bool allowed) {
    if (!pending_) return;
    Pending pending = std::move(*pending_);
    pending_.reset();
    const bool mayRun = pending.token.mayRun();
    // Dropping the token returns the gate to idle before the command runs.
    { auto finished = std::move(pending.token); }
    if (allowed && mayRun) {
        run(pending.command, pending.sender);
        return;
    }
    if (const auto line = pass(answerLines_))
        logger_.notice("URL command {}{}", mayRun ? "declined by the user" : "superseded by a newer command",
                       line->note());
}

std::optional<LineThrottle::Passed> URLCommandIntake::pass(LineThrottle& kind) {
    return kind.pass(hooks_.clock ? hooks_.clock() : timers::continuousSeconds());
}

void URLCommandIntake::run(const LumivaleCommand& command, const std::optional<URLCommandSender>& sender) {
    if (!hooks_.perform) return;
    hooks_.perform(command, command.canStart() ? std::optional(startedByLabel(sender, text_)) : std::nullopt);
}

} // namespace lumivale::app

// What the running application does with a command URL that reached it from a second instance:
// find out who sent it, let the sender policy and the confirmation gate decide, ask the user when
// they must, and run the command through the controller with a label naming the sender. The
// question itself is a dialog the owner shows; this class holds everything else, so it runs
// without a display. Main thread only.
#pragma once

#include "LumivaleApp/URLIntake/ForwardedURL.h"
#include "LumivaleController/Commands/LumivaleCommand.h"
#include "LumivaleController/Commands/URLCommandSender.h"
#include "LumivaleController/Commands/URLConfirmationGate.h"
#include "LumivaleController/Commands/URLSenderResolver.h"
#include "LumivaleController/L10n/Localizer.h"
#include "LumivaleCore/LineThrottle.h"
#include "Platform/SystemLog/Logger.h"

#include <functional>
#include <optional>
#include <string>

namespace lumivale::app {

class URLCommandIntake {
public:
    // The texts of one confirmation question; the deny button is the default and the Escape key.
    struct Question {
        std::string title;
        std::string text;
        std::string allow;
        std::string deny;
        friend bool operator==(const Question&, const Question&) = default;
    };

    struct Hooks {
        // Who sent the forwarded URL.
        std::function<URLSenderResolver::Located(const ForwardedURL&)> locate;
        // Runs the command (as a new task; must not wait for it).
        std::function<void(LumivaleCommand, std::optional<std::string> startedBy)> perform;
        // Shows the question; its answer comes back through answer().
        std::function<void(const Question&)> ask;
        // Closes the shown question as denied (it may answer at once, from inside this call).
        std::function<void()> dismiss;
        std::optional<std::string> ownBundleID;
        // Seconds on a continuous clock, for bounding the log (default: the system's).
        std::function<double()> clock;
    };

    // `text` gives the question's texts and the started-by labels.
    URLCommandIntake(URLConfirmationGate& gate, Hooks hooks, Localizer text, Logger logger);

    void receive(const ForwardedURL& forwarded);
    // The user's answer to the shown question, or a denial when it closed any other way.
    void answer(bool allowed);

    bool isAsking() const { return pending_.has_value(); }

    // The description of a command in the question's text.
    static std::string describe(const LumivaleCommand& command, const Localizer& text);
    // Who started it, for commands that can start.
    static std::string startedByLabel(const std::optional<URLCommandSender>& sender, const Localizer& text);
    static Question question(const LumivaleCommand& command, const std::optional<URLCommandSender>& sender,
                             const Localizer& text);

private:
    struct Pending {
        URLConfirmationGate::Question token;
        LumivaleCommand command;
        std::optional<URLCommandSender> sender;
    };

    void run(const LumivaleCommand& command, const std::optional<URLCommandSender>& sender);
    // Whether a line of this kind may be written now, and the note of what was left out.
    std::optional<LineThrottle::Passed> pass(LineThrottle& kind);

    URLConfirmationGate& gate_;
    Hooks hooks_;
    Localizer text_;
    Logger logger_;
    std::optional<Pending> pending_;
    // Any program can open links in a loop: each kind of line is bounded like the tool's commands.
    LineThrottle receivedLines_{linesPerWindow};
    LineThrottle droppedLines_{linesPerWindow};
    LineThrottle supersedingLines_{linesPerWindow};
    LineThrottle answerLines_{linesPerWindow};

public:
    static constexpr std::size_t linesPerWindow = 20;
};

} // namespace lumivale::app

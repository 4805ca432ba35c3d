// Lets one confirmation question about a command URL be open at a time. The owner shows the
// question on `ask` and must call confirmationFinished() whenever the question ends, however it
// ends (answered, window closed, superseded, application quitting), or every later command that
// needs confirmation would be dropped.
#pragma once

namespace lumivale {

class URLConfirmationGate {
public:
    URLConfirmationGate() = default;
    // One gate for the application's lifetime: its question tokens point at it.
    URLConfirmationGate(const URLConfirmationGate&) = delete;
    URLConfirmationGate& operator=(const URLConfirmationGate&) = delete;

    enum class Decision {
        run,                  // no question needed and none open
        runCancellingPending, // no question needed: run, and the open question no longer runs its command
        ask,                  // open a question
        drop,                 // a question is already open: discard this command
    };

    // Marks the open question finished when it goes out of scope: the owner of the question
    // (the dialog) keeps it, so every way the question ends reaches the gate. Move-only; a later
    // question's gate state is never touched by an earlier question's token.
    class Question {
    public:
        Question(Question&& other) noexcept : gate_(other.gate_), generation_(other.generation_) {
            other.gate_ = nullptr;
        }
        Question& operator=(Question&&) = delete;
        Question(const Question&) = delete;
        ~Question();
        // The question's answer may still run its command (no later command superseded it).
        bool mayRun() const;

    private:
        friend class URLConfirmationGate;
        Question(URLConfirmationGate* gate, unsigned long generation) : gate_(gate), generation_(generation) {}
        URLConfirmationGate* gate_;
        unsigned long generation_;
    };

    Decision decide(bool needsConfirmation);
    void confirmationFinished();
    // The token of the question opened by the last `ask`; call right after `decide` returned it.
    Question question();

    bool isPending() const { return isPending_; }
    // A later command superseded the open question, whose answer must no longer run its command.
    bool pendingWasCancelled() const { return pendingWasCancelled_; }

private:
    bool isPending_ = false;
    bool pendingWasCancelled_ = false;
    unsigned long generation_ = 0; // counts questions, so a stale token finishes nothing
};

} // namespace lumivale

#include "LumivaleController/Commands/URLConfirmationGate.h"

namespace lumivale {

URLConfirmationGate::Decision URLConfirmationGate::decide(bool needsConfirmation) {
    if (needsConfirmation) {
        if (isPending_) return Decision::drop;
        isPending_ = true;
        pendingWasCancelled_ = false;
        ++generation_;
        return Decision::ask;
    }
    if (isPending_) {
        pendingWasCancelled_ = true;
        return Decision::runCancellingPending;
    }
    return Decision::run;
}

void URLConfirmationGate::confirmationFinished() {
    isPending_ = false;
    pendingWasCancelled_ = false;
}

URLConfirmationGate::Question URLConfirmationGate::question() { return Question(this, generation_); }

URLConfirmationGate::Question::~Question() {
    if (gate_ && gate_->isPending_ && gate_->generation_ == generation_) gate_->confirmationFinished();
}

bool URLConfirmationGate::Question::mayRun() const {
    return gate_ && gate_->generation_ == generation_ && gate_->isPending_ && !gate_->pendingWasCancelled_;
}

} // namespace lumivale

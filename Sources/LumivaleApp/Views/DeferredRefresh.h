// Runs a view's redraw once, on the next turn of the event loop, however many changes arrive before
// it. Deferring matters: a change can arrive while one of the view's own buttons still handles its
// click, and the redraw may replace that button. Nothing runs once the owner is gone.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace lumivale::app {

class DeferredRefresh {
public:
    DeferredRefresh(QObject* owner, std::function<void()> refresh) : owner_(owner), refresh_(std::move(refresh)) {}

    void schedule() {
        if (queued_) return;
        queued_ = true;
        QTimer::singleShot(0, owner_, [this] {
            queued_ = false;
            refresh_();
        });
    }

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool queued_ = false;
};

} // namespace lumivale::app

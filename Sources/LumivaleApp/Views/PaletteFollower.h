// Keeps something of a widget derived from the palette around it: runs `derive` whenever the
// widget's palette or parent changes, and once more when the desktop's new palette has reached
// every widget (the parent possibly after the widget). A child of the widget, ending with it; the
// first derivation is its owner's to run.
#pragma once

#include "LumivaleApp/Views/DeferredRefresh.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

namespace lumivale::app {

class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget* widget, std::function<void()> derive)
        : QObject(widget), derive_(std::move(derive)), settled_(this, [this] { derive_(); }) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
            derive_();
            settled_.schedule();
        }
        return false;
    }

private:
    std::function<void()> derive_;
    DeferredRefresh settled_;
};

} // namespace lumivale::app

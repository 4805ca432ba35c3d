// A shell command shown verbatim in a monospaced, selectable text with a copy button that says
// "copied" for 2 s after each press.
#pragma once

#include "LumivaleApp/Views/CopyFeedback.h"
#include "LumivaleApp/Views/RoundedFillBox.h"

class QLabel;
class QToolButton;

namespace lumivale::app {

class CommandBox final : public RoundedFillBox {
    Q_OBJECT

public:
    struct Texts {
        QString copy;
        QString copied;
        QString copyCommand; // the button's spoken label
    };

    CommandBox(QString command, Texts texts, timers::TimerService& timers, QWidget* parent = nullptr);

    QString command() const { return command_; }
    bool copied() const { return feedback_.copied(); }
    // What the copy button does: the command onto the clipboard, then the copied feedback.
    void copy();

private:
    void refreshButton();

    QString command_;
    Texts texts_;
    QLabel* text_;
    QToolButton* button_;
    CopyFeedback feedback_;
};

} // namespace lumivale::app
